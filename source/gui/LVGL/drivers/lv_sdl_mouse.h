#pragma once
// The SDL mouse driver of the GUI: a left-button pointer device and a
// right-button pointer device that share one pointer state, so both report
// the same position. LVGL's SDL window driver hands every polled SDL event to
// lv_sdl_mouse_handler (declared in lvgl.h). Both devices are in event mode:
// they are read only from the handler. LVGL's main thread only.

#include <lvgl.h>

extern "C" {

// The left device, on the default display; it owns the shared state.
lv_indev_t* lv_sdl_mouse_create(void);
// A right-button device sharing left's state and display; null when left is
// null or has no state. It must not outlive the left device.
lv_indev_t* lv_sdl_mouse_create_right(lv_indev_t* left);

}
