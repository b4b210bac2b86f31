#pragma once
// The "Mode" box: a "Mute" and a "Solo" toggle, at most one on.
// Selection 0 neither, 1 Mute, 2 Solo. A click toggles and calls
// onSelectionChanged; setSelection only shows a state. GUI thread only.

#include <functional>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace GUI::V3 {

class SelectorWidget : public AWidget {
public:
    SelectorWidget() = default;
    ~SelectorWidget() override;
    SelectorWidget(const SelectorWidget&) = delete;
    SelectorWidget& operator=(const SelectorWidget&) = delete;

    void init(lv_obj_t* parent) override;
    // nothing: LVGL redraws the box when its look changes
    void update() override;

    // Shows a selection (values other than 1 and 2 mean neither) without calling back.
    void setSelection(int selection);
    int getSelection() const { return selection; }
    // The toggle of a click on an option: the current option again gives 0; calls back.
    void onOptionClicked(int option);
    void applySelectionState();

    lv_obj_t* getMuteButton() const { return muteButton; }
    lv_obj_t* getSoloButton() const { return soloButton; }

    std::function<void(int)> onSelectionChanged;

private:
    static void onMuteClicked(lv_event_t* e);
    static void onSoloClicked(lv_event_t* e);
    lv_obj_t* makeToggle(const char* text, lv_obj_t** labelOut);

    lv_obj_t* caption = nullptr;
    lv_obj_t* muteLabel = nullptr;
    lv_obj_t* muteButton = nullptr;
    lv_obj_t* soloLabel = nullptr;
    lv_obj_t* soloButton = nullptr;
    int selection = 0;
};

}  // namespace GUI::V3
