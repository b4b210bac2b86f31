#pragma once
// The bar across the top of a screen: the play/pause button (also the space
// key, handled on the parent given to init) and the pattern selector.
// Sends "PlayStateChanged". GUI thread only.

#include <lvgl.h>

#include "gui/LVGL/v3/Screen/AComponent.hpp"

namespace GUI::V3 {

class ButtonWidget;
class PatternSelectorComponent;

class TopBarComponent : public AComponent {
public:
    TopBarComponent() = default;
    ~TopBarComponent() override;

    void init(lv_obj_t* parent) override;
    void update() override;

    void syncPlayState();
    void togglePlayState();

    ButtonWidget* playButton = nullptr;
    PatternSelectorComponent* patternSelector = nullptr;
    bool shownPlayState = false;

private:
    static void onKey(lv_event_t* e);
};

}  // namespace GUI::V3
