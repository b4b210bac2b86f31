/*
 * Keys under which screens are registered and switched.
 */
#pragma once

namespace GUI::V3 {

enum class ScreenName : int {
    Sequencer = 0,
    Instrument = 1,
};

} // namespace GUI::V3
