// Demo: an 800x480 window with a slider, a dropdown, an arc and a label.
// Options: --seconds N (quit after N seconds), --ready FILE (created after the first frame).
#include "lvgl.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A minimal left-button pointer for the window driver's mouse hook.
struct Mouse {
    // Last known pointer state, written by the event handler and read by mouse_read. The position
    // starts in window pixels and is scaled to display pixels before the device reads it.
    int32_t x = 0, y = 0;
    bool down = false;
};

Mouse g_mouse;
// Stays null until main creates the device; the event handler checks it before reading.
lv_indev_t * g_pointer = nullptr;

// Runs inside lv_indev_read and reports the stored snapshot, so g_mouse must be up to date before
// that call.
void mouse_read(lv_indev_t *, lv_indev_data_t * data)
{
    data->point = {g_mouse.x, g_mouse.y};
    data->state = g_mouse.down ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

lv_obj_t * g_value_label = nullptr;
lv_obj_t * g_arc = nullptr;
bool g_quit = false;

// Copies the slider's new value to the label and the arc, both of which main creates before the
// event loop starts.
void on_slider(lv_event_t * e)
{
    int32_t v = lv_slider_get_value(lv_event_get_target_obj(e));
    lv_label_set_text_fmt(g_value_label, "Value %d", static_cast<int>(v));
    lv_arc_set_value(g_arc, v);
}

// Runs while the display is being deleted, so it sets a flag and touches no widget.
void on_close(lv_event_t *)
{
    g_quit = true;
}

} // namespace

// Defines the hook that lvgl.h declares, with C linkage so the names match at link time.
extern "C" void lv_sdl_mouse_handler(SDL_Event * e)
{
    lv_display_t * disp = nullptr;
    switch(e->type) {
    case SDL_MOUSEMOTION:
        disp = lv_sdl_get_disp_from_win_id(e->motion.windowID);
        g_mouse.x = e->motion.x;
        g_mouse.y = e->motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        disp = lv_sdl_get_disp_from_win_id(e->button.windowID);
        // Other buttons update the position but leave the pressed state alone.
        if(e->button.button == SDL_BUTTON_LEFT) g_mouse.down = e->type == SDL_MOUSEBUTTONDOWN;
        g_mouse.x = e->button.x;
        g_mouse.y = e->button.y;
        break;
    default:
        return;
    }
    // SDL reports window pixels while widgets use display pixels: at zoom 2, window x 300 becomes
    // 150.
    if(disp && g_pointer) {
        float z = lv_sdl_window_get_zoom(disp);
        g_mouse.x = static_cast<int32_t>(g_mouse.x / z);
        g_mouse.y = static_cast<int32_t>(g_mouse.y / z);
        lv_indev_read(g_pointer);
    }
}

int main(int argc, char ** argv)
{
    // A negative value means no time limit.
    double seconds = -1;
    const char * ready = nullptr;
    // The bound i + 1 < argc guarantees that an option has a value after it; a trailing option
    // without one is ignored.
    for(int i = 1; i + 1 < argc; ++i) {
        if(!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[++i]);
        else if(!std::strcmp(argv[i], "--ready")) ready = argv[++i];
    }

    lv_init();
    lv_display_t * disp = lv_sdl_window_create(800, 480);
    if(!disp) return 1;
    lv_sdl_window_set_title(disp, "lvgl demo");
    lv_display_add_event_cb(disp, on_close, LV_EVENT_DELETE, nullptr);
    // Created after the window because a new input device attaches to the default display.
    g_pointer = lv_indev_create();
    lv_indev_set_type(g_pointer, LV_INDEV_TYPE_POINTER);
    lv_indev_set_read_cb(g_pointer, mouse_read);
    // Event mode stops periodic reads; samples come from lv_sdl_mouse_handler through
    // lv_indev_read.
    lv_indev_set_mode(g_pointer, LV_INDEV_MODE_EVENT);
    lv_sdl_keyboard_create();

    lv_obj_t * scr = lv_screen_active();
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xF0F0F0), 0);

    lv_obj_t * title = lv_label_create(scr);
    lv_label_set_text(title, "Widgets");
    lv_obj_set_style_text_font(title, &lv_font_montserrat_34, 0);
    lv_obj_align(title, LV_ALIGN_TOP_MID, 0, 16);

    lv_obj_t * slider = lv_slider_create(scr);
    lv_obj_set_size(slider, 400, 16);
    lv_obj_set_pos(slider, 60, 120);
    lv_slider_set_range(slider, 0, 100);
    lv_slider_set_value(slider, 40, LV_ANIM_OFF);
    lv_obj_add_event_cb(slider, on_slider, LV_EVENT_VALUE_CHANGED, nullptr);

    g_value_label = lv_label_create(scr);
    // Set by hand to match the slider, because setting a slider value from code sends no
    // VALUE_CHANGED.
    lv_label_set_text(g_value_label, "Value 40");
    lv_obj_set_style_text_font(g_value_label, &lv_font_montserrat_20, 0);
    lv_obj_set_pos(g_value_label, 60, 150);

    lv_obj_t * dd = lv_dropdown_create(scr);
    lv_dropdown_set_options(dd, "Plucked string\nMallet\nPad\nBell");
    lv_obj_set_size(dd, 200, LV_SIZE_CONTENT);
    lv_obj_set_pos(dd, 60, 220);

    g_arc = lv_arc_create(scr);
    lv_obj_set_size(g_arc, 200, 200);
    lv_obj_set_pos(g_arc, 540, 100);
    lv_arc_set_value(g_arc, 40);

    // Static because the line keeps the pointer instead of copying the points.
    static const lv_point_precise_t pts[] = {{0, 60}, {60, 0}, {120, 40}, {200, 10}};
    lv_obj_t * line = lv_line_create(scr);
    lv_line_set_points(line, pts, 4);
    lv_obj_set_style_line_width(line, 4, 0);
    lv_obj_set_style_line_rounded(line, true, 0);
    lv_obj_set_style_line_color(line, lv_color_hex(0xA7001B), 0);
    lv_obj_set_pos(line, 540, 360);

    // Draws the first frame now, so the ready file appears only after it.
    lv_refr_now(disp);
    if(ready) {
        if(FILE * f = std::fopen(ready, "w")) std::fclose(f);
    }
    uint32_t start = lv_tick_get();
    while(!g_quit) {
        uint32_t ms = lv_timer_handler();
        // With --seconds 2 the loop ends at the first check where 2000 ms or more have passed.
        if(seconds >= 0 && lv_tick_elaps(start) >= seconds * 1000) break;
        // The sleep is capped at 20 ms, so a reported wait of 500 ms still gives a prompt return
        // to the handler.
        usleep((ms > 20 ? 20 : ms) * 1000);
    }
    lv_deinit();
    SDL_Quit();
    return 0;
}
