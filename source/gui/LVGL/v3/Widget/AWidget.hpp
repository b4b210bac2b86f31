#pragma once
// Common state of every widget: its outermost LVGL object, the last position
// and size given through the base setters, and its links to LVGL objects
// (callbacks and held fields; root is forgotten when LVGL deletes it).
// GUI thread only.

#include <cstdint>
#include <functional>

#include "gui/LVGL/v3/Widget/IWidget.hpp"
#include "gui/LVGL/v3/Widget/ObjectLinks.hpp"

namespace GUI::V3 {

class AWidget : public IWidget {
public:
    // Both act only once root exists; before init nothing is stored.
    void setPosition(int x, int y);
    void setSize(int width, int height);

    lv_obj_t* root = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

protected:
    // root := obj until LVGL deletes it; then root is null and gone runs (it forgets
    // the objects under root).
    void holdRoot(lv_obj_t* obj, std::function<void()> gone = {});
    // Drops every link, then deletes root when it is still there.
    void deleteRoot();

    ObjectLinks links;
};

} // namespace GUI::V3
