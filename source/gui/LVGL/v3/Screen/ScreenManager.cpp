/*
 * Maps names to screen pointers and loads the LVGL object of the one chosen.
 */
#include "gui/LVGL/v3/Screen/ScreenManager.hpp"

namespace GUI::V3 {

ScreenManager* ScreenManager::instance = nullptr;

ScreenManager& ScreenManager::getInstance() {
    if (!instance) instance = new ScreenManager();
    return *instance;
}

ScreenManager::~ScreenManager() {
    for (auto& entry : screens) delete entry.second;
}

void ScreenManager::addScreen(ScreenName name, IScreen* screen) {
    screens[name] = screen;
}

void ScreenManager::switchToScreen(ScreenName name) {
    auto it = screens.find(name);
    if (it == screens.end()) return;
    // Becomes current even if it has no LVGL object yet; only the load is skipped then.
    current = it->second;
    if (current && current->getLVGLScreen()) lv_screen_load(current->getLVGLScreen());
}

void ScreenManager::removeScreen(ScreenName name) {
    auto it = screens.find(name);
    if (it == screens.end()) return;
    delete it->second;
    screens.erase(it);
}

} // namespace GUI::V3
