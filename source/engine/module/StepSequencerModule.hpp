#pragma once
// A grid of sixteenth-note steps at a tempo; each track sends one short note
// at every step whose flag is set. Engine thread only (process, clone).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"

namespace Engine::Module {

struct SequencerTrack {
    int note = 60;
    int velocity = 100;
    std::vector<bool> steps; // a missing flag counts as off
};

class StepSequencerModule : public BaseModule, public Parameters {
public:
    // Parameters named "tracks", "stepcount", "bpm".
    StepSequencerModule();
    // Parameters named "Tracks", "Step Count", "BPM" (the factory's constructor).
    explicit StepSequencerModule(std::string name);
    StepSequencerModule(const StepSequencerModule&) = default;
    ~StepSequencerModule() override;

    // Shares the tracks, step count and tempo objects with this module.
    std::unique_ptr<IModule> clone() const override;
    // A tempo or sample rate that is not positive holds the sequencer; a step
    // count of 0 sends nothing and does not advance.
    void process(Core::AudioContext& context) override;
    void accept(IVisitor& visitor) override;

    void calculateStepDuration(float sampleRate);
    void reset();

    std::shared_ptr<Param<std::vector<SequencerTrack>>> tracks;
    std::uint64_t currentStep = 0;
    std::shared_ptr<Param<unsigned long>> stepCount;
    std::shared_ptr<Param<float>> bpm;
    std::uint64_t sampleCounter = 0;
    std::uint64_t stepDuration = 0;
    bool firstProcess = true;

private:
    StepSequencerModule(std::string name, bool factoryNames);
    void sendStep(std::uint64_t step, int bufferSize);
};

} // namespace Engine::Module
