#pragma once
// The process's registry of screens by name and the one shown. GUI thread only.
// Registering does not hand over a screen's lifetime: only removeScreen and the
// destructor delete screens.

#include <map>

#include "gui/LVGL/v3/Screen/IScreen.hpp"
#include "gui/LVGL/v3/Screen/ScreenName.hpp"

namespace GUI::V3 {

class ScreenManager {
public:
    // Created on the first call, never destroyed.
    static ScreenManager& getInstance();

    // Other instances are for tests.
    ScreenManager() = default;
    ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // A name already registered gets the new pointer; the old screen stays the caller's.
    void addScreen(ScreenName name, IScreen* screen);
    // Loads the registered screen (no animation); an unknown name does nothing.
    // The screen must have been initialised.
    void switchToScreen(ScreenName name);
    IScreen* getCurrentScreen() const { return current; }
    // Deletes the registered screen; it must not be the current one.
    void removeScreen(ScreenName name);

    static ScreenManager* instance;

private:
    std::map<ScreenName, IScreen*> screens;
    IScreen* current = nullptr;
};

} // namespace GUI::V3
