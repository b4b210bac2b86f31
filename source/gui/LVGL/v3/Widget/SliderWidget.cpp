/*
 * Wraps an LVGL slider in a borderless container that it fills, and keeps value, range,
 * orientation and enabled state in its own fields. The setters work before init, which applies the
 * stored fields to the new slider; afterwards they pass changes on at once. User moves come back
 * through onSliderChanged, which stores the value and then calls the callback. update runs
 * applyLayout repeatedly, so the knob follows a resized container.
 */
#include "gui/LVGL/v3/Widget/SliderWidget.hpp"

#include <algorithm>
#include <utility>

namespace GUI::V3 {

namespace {

// 40 % of the full 255.
constexpr lv_opa_t kDisabledOpa = 102;

lv_slider_orientation_t lvOrientation(SliderOrientation o)
{
    return o == SliderOrientation::Vertical ? LV_SLIDER_ORIENTATION_VERTICAL : LV_SLIDER_ORIENTATION_HORIZONTAL;
}

}  // namespace

SliderWidget::~SliderWidget()
{
    deleteRoot();
}

// With min 10 and max 0, a value of 5 first drops to 0 and then rises to 10.
int SliderWidget::clamped(int v) const
{
    // to max first, then to min: a reversed range ends at min
    v = std::min(v, max);
    return std::max(v, min);
}

void SliderWidget::init(lv_obj_t* parent)
{
    holdRoot(lv_obj_create(parent), [this] { slider = nullptr; });
    lv_obj_set_style_bg_opa(root, LV_OPA_TRANSP, LV_PART_MAIN);
    lv_obj_set_style_border_width(root, 0, LV_PART_MAIN);
    lv_obj_set_style_pad_all(root, 0, LV_PART_MAIN);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);

    slider = lv_slider_create(root);
    lv_obj_set_size(slider, lv_pct(100), lv_pct(100));
    lv_obj_center(slider);
    // a value stored before init meets its range here
    value = clamped(value);
    // The range goes first because LVGL limits a value to the range in force: 120 would be cut to
    // 100 by the default 0..100, even if max is 200.
    lv_slider_set_range(slider, min, max);
    lv_slider_set_value(slider, value, LV_ANIM_OFF);
    lv_slider_set_orientation(slider, lvOrientation(orientation));

    lv_obj_set_style_radius(slider, LV_RADIUS_CIRCLE, LV_PART_MAIN);
    lv_obj_set_style_radius(slider, LV_RADIUS_CIRCLE, LV_PART_INDICATOR);
    lv_obj_set_style_bg_color(slider, lv_color_hex(0xCE909A), LV_PART_INDICATOR);
    lv_obj_set_style_bg_opa(slider, LV_OPA_COVER, LV_PART_INDICATOR);
    lv_obj_set_style_bg_color(slider, lv_color_hex(0xFFFFFF), LV_PART_KNOB);
    lv_obj_set_style_bg_opa(slider, LV_OPA_TRANSP, LV_PART_KNOB);

    lv_obj_add_event_cb(slider, onSliderChanged, LV_EVENT_VALUE_CHANGED, this);

    refreshEnabledStyle();
    applyLayout();
}

void SliderWidget::refreshEnabledStyle()
{
    if (!slider) return;
    if (enabled) {
        lv_obj_remove_state(slider, LV_STATE_DISABLED);
        lv_obj_set_style_opa(slider, LV_OPA_COVER, LV_PART_MAIN);
    } else {
        lv_obj_add_state(slider, LV_STATE_DISABLED);
        lv_obj_set_style_opa(slider, kDisabledOpa, LV_PART_MAIN);
    }
}

void SliderWidget::applyLayout()
{
    if (!slider) return;
    // Brings the sizes read below up to date, as percent sizes are only resolved by a layout pass.
    lv_obj_update_layout(slider);
    bool vertical = orientation == SliderOrientation::Vertical;
    int32_t track = vertical ? lv_obj_get_width(slider) : lv_obj_get_height(slider);
    // The knob's length along the track is 8 for thin tracks, half the thickness from 18 to 39,
    // and 20 from 40 up. A thickness of 30 gives 15 along and 30 across; 10 gives 8 and 16.
    int32_t along = track <= 17 ? 8 : track <= 39 ? track / 2 : 20;
    int32_t across = std::max(track, 2 * along);
    int32_t knobW = vertical ? across : along;
    int32_t knobH = vertical ? along : across;
    // runs on every loop pass: touch the styles only when the size changes
    if (lv_obj_get_style_width(slider, LV_PART_KNOB) != knobW) lv_obj_set_style_width(slider, knobW, LV_PART_KNOB);
    if (lv_obj_get_style_height(slider, LV_PART_KNOB) != knobH) lv_obj_set_style_height(slider, knobH, LV_PART_KNOB);
}

void SliderWidget::update()
{
    applyLayout();
}

void SliderWidget::setOrientation(SliderOrientation o)
{
    orientation = o;
    if (!slider) return;
    lv_slider_set_orientation(slider, lvOrientation(o));
    applyLayout();
}

// The callback isn't called, even when the new range cuts the value.
void SliderWidget::setRange(int newMin, int newMax)
{
    min = newMin;
    max = newMax;
    if (!slider) return;
    lv_slider_set_range(slider, min, max);
    value = clamped(value);
    lv_slider_set_value(slider, value, LV_ANIM_OFF);
}

void SliderWidget::setValue(int v)
{
    // Before init this already clamps to the current range, so set a wider range first: 120 under
    // the default 0..100 is kept as 100.
    value = clamped(v);
    if (slider) lv_slider_set_value(slider, value, LV_ANIM_OFF);
}

void SliderWidget::setOnValueChanged(std::function<void(int)> callback)
{
    valueCallback = std::move(callback);
}

void SliderWidget::setEnabled(bool on)
{
    if (on == enabled) return;
    enabled = on;
    refreshEnabledStyle();
}

void SliderWidget::onSliderChanged(lv_event_t* e)
{
    auto* self = static_cast<SliderWidget*>(lv_event_get_user_data(e));
    if (!self || !self->slider) return;
    // Stored first, so getValue agrees with the callback's argument.
    self->value = lv_slider_get_value(self->slider);
    if (self->valueCallback) self->valueCallback(self->value);
}

}  // namespace GUI::V3
