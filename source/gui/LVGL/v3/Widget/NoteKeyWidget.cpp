/*
 * Keeps a key's type, note, text, selection and enabled state in members that can be set before or
 * after init, and carries them over to an LVGL button with a label. Colours pass through
 * applyStyle, shared by the setters and update; clickability and dimming pass through
 * applyEnabled. The static click callback turns an LVGL event back into a call of onClick.
 */
#include "gui/LVGL/v3/Widget/NoteKeyWidget.hpp"

#include "gui/LVGL/v3/Widget/BoxStyle.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"

namespace GUI::V3 {

namespace {

// Of 255 for full cover, so a disabled key shows at about 70 %.
constexpr lv_opa_t kDisabledOpa = 178;

struct KeyColours {
    uint32_t background;
    uint32_t text;
};

// Selection is tested before the type, so a selected black key looks the same as a selected white
// one.
KeyColours coloursOf(NoteKeyType type, bool selected)
{
    if (selected) return {0xCE909A, 0x000000};
    if (type == NoteKeyType::Black) return {0x1A1A1A, 0xFFFFFF};
    return {0xF0F0F0, 0x808080};
}

}  // namespace

NoteKeyWidget::~NoteKeyWidget()
{
    deleteRoot();
}

void NoteKeyWidget::init(lv_obj_t* parent)
{
    // The label is the button's child and dies with it; its cleared pointer is what configure and
    // applyStyle test.
    holdRoot(lv_button_create(parent), [this] { label = nullptr; });
    styleFlatBox(root, coloursOf(type, selected).background, 0x808080);
    lv_obj_set_style_shadow_width(root, 0, LV_PART_MAIN);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);

    label = lv_label_create(root);
    // a configure before init left its text here
    lv_label_set_text(label, text.c_str());
    lv_obj_set_style_text_font(label, type == NoteKeyType::Black ? FontManager::mini() : FontManager::small(),
                               LV_PART_MAIN);
    lv_obj_align(label, LV_ALIGN_BOTTOM_MID, 0, -4);

    lv_obj_add_event_cb(root, onClickCB, LV_EVENT_CLICKED, this);
    // A new button is clickable and opaque already, so only a key disabled before init needs this.
    if (!enabled) applyEnabled();
    applyStyle();
}

void NoteKeyWidget::configure(NoteKeyType newType, unsigned char note, const std::string& newText)
{
    type = newType;
    midi = note;
    text = newText;
    if (label) {
        lv_obj_set_style_text_font(label, type == NoteKeyType::Black ? FontManager::mini() : FontManager::small(),
                                   LV_PART_MAIN);
        lv_label_set_text(label, text.c_str());
    }
    if (root) applyStyle();
}

void NoteKeyWidget::setSelected(bool on)
{
    if (on == selected) return;
    selected = on;
    if (root) applyStyle();
}

void NoteKeyWidget::setEnabled(bool on)
{
    if (on == enabled) return;
    enabled = on;
    if (!root) return;
    applyEnabled();
    applyStyle();
}

void NoteKeyWidget::applyEnabled()
{
    if (enabled) {
        lv_obj_add_flag(root, LV_OBJ_FLAG_CLICKABLE);
        lv_obj_set_style_opa(root, LV_OPA_COVER, LV_PART_MAIN);
    } else {
        lv_obj_remove_flag(root, LV_OBJ_FLAG_CLICKABLE);
        lv_obj_set_style_opa(root, kDisabledOpa, LV_PART_MAIN);
    }
}

void NoteKeyWidget::applyStyle()
{
    if (!root || !label) return;
    KeyColours c = coloursOf(type, selected);
    lv_color_t bg = lv_color_hex(c.background);
    lv_color_t textColour = lv_color_hex(c.text);
    // runs on every loop pass: change (and so redraw) only what differs
    if (!lv_color_eq(lv_obj_get_style_bg_color(root, LV_PART_MAIN), bg))
        lv_obj_set_style_bg_color(root, bg, LV_PART_MAIN);
    if (lv_obj_get_style_bg_opa(root, LV_PART_MAIN) != LV_OPA_COVER)
        lv_obj_set_style_bg_opa(root, LV_OPA_COVER, LV_PART_MAIN);
    if (!lv_color_eq(lv_obj_get_style_text_color(label, LV_PART_MAIN), textColour))
        lv_obj_set_style_text_color(label, textColour, LV_PART_MAIN);
}

void NoteKeyWidget::update()
{
    applyStyle();
}

void NoteKeyWidget::onClickCB(lv_event_t* e)
{
    auto* self = static_cast<NoteKeyWidget*>(lv_event_get_user_data(e));
    // The enabled test also stops a click event that code sends straight to the button, past
    // LVGL's hit test; an empty onClick would throw if called.
    if (self && self->enabled && self->onClick) self->onClick(self->midi);
}

}  // namespace GUI::V3
