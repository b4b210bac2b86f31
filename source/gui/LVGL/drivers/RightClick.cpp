/*
 * Holds the right-button device in one file-wide pointer and compares the device behind an event
 * with it.
 */
#include "gui/LVGL/drivers/RightClick.hpp"

namespace GUI::V3 {

namespace {
lv_indev_t* g_rightClickIndev = nullptr;
} // namespace

void setRightClickIndev(lv_indev_t* indev) { g_rightClickIndev = indev; }

lv_indev_t* getRightClickIndev() { return g_rightClickIndev; }

bool isRightClickEvent(lv_event_t* e) {
    // Without the second test, an event that has no device would match the unset null pointer.
    if (!e || !g_rightClickIndev) return false;
    return lv_event_get_indev(e) == g_rightClickIndev;
}

} // namespace GUI::V3
