#pragma once
// Common state of every widget: its outermost LVGL object and the last
// position and size given through the base setters. GUI thread only.

#include <cstdint>

#include "gui/LVGL/v3/Widget/IWidget.hpp"

namespace GUI::V3 {

class AWidget : public IWidget {
public:
    // Both act only once root exists; before init nothing is stored.
    void setPosition(int x, int y);
    void setSize(int width, int height);

    lv_obj_t* root = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

} // namespace GUI::V3
