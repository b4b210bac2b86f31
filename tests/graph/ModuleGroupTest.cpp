/*
 * Checks that a group runs the graph it owns under that graph's own context, that a clone is
 * independent of its source, that a moved-in graph replaces the old one, and that accept makes no
 * visit. Two of the tests have fill put a connected generator and sink into the group's graph,
 * process a group, and then read what the sink recorded.
 */
#include <gtest/gtest.h>

#include "TestModules.hpp"
#include "common/IVisitor.hpp"
#include "engine/ModuleGroup.hpp"

using namespace GraphTest;
using Engine::AudioGraph;
using Engine::Module::ModuleGroup;

namespace {

// Counts every visit, whatever the class.
class CountingVisitor : public Engine::IVisitor {
public:
    int visits = 0;
    void visit(Engine::Module::ADSRModule&) override { ++visits; }
    void visit(Engine::Module::BodyResonatorModule&) override { ++visits; }
    void visit(Engine::Module::ArpegiatorModule&) override { ++visits; }
    void visit(Engine::Module::AudioOutModule&) override { ++visits; }
    void visit(Engine::Module::EnvelopeModule&) override { ++visits; }
    void visit(Engine::Module::FilterModule&) override { ++visits; }
    void visit(Engine::Module::Instrument&) override { ++visits; }
    void visit(Engine::Module::InstrumentAudioOutModule&) override { ++visits; }
    void visit(Engine::Module::MixModule&) override { ++visits; }
    void visit(Engine::Module::OscillatorModule&) override { ++visits; }
    void visit(Engine::Module::PolyrhythmicSequencerModule&) override { ++visits; }
    void visit(Engine::Module::SamplerModule&) override { ++visits; }
    void visit(Engine::Module::StepSequencerModule&) override { ++visits; }
    void visit(Engine::Module::WaveguideStringModule&) override { ++visits; }
};

// Non-owning pointers: the graph passed to fill owns both modules, so these dangle once it drops
// them.
struct GeneratorAndSink {
    TestModule* gen;
    TestModule* sink;
};

// Adds the sink before the generator, so insertion order is the reverse of signal flow. A trace of
// gen, sink therefore shows that the connection decided the order.
GeneratorAndSink fill(AudioGraph& g, Trace* trace) {
    auto sink = std::make_unique<TestModule>("sink", 1, 0, trace);
    auto gen = std::make_unique<TestModule>("gen", 0, 1, trace);
    // The raw pointers must be taken before the moves below, which leave both unique_ptrs null.
    GeneratorAndSink r{gen.get(), sink.get()};
    g.addModule(std::move(sink));
    g.addModule(std::move(gen));
    g.connect(r.gen->getOutputPorts()[0], r.sink->getInputPorts()[0]);
    return r;
}

} // namespace

TEST(GraphModuleGroup, ProcessesItsGraphWithItsOwnContext) {
    // Declared before the group because the modules keep its address, and locals are destroyed in
    // reverse order.
    Trace trace;
    ModuleGroup group;
    auto [gen, sink] = fill(group.getAudioGraph(), &trace);
    gen->level->value = 0.75;
    group.getAudioGraph().context.bufferSize = 32;

    AudioContext outer;
    outer.bufferSize = 7;
    outer.frequency = 99.0;
    group.process(outer);
    EXPECT_EQ(trace, (Trace{"gen", "sink"}));
    EXPECT_EQ(sink->lastValue, 0.75);
    EXPECT_EQ(sink->lastContext.bufferSize, 32);
    // Nothing here sets 440.0 on the inner context, so it is the default, and the outer 99.0 did
    // not leak in.
    EXPECT_EQ(sink->lastContext.frequency, 440.0);
    EXPECT_EQ(outer.bufferSize, 7);
}

TEST(GraphModuleGroup, CloneHasItsOwnGraphWithDefaultContext) {
    ModuleGroup group;
    group.setId(4);
    group.setName("inst");
    auto [gen, sink] = fill(group.getAudioGraph(), nullptr);
    gen->level->value = 0.5;
    group.getAudioGraph().context.gate = true;
    group.getAudioGraph().context.frequency = 110.0;

    auto copyPtr = group.clone();
    auto& copy = dynamic_cast<ModuleGroup&>(*copyPtr);
    // The suffix is not appended a second time; the copy keeps inst_4 rather than becoming
    // inst_4_4.
    EXPECT_EQ(copy.getName(), "inst_4");
    auto& inner = copy.getAudioGraph();
    EXPECT_FALSE(inner.context.gate);
    EXPECT_EQ(inner.context.frequency, 440.0);
    ASSERT_EQ(inner.getModules().size(), 2u);
    auto* cGen = dynamic_cast<TestModule*>(inner.getModuleByName("gen"));
    auto* cSink = dynamic_cast<TestModule*>(inner.getModuleByName("sink"));
    ASSERT_TRUE(cGen && cSink);
    EXPECT_NE(cGen, gen);
    EXPECT_NE(cGen->getOutputPorts()[0], gen->getOutputPorts()[0]);
    ASSERT_EQ(inner.getConnections().size(), 1u);
    // The link must end at the copied sink's port. A link to the source's port would send the
    // copy's audio into the original graph.
    EXPECT_EQ(inner.getConnections()[0]->getTarget(), cSink->getInputPorts()[0]);

    AudioContext ctx;
    copy.process(ctx);
    EXPECT_EQ(cSink->lastValue, 0.5);
    EXPECT_EQ(sink->processed, 0);
}

TEST(GraphModuleGroup, SetAudioGraphReplacesAndEmptiesTheSource) {
    ModuleGroup group;
    fill(group.getAudioGraph(), nullptr);
    const int before = TestModule::alive;

    AudioGraph three;
    for (const char* n : {"a", "b", "c"}) three.addModule(std::make_unique<TestModule>(n, 0, 1));
    group.setAudioGraph(std::move(three));
    // With before at 2, the count becomes 2 + 3 - 2 = 3, so the two replaced modules are destroyed
    // within the call.
    EXPECT_EQ(TestModule::alive, before + 3 - 2);
    EXPECT_EQ(group.getAudioGraph().getModules().size(), 3u);
    EXPECT_EQ(group.getAudioGraph().getExecutionOrder().size(), 3u);
    // Reading the moved-from graph is intended: the move has to leave its module list empty.
    EXPECT_TRUE(three.getModules().empty());
}

TEST(GraphModuleGroup, AcceptDoesNotVisit) {
    ModuleGroup group;
    CountingVisitor v;
    group.accept(v);
    EXPECT_EQ(v.visits, 0);
}
