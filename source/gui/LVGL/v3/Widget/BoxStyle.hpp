#pragma once
// The flat look shared by the kit's boxes and buttons. GUI thread only.

#include <cstdint>

#include <lvgl.h>

namespace GUI::V3 {

// Opaque fill, a border of the given width and colour, square corners, no
// padding (colours 0xRRGGBB); local styles of the main part.
void styleFlatBox(lv_obj_t* obj, uint32_t background, uint32_t border, int32_t borderWidth = 1);

// styleFlatBox with the panel colours (0xF0F0F0 on 0xB0B0B0), a 1 px outline, not scrollable.
void styleFramedPanel(lv_obj_t* obj);

}  // namespace GUI::V3
