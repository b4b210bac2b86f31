#pragma once
// A copy of one output block for the GUI front end's waveform view.
// Made on the engine thread; dispatch runs wherever its holder calls it.
#include <cstddef>
#include <vector>

#include "common/IEvent.hpp"

namespace Common {

class AudioWaveEvent : public IEvent {
public:
    AudioWaveEvent() = default;
    explicit AudioWaveEvent(std::vector<double> block) : samples(std::move(block)), count(samples.size()) {}

    // Calls gui.handleWaveformEvent(samples, count).
    void dispatch(GUI::IGUI& gui) override;

    std::vector<double> samples;
    std::size_t count = 0;
};

} // namespace Common
