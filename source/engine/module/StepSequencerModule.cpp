/*
 * Steps through a looping pattern and sends note events for the tracks whose current step is set.
 * Time is counted in whole blocks: process adds the block size to a sample counter and moves on
 * one step once the counter reaches the step length. That length is worked out again from the
 * tempo in each playing call, so a tempo change applies from the next block.
 */
#include "engine/module/StepSequencerModule.hpp"

#include <cmath>
#include <iostream>

#include "common/IVisitor.hpp"
#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"

namespace Engine::Module {

StepSequencerModule::StepSequencerModule() : StepSequencerModule("StepSequencerModule", false) {}

StepSequencerModule::StepSequencerModule(std::string moduleName) : StepSequencerModule(std::move(moduleName), true) {}

// The flag only picks the spelling the parameters are listed under: a module built with a name has
// "Step Count", a default-built one "stepcount". Code that looks parameters up by name has to
// match.
StepSequencerModule::StepSequencerModule(std::string moduleName, bool factoryNames) : BaseModule(std::move(moduleName)) {
    // Listed step count, tempo, tracks; the members keep their own order.
    stepCount = addParam<unsigned long>(factoryNames ? "Step Count" : "stepcount", 16);
    bpm = addParam<float>(factoryNames ? "BPM" : "bpm", 60.0f);
    tracks = addParam<std::vector<SequencerTrack>>(factoryNames ? "Tracks" : "tracks", {});
    outputPorts.push_back(std::make_shared<Port::OutputPort>("StepSequencer Event Output", Signal::SignalType::Event));
    std::cerr << "StepSequencerModule initialized with " << stepCount->value << " steps at " << bpm->value << " BPM"
              << std::endl;
}

StepSequencerModule::~StepSequencerModule() = default;

std::unique_ptr<IModule> StepSequencerModule::clone() const {
    return std::unique_ptr<IModule>(new StepSequencerModule(*this));
}

void StepSequencerModule::accept(IVisitor& visitor) { visitor.visit(*this); }

void StepSequencerModule::calculateStepDuration(float sampleRate) {
    // Four steps make a beat: 48000 Hz at 120 BPM gives 48000 / (2 * 4) = 6000 samples.
    const float d = sampleRate / ((bpm->value / 60.0f) * 4.0f);
    // Not a finite positive length: the sequencer holds (see process).
    if (!(d >= 0.0f) || !std::isfinite(d)) {
        stepDuration = 0;
    } else if (d >= 1.8e19f) {
        // Converting a float of 2^64 (about 1.845e19) or more to 64 bits is undefined, so the cap
        // sits just below.
        stepDuration = UINT64_MAX;
    } else {
        stepDuration = static_cast<std::uint64_t>(d);
    }
}

// The next playing process call sends step 0 at once; tempo, step count and tracks are left alone.
void StepSequencerModule::reset() {
    currentStep = 0;
    sampleCounter = 0;
    firstProcess = true;
}

void StepSequencerModule::sendStep(std::uint64_t step, int bufferSize) {
    const std::vector<SequencerTrack> list = tracks->value;
    auto& out = *outputPorts.front();
    // The note-off comes a quarter block after the note-on whatever the step length, at offset 128
    // for 512 samples.
    const auto offOffset = static_cast<std::uint32_t>(bufferSize / 4);
    for (const SequencerTrack& t : list) {
        // Tracks may be shorter than the step count; they stay silent past their end.
        if (step >= t.steps.size() || !t.steps[step]) continue;
        const auto note = static_cast<std::uint8_t>(t.note);
        out.send(std::make_shared<Signal::EventSignal>(Signal::EventType::NoteOn, 0, note,
                                                       static_cast<std::uint8_t>(t.velocity)));
        out.send(std::make_shared<Signal::EventSignal>(Signal::EventType::NoteOff, offOffset, note, 0));
    }
}

void StepSequencerModule::process(Core::AudioContext& context) {
    const float tempo = bpm->value;
    // Returning before any state changes keeps the position, so playback resumes where it stopped.
    if (context.sampleRate <= 0 || !(tempo > 0.0f) || !std::isfinite(tempo)) return;
    const int B = context.bufferSize > 0 ? context.bufferSize : 0;
    calculateStepDuration(static_cast<float>(context.sampleRate));
    const unsigned long count = stepCount->value;
    // A count of zero would make the modulo below divide by zero.
    if (count == 0) return;

    if (firstProcess) {
        firstProcess = false;
        sendStep(currentStep, B);
    }
    sampleCounter += static_cast<std::uint64_t>(B);
    // With 6000-sample steps and 512-sample blocks, the twelfth block brings the counter to 6144,
    // which starts the next step and a new count from 0.
    if (sampleCounter >= stepDuration) {
        sampleCounter = 0;
        // The modulo also pulls the position back after the count shrinks: from step 12 with 8
        // steps, 13 % 8 gives 5.
        currentStep = (currentStep + 1) % count;
        sendStep(currentStep, B);
    }
}

namespace {
AutoRegister stepSequencerModuleReg("step_sequencer", [](std::string name) {
    return std::unique_ptr<IModule>(new StepSequencerModule(std::move(name)));
});
} // namespace

} // namespace Engine::Module
