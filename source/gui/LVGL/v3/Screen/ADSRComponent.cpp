/*
 * Builds the envelope panel and keeps its knobs, its four stored numbers and its polyline in
 * agreement. A knob callback stores the new number through onKnobChanged, which passes the four
 * values to setValues for clamping, writing back to the knobs and redrawing, and then reports them
 * through onChange. Sizes come from layout, computed once in init, so a later change of viewport
 * has no effect on a built panel. init has to run before setValues, because the knobs do not exist
 * until then.
 */
#include "gui/LVGL/v3/Screen/ADSRComponent.hpp"

#include <algorithm>
#include <cmath>

#include "gui/LVGL/v3/Widget/PotentiometerWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

int nearest(double v) { return static_cast<int>(std::lround(v)); }

struct Layout {
    int panelW, panelH, margin, envTop, knobSize, envW, knobTop, envH, knobLeft, knobSpacing;
};

// Scales a design made for 800x480 and applies minimum sizes. At 800x480 with SCALE_UI 1 the panel
// is 300x208, the knobs are 34 wide, knobTop is 208 - 34 - 26 = 148, envH is 148 - 24 - 10 = 114
// and knobSpacing is (300 - 40 - 34) / 3 = 75.
Layout layout() {
    Layout l{};
    const double vw = Theme::VIEWPORT_W;
    const double vh = Theme::VIEWPORT_H;
    l.panelW = std::max(nearest(300.0 * vw / 800.0), 220);
    l.panelH = std::max(nearest(208.0 * vh / 480.0), 150);
    l.margin = std::max(nearest(10.0 * vw / 800.0), 6);
    l.envTop = std::max(nearest(24.0 * vh / 480.0), 18);
    l.knobSize = std::clamp(nearest(static_cast<double>(Theme::SCALE_UI) * 34.0), 24, 54);
    l.envW = std::max(l.panelW - 2 * l.margin, 120);
    // Placed upwards from the panel's bottom edge; the box then fills what is left above. The 44
    // here must stay above the minimum of 42 in envH, or a small box could reach into the knob
    // row.
    l.knobTop = std::max(l.panelH - l.knobSize - nearest(26.0 * vh / 480.0), l.envTop + 44);
    l.envH = std::max(l.knobTop - l.envTop - nearest(10.0 * vh / 480.0), 42);
    l.knobLeft = std::max(nearest(20.0 * vw / 800.0), 10);
    l.knobSpacing = std::max((l.panelW - 2 * l.knobLeft - l.knobSize) / 3, 1);
    return l;
}

// Zero padding lets children be placed from the inner edge of the border, as the fixed positions
// in init expect.
void styleFrame(lv_obj_t* obj, int radius) {
    lv_obj_set_style_bg_opa(obj, 255, 0);
    lv_obj_set_style_border_width(obj, 1, 0);
    lv_obj_set_style_border_color(obj, lv_color_hex(0xB0B0B0), 0);
    lv_obj_set_style_radius(obj, radius, 0);
    lv_obj_set_style_pad_all(obj, 0, 0);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

}  // namespace

// The label, box and line are children of root and go with it, so their pointers are just cleared.
// The knobs are separate C++ objects and are deleted while their LVGL parent still exists.
ADSRComponent::~ADSRComponent() {
    if (root) {
        for (IWidget* w : widgets) delete w;
        widgets.clear();
        lv_obj_delete(root);
        root = nullptr;
        title = nullptr;
        envelopeBox = nullptr;
        envelopeLine = nullptr;
    }
    onChange = nullptr;
}

