#pragma once
// One full LVGL screen, owning its components. GUI thread only: init builds
// the screen object (no parent) and its components once; update runs on every
// GUI loop pass while the screen is current.

#include <lvgl.h>

namespace GUI::V3 {

class IScreen {
public:
    virtual void init() = 0;
    virtual void update() = 0;
    virtual lv_obj_t* getLVGLScreen() const = 0;
    virtual ~IScreen() = default;
};

} // namespace GUI::V3
