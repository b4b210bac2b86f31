/*
 * Builds an LVGL screen object holding only a sidebar, and adds one to an optional caller-owned
 * counter on destruction, which lets a test see that the screen was freed.
 */
#pragma once
// A bare screen carrying a sidebar, as both of the GUI's screens do.

#include "gui/LVGL/v3/Screen/AScreen.hpp"
#include "gui/LVGL/v3/Screen/SidebarComponent.hpp"

namespace GuiTest {

class SidebarScreen : public GUI::V3::AScreen {
public:
    explicit SidebarScreen(GUI::V3::ScreenName name, int* deletions = nullptr) : name(name), deletions(deletions) {}
    ~SidebarScreen() override {
        for (GUI::V3::IComponent* c : components) delete c;
        if (root) lv_obj_delete(root);
        if (deletions) ++*deletions;
    }
    void init() override {
        root = lv_obj_create(nullptr);
        auto* sidebar = new GUI::V3::SidebarComponent(name);
        components.push_back(sidebar);
        sidebar->init(root);
    }
    void update() override {}
    // Call only after init(): before that the list is empty and front() is undefined.
    GUI::V3::SidebarComponent* sidebar() const { return static_cast<GUI::V3::SidebarComponent*>(components.front()); }

    GUI::V3::ScreenName name;
    // May be null; otherwise it must outlive the screen, whose destructor writes through it.
    int* deletions;
};

} // namespace GuiTest
