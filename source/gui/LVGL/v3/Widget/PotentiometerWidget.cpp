/*
 * Builds a round knob with a turning marker under a parent object, puts a label below it and turns
 * vertical drags into values. Drags, setValue, setMinMax and the end of init all pass through
 * clampToRange and then commit, which stores the value, places the marker and reports a change.
 * Size changes redo the marker's geometry without going through commit. Values and ranges can be
 * set before init, since they only need the fields; size, position and name need the built objects
 * and are dropped until then.
 */
#include "gui/LVGL/v3/Widget/PotentiometerWidget.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/LVGL/v3/utils/FontManager.hpp"

namespace GUI::V3 {

namespace {

// A smaller change is still stored and drawn by commit, only not reported.
constexpr double kChangeEpsilon = 1e-9;
constexpr double kDragSpanPx = 150.0;
// Degrees run clockwise from 3 o'clock, as screen y grows downwards: the sweep starts at -230
// (lower left), passes -90 (top) halfway and ends at 50 (lower right).
constexpr float kStartDeg = -230.0f;
constexpr float kSweepDeg = 280.0f;
constexpr float kPi = 3.14159265358979f;

// Integer division with a floor for small knobs: size 50 gives a marker of 3 x 12, size 30 one of
// 2 x 8.
int32_t markerWidth(int size) { return size > 41 ? size / 14 : 2; }
int32_t markerHeight(int size) { return size > 35 ? size / 4 : 8; }

// The result can still be null when no input device is active, so callers test it.
lv_indev_t* eventIndev(lv_event_t* e)
{
    lv_indev_t* indev = lv_event_get_indev(e);
    return indev ? indev : lv_indev_active();
}

}  // namespace

PotentiometerWidget::~PotentiometerWidget()
{
    // the knob and its name stay with the parent; only the links to this widget go
    links.release();
    root = nullptr;
    marker = nullptr;
    nameLabel = nullptr;
}

void PotentiometerWidget::init(lv_obj_t* parent)
{
    // the knob may go with its parent: forget it and its marker then
    holdRoot(lv_obj_create(parent), [this] {
        marker = nullptr;
        dragging = false;
    });
    lv_obj_set_size(root, size, size);
    lv_obj_set_pos(root, 0, 0);
    lv_obj_set_style_radius(root, LV_RADIUS_CIRCLE, LV_PART_MAIN);
    lv_obj_set_style_bg_color(root, lv_color_hex(0xF0F0F0), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(root, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_border_width(root, 2, LV_PART_MAIN);
    lv_obj_set_style_border_color(root, lv_color_hex(0xB0B0B0), LV_PART_MAIN);
    lv_obj_set_style_pad_all(root, 0, LV_PART_MAIN);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);
    // Registered for every event code; onPotEvent drops all but the four it handles.
    links.addEventCb(root, onPotEvent, LV_EVENT_ALL, this);

    marker = lv_obj_create(root);
    lv_obj_set_style_radius(marker, LV_RADIUS_CIRCLE, LV_PART_MAIN);
    lv_obj_set_style_bg_color(marker, lv_color_hex(0x505050), LV_PART_MAIN);
    lv_obj_set_style_border_width(marker, 0, LV_PART_MAIN);
    lv_obj_remove_flag(marker, LV_OBJ_FLAG_SCROLLABLE);
    // A plain LVGL object takes clicks by default, so a press on the marker would otherwise not
    // reach the knob's handler.
    lv_obj_remove_flag(marker, LV_OBJ_FLAG_CLICKABLE);
    sizeMarker();

    // The label is a sibling of the knob, not its child, so it doesn't move along by itself.
    links.hold(nameLabel, lv_label_create(parent));
    lv_label_set_text(nameLabel, "Pot");
    lv_obj_set_style_text_font(nameLabel, FontManager::small(), LV_PART_MAIN);
    lv_obj_set_style_text_color(nameLabel, lv_color_hex(0x505050), LV_PART_MAIN);
    alignName();

    // Places the marker for a value stored before init.
    commit(clampToRange(value));
}

void PotentiometerWidget::sizeMarker()
{
    int32_t w = markerWidth(size);
    int32_t h = markerHeight(size);
    lv_obj_set_size(marker, w, h);
    // turn about the marker's own centre so it stays on its radius
    lv_obj_set_style_transform_pivot_x(marker, w / 2, LV_PART_MAIN);
    lv_obj_set_style_transform_pivot_y(marker, h / 2, LV_PART_MAIN);
}

// lv_obj_align_to positions once and keeps no link, so this has to run again after each move,
// resize or change of text.
void PotentiometerWidget::alignName()
{
    if (root && nameLabel) lv_obj_align_to(nameLabel, root, LV_ALIGN_OUT_BOTTOM_MID, 0, 4);
}

// Orders the bounds first, so a reversed knob works: with min 100 and max 0, 120 becomes 100. NaN
// becomes the lower bound; it fails every comparison and would otherwise pass through.
double PotentiometerWidget::clampToRange(double v) const
{
    double lo = std::min(min, max);
    double hi = std::max(min, max);
    if (std::isnan(v) || v < lo) return lo;
    return std::min(v, hi);
}

// The value and the marker are up to date before the callback runs, so getValue inside it returns
// the new value.
void PotentiometerWidget::commit(double v)
{
    double previous = value;
    value = v;
    updateMarkerFromValue();
    if (std::abs(value - previous) > kChangeEpsilon && valueCallback) valueCallback(value);
}

void PotentiometerWidget::setValue(double v)
{
    commit(clampToRange(v));
}

// The value is clamped, not rescaled: 100 becomes 50 and is reported when the range shrinks to
// 0..50, while 20 stays 20 and only its marker moves.
void PotentiometerWidget::setMinMax(double newMin, double newMax)
{
    min = newMin;
    max = newMax;
    commit(clampToRange(value));
}

void PotentiometerWidget::setSize(int newSize)
{
    if (!root) return;
    size = newSize;
    lv_obj_set_size(root, size, size);
    // The marker gets its new size before updateMarkerFromValue reads that size back.
    if (marker) sizeMarker();
    alignName();
    updateMarkerFromValue();
}

void PotentiometerWidget::setPosition(int px, int py)
{
    if (!root) return;
    lv_obj_set_pos(root, px, py);
    x = px;
    y = py;
    alignName();
}

void PotentiometerWidget::setName(const std::string& name)
{
    if (!nameLabel) return;
    lv_label_set_text(nameLabel, name.c_str());
    alignName();
}

void PotentiometerWidget::setOnValueChanged(std::function<void(double)> callback)
{
    valueCallback = std::move(callback);
}

void PotentiometerWidget::updateMarkerFromValue()
{
    if (!root || !marker) return;
    double range = max - min;
    float angle = kStartDeg;
    // A range of zero width would divide by zero; the marker then rests at the start.
    if (std::abs(range) > 1e-12) {
        // With 0..127, 63.5 gives t = 0.5 and the angle -90, the top. On a reversed knob both
        // differences change sign, so min is still the start.
        auto t = static_cast<float>((value - min) / range);
        if (t > 1.0f) angle = kStartDeg + kSweepDeg;
        else if (t >= 0.0f) angle = t * kSweepDeg + kStartDeg;  // NaN stays at the start
    }
    // the sizes must be current, not those of the last layout pass
    lv_obj_update_layout(root);
    auto kw = static_cast<float>(lv_obj_get_width(root));
    auto kh = static_cast<float>(lv_obj_get_height(root));
    auto mw = static_cast<float>(lv_obj_get_width(marker));
    auto mh = static_cast<float>(lv_obj_get_height(marker));
    // the marker is placed in the content box, which starts inside the border
    float cx = static_cast<float>(lv_obj_get_content_width(root)) / 2.0f;
    float cy = static_cast<float>(lv_obj_get_content_height(root)) / 2.0f;
    float r = std::min(kw, kh) / 2.0f;
    // Distance of the marker's centre from the rim: 9 px for size 50, never below 5 px.
    float inset = std::max(0.18f * static_cast<float>(size), 5.0f);
    float rr = r - inset;
    float a = angle * kPi / 180.0f;
    // The position is that of the top left corner, hence half the marker is taken off the centre
    // point.
    lv_obj_set_pos(marker, static_cast<int32_t>(std::lround(cx + rr * std::cos(a) - mw / 2.0f)),
                   static_cast<int32_t>(std::lround(cy + rr * std::sin(a) - mh / 2.0f)));
    // LVGL counts rotation in tenths of a degree. The unturned marker stands upright, which fits
    // the top (-90), so 90 is added: the start gives -1400.
    lv_obj_set_style_transform_rotation(marker, static_cast<int32_t>(std::lround((angle + 90.0f) * 10.0f)),
                                        LV_PART_MAIN);
}

void PotentiometerWidget::onPotEvent(lv_event_t* e)
{
    lv_event_code_t code = lv_event_get_code(e);
    if (code != LV_EVENT_PRESSED && code != LV_EVENT_PRESSING && code != LV_EVENT_PRESS_LOST &&
        code != LV_EVENT_RELEASED)
        return;
    auto* self = static_cast<PotentiometerWidget*>(lv_event_get_user_data(e));
    if (!self) return;

    switch (code) {
    case LV_EVENT_PRESSED:
        if (lv_indev_t* indev = eventIndev(e)) {
            lv_point_t p;
            lv_indev_get_point(indev, &p);
            // Each move is measured from this anchor, not from the previous event, so rounding
            // doesn't add up. After overshooting an end by 40 px the pointer must come back 40 px
            // before the value moves.
            self->dragStartY = p.y;
            self->dragStartValue = self->value;
            self->dragging = true;
        }
        break;
    case LV_EVENT_PRESSING:
        if (!self->dragging) break;
        if (lv_indev_t* indev = eventIndev(e)) {
            lv_point_t p;
            lv_indev_get_point(indev, &p);
            // Up is a smaller y and so a positive distance: 15 px up on 0..127 adds 12.7.
            double v = self->dragStartValue +
                       static_cast<double>(self->dragStartY - p.y) / kDragSpanPx * (self->max - self->min);
            self->commit(self->clampToRange(v));
        }
        break;
    default:
        self->dragging = false;
        break;
    }
}

}  // namespace GUI::V3
