/*
 * Builds a signal by moving the passed sample vector into it.
 */
#include "engine/AudioSignal.hpp"

#include <utility>

namespace Engine::Signal {

AudioSignal::AudioSignal(std::vector<double> samples, std::size_t frameCount)
    : samples(std::move(samples)), frameCount(frameCount) {}

} // namespace Engine::Signal
