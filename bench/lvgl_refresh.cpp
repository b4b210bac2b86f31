// Refresh cost of an 800x480 screen of about 300 objects: a full redraw, and a
// redraw after one label changes.
#include <benchmark/benchmark.h>

#include "lvgl.h"

#include <cstdio>

namespace {

struct Screen {
    lv_display_t * disp;
    lv_obj_t * label = nullptr;
};

// 10 x 10 panels with a label and a labelled button each: 400 objects (and four widgets)
Screen build(bool widgets)
{
    lv_init();
    Screen s{lv_display_create(800, 480)};
    lv_obj_t * scr = lv_screen_active();
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xF0F0F0), 0);
    for(int i = 0; i < 100; ++i) {
        lv_obj_t * p = lv_obj_create(scr);
        lv_obj_set_pos(p, (i % 10) * 78 + 8, (i / 10) * 47 + 4);
        lv_obj_set_size(p, 74, 44);
        lv_obj_set_style_pad_all(p, 2, 0);
        lv_obj_set_style_radius(p, 6, 0);
        lv_obj_set_style_border_width(p, 1, 0);
        lv_obj_set_style_border_color(p, lv_color_hex(0xB0B0B0), 0);
        lv_obj_remove_flag(p, LV_OBJ_FLAG_SCROLLABLE);
        lv_obj_t * l = lv_label_create(p);
        lv_label_set_text_fmt(l, "Trk %d", i);
        lv_obj_align(l, LV_ALIGN_TOP_LEFT, 2, 0);
        lv_obj_t * b = lv_button_create(p);
        lv_obj_set_size(b, 30, 18);
        lv_obj_align(b, LV_ALIGN_BOTTOM_RIGHT, 0, 0);
        lv_obj_set_style_pad_all(b, 0, 0);
        lv_obj_t * bl = lv_label_create(b);
        lv_label_set_text(bl, "M");
        lv_obj_center(bl);
        if(i == 55) s.label = l;
    }
    if(widgets) {
        // the widgets of the second part: slider, arc, dropdown and a thick line
        lv_obj_t * slider = lv_slider_create(scr);
        lv_obj_set_pos(slider, 100, 468);
        lv_obj_set_size(slider, 300, 8);
        lv_slider_set_value(slider, 30, LV_ANIM_OFF);
        lv_obj_t * arc = lv_arc_create(scr);
        lv_obj_set_pos(arc, 600, 300);
        lv_obj_set_size(arc, 120, 120);
        lv_arc_set_value(arc, 60);
        lv_obj_t * dd = lv_dropdown_create(scr);
        lv_dropdown_set_options(dd, "Pluck\nBell\nPad");
        lv_obj_set_pos(dd, 420, 300);
        static const lv_point_precise_t pts[] = {{0, 40}, {30, 0}, {60, 20}, {120, 40}};
        lv_obj_t * line = lv_line_create(scr);
        lv_line_set_points(line, pts, 4);
        lv_obj_set_style_line_width(line, 3, 0);
        lv_obj_set_pos(line, 300, 360);
    }
    lv_refr_now(s.disp);
    return s;
}

void full_refresh(benchmark::State & state)
{
    Screen s = build(state.range(0) != 0);
    for(auto _ : state) {
        lv_obj_invalidate(lv_screen_active());
        lv_refr_now(s.disp);
    }
    state.counters["pixels"] = zvl_test_last_refresh_pixels(s.disp);
    lv_deinit();
}

void one_label_refresh(benchmark::State & state)
{
    Screen s = build(state.range(0) != 0);
    int n = 0;
    for(auto _ : state) {
        lv_label_set_text_fmt(s.label, "BPM %d", 100 + (n++ % 50));
        lv_refr_now(s.disp);
    }
    state.counters["pixels"] = zvl_test_last_refresh_pixels(s.disp);
    lv_deinit();
}

} // namespace

// argument 1: with the slider, arc, dropdown and line on screen
BENCHMARK(full_refresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(one_label_refresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
