#pragma once
// Eight numbered buttons in the top bar that select one of the project's
// patterns; a green marker shows the selected one. A new selection sends
// "PatternSelected" and then every track's circles of that pattern, so the
// engine plays the pattern that is shown. GUI thread only.

#include <array>

#include <lvgl.h>

#include "gui/LVGL/v3/Screen/AComponent.hpp"

namespace GUI::V3 {

class PatternSelectorComponent : public AComponent {
public:
    PatternSelectorComponent() = default;
    ~PatternSelectorComponent() override;

    void init(lv_obj_t* parent) override;
    void update() override;

    void refreshSelection();
    void buildButton(unsigned index, lv_obj_t* parent, int minHeight);
    void selectPattern(unsigned index);
    static void onButtonClicked(lv_event_t* e);

    std::array<lv_obj_t*, 8> patternButtons{};
    std::array<lv_obj_t*, 8> patternMarkers{};
    int shownPattern = -1;
};

}  // namespace GUI::V3
