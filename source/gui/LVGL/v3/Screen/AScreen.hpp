#pragma once
// Common state of every screen. A derived screen's destructor deletes its
// components first, then root; this base only releases the list. GUI thread only.

#include <vector>

#include "gui/LVGL/v3/Screen/IComponent.hpp"
#include "gui/LVGL/v3/Screen/IScreen.hpp"

namespace GUI::V3 {

class AScreen : public IScreen {
public:
    lv_obj_t* getLVGLScreen() const override { return root; }

    lv_obj_t* root = nullptr;
    std::vector<IComponent*> components;  // owned, in creation order
};

} // namespace GUI::V3
