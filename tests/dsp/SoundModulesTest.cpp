/*
 * Runs the sound modules through their shared interfaces: creation by type name, visiting,
 * parameter lists, event subscriptions, cloning and rendering in a graph. A table of expected
 * traits drives the factory and info tests, while a capturing sender stores the replies that
 * modules send through the dispatcher. Events are handed straight to the registered handlers, so
 * each effect can be checked as soon as the call returns. The last tests render a complete voice
 * until it is silent and check the denormal mode, which is thread state and must be restored
 * afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/EventDispatcher.hpp"
#include "common/IVisitor.hpp"
#include "engine/AudioGraph.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/module/ADSRModule.hpp"
#include "engine/module/BodyResonatorModule.hpp"
#include "engine/module/EnvelopeModule.hpp"
#include "engine/module/FilterModule.hpp"
#include "engine/module/MixModule.hpp"
#include "engine/module/OscillatorModule.hpp"
#include "engine/module/WaveguideStringModule.hpp"
#include "engine/util/Denormals.hpp"
#include "ipc/SharedMemory/IIPC.hpp"

using namespace Engine::Module;
using nlohmann::json;

namespace {

// Stands in for the connection behind the dispatcher. Text messages are parsed and kept in order;
// binary ones are accepted and dropped. The dispatcher gets a plain pointer to it, so tests
// declare the sender first and it outlives the dispatcher.
class CapturingSender : public IPC::IIPC {
public:
    std::vector<json> sent;
    bool connect(const std::string&) override { return true; }
    bool disconnect() override { return true; }
    bool isConnected() const override { return true; }
    bool send(const std::vector<uint8_t>&) override { return true; }
    bool send(const std::string& text) override {
        sent.push_back(json::parse(text));
        return true;
    }
    bool receive(std::vector<uint8_t>&) override { return false; }
    bool receive(std::string&) override { return false; }
};

// Records which overload accept() picked. `seen` stays empty if none is called, so a module that
// does not dispatch fails the comparison too.
class NameVisitor : public Engine::IVisitor {
public:
    std::string seen;
    void visit(ADSRModule&) override { seen = "ADSRModule"; }
    void visit(BodyResonatorModule&) override { seen = "BodyResonatorModule"; }
    void visit(ArpegiatorModule&) override { seen = "ArpegiatorModule"; }
    void visit(AudioOutModule&) override { seen = "AudioOutModule"; }
    void visit(EnvelopeModule&) override { seen = "EnvelopeModule"; }
    void visit(FilterModule&) override { seen = "FilterModule"; }
    void visit(Instrument&) override { seen = "Instrument"; }
    void visit(InstrumentAudioOutModule&) override { seen = "InstrumentAudioOutModule"; }
    void visit(MixModule&) override { seen = "MixModule"; }
    void visit(OscillatorModule&) override { seen = "OscillatorModule"; }
    void visit(PolyrhythmicSequencerModule&) override { seen = "PolyrhythmicSequencerModule"; }
    void visit(SamplerModule&) override { seen = "SamplerModule"; }
    void visit(StepSequencerModule&) override { seen = "StepSequencerModule"; }
    void visit(WaveguideStringModule&) override { seen = "WaveguideStringModule"; }
};

// Calls the handlers synchronously on the test's thread, and an exception from one reaches the
// caller. An event type without subscribers does nothing.
void deliver(Engine::EventDispatcher& d, const std::string& type, const json& payload) {
    auto it = d.handlers.find(type);
    if (it == d.handlers.end()) return;
    // Iterates over a copy, so a handler that subscribes or unsubscribes cannot invalidate the
    // loop.
    auto entries = it->second;
    for (auto& e : entries) e.handler(payload);
}

// Expected traits of one factory type. `params` is compared as a whole vector, so order counts as
// well as names; `handlers` lists event types, each expected exactly once.
struct TypeCase {
    std::string type;
    std::string visited;
    std::vector<std::string> handlers;
    std::vector<std::string> params;
};

// The rows differ in their events: the oscillator does not answer get_module_info, and mix listens
// to set_param in place of ModuleUpdated.
const std::vector<TypeCase> kTypes = {
    {"oscillator", "OscillatorModule", {"ModuleUpdated"}, {"waveform", "pitch"}},
    {"adsr", "ADSRModule", {"get_module_info", "ModuleUpdated"}, {"attack", "decay", "sustain", "release"}},
    {"envelope", "EnvelopeModule", {"get_module_info", "ModuleUpdated"}, {"attack", "decay", "sustain", "release"}},
    {"filter", "FilterModule", {"get_module_info", "ModuleUpdated"}, {"type", "cutoff", "resonance", "envamount"}},
    {"body_resonator", "BodyResonatorModule", {"get_module_info", "ModuleUpdated"}, {"frequency", "q", "mix"}},
    {"waveguide_string", "WaveguideStringModule", {"get_module_info", "ModuleUpdated"},
     {"decay", "damping", "noise", "velbrightness", "strikeposition", "detune"}},
    {"mix", "MixModule", {"get_module_info", "set_param"},
     {"input0level", "input1level", "input2level", "input3level", "input4level", "input5level", "input6level",
      "input7level"}},
};

} // namespace

TEST(SoundModules, FactoryCreatesEveryTypeSubscribedAndVisitable) {
    CapturingSender sender;
    Engine::EventDispatcher dispatcher(&sender, nullptr);
    for (const auto& c : kTypes) {
        auto module = ModuleFactory::instance().create(c.type, &dispatcher);
        ASSERT_TRUE(module) << c.type;
        const int id = module->getId();
        // The default name joins type and id, so an oscillator with id 5 is called oscillator_5.
        EXPECT_EQ(module->getName(), c.type + "_" + std::to_string(id));
        EXPECT_EQ(module->getType(), c.type);

        NameVisitor v;
        module->accept(v);
        EXPECT_EQ(v.seen, c.visited);

        auto* params = dynamic_cast<Parameters*>(module.get());
        ASSERT_TRUE(params) << c.type;
        std::vector<std::string> names;
        for (const auto& p : params->getParameters()) names.push_back(p->getName());
        EXPECT_EQ(names, c.params) << c.type;

        // The previous module is gone by now, so all entries belong to the current one. An entry
        // without an owner adds 0, which makes the expected count of 1 fail.
        std::map<std::string, int> counts;
        for (const auto& [type, entries] : dispatcher.handlers)
            for (const auto& e : entries) counts[type] += e.owner != nullptr;
        for (const auto& h : c.handlers) EXPECT_EQ(counts[h], 1) << c.type << " " << h;
        // Catches subscriptions beyond the expected list, since an additional event type makes the
        // map larger.
        EXPECT_EQ(counts.size(), c.handlers.size()) << c.type;

        // a clone subscribes nothing; destroying the module removes its handlers
        auto copy = module->clone();
        // The clone is still alive here. An empty map therefore shows both that the clone
        // registered nothing and that the original's emptied event types were erased.
        module.reset();
        EXPECT_TRUE(dispatcher.handlers.empty()) << c.type;
        copy.reset();
    }
}

TEST(SoundModules, ModuleInfoRepliesThroughTheDispatcher) {
    CapturingSender sender;
    Engine::EventDispatcher dispatcher(&sender, nullptr);
    // Declared after the dispatcher so the modules are destroyed first, while the dispatcher they
    // unsubscribe from still exists.
    std::vector<std::unique_ptr<Engine::Module::IModule>> modules;
    for (const auto& c : kTypes) modules.push_back(ModuleFactory::instance().create(c.type, &dispatcher));

    for (std::size_t i = 0; i < kTypes.size(); ++i) {
        sender.sent.clear();
        const std::string full = modules[i]->getName();
        // Each request reaches the handlers of all the modules, yet one must answer. The bare
        // type, such as "adsr", is enough to address it, and the unrelated instrument and track do
        // not prevent a reply.
        deliver(dispatcher, "get_module_info", {{"module_name", kTypes[i].type}, {"instrument", "x"}, {"track", 9}});
        if (kTypes[i].type == "oscillator") {
            EXPECT_TRUE(sender.sent.empty());
            continue;
        }
        ASSERT_EQ(sender.sent.size(), 1u) << kTypes[i].type;
        const json& r = sender.sent[0];
        EXPECT_EQ(r["type"], "module_info");
        // The reply carries the full name with its id, although the request used the short one.
        EXPECT_EQ(r["module_name"], full);
        EXPECT_FALSE(r.contains("data"));
        ASSERT_TRUE(r["parameters"].is_object());
        if (kTypes[i].type == "mix") {
            EXPECT_EQ(r["input_count"], 8);
            EXPECT_EQ(r["parameters"]["input0level"], 0.5);
        }
        // The reply's keys differ from the parameter names: "type" is reported as "filtertype" and
        // "cutoff" as "cutofffrequency".
        if (kTypes[i].type == "filter") {
            EXPECT_TRUE(r["parameters"]["filtertype"].is_number_integer());
            EXPECT_EQ(r["parameters"]["cutofffrequency"], 1000.0);
        }
    }
    sender.sent.clear();
    // Malformed requests, an array payload and a numeric name, must neither throw nor draw a
    // reply.
    deliver(dispatcher, "get_module_info", json::array({"adsr"}));
    deliver(dispatcher, "get_module_info", {{"module_name", 3}});
    EXPECT_TRUE(sender.sent.empty());
}

// Both filters share instrument and module name, so the track index alone separates them. The
// message for track 1 must change b and leave a, and the clone of a, at 1000.
TEST(SoundModules, ModuleUpdatedReachesOnlyTheAddressedTemplate) {
    Engine::EventDispatcher dispatcher(nullptr, nullptr);
    auto a = ModuleFactory::instance().create("filter", &dispatcher);
    auto b = ModuleFactory::instance().create("filter", &dispatcher);
    a->setName("lp");
    b->setName("lp");
    a->setParentName("Bass");
    b->setParentName("Bass");
    dynamic_cast<BaseModule&>(*a).trackIndex = 0;
    dynamic_cast<BaseModule&>(*b).trackIndex = 1;
    auto voice = a->clone();
    deliver(dispatcher, "ModuleUpdated",
            {{"instrument", "Bass"}, {"track", 1}, {"module_name", "lp"}, {"parameter", "cutoff"}, {"value", 300}});
    EXPECT_EQ(dynamic_cast<FilterModule&>(*a).cutoff->value, 1000.0);
    EXPECT_EQ(dynamic_cast<FilterModule&>(*b).cutoff->value, 300.0);
    EXPECT_EQ(dynamic_cast<FilterModule&>(*voice).cutoff->value, 1000.0);
}

TEST(SoundModules, VoiceChainInAGraph) {
    // oscillator -> filter (envelope on the cutoff) -> ADSR, rendered by the graph
    Engine::AudioGraph graph;
    auto osc = std::make_unique<OscillatorModule>("osc");
    auto env = std::make_unique<EnvelopeModule>("fenv");
    auto flt = std::make_unique<FilterModule>("lp");
    auto amp = std::make_unique<ADSRModule>("amp");
    osc->setWaveform(WaveformType::Sawtooth);
    env->decay->value = 0.2;
    auto sink = std::make_shared<Engine::Port::InputPort>("sink", Engine::Signal::SignalType::Audio);
    // Ports are looked up and connected before the modules move into the graph. Moving a
    // unique_ptr leaves the module at its address, so the connections hold, but the local pointers
    // are null afterwards.
    amp->getOutputPortByName("out")->connect(sink);
    graph.connect(osc->getOutputPortByName("out"), flt->getInputPortByName("in"));
    graph.connect(env->getOutputPortByName("out"), flt->getInputPortByName("cutoffCV"));
    graph.connect(flt->getOutputPortByName("out"), amp->getInputPortByName("in"));
    // Modules are added against the signal flow, so running them in insertion order would process
    // the amplifier before its input.
    graph.addModule(std::move(amp));
    graph.addModule(std::move(flt));
    graph.addModule(std::move(env));
    graph.addModule(std::move(osc));
    graph.updateExecutionOrder();
    ASSERT_EQ(graph.getExecutionOrder().size(), 4u);

    std::vector<double> out;
    // The gate is held for blocks 0 to 29, leaving 60 blocks for the release to finish.
    for (int b = 0; b < 90; ++b) {
        graph.context.gate = b < 30;
        graph.context.frequency = 110;
        graph.process();
        auto sig = std::dynamic_pointer_cast<Engine::Signal::AudioSignal>(sink->get());
        ASSERT_TRUE(sig) << "block " << b;
        out.insert(out.end(), sig->peekBuffer().begin(), sig->peekBuffer().end());
    }
    double peak = 0;
    for (double v : out) peak = std::max(peak, std::abs(v));
    // The lower bound shows that sound gets through the whole chain; the upper one limits
    // overshoot.
    EXPECT_GT(peak, 0.3);
    EXPECT_LT(peak, 1.5);
    EXPECT_EQ(out.back(), 0.0); // released to silence
}

TEST(SoundModules, DenormalFlushIsPerThreadAndScoped) {
    // Sets a known starting mode, because the flag belongs to the thread and an earlier test may
    // have changed it.
    Engine::Util::disableDenormalFlush();
    // 1e-310 lies below the smallest normal double, about 2.2e-308. volatile forces the
    // multiplication to happen at run time, where the processor mode applies; a folded constant
    // would ignore it.
    volatile double tiny = 1e-310;
    EXPECT_NE(tiny * 0.5, 0.0);
    {
        Engine::Util::ScopedDenormalFlush flush;
        EXPECT_TRUE(Engine::Util::denormalFlushEnabled());
        EXPECT_EQ(tiny * 0.5, 0.0);
    }
    EXPECT_FALSE(Engine::Util::denormalFlushEnabled());
    EXPECT_TRUE(Engine::Util::enableDenormalFlush());
    EXPECT_TRUE(Engine::Util::denormalFlushEnabled());
    // Leaves the mode off for tests that run later on this thread.
    Engine::Util::disableDenormalFlush();
}
