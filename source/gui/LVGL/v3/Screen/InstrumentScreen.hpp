#pragma once
// The instrument screen: the top bar across the top and, below it, the
// sidebar (its "Instrument" tab active) beside the synth editor.
// GUI thread only. Build it after the GUI process's dispatcher exists and
// after the sequencer screen, so that screen's handlers come first.

#include "gui/LVGL/v3/Screen/AScreen.hpp"

namespace GUI::V3 {

class InstrumentScreen : public AScreen {
public:
    InstrumentScreen() = default;
    ~InstrumentScreen() override;
    InstrumentScreen(const InstrumentScreen&) = delete;
    InstrumentScreen& operator=(const InstrumentScreen&) = delete;

    // Builds the screen object, the top bar, the sidebar and the synth editor.
    void init() override;
    // Updates the components in list order.
    void update() override;
};

}  // namespace GUI::V3
