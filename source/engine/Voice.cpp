/*
 * Takes a voice from active through released to inactive. noteOn resets the timers, a matching
 * noteOff starts the release, and updateReleaseTail then adds up block durations until the voice
 * is free.
 */
#include "engine/Voice.hpp"

#include <utility>

namespace Engine::Core {

Voice::Voice(AudioGraph&& voiceGraph) : graph(std::move(voiceGraph)) {}

void Voice::noteOn(int note, float vel) {
    velocity = vel;
    noteNumber = note;
    state = VoiceState::Active;
    releaseTime = 0.0;
    silentTime = 0.0;
}

void Voice::noteOff(int note) {
    if (note != noteNumber) return;
    state = VoiceState::Released;
    releaseTime = 0.0;
    silentTime = 0.0;
}

void Voice::updateReleaseTail(double level, int frames, int sampleRate) {
    if (state != VoiceState::Released || frames <= 0 || sampleRate <= 0) return;
    // For example, 512 frames at 48000 Hz add about 0.0107 seconds, so the fifth silent block in a
    // row passes kSilenceTime.
    const double dt = static_cast<double>(frames) / static_cast<double>(sampleRate);
    releaseTime += dt;
    if (level < kSilenceLevel) {
        silentTime += dt;
        if (silentTime >= kSilenceTime) {
            state = VoiceState::Inactive;
            return;
        }
    } else {
        // Short gaps between sounds in the tail therefore do not add up.
        silentTime = 0.0;
    }
    if (releaseTime >= kMaxReleaseTime) state = VoiceState::Inactive;
}

} // namespace Engine::Core
