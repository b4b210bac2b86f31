#pragma once
// One sounding note of an instrument: the note, its velocity, its release
// state and the voice's own copy of the instrument's template graph.
// Engine thread only (inside graph processing).

#include "engine/AudioGraph.hpp"

namespace Engine::Core {

enum class VoiceState : int { Active = 0, Released = 1, Inactive = 2 };

class Voice {
public:
    // A released tail below this peak counts as silence.
    static constexpr double kSilenceLevel = 0.0001;
    // Seconds of continuous silence that free a released voice.
    static constexpr double kSilenceTime = 0.05;
    // Seconds after note-off that free a voice whatever it sounds like.
    static constexpr double kMaxReleaseTime = 20.0;

    explicit Voice(AudioGraph&& voiceGraph);

    void noteOn(int note, float vel);
    // Releases the voice only when note is the voice's note.
    void noteOff(int note);
    // Called once per block with the block's peak; frees a released voice
    // after kSilenceTime of silence or kMaxReleaseTime in release.
    void updateReleaseTail(double level, int frames, int sampleRate);

    bool isActive() const { return state == VoiceState::Active; }
    bool isReleased() const { return state == VoiceState::Released; }
    bool isInactive() const { return state == VoiceState::Inactive; }

    void setState(VoiceState s) { state = s; }
    void setNoteNumber(int note) { noteNumber = note; }

    VoiceState state = VoiceState::Inactive;
    int noteNumber = -1;
    float velocity = 0.0f;
    double releaseTime = 0.0;
    double silentTime = 0.0;
    AudioGraph graph;
};

} // namespace Engine::Core
