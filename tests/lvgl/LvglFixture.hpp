// Shared fixture: a fresh library with one headless 800x480 display and a pointer device.
#pragma once

#include <gtest/gtest.h>

#include "lvgl.h"

class LvglTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lv_init();
        disp = lv_display_create(800, 480);
        scr = lv_screen_active();
        pointer = lv_indev_create();
        lv_indev_set_type(pointer, LV_INDEV_TYPE_POINTER);
    }
    void TearDown() override { lv_deinit(); }

    // a plain object without padding, border or radius
    lv_obj_t * box(lv_obj_t * parent, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        lv_obj_t * o = lv_obj_create(parent);
        lv_obj_set_style_pad_all(o, 0, 0);
        lv_obj_set_style_border_width(o, 0, 0);
        lv_obj_set_style_radius(o, 0, 0);
        lv_obj_set_pos(o, x, y);
        lv_obj_set_size(o, w, h);
        return o;
    }

    static uint16_t rgb(uint32_t hex) { return lv_color_to_u16(lv_color_hex(hex)); }

    lv_display_t * disp = nullptr;
    lv_obj_t * scr = nullptr;
    lv_indev_t * pointer = nullptr;
};
