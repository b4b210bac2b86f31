#pragma once
// A panel of a screen (top bar, keyboard, sidebar), owning its widgets.
// GUI thread only; same life cycle as a widget: construct, init once, update
// on every GUI loop pass, delete through this interface.

#include <lvgl.h>

namespace GUI::V3 {

class IComponent {
public:
    virtual void init(lv_obj_t* parent) = 0;
    virtual void update() = 0;
    virtual ~IComponent() = default;
};

} // namespace GUI::V3
