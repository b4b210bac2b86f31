/*
 * Wraps an LVGL button and its label. The setters store their values first and touch LVGL only
 * when the objects exist, so they work before and after init, which builds the objects from the
 * stored values. Colours, border, radius and font pass through applyVisuals, while a click goes
 * through onButtonClicked to the stored callback.
 */
#include "gui/LVGL/v3/Widget/ButtonWidget.hpp"

#include <utility>

#include "gui/LVGL/v3/utils/FontManager.hpp"

namespace GUI::V3 {

ButtonWidget::~ButtonWidget()
{
    // The object goes before the style, because LVGL keeps a pointer to the style rather than a
    // copy.
    deleteRoot();
    if (styleReady) lv_style_reset(&style);
}

void ButtonWidget::init(lv_obj_t* parent)
{
    // LVGL deletes the label together with root, so the label pointer has to be cleared at the
    // same time.
    holdRoot(lv_button_create(parent), [this] { label = nullptr; });
    lv_obj_set_size(root, buttonWidth, buttonHeight);

    lv_style_init(&style);
    styleReady = true;
    lv_style_set_shadow_width(&style, 0);
    lv_style_set_pad_all(&style, 0);
    lv_obj_add_style(root, &style, LV_PART_MAIN);

    label = lv_label_create(root);
    lv_label_set_text(label, text.c_str());
    if (!font) font = FontManager::medium();

    lv_obj_add_event_cb(root, onButtonClicked, LV_EVENT_CLICKED, this);
    applyVisuals();
}

void ButtonWidget::applyVisuals()
{
    if (!root || !label) return;
    lv_style_set_bg_color(&style, lv_color_hex(backgroundColor));
    lv_style_set_bg_opa(&style, LV_OPA_COVER);
    lv_style_set_border_width(&style, borderWidth);
    lv_style_set_border_color(&style, lv_color_hex(borderColor));
    lv_style_set_radius(&style, cornerRadius);
    // Changing a style does not notify the objects that use it; adding it again makes LVGL refresh
    // root.
    lv_obj_add_style(root, &style, LV_PART_MAIN);
    lv_obj_set_style_text_font(label, font ? font : FontManager::medium(), LV_PART_MAIN);
    lv_obj_set_style_text_color(label, lv_color_hex(textColor), LV_PART_MAIN);
    lv_obj_center(label);
}

void ButtonWidget::setText(const std::string& newText)
{
    text = newText;
    if (!label) return;
    lv_label_set_text(label, text.c_str());
    lv_obj_center(label);
}

void ButtonWidget::setButtonSize(int w, int h)
{
    buttonWidth = w;
    buttonHeight = h;
    if (!root) return;
    lv_obj_set_size(root, w, h);
    if (label) lv_obj_center(label);
}

void ButtonWidget::setStyle(uint32_t background, uint32_t border, uint32_t textCol, uint16_t bw, uint16_t radius)
{
    backgroundColor = background;
    borderColor = border;
    textColor = textCol;
    borderWidth = bw;
    cornerRadius = radius;
    applyVisuals();
}

void ButtonWidget::setFont(const lv_font_t* f)
{
    font = f;
    applyVisuals();
}

// Replaces the earlier callback; an empty one makes clicks do nothing.
void ButtonWidget::setOnClick(std::function<void()> callback)
{
    clickCallback = std::move(callback);
}

void ButtonWidget::onButtonClicked(lv_event_t* e)
{
    auto* self = static_cast<ButtonWidget*>(lv_event_get_user_data(e));
    if (self && self->clickCallback) self->clickCallback();
}

}  // namespace GUI::V3
