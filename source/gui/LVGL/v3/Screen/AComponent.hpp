#pragma once
// Common state of every component. A derived component's destructor deletes
// its widgets first, then root (lv_obj_delete) and sets root to null; this
// base only releases the list. GUI thread only.

#include <vector>

#include "common/EventDispatcher.hpp"
#include "gui/LVGL/v3/Screen/IComponent.hpp"
#include "gui/LVGL/v3/Widget/IWidget.hpp"
#include "gui/LVGL/v3/Widget/ObjectLinks.hpp"

namespace GUI::V3 {

class AComponent : public IComponent {
public:
    // Copies the current Engine::EventDispatcher::_default.
    AComponent();

    lv_obj_t* root = nullptr;
    std::vector<IWidget*> widgets;  // owned
    Engine::EventDispatcher* dispatcher;  // not owned

protected:
    // Callbacks on objects the component does not delete itself, and the fields
    // that must learn that their object is gone.
    ObjectLinks links;
};

} // namespace GUI::V3
