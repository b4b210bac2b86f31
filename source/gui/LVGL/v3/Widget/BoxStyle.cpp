/*
 * Writes the shared look as local styles, which LVGL ranks above styles attached with
 * lv_obj_add_style, so a later local setter on the same object is what overrides a single
 * property.
 */
#include "gui/LVGL/v3/Widget/BoxStyle.hpp"

namespace GUI::V3 {

void styleFlatBox(lv_obj_t* obj, uint32_t background, uint32_t border, int32_t borderWidth)
{
    lv_obj_set_style_bg_color(obj, lv_color_hex(background), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_border_width(obj, borderWidth, LV_PART_MAIN);
    lv_obj_set_style_border_color(obj, lv_color_hex(border), LV_PART_MAIN);
    lv_obj_set_style_radius(obj, 0, LV_PART_MAIN);
    lv_obj_set_style_pad_all(obj, 0, LV_PART_MAIN);
}

void styleFramedPanel(lv_obj_t* obj)
{
    styleFlatBox(obj, 0xF0F0F0, 0xB0B0B0);
    // The outline is drawn outside the border and takes no layout space.
    lv_obj_set_style_outline_width(obj, 1, LV_PART_MAIN);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

}  // namespace GUI::V3
