#pragma once
// The sequencer that plays one track: circles of divisions of steps, played
// side by side over a cycle of one bar. Engine thread only: process from the
// graph pass; the engine writes phase, holdPhase, "CPM" and
// sequencerTrackIndex between passes; the message handlers run from the
// engine's message drain, never during process.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/BaseModule.hpp"
#include "engine/EventSignalPool.hpp"
#include "engine/Parameters.hpp"

namespace Engine::Module {

// One step of a division.
struct PolyrhythmicNote {
    int note = 0;         // MIDI note; <= 0 is a rest
    int velocity = 0;
    bool active = false;
    int durationMode = 4; // 1: until the next playing step; k: step length / clamp(k, 2, 16)
    double offset = 0.0;  // start inside the step, degrees (360 = one step)
};

// Values of PolyrhythmicDivision::mode; Solo plays like Normal.
struct DivisionMode {
    enum : int { Solo = 0, Mute = 1, Normal = 2 };
};

// One ring of equal steps over the cycle.
struct PolyrhythmicDivision {
    // An empty note list gives `subdivision` rests; a negative count then
    // throws std::length_error.
    PolyrhythmicDivision(int subdivision, std::vector<PolyrhythmicNote> notes, double offset);

    int subdivision;
    double offset; // rotation, degrees (360 = one cycle)
    std::vector<PolyrhythmicNote> notes;
    std::uint64_t lastPosInStep = 0;
    int lastStep = -1;
    int mode = DivisionMode::Normal;
    // Samples per cycle at the last evaluation; 0 before the first.
    std::uint64_t lastSamplesPerCycle = 0;
};

struct PolyrhythmicSequencerCircle {
    std::vector<PolyrhythmicDivision> divisions;
};

// A note scheduled but not started.
struct NoteStartOffset {
    std::uint64_t samplesUntilStart = 0;
    std::uint64_t durationSamples = 0;
    PolyrhythmicNote note;
};

// A sounding note waiting for its note-off.
struct NoteLifeCicle {
    PolyrhythmicNote note;
    std::uint64_t samplesLeft = 0;
};

class PolyrhythmicSequencerModule : public BaseModule, public Parameters {
public:
    // Largest step count a message may set.
    static constexpr int maxStepCount = 1024;

    PolyrhythmicSequencerModule();
    explicit PolyrhythmicSequencerModule(std::string name);
    PolyrhythmicSequencerModule(const PolyrhythmicSequencerModule&) = default;
    ~PolyrhythmicSequencerModule() override;

    // Shares "CPM" and "Circles" with this module; not subscribed.
    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void subscribe() override;
    void accept(IVisitor& visitor) override;

    // Message handlers (also called directly by tests).
    void onCircleUpdated(const nlohmann::json& payload);
    void onNoteUpdated(const nlohmann::json& payload);
    void onSubdivisionUpdated(const nlohmann::json& payload);
    void onSync(const nlohmann::json& payload);

    // Samples per cycle at sampleRate and cpm; 0 when it cannot play
    // (no positive finite tempo or rate, or a cycle too long to count).
    static std::uint64_t samplesPerCycle(int sampleRate, double cpm);
    // Samples from the scheduling block's end to the note's start.
    static std::uint64_t startOffset(const PolyrhythmicDivision& division, const PolyrhythmicNote& note,
                                     std::uint64_t samplesPerStep);
    // Note length in samples for the note at step s.
    static std::uint64_t noteDuration(const PolyrhythmicDivision& division, std::uint64_t step,
                                      std::uint64_t samplesPerStep);

    int sequencerTrackIndex = -1;
    std::shared_ptr<Param<float>> cpm;
    std::shared_ptr<Param<std::vector<PolyrhythmicSequencerCircle>>> circles;
    std::vector<NoteLifeCicle> activeNotes;
    std::vector<NoteStartOffset> pendingNotes;
    double phase = 0.0; // cycles, [0, 1)
    bool holdPhase = false;

private:
    void init();
    bool otherTrack(const nlohmann::json& payload) const;
    void sendEvent(bool noteOn, std::uint32_t offset, int note, int velocity);

    // Note events are taken from here; a copy of the module gets its own.
    Signal::EventSignalPool eventPool;
};

} // namespace Engine::Module
