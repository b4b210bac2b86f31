#pragma once
// One control of a component (button, knob, rhythm circle). GUI thread only.
// Constructed without LVGL objects; init builds them once under the parent,
// update refreshes them on every GUI loop pass, the owner deletes the widget.

#include <lvgl.h>

namespace GUI::V3 {

class IWidget {
public:
    virtual void init(lv_obj_t* parent) = 0;
    virtual void update() = 0;
    virtual ~IWidget() = default;
};

} // namespace GUI::V3
