/*
 * Builds small graphs of counting test modules and checks how AudioGraph orders, processes, edits,
 * clones, moves and prepares them. The helpers add modules, link ports and read back the stored
 * execution order, which the expectations compare by module name. Modules are often added sink
 * first, so a correct result has to come from the links and not from the order of adding. Tests
 * hold raw pointers to modules the graph owns, so a pointer is good only while its graph still
 * holds the module. Text expected on stderr is captured around the one call that should print it,
 * and a capture has to be fetched before the next one starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestModules.hpp"
#include "engine/AudioGraph.hpp"

using namespace GraphTest;
using Engine::AudioGraph;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Hands the module to the graph and returns a plain pointer for later checks. The pointer is taken
// before the move, because the unique_ptr is empty afterwards. The id set here is the one
// removeModule looks for.
TestModule* add(AudioGraph& g, const std::string& name, int id, int ins, int outs, Trace* trace = nullptr) {
    auto m = std::make_unique<TestModule>(name, ins, outs, trace);
    m->setId(id);
    auto* raw = m.get();
    g.addModule(std::move(m));
    return raw;
}

// Reads the order the graph has stored and does not sort again, so it also shows whether the last
// edit refreshed that order.
std::vector<std::string> orderNames(const AudioGraph& g) {
    std::vector<std::string> names;
    for (auto* m : g.getExecutionOrder()) names.push_back(m->getName());
    return names;
}

// Links the first output of the source. A test that needs another output calls connect directly
// with the port it wants.
void link(AudioGraph& g, IModule* from, IModule* to, std::size_t input = 0) {
    g.connect(from->getOutputPorts()[0], to->getInputPorts()[input]);
}

} // namespace

// The order among independent chains is pinned too, not just source before target. Modules go in
// from audio_out up to sequencer_B, and the expected order is exactly the reverse, so track B runs
// before track A and both before the mix.
TEST(GraphAudioGraph, MainGraphOrderProcessesLastAddedTrackFirst) {
    AudioGraph g;
    auto* out = add(g, "audio_out", 1, 1, 0);
    auto* mix = add(g, "mix", 2, 8, 1);
    auto* instA = add(g, "instrument_A", 3, 1, 1);
    auto* seqA = add(g, "sequencer_A", 4, 0, 1);
    auto* instB = add(g, "instrument_B", 5, 1, 1);
    auto* seqB = add(g, "sequencer_B", 6, 0, 1);
    link(g, mix, out);
    link(g, seqA, instA);
    link(g, instA, mix, 0);
    link(g, seqB, instB);
    link(g, instB, mix, 1);
    EXPECT_EQ(orderNames(g), (std::vector<std::string>{"sequencer_B", "instrument_B", "sequencer_A", "instrument_A",
                                                       "mix", "audio_out"}));
}

// Without links the sort has no constraint, so only the tie-break shows: a, b, c run as c, b, a.
// An empty graph must run and re-sort without printing an error.
TEST(GraphAudioGraph, UnconnectedModulesRunInReverseAndEmptyGraphRunsNothing) {
    AudioGraph empty;
    CaptureStderr();
    empty.process();
    empty.updateExecutionOrder();
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(empty.getExecutionOrder().empty());

    Trace trace;
    AudioGraph g;
    add(g, "a", 1, 0, 1, &trace);
    add(g, "b", 2, 0, 1, &trace);
    add(g, "c", 3, 0, 1, &trace);
    g.process();
    EXPECT_EQ(trace, (Trace{"c", "b", "a"}));
}

TEST(GraphAudioGraph, SignalsFlowAlongTheOrderWithinOneBlock) {
    AudioGraph g;
    auto* sink = add(g, "sink", 1, 1, 0);
    auto* gain = add(g, "gain", 2, 1, 1);
    auto* src = add(g, "src", 3, 0, 1);
    // The source sends its level, 0.5, and the gain adds its offset, 1.0, so the sink must read
    // 1.5 after a single pass. Running the gain before the source would leave the value a block
    // late.
    src->level->value = 0.5;
    gain->offset->value = 1.0;
    link(g, gain, sink);
    link(g, src, gain);
    g.context.bufferSize = 64;
    g.process();
    EXPECT_EQ(sink->lastValue, 1.5);
    EXPECT_EQ(sink->lastContext.bufferSize, 64);
    // The sink has to take its block out of the queue, otherwise blocks would pile up from pass to
    // pass.
    EXPECT_TRUE(sink->getInputPorts()[0]->empty());
}

// A link that closes a cycle is reported on stderr, not thrown, and it stays in the graph. The
// stored order is emptied, so process runs no module until the cycle is gone.
TEST(GraphAudioGraph, CycleEmptiesTheOrderUntilBroken) {
    AudioGraph g;
    auto* a = add(g, "a", 1, 1, 1);
    auto* b = add(g, "b", 2, 1, 1);
    link(g, a, b);
    CaptureStderr();
    link(g, b, a);
    EXPECT_EQ(GetCapturedStderr(),
              "AudioGraph::updateExecutionOrder error: Cycle detected in AudioGraph - cannot process\n");
    EXPECT_TRUE(g.getExecutionOrder().empty());
    // Calling the sort directly does throw, unlike connect, which turned the same error into the
    // printed line above.
    EXPECT_THROW(g.topologicalSort(), std::runtime_error);
    g.process();
    EXPECT_EQ(a->processed + b->processed, 0);

    // Removing one of the two links is enough: disconnect sorts again by itself, and a runs before
    // b.
    g.disconnect(b->getOutputPorts()[0], a->getInputPorts()[0]);
    EXPECT_EQ(orderNames(g), (std::vector<std::string>{"a", "b"}));
}

// A self link must not count as a cycle, or this one link would empty the order and silence the
// whole graph.
TEST(GraphAudioGraph, SelfLinkAddsNoEdge) {
    AudioGraph g;
    auto* a = add(g, "a", 1, 1, 1);
    CaptureStderr();
    link(g, a, a);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(orderNames(g), (std::vector<std::string>{"a"}));
}

// Linking the same ports twice keeps two connections, and one disconnect removes just one of them.
// The remaining link still delivers a block, which b must consume.
TEST(GraphAudioGraph, DuplicateLinkThenOneDisconnect) {
    AudioGraph g;
    auto* a = add(g, "a", 0, 0, 1);
    auto* b = add(g, "b", 1, 1, 0);
    link(g, a, b);
    link(g, a, b);
    EXPECT_EQ(g.getConnections().size(), 2u);
    g.disconnect(a->getOutputPorts()[0], b->getInputPorts()[0]);
    EXPECT_EQ(g.getConnections().size(), 1u);
    g.process();
    EXPECT_TRUE(b->getInputPorts()[0]->empty());
}

TEST(GraphAudioGraph, ErrorsLeaveTheGraphUnchanged) {
    AudioGraph g;
    auto* a = add(g, "a", 1, 1, 1);
    auto* b = add(g, "b", 2, 1, 1);
    auto out = a->getOutputPorts()[0];
    auto in = b->getInputPorts()[0];

    // Returns the text of the std::invalid_argument that the call throws. With no exception it
    // returns a text that matches no expectation, so a missing throw fails the comparison; an
    // exception of another type escapes and fails the test.
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no std::invalid_argument");
    };
    EXPECT_EQ(message([&] { g.addModule(nullptr); }), "Cannot add null module to AudioGraph");
    EXPECT_EQ(message([&] { g.connect(nullptr, in); }), "Cannot connect null ports");
    EXPECT_EQ(message([&] { g.connect(out, nullptr); }), "Cannot connect null ports");
    EXPECT_EQ(message([&] { g.disconnect(out, nullptr); }), "Cannot disconnect null ports");
    // Both ports are real here but not linked, which is a separate error from a null port.
    EXPECT_EQ(message([&] { g.disconnect(out, in); }), "Connection does not exist between the specified ports");
    EXPECT_EQ(message([&] { g.removeModule(99); }), "Module ID 99 not found in AudioGraph");
    EXPECT_EQ(g.getModules().size(), 2u);
    EXPECT_TRUE(g.getConnections().empty());
    // The port keeps its own list of connections, so it is checked besides the graph's list: a
    // failed call must not leave a link in only one of them.
    EXPECT_TRUE(out->getConnections().empty());
}

TEST(GraphAudioGraph, AddingAHeldModuleAgainKeepsIt) {
    AudioGraph g;
    auto* a = add(g, "a", 1, 0, 1);
    const int aliveBefore = TestModule::alive;
    // This makes a second unique_ptr to a module the graph already owns. addModule has to notice
    // that and release it without deleting; otherwise the module would be destroyed while the
    // graph still holds it. The count of living modules shows that nothing was destroyed.
    g.addModule(std::unique_ptr<IModule>(a));
    EXPECT_EQ(g.getModules().size(), 1u);
    EXPECT_EQ(TestModule::alive, aliveBefore);
    EXPECT_EQ(g.getModuleByName("a")->getName(), "a");
}

TEST(GraphAudioGraph, RemoveModuleDropsItsLinksOnly) {
    AudioGraph g;
    auto* out = add(g, "audio_out_1", 1, 1, 0);
    auto* mix = add(g, "mix_2", 2, 8, 1);
    auto* inst = add(g, "inst_12", 12, 1, 1);
    auto* seq = add(g, "seq_13", 13, 0, 1);
    link(g, mix, out);
    // Input 3 is used instead of 0 so that the test can tell whether removal shifts or drops the
    // mixer's inputs.
    link(g, inst, mix, 3);
    link(g, seq, inst);
    auto seqOut = seq->getOutputPorts()[0];
    auto mixIn = mix->getInputPorts()[3];
    const int aliveBefore = TestModule::alive;

    g.removeModule(12);
    // Removal destroys the module, so inst must not be used from here on.
    EXPECT_EQ(TestModule::alive, aliveBefore - 1);
    EXPECT_EQ(g.getModules().size(), 3u);
    ASSERT_EQ(g.getConnections().size(), 1u);
    EXPECT_EQ(g.getConnections()[0]->getSource(), mix->getOutputPorts()[0]);
    EXPECT_TRUE(seqOut->getConnections().empty()); // no longer feeds the removed input
    ASSERT_EQ(mix->getInputPorts().size(), 8u);      // the input it fed stays, unlinked
    EXPECT_EQ(mix->getInputPorts()[3], mixIn);
    EXPECT_EQ(g.getModuleByName("inst"), nullptr);
    EXPECT_EQ(g.getExecutionOrder().size(), 3u);
    // One pass after the removal makes sure that processing no longer reaches the destroyed module
    // through the order or a port.
    g.process();
}

TEST(GraphAudioGraph, LookupPrefersTheExactName) {
    AudioGraph empty;
    EXPECT_EQ(empty.getModuleByName(""), nullptr);
    EXPECT_EQ(empty.getModulebyType("mix"), nullptr);

    AudioGraph g;
    // osc10 is added before osc1 on purpose. Its name also contains "osc1", so a plain first
    // substring match would return the wrong module for that text.
    auto* osc10 = add(g, "osc10_5", 5, 0, 1);
    auto* osc1 = add(g, "osc1_6", 6, 0, 1);
    auto* plain = add(g, "lfo", 7, 0, 1);
    osc10->setType("oscillator");
    osc1->setType("oscillator");
    plain->setType("instrument_audio_out");
    struct Case {
        const char* text;
        IModule* found;
    };
    // A name matches exactly with or without its id suffix, and only then does the first module
    // containing the text count. So "osc1" finds osc1_6, "osc" falls back to osc10_5 as the first
    // added, and an empty text is contained in that one as well. "osc1_5" is part of no name and
    // finds nothing.
    const Case byName[] = {
        {"osc1", osc1}, {"osc1_6", osc1}, {"osc10", osc10}, {"osc", osc10},
        {"", osc10},    {"lfo", plain},   {"zzz", nullptr}, {"osc1_5", nullptr},
    };
    for (const auto& c : byName) EXPECT_EQ(g.getModuleByName(c.text), c.found) << c.text;
    EXPECT_EQ(g.getModulebyType("osc"), osc10);
    // Type lookup accepts a part of the type too: "audio_out" is found inside
    // "instrument_audio_out".
    EXPECT_EQ(g.getModulebyType("audio_out"), plain);
    EXPECT_EQ(g.getModulebyType(""), osc10);
    EXPECT_EQ(g.getModulebyType("mix"), nullptr);
}

TEST(GraphAudioGraph, CloneCopiesModulesAndLinksNotContext) {
    AudioGraph g;
    auto* sink = add(g, "sink", 1, 1, 0);
    auto* src = add(g, "src", 2, 0, 2);
    src->level->value = 0.25;
    // The second output is linked so that the clone has to keep the port's index; a copy that
    // always used output 0 would fail below.
    g.connect(src->getOutputPorts()[1], sink->getInputPorts()[0]);
    g.context.frequency = 220.0;
    g.context.gate = true;

    auto copy = g.clone();
    ASSERT_EQ(copy->getModules().size(), 2u);
    // The copy starts with the default context, 440 Hz, gate closed and 512 samples, not with the
    // 220 Hz and open gate set on the source.
    EXPECT_EQ(copy->context.frequency, 440.0);
    EXPECT_FALSE(copy->context.gate);
    EXPECT_EQ(copy->context.bufferSize, 512);
    auto* cSink = dynamic_cast<TestModule*>(copy->getModuleByName("sink"));
    auto* cSrc = dynamic_cast<TestModule*>(copy->getModuleByName("src"));
    ASSERT_TRUE(cSink && cSrc);
    EXPECT_NE(cSink, sink);
    EXPECT_NE(cSink->getInputPorts()[0], sink->getInputPorts()[0]);
    ASSERT_EQ(copy->getConnections().size(), 1u);
    EXPECT_EQ(copy->getConnections()[0]->getSource(), cSrc->getOutputPorts()[1]);
    EXPECT_EQ(copy->getConnections()[0]->getTarget(), cSink->getInputPorts()[0]);
    EXPECT_EQ(orderNames(*copy), (std::vector<std::string>{"src", "sink"}));

    copy->process();
    EXPECT_EQ(cSink->lastValue, 0.25);
    // Processing the copy must not run the source's modules or send into their ports.
    EXPECT_EQ(sink->processed, 0);
    EXPECT_TRUE(src->getOutputPorts()[1]->getConnections().size() == 1);
}

// The copy's order is the one its own sort gives: fan-out, fan-in, a
// duplicate link, a self link, a second output and a link out of the graph.
TEST(GraphAudioGraph, CloneOrderIsTheCopysOwnSort) {
    AudioGraph g;
    auto* a = add(g, "a", 1, 1, 2);
    auto* b = add(g, "b", 2, 2, 1);
    auto* c = add(g, "c", 3, 1, 1);
    auto* d = add(g, "d", 4, 3, 1);
    auto* e = add(g, "e", 5, 0, 1);
    auto* f = add(g, "f", 6, 1, 1);
    TestModule stranger("stranger", 1, 1);
    link(g, e, a);
    g.connect(a->getOutputPorts()[1], c->getInputPorts()[0]);
    link(g, a, b, 1);
    link(g, c, d, 2);
    link(g, b, d);
    link(g, b, d);
    link(g, e, d, 1);
    link(g, f, f);
    // The stranger is not in the graph, yet connect accepts its port. The sort has to ignore such
    // a link, which is why six modules are expected and not seven.
    g.connect(stranger.getOutputPorts()[0], f->getInputPorts()[0]);
    const auto expected = orderNames(g);
    ASSERT_EQ(expected.size(), 6u);

    CaptureStderr();
    auto copy = g.clone();
    // Ends the capture and drops the text; the message about the stranger's link is checked
    // further down.
    GetCapturedStderr();
    EXPECT_EQ(orderNames(*copy), expected);
    std::vector<std::string> sorted;
    // Compares the order stored by clone with a new sort of the copy, so an order carried over
    // from the source cannot drift from what the copy would compute.
    for (auto* m : copy->topologicalSort()) sorted.push_back(m->getName());
    EXPECT_EQ(sorted, expected);

    // a cycle: the copy processes nothing either, and says so
    link(g, d, a);
    ASSERT_TRUE(g.getExecutionOrder().empty());
    CaptureStderr();
    auto cyclic = g.clone();
    // The first line comes from the stranger's link, which the clone cannot map, and the second
    // from the cycle through d and a. The self link on f adds no message.
    EXPECT_EQ(GetCapturedStderr(), "AudioGraph::clone: can't find original modules for connection\n"
                                   "AudioGraph::updateExecutionOrder error: Cycle detected in AudioGraph - cannot process\n");
    EXPECT_TRUE(cyclic->getExecutionOrder().empty());
    EXPECT_EQ(cyclic->getModules().size(), 6u);
}

TEST(GraphAudioGraph, CloneSkipsLinksToForeignPorts) {
    AudioGraph g;
    auto* a = add(g, "a", 1, 1, 1);
    TestModule stranger("stranger", 1, 1);
    g.connect(a->getOutputPorts()[0], stranger.getInputPorts()[0]);
    CaptureStderr();
    auto copy = g.clone();
    EXPECT_EQ(GetCapturedStderr(), "AudioGraph::clone: can't find original modules for connection\n");
    EXPECT_EQ(copy->getModules().size(), 1u);
    EXPECT_TRUE(copy->getConnections().empty());
}

// A module whose clone forgets its ports: the graph gives the copy fresh ones.
class PortlessClone : public TestModule {
public:
    using TestModule::TestModule;
    // Produces a copy with no input port and with an output port that is the very object the
    // source uses. Linking it as it is would attach the copy's connections to the source.
    std::unique_ptr<IModule> clone() const override {
        auto c = std::make_unique<TestModule>("copy", 0, 0);
        c->setName(name);
        c->getOutputPorts() = outputPorts; // shares the source's port
        return c;
    }
};

TEST(GraphAudioGraph, CloneRebuildsPortsThatAreNotFresh) {
    AudioGraph g;
    auto m = std::make_unique<PortlessClone>("odd", 1, 1);
    auto* odd = m.get();
    g.addModule(std::move(m));
    auto* sink = add(g, "sink", 2, 1, 0);
    link(g, odd, sink);

    auto copy = g.clone();
    auto* cOdd = copy->getModules()[0].get();
    ASSERT_EQ(cOdd->getInputPorts().size(), 1u);
    ASSERT_EQ(cOdd->getOutputPorts().size(), 1u);
    EXPECT_NE(cOdd->getOutputPorts()[0], odd->getOutputPorts()[0]);
    EXPECT_EQ(cOdd->getInputPorts()[0]->getName(), "in");
    ASSERT_EQ(copy->getConnections().size(), 1u);
    // One connection means that the copy's link went to a new port; a second one here would show
    // that the shared port was used.
    EXPECT_EQ(odd->getOutputPorts()[0]->getConnections().size(), 1u); // source untouched
}

TEST(GraphAudioGraph, MoveLeavesTheSourceEmpty) {
    AudioGraph g;
    auto* a = add(g, "a", 1, 0, 1);
    auto* b = add(g, "b", 2, 1, 0);
    link(g, a, b);
    g.context.velocity = 0.5;
    // The graph's move leaves the source as a valid, empty graph, and the checks on g below rely
    // on that. The modules themselves do not move in memory, so b stays usable through the new
    // owner.
    AudioGraph moved(std::move(g));
    EXPECT_EQ(moved.getModules().size(), 2u);
    EXPECT_EQ(moved.getExecutionOrder().size(), 2u);
    EXPECT_EQ(moved.context.velocity, 0.5);
    EXPECT_TRUE(g.getModules().empty());
    EXPECT_TRUE(g.getConnections().empty());
    EXPECT_TRUE(g.getExecutionOrder().empty());
    moved.process();
    EXPECT_EQ(b->lastValue, 1.0);
}

class ThrowingModule : public TestModule {
public:
    using TestModule::TestModule;
    void process(AudioContext&) override { throw std::runtime_error("boom"); }
};

// An exception from a module reaches the caller of process, whereas a cycle found while updating
// the order is only printed.
TEST(GraphAudioGraph, ModuleExceptionsPassThrough) {
    AudioGraph g;
    g.addModule(std::make_unique<ThrowingModule>("t", 0, 0));
    EXPECT_THROW(g.process(), std::runtime_error);
}

// A prepared graph's audio ports share one pool of as many blocks as a pass
// holds at once: a chain and a fan-out, passes after passes, the values
// still flowing, no block made after the preparation and only the pool's
// blocks ever sent.
TEST(GraphAudioGraph, PreparedGraphSendsOnlyThePoolsFewBlocks) {
    struct Case {
        const char* shape;
        // Counts the blocks waiting at inputs plus the one being written. In the chain a module
        // holds its input and its output, 2, plus one gives 3. In the fan-out, while b runs, the
        // source's block, a's output and b's output are alive, 3, plus one gives 4.
        std::size_t inFlight; // the most blocks a pass holds, plus one
        double sinkValue;
    };
    for (const Case& c : {Case{"chain", 3, 4.0}, Case{"fan-out", 4, 4.0}}) {
        AudioGraph g;
        auto* src = add(g, "src", 1, 0, 1);
        src->level->value = 1.0;
        TestModule* sink = nullptr;
        std::vector<TestModule*> senders{src};
        if (std::string(c.shape) == "chain") {
            // src -> a -> b -> c -> sink, each adding 1 except the sink
            IModule* from = src;
            for (int i = 0; i < 3; ++i) {
                auto* m = add(g, "f" + std::to_string(i), 10 + i, 1, 1);
                // Three modules add 1.0 each to the source's 1.0, which gives the 4.0 expected at
                // the sink.
                m->offset->value = 1.0;
                link(g, from, m);
                senders.push_back(m);
                from = m;
            }
            sink = add(g, "sink", 20, 1, 1);
            link(g, from, sink);
        } else {
            // src feeds two branches (+1, +2) summed by the sink
            auto* a = add(g, "a", 10, 1, 1);
            auto* b = add(g, "b", 11, 1, 1);
            // Both branches add 1.0 to the source's 1.0, so each delivers 2.0 and the sink sums
            // them to 4.0.
            a->offset->value = 1.0;
            b->offset->value = 1.0;
            link(g, src, a);
            link(g, src, b);
            sink = add(g, "sink", 20, 2, 1);
            link(g, a, sink, 0);
            link(g, b, sink, 1);
            senders.push_back(a);
            senders.push_back(b);
        }
        senders.push_back(sink);
        EXPECT_EQ(g.blocksInFlight(), c.inFlight) << c.shape;

        g.context.bufferSize = 64;
        // Prepared only after all links exist, since the shape decides how many blocks are needed,
        // and for the same 64 samples that the passes use.
        g.prepareBuffers(64);
        std::vector<const Engine::Signal::AudioSignal*> seen;
        // Five passes are more than either limit, so a sink that kept a different block on every
        // pass would exceed 3 or 4 and fail.
        for (int pass = 0; pass < 5; ++pass) {
            g.process();
            EXPECT_EQ(sink->lastValue, c.sinkValue) << c.shape;
            // a port whose block reached an input keeps none; the sink's is kept
            for (auto* m : senders) {
                const auto& last = m->getOutputPorts()[0]->getLastSignal();
                // The sink's output has no link, so its block stays with the port and can be
                // identified by address. The other senders must let go of theirs, or those blocks
                // could not return to the pool.
                if (m == sink) {
                    ASSERT_TRUE(last) << c.shape;
                    const auto* block = static_cast<const Engine::Signal::AudioSignal*>(last.get());
                    EXPECT_EQ(block->getBufferSize(), 64u);
                    if (std::find(seen.begin(), seen.end(), block) == seen.end()) seen.push_back(block);
                } else {
                    EXPECT_FALSE(last) << c.shape << " " << m->getName();
                }
            }
        }
        EXPECT_LE(seen.size(), c.inFlight) << c.shape;
    }
}
