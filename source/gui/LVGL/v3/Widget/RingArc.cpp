/*
 * Builds the ring from an arc held at its full value, with the knob and background parts made
 * invisible so that only the indicator shows.
 */
#include "gui/LVGL/v3/Widget/RingArc.hpp"

namespace GUI::V3 {

lv_obj_t* createRingArc(lv_obj_t* parent, int32_t size, uint32_t color) {
    lv_obj_t* ring = lv_arc_create(parent);
    lv_obj_set_size(ring, size, size);
    lv_arc_set_bg_angles(ring, 0, 360);
    lv_arc_set_range(ring, 0, 100);
    // The value equals the range's maximum, so the indicator covers all 360 degrees. The rotation
    // below moves its start from the right to the top.
    lv_arc_set_value(ring, 100);
    lv_arc_set_rotation(ring, 270);
    lv_obj_set_style_pad_all(ring, 0, LV_PART_KNOB);
    lv_obj_set_style_bg_opa(ring, LV_OPA_TRANSP, LV_PART_KNOB);
    lv_obj_set_style_outline_width(ring, 0, LV_PART_KNOB);
    lv_obj_set_style_arc_width(ring, 2, LV_PART_INDICATOR);
    lv_obj_set_style_arc_color(ring, lv_color_hex(color), LV_PART_INDICATOR);
    lv_obj_set_style_arc_opa(ring, LV_OPA_70, LV_PART_INDICATOR);
    lv_obj_set_style_arc_width(ring, 0, LV_PART_MAIN);
    lv_obj_set_style_arc_opa(ring, LV_OPA_TRANSP, LV_PART_MAIN);
    lv_obj_remove_flag(ring, LV_OBJ_FLAG_CLICKABLE);
    return ring;
}

}  // namespace GUI::V3
