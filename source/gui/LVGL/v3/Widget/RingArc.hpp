#pragma once
// A full, thin, non-clickable ring drawn by an LVGL arc: the indicator part
// only (2 px, 70 % opacity), no knob, no background track. GUI thread only.

#include <cstdint>

#include <lvgl.h>

namespace GUI::V3 {

lv_obj_t* createRingArc(lv_obj_t* parent, int32_t size, uint32_t color);

}  // namespace GUI::V3
