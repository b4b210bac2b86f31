/*
 * Provides one module with parameters and one without, for building graphs whose behaviour can be
 * observed. TestModule records each process call in its own fields and, if given one, in a shared
 * trace, and it passes a constant block downstream, so a value can be followed from module to
 * module. BareModule has ports but does no processing.
 */
#pragma once
// Small module types for the framework tests.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioSignal.hpp"
#include "engine/BaseModule.hpp"
#include "engine/ModuleGroup.hpp"
#include "engine/Parameters.hpp"

namespace GraphTest {

using Engine::Core::AudioContext;
using Engine::Module::BaseModule;
using Engine::Module::IModule;
using Engine::Signal::AudioSignal;
using Engine::Signal::SignalType;

// Shared record of which module processed, in order.
using Trace = std::vector<std::string>;

// Generic module: any number of audio inputs and outputs. Each block it sums
// the first queued block of every input (or `level` when it has no input),
// adds `offset` and sends the result on every output.
class TestModule : public BaseModule, public Engine::Module::Parameters {
public:
    // Ports are numbered from the second one on: three inputs are called in, in2 and in3. The
    // registration order matters, as tests expect level at index 0 and offset at index 1.
    TestModule(std::string moduleName, int ins, int outs, Trace* trace = nullptr)
        : BaseModule(std::move(moduleName)), trace(trace) {
        for (int i = 0; i < ins; ++i)
            inputPorts.push_back(std::make_shared<Engine::Port::InputPort>(i ? "in" + std::to_string(i + 1) : "in",
                                                                           SignalType::Audio));
        for (int i = 0; i < outs; ++i)
            outputPorts.push_back(std::make_shared<Engine::Port::OutputPort>(
                i ? "out" + std::to_string(i + 1) : "out", SignalType::Audio));
        level = addParam<double>("level", 1.0);
        offset = addParam<double>("offset", 0.0);
        ++alive;
    }
    // Parameters is default-constructed and filled again instead of copied, so the clone has its
    // own parameter objects with the same values. The trace pointer is shared, while processed,
    // lastValue and lastContext start afresh.
    TestModule(const TestModule& other)
        : BaseModule(other), Parameters(), trace(other.trace) {
        level = addParam<double>("level", other.level->value);
        offset = addParam<double>("offset", other.offset->value);
        ++alive;
    }
    ~TestModule() override { --alive; }

    std::unique_ptr<IModule> clone() const override { return std::make_unique<TestModule>(*this); }
    void accept(Engine::IVisitor&) override {}

    void process(AudioContext& ctx) override {
        ++processed;
        lastContext = ctx;
        if (trace) trace->push_back(name);
        double v = inputPorts.empty() ? level->value : 0.0;
        for (auto& in : inputPorts) {
            // Takes at most one block per input, so further blocks stay queued for later calls. An
            // empty queue gives null and adds nothing. The first sample is enough because this
            // class sends constant blocks.
            auto s = std::dynamic_pointer_cast<AudioSignal>(in->get());
            if (s && !s->peekBuffer().empty()) v += s->peekBuffer()[0];
        }
        v += offset->value;
        lastValue = v;
        const auto frames = static_cast<std::size_t>(ctx.bufferSize);
        for (auto& out : outputPorts) {
            // A reused block may still hold old samples, so the whole buffer is overwritten before
            // sending.
            auto block = out->reuseAudio(frames);
            std::fill(block->editBuffer().begin(), block->editBuffer().end(), v);
            out->send(block);
        }
    }

    // Not owned and may be null; when set, it must outlive the module and its clones.
    Trace* trace;
    std::shared_ptr<Engine::Module::Param<double>> level;
    std::shared_ptr<Engine::Module::Param<double>> offset;
    int processed = 0;
    double lastValue = 0.0;
    AudioContext lastContext{};
    // Counts live instances across all graphs, clones included, so tests should compare
    // differences rather than absolute values.
    static inline int alive = 0;
};

// A module without parameters.
class BareModule : public BaseModule {
public:
    explicit BareModule(std::string moduleName, int ins = 1) : BaseModule(std::move(moduleName)) {
        for (int i = 0; i < ins; ++i)
            inputPorts.push_back(std::make_shared<Engine::Port::InputPort>(i ? "AudioIn" + std::to_string(i + 1) : "AudioIn",
                                                                           SignalType::Audio));
    }
    std::unique_ptr<IModule> clone() const override { return std::make_unique<BareModule>(*this); }
    void accept(Engine::IVisitor&) override {}
    // Leaves its input queues untouched, so blocks sent here pile up.
    void process(AudioContext&) override {}
};

} // namespace GraphTest