void ADSRComponent::init(lv_obj_t* parent) {
    const Layout l = layout();

    root = lv_obj_create(parent);
    lv_obj_set_size(root, l.panelW, l.panelH);
    lv_obj_set_pos(root, 0, 0);
    lv_obj_set_style_bg_color(root, lv_color_hex(0xF0F0F0), 0);
    styleFrame(root, 4);

    title = lv_label_create(root);
    lv_label_set_text(title, "ADSR Envelope");
    lv_obj_set_style_text_font(title, FontManager::small(), 0);
    lv_obj_set_style_text_color(title, lv_color_hex(0x505050), 0);
    lv_obj_set_pos(title, 10, 6);

    envelopeBox = lv_obj_create(root);
    lv_obj_set_size(envelopeBox, l.envW, l.envH);
    lv_obj_set_pos(envelopeBox, l.margin, l.envTop);
    lv_obj_set_style_bg_color(envelopeBox, lv_color_hex(0xE0E0E0), 0);
    styleFrame(envelopeBox, 3);

    envelopeLine = lv_line_create(envelopeBox);
    lv_obj_set_style_line_width(envelopeLine, 2, 0);
    lv_obj_set_style_line_color(envelopeLine, lv_color_hex(0x00297B), 0);
    lv_obj_set_style_line_rounded(envelopeLine, true, 0);

    static const char* const names[4] = {"Attack", "Decay", "Sustain", "Release"};
    // The knob callbacks keep these member addresses, which stay valid because the component
    // cannot be copied and owns the knobs.
    int* const fields[4] = {&attack, &decay, &sustain, &release};
    for (int i = 0; i < 4; ++i) {
        auto* knob = new PotentiometerWidget();
        knob->init(root);
        knob->setPosition(l.knobLeft + i * l.knobSpacing, l.knobTop);
        knob->setSize(l.knobSize);
        // Index 2 is Sustain, a level up to 100; the other three are times up to 200.
        knob->setMinMax(0.0, i == 2 ? maxSustain : maxTime);
        knob->setName(names[i]);
        int* field = fields[i];
        knob->setOnValueChanged([this, field](double v) { onKnobChanged(*field, v); });
        // The order attack, decay, sustain, release is relied on by setValues, which finds the
        // knobs by index.
        widgets.push_back(knob);
    }

    redrawEnvelope();
}

void ADSRComponent::setTitle(const std::string& text) {
    if (title && !text.empty()) lv_label_set_text(title, text.c_str());
}

void ADSRComponent::update() {
    for (IWidget* w : widgets) w->update();
}

void ADSRComponent::onKnobChanged(int& field, double value) {
    // Bounded while still a double, since converting a number too large for int is undefined. The
    // real range comes from setValues: 250.4 on Attack is stored as 250 and then cut to 200.
    field = nearest(std::clamp(value, -1.0e6, 1.0e6));
    setValues(attack, decay, sustain, release);
    // Comes after setValues so that the listener receives clamped values.
    if (onChange) onChange(attack, decay, sustain, release);
}

void ADSRComponent::setValues(int a, int d, int s, int r) {
    attack = std::clamp(a, 0, maxTime);
    decay = std::clamp(d, 0, maxTime);
    sustain = std::clamp(s, 0, maxSustain);
    release = std::clamp(r, 0, maxTime);
    const int values[4] = {attack, decay, sustain, release};
    // The cast holds because init puts nothing but PotentiometerWidget objects in the list.
    for (std::size_t i = 0; i < widgets.size() && i < 4; ++i)
        static_cast<PotentiometerWidget*>(widgets[i])->setValue(static_cast<double>(values[i]));
    redrawEnvelope();
}

void ADSRComponent::redrawEnvelope() {
    if (!envelopeBox || !envelopeLine) return;
    // LVGL defers size changes until its next layout pass; without this the width and height could
    // be stale.
    lv_obj_update_layout(envelopeBox);
    const int32_t w = lv_obj_get_width(envelopeBox);
    const int32_t h = lv_obj_get_height(envelopeBox);

    // Maps 0..200 to a weight of 0.15..1.0, so a time of zero still gets a visible slope. The
    // sustain plateau has the fixed weight 1.0. The defaults 32, 50 and 45 give 0.286, 0.3625 and
    // 0.34125, a total of about 1.99.
    const float aw = static_cast<float>(attack) / 200.0f * 0.85f + 0.15f;
    const float dw = static_cast<float>(decay) / 200.0f * 0.85f + 0.15f;
    const float rw = static_cast<float>(release) / 200.0f * 0.85f + 0.15f;
    const float total = rw + ((aw + dw) + 1.0f);
    const float W = static_cast<float>(w - 2);
    // Y grows downwards: sustain 100 gives 1, level with the attack peak, and 0 gives the baseline
    // h - 1. With h = 114 and sustain 80 it is 113 - 89 = 24.
    const int32_t sustainY = (h - 1) - ((h - 2) * sustain / 100);

    envelopePoints[0] = {0, h - 1};
    envelopePoints[1] = {static_cast<int32_t>(aw / total * W), 1};
    envelopePoints[2] = {envelopePoints[1].x + static_cast<int32_t>(dw / total * W), sustainY};
    envelopePoints[3] = {envelopePoints[2].x + static_cast<int32_t>((1.0f / total) * W), sustainY};
    // Set directly instead of summed, so the pixels lost to truncation above fall into the release
    // slope.
    envelopePoints[4] = {w - 2, h - 1};
    // LVGL keeps the pointer and does not copy the points, which is why they live in a member and
    // not on the stack.
    lv_line_set_points(envelopeLine, envelopePoints.data(), static_cast<uint32_t>(envelopePoints.size()));
}

}  // namespace GUI::V3
