#pragma once
// One mono block of samples. Engine thread only.

#include <cstddef>
#include <typeinfo>
#include <vector>

#include "engine/ISignal.hpp"

namespace Engine::Signal {

class AudioSignal : public ISignal {
public:
    // Takes the samples over; the frame count is stored as given.
    AudioSignal(std::vector<double> samples, std::size_t frameCount);

    SignalType getType() const override { return SignalType::Audio; }

    // A copy of the samples.
    std::vector<double> getBuffer() const { return samples; }
    // The samples in place, no copy.
    const std::vector<double>& peekBuffer() const { return samples; }
    std::size_t getBufferSize() const { return frameCount; }

    // For the producer only, while it is the signal's sole holder
    // (see OutputPort::reuseAudio): rewrite the block in place.
    std::vector<double>& editBuffer() { return samples; }
    void setBufferSize(std::size_t frames) { frameCount = frames; }

    // The signal as an AudioSignal, or null; the exact type needs no dynamic cast.
    static const AudioSignal* of(const ISignal* signal) {
        if (!signal) return nullptr;
        if (typeid(*signal) == typeid(AudioSignal)) return static_cast<const AudioSignal*>(signal);
        return dynamic_cast<const AudioSignal*>(signal);
    }
    static AudioSignal* of(ISignal* signal) { return const_cast<AudioSignal*>(of(static_cast<const ISignal*>(signal))); }

private:
    std::vector<double> samples;
    std::size_t frameCount;
};

} // namespace Engine::Signal
