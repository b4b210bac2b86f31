/*
 * Provides a measurable sound source and the helpers that drive an instrument one block at a time.
 * A test builds a template graph around the probe, queues notes on the event input and renders
 * blocks. Each voice plays a clone of that graph, and all clones write to one shared log, so the
 * test can see what contexts the voices were given and how often the template was copied. The
 * template must be in place before the first note is processed.
 */
#pragma once
// Small modules and helpers for the instrument tests.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/IVisitor.hpp"
#include "engine/AudioGraph.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/BaseModule.hpp"
#include "engine/EventSignal.hpp"
#include "engine/module/Instrument.hpp"
#include "engine/module/InstrumentAudioOutModule.hpp"

namespace InstrumentTest {

// What every clone of a probe saw, one entry per processed block.
struct ProbeLog {
    struct Block {
        double frequency;
        bool gate;
        double velocity;
    };
    std::vector<Block> blocks;
    // Raised by the probe's copy constructor, so the original placed in the template is not
    // counted.
    int clones = 0;
};

// Audio source: a constant block of `level`, for at most `sendLimit` blocks
// per clone (-1: always). Records the context it is given.
class ProbeSource : public Engine::Module::BaseModule {
public:
    ProbeSource(std::shared_ptr<ProbeLog> sharedLog, double blockLevel, int limit = -1)
        : BaseModule("probe"), log(std::move(sharedLog)), level(blockLevel), sendLimit(limit) {
        outputPorts.push_back(std::make_shared<Engine::Port::OutputPort>("out", Engine::Signal::SignalType::Audio));
    }
    // Shares the log but leaves out `sent`, which starts at 0 again, so each clone has the full
    // sendLimit to itself. The output port has to come from the base copy, since process() uses
    // outputPorts[0] and nothing is added here.
    ProbeSource(const ProbeSource& other)
        : BaseModule(other), log(other.log), level(other.level), sendLimit(other.sendLimit) {
        ++log->clones;
    }
    std::unique_ptr<Engine::Module::IModule> clone() const override { return std::make_unique<ProbeSource>(*this); }
    void process(Engine::Core::AudioContext& ctx) override {
        // Logged before the limit is checked, so a block in which nothing is sent still leaves an
        // entry.
        log->blocks.push_back({ctx.frequency, ctx.gate, ctx.velocity});
        // With a limit of 1 the first call sends and raises `sent` to 1, and the second call
        // returns here. A negative limit skips the test.
        if (sendLimit >= 0 && sent >= sendLimit) return;
        ++sent;
        const auto n = static_cast<std::size_t>(ctx.bufferSize);
        outputPorts[0]->send(std::make_shared<Engine::Signal::AudioSignal>(std::vector<double>(n, level), n));
    }
    void accept(Engine::IVisitor&) override {}

    std::shared_ptr<ProbeLog> log;
    double level;
    int sendLimit;
    int sent = 0;
};

// Both values are narrowed to a byte, so they must lie in 0..255 or they wrap.
inline std::shared_ptr<Engine::Signal::EventSignal> noteOn(int note, int velocity) {
    return std::make_shared<Engine::Signal::EventSignal>(Engine::Signal::EventType::NoteOn, 0,
                                                         static_cast<std::uint8_t>(note),
                                                         static_cast<std::uint8_t>(velocity));
}

inline std::shared_ptr<Engine::Signal::EventSignal> noteOff(int note) {
    return std::make_shared<Engine::Signal::EventSignal>(Engine::Signal::EventType::NoteOff, 0,
                                                         static_cast<std::uint8_t>(note), 0);
}

inline void queue(Engine::Module::Instrument& instrument, std::shared_ptr<Engine::Signal::ISignal> signal) {
    instrument.getInputPortByName("Instrument Event Input")->receive(std::move(signal));
}

// One block through the instrument; returns the block it sent.
inline std::vector<double> renderBlock(Engine::Module::Instrument& instrument, Engine::Core::AudioContext& ctx) {
    instrument.process(ctx);
    // The port holds the last signal sent, so an instrument that sent nothing this time would
    // return its earlier block. The result is empty only if no audio signal is there.
    auto out = instrument.getOutputPortByName("Instrument Audio Output")->getLastAudioSignal();
    return out ? out->getBuffer() : std::vector<double>{};
}

// An empty block also gives 0.0, so check the size first when testing for silence.
inline double peakOf(const std::vector<double>& block) {
    double peak = 0.0;
    for (double s : block) peak = std::max(peak, std::abs(s));
    return peak;
}

// Template: probe -> instrument_audio_out.
inline void buildProbeTemplate(Engine::Module::Instrument& instrument, std::shared_ptr<ProbeLog> log,
                               double level, int sendLimit = -1) {
    auto& graph = instrument.getAudioGraph();
    auto probe = std::make_unique<ProbeSource>(std::move(log), level, sendLimit);
    auto out = std::make_unique<Engine::Module::InstrumentAudioOutModule>("instrument_audio_out_1");
    // Take the ports before the moves below, which leave probe and out null.
    auto from = probe->getOutputPortByName("out");
    auto to = out->getInputPortByName("in");
    graph.addModule(std::move(probe));
    graph.addModule(std::move(out));
    graph.connect(from, to);
}

} // namespace InstrumentTest
