/*
 * Makes an LVGL label the widget's root; each setText then replaces text, font, colour and
 * position together, with LVGL keeping its own copy of the text.
 */
#include "gui/LVGL/v3/Widget/LabelWidget.hpp"

namespace GUI::V3 {

LabelWidget::~LabelWidget()
{
    deleteRoot();
}

void LabelWidget::init(lv_obj_t* parent)
{
    holdRoot(lv_label_create(parent));
}

void LabelWidget::setText(const std::string& text, int px, int py, const lv_font_t* font, lv_color_t color)
{
    if (!root) return;
    lv_label_set_text(root, text.c_str());
    lv_obj_set_style_text_font(root, font, LV_PART_MAIN);
    lv_obj_set_style_text_color(root, color, LV_PART_MAIN);
    lv_obj_set_pos(root, px, py);
}

}  // namespace GUI::V3
