#pragma once
// The polyrhythm editor, first of the two screens: top bar, sidebar, and a
// two-column grid: circle view beside the circle column above the note
// keyboard on the left, the subdivision tiles on the right. The lower-case
// s key saves the project to "project_save.json" in the working directory.
// GUI thread only; init once, after the GUI dispatcher exists.

#include <lvgl.h>

#include "gui/LVGL/v3/Screen/AScreen.hpp"

namespace GUI::V3 {

class SequencerScreen : public AScreen {
public:
    SequencerScreen() = default;
    ~SequencerScreen() override;

    void init() override;
    void update() override;

private:
    static void onKey(lv_event_t* e);
};

}  // namespace GUI::V3
