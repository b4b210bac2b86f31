#pragma once
// The column of two vertical tabs on the left edge of a screen: "Instrument"
// above, "Sequence" below. The tab of activeScreen is drawn dark; a click on
// either tab (either button) switches the screen manager to its screen.
// GUI thread only.

#include <string>

#include "gui/LVGL/v3/Screen/AComponent.hpp"
#include "gui/LVGL/v3/Screen/ScreenName.hpp"

namespace GUI::V3 {

// The text with a newline between every two consecutive bytes.
std::string verticalText(const char* text);

class SidebarComponent : public AComponent {
public:
    explicit SidebarComponent(ScreenName activeScreen);
    ~SidebarComponent() override;

    void init(lv_obj_t* parent) override;
    void update() override;

    lv_obj_t* makeButton(lv_obj_t* parent, const char* text);
    void styleActive(lv_obj_t* button, lv_obj_t* label);
    void styleInactive(lv_obj_t* button, lv_obj_t* label);

    ScreenName activeScreen;
    lv_obj_t* instrumentButton = nullptr;
    lv_obj_t* sequenceButton = nullptr;
};

} // namespace GUI::V3
