#pragma once
// Which pointer device is the right button, for handlers that must tell the
// two buttons apart. GUI thread only.

#include <lvgl.h>

namespace GUI::V3 {

void setRightClickIndev(lv_indev_t* indev);
lv_indev_t* getRightClickIndev();
// True when the event came from the stored right-button device.
bool isRightClickEvent(lv_event_t* e);

} // namespace GUI::V3
