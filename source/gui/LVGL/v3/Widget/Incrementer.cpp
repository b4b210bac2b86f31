/*
 * Keeps a whole number and shows it between a caption and a "-" and a "+" button. setValue and
 * step clamp it to minValue..maxValue and pass it to write, which stores it, updates the label and
 * informs the subject once getSubject has created it. Clicks go through step, which alone calls
 * onValueChanged. init and update call applyLayout, which rearranges the parts when the size of
 * root has changed.
 */
#include "gui/LVGL/v3/Widget/Incrementer.hpp"

#include <algorithm>

#include "gui/LVGL/v3/Widget/BoxStyle.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"

namespace GUI::V3 {

namespace {

lv_obj_t* makeStepButton(lv_obj_t* parent, const char* text)
{
    lv_obj_t* button = lv_button_create(parent);
    styleFlatBox(button, 0xE0E0E0, 0x808080);
    lv_obj_set_style_shadow_width(button, 0, LV_PART_MAIN);
    lv_obj_t* label = lv_label_create(button);
    lv_label_set_text(label, text);
    lv_obj_set_style_text_font(label, FontManager::medium(), LV_PART_MAIN);
    lv_obj_set_style_text_color(label, lv_color_hex(0x505050), LV_PART_MAIN);
    lv_obj_center(label);
    return button;
}

}  // namespace

Incrementer::~Incrementer()
{
    deleteRoot();
    // Only a subject that getSubject has set up is torn down; this also detaches its observers.
    if (subjectReady) lv_subject_deinit(&valueSubject);
}

void Incrementer::init(lv_obj_t* parent)
{
    holdRoot(lv_obj_create(parent), [this] { caption = valueBox = valueLabel = minusButton = plusButton = nullptr; });
    lv_obj_set_size(root, 100, 100);
    lv_obj_set_pos(root, 0, 0);
    styleFramedPanel(root);
    lv_obj_set_style_shadow_width(root, 10, LV_PART_MAIN);
    lv_obj_set_style_shadow_color(root, lv_color_hex(0x3C3C3C), LV_PART_MAIN);
    lv_obj_set_style_shadow_offset_x(root, -1, LV_PART_MAIN);

    caption = lv_label_create(root);
    lv_label_set_text(caption, "Div");
    lv_obj_set_style_text_font(caption, FontManager::medium(), LV_PART_MAIN);
    lv_obj_set_style_text_color(caption, lv_color_hex(0x808080), LV_PART_MAIN);

    valueBox = lv_obj_create(root);
    styleFlatBox(valueBox, 0xCCCCCC, 0x808080);
    lv_obj_remove_flag(valueBox, LV_OBJ_FLAG_SCROLLABLE);
    valueLabel = lv_label_create(valueBox);
    lv_label_set_text_fmt(valueLabel, "%d", value);
    lv_obj_set_style_text_font(valueLabel, FontManager::large(), LV_PART_MAIN);
    lv_obj_set_style_text_color(valueLabel, lv_color_hex(0x505050), LV_PART_MAIN);

    minusButton = makeStepButton(root, "-");
    plusButton = makeStepButton(root, "+");

    // Comes after all the parts exist, as applyLayout returns if one is missing.
    applyLayout();
    lv_obj_add_event_cb(minusButton, onMinusClicked, LV_EVENT_CLICKED, this);
    lv_obj_add_event_cb(plusButton, onPlusClicked, LV_EVENT_CLICKED, this);
}

void Incrementer::applyLayout()
{
    if (!root || !caption || !valueBox || !valueLabel || !minusButton || !plusButton) return;
    // the owner may just have resized the root
    lv_obj_update_layout(root);
    int W = lv_obj_get_width(root);
    int H = lv_obj_get_height(root);
    // update runs on every loop pass, so an unchanged size ends here.
    if (W == lastWidth && H == lastHeight) return;

    int pad = W > 47 ? W / 24 : 1;
    int gap, captionH, buttonH;
    // Heights from 84 to 139 px use a fifth of H for caption and buttons. The fixed values match H
    // / 5 at the borders (16 at 84, 28 at 140, 30 at 150), so neither height jumps there.
    if (H <= 83) {
        gap = 2;
        captionH = 16;
        buttonH = 16;
    } else if (H <= 139) {
        gap = H / 28;
        captionH = H / 5;
        buttonH = H / 5;
    } else if (H <= 149) {
        gap = H / 28;
        captionH = H / 5;
        buttonH = 28;
    } else {
        gap = H / 28;
        captionH = 30;
        buttonH = 28;
    }
    // For 100 x 100, pad 4, gap 3 and heights of 20 give bottom = 76, boxTop = 27 and boxH = 46.
    // The buttons are (100 - 12) / 2 = 44 wide, at x = 4 and x = 52.
    int bottom = H - pad - buttonH;
    int boxTop = pad + captionH + gap;
    int boxH = std::max(bottom - gap - boxTop, 24);
    int contentW = W - 2 * pad;
    int buttonW = W - 3 * pad > 49 ? (W - 3 * pad) / 2 : 24;

    lv_obj_set_size(caption, contentW, captionH);
    lv_obj_set_pos(caption, pad, pad);
    lv_obj_set_style_text_align(caption, LV_TEXT_ALIGN_CENTER, LV_PART_MAIN);
    lv_obj_set_size(valueBox, contentW, boxH);
    lv_obj_set_pos(valueBox, pad, boxTop);
    lv_obj_center(valueLabel);
    lv_obj_set_size(minusButton, buttonW, buttonH);
    lv_obj_set_pos(minusButton, pad, bottom);
    lv_obj_set_size(plusButton, buttonW, buttonH);
    lv_obj_set_pos(plusButton, W - pad - buttonW, bottom);

    lastWidth = W;
    lastHeight = H;
}

void Incrementer::update()
{
    applyLayout();
}

void Incrementer::write(int v)
{
    value = v;
    // Kept as the starting value for a subject created later.
    writtenValue = v;
    if (valueLabel) {
        lv_label_set_text_fmt(valueLabel, "%d", value);
        lv_obj_invalidate(valueLabel);
    }
    // an uninitialised (zeroed) subject ignores the write
    if (subjectReady) lv_subject_set_int(&valueSubject, value);
}

void Incrementer::setValue(int v)
{
    // std::clamp needs minValue to be no greater than maxValue.
    write(std::clamp(v, minValue, maxValue));
}

void Incrementer::step(int delta)
{
    // At a limit the value stays the same, yet the callback still runs: with a maxValue of 16, a
    // "+" at 16 reports 16 again.
    write(std::clamp(value + delta, minValue, maxValue));
    if (onValueChanged) onValueChanged(value);
}

// Creates the subject on the first call and returns the same one afterwards. It is part of this
// widget, so a caller must not use it once the widget is gone.
lv_subject_t* Incrementer::getSubject()
{
    if (!subjectReady) {
        lv_subject_init_int(&valueSubject, writtenValue);
        subjectReady = true;
    }
    return &valueSubject;
}

void Incrementer::onMinusClicked(lv_event_t* e)
{
    auto* self = static_cast<Incrementer*>(lv_event_get_user_data(e));
    if (self) self->step(-1);
}

void Incrementer::onPlusClicked(lv_event_t* e)
{
    auto* self = static_cast<Incrementer*>(lv_event_get_user_data(e));
    if (self) self->step(+1);
}

}  // namespace GUI::V3
