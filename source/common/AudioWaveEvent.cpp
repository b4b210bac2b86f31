#include "common/AudioWaveEvent.hpp"

#include "common/IGUI.hpp"

namespace Common {

void AudioWaveEvent::dispatch(GUI::IGUI& gui)
{
    // count may not exceed what is held, whatever a holder wrote into it.
    gui.handleWaveformEvent(samples.data(), count <= samples.size() ? count : samples.size());
}

} // namespace Common
