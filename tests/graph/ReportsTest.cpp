/*
 * Fixes the contents of the graph's reports: parameters of the whole graph, parameters of one
 * scope, the connection table and the printed summary. Each test builds a small graph, mostly
 * through add, and compares the report with literal rows or text. Row order, blank fields and
 * trailing spaces are therefore part of what is checked.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestModules.hpp"
#include "engine/AudioGraph.hpp"
#include "engine/ModuleGroup.hpp"

using namespace GraphTest;
using Engine::AudioGraph;
using Engine::ConnectionInfo;
using Engine::Module::ModuleGroup;

namespace {

// Sets the id before the name, because setName appends it: mix with id 2 becomes mix_2, the key
// used in the reports. The extra arguments go to the constructor after the text. The returned
// pointer is non-owning and lives as long as the graph keeps the module.
template <typename M, typename... A>
M* add(AudioGraph& g, const std::string& text, int id, const std::string& type, A&&... args) {
    auto m = std::make_unique<M>(text, std::forward<A>(args)...);
    m->setId(id);
    m->setName(text);
    m->setType(type);
    auto* raw = m.get();
    g.addModule(std::move(m));
    return raw;
}

// Turns each table entry into five strings in a fixed order (source module, source port, target
// module, target port, type), so whole tables can be compared with ==.
std::vector<std::vector<std::string>> rows(const AudioGraph::ConnectionTable& table) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : table) out.push_back({r->sourceModule, r->sourcePort, r->targetModule, r->targetPort, r->portType});
    return out;
}

using Rows = std::vector<std::vector<std::string>>;

// Output chain: audio_out_1 <- mix_2 (8 inputs).
struct OutputChain {
    AudioGraph g;
    BareModule* out;
    TestModule* mix;
    // The output module is added first although it comes last in the signal flow, which makes the
    // order used by a report visible.
    OutputChain() {
        out = add<BareModule>(g, "audio_out", 1, "audio_out");
        mix = add<TestModule>(g, "mix", 2, "mix", 8, 1);
        g.connect(mix->getOutputPorts()[0], out->getInputPorts()[0]);
    }
};

} // namespace

TEST(GraphReports, AllParamsSkipsModulesWithoutParameters) {
    OutputChain c;
    auto report = c.g.getAllParams();
    ASSERT_EQ(report.size(), 1u);
    const auto& e = report.at("mix_2");
    EXPECT_EQ(e.name, "mix_2");
    EXPECT_EQ(e.type, "mix");
    EXPECT_EQ(e.id, 2);
    ASSERT_EQ(e.params.size(), 2u);
    EXPECT_EQ(e.params[0], c.mix->level); // the very objects
    EXPECT_EQ(e.params[1], c.mix->offset);
}

TEST(GraphReports, AllParamsFlattensGroupsAndMergesSameNames) {
    AudioGraph g;
    auto* group = add<ModuleGroup>(g, "Lead", 9, "instrument");
    auto* osc = add<TestModule>(group->getAudioGraph(), "osc1", 7, "oscillator", 0, 1);
    // Two modules that ended up with one name.
    auto addTwin = [&](int id, const char* type) {
        // The name is given to the constructor and setName is not called, since that would append
        // the differing ids and make the names distinct.
        auto m = std::make_unique<TestModule>("twin_4", 0, 1);
        m->setId(id);
        m->setType(type);
        auto* raw = m.get();
        g.addModule(std::move(m));
        return raw;
    };
    auto* twinA = addTwin(3, "first");
    auto* twinB = addTwin(4, "second");

    auto report = g.getAllParams();
    const auto& inner = report.at("osc1_7");
    // A module inside a group is keyed by its own name but reports the group's type and id:
    // instrument and 9, not oscillator and 7. The group itself gets no entry.
    EXPECT_EQ(inner.name, "osc1_7");
    EXPECT_EQ(inner.type, "instrument");
    EXPECT_EQ(inner.id, 9);
    ASSERT_EQ(inner.params.size(), 2u);
    EXPECT_EQ(inner.params[0], osc->level);
    EXPECT_EQ(report.count("Lead_9"), 0u);

    const auto& twin = report.at("twin_4");
    // On a name clash the later module's type and id win, while the parameters accumulate. Each
    // twin has level and offset, so indices 0 and 1 belong to twinA and 2 and 3 to twinB.
    EXPECT_EQ(twin.type, "second");
    EXPECT_EQ(twin.id, 4);
    ASSERT_EQ(twin.params.size(), 4u);
    EXPECT_EQ(twin.params[0], twinA->level);
    EXPECT_EQ(twin.params[2], twinB->level);
}

TEST(GraphReports, ScopedParamsFollowTheOrderAndListEveryModule) {
    AudioGraph g;
    auto* out = add<BareModule>(g, "audio_out", 1, "audio_out");
    auto* group = add<ModuleGroup>(g, "instrument", 3, "instrument");
    add<TestModule>(group->getAudioGraph(), "osc", 5, "oscillator", 0, 1);
    add<BareModule>(group->getAudioGraph(), "dbg", 6, "debug");
    (void)out;

    // Scope 0 is the graph itself. Unlike the flattened report, it lists modules without
    // parameters and shows the group as one empty entry.
    auto top = g.getScopedParams(0);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_TRUE(top.at("audio_out_1").params.empty());
    EXPECT_EQ(top.at("instrument_3").type, "instrument");
    EXPECT_TRUE(top.at("instrument_3").params.empty());

    // Scope 3 reads the graph inside instrument_3, and here the modules report their own type
    // rather than the group's.
    auto scoped = g.getScopedParams(3);
    ASSERT_EQ(scoped.size(), 2u);
    EXPECT_EQ(scoped.at("osc_5").type, "oscillator");
    EXPECT_EQ(scoped.at("osc_5").params.size(), 2u);
    EXPECT_TRUE(scoped.at("dbg_6").params.empty());
    // An unknown scope gives an empty result, whereas the connection table falls back to the outer
    // graph.
    EXPECT_TRUE(g.getScopedParams(8).empty());
}

TEST(GraphReports, ConnectionTableOfTheOutputChain) {
    OutputChain c;
    // Linked ports come first, then one row per unlinked input with none as its source. The
    // mixer's eight inputs are all open, so nine rows are expected; the output module's input is
    // linked and adds none.
    Rows expected = {{"mix_2", "out", "audio_out_1", "AudioIn", "Audio"}};
    for (int i = 1; i <= 8; ++i)
        expected.push_back({"none", "", "mix_2", i == 1 ? "in" : "in" + std::to_string(i), "Audio"});
    EXPECT_EQ(rows(c.g.getConnectionInfos(0)), expected);
    EXPECT_EQ(rows(c.g.getConnectionInfos(42)), expected); // no instrument_42: this graph
}

TEST(GraphReports, ConnectionTableEdgeRows) {
    AudioGraph g;
    auto* src = add<TestModule>(g, "src", 1, "t", 0, 2);
    auto* dst = add<TestModule>(g, "dst", 2, "t", 1, 0);
    g.connect(src->getOutputPorts()[0], dst->getInputPorts()[0]);
    // Connecting the same pair twice is kept as two links and gives two identical rows.
    g.connect(src->getOutputPorts()[0], dst->getInputPorts()[0]);
    // This port belongs to no module in the graph, so its target fields come out blank. Its type
    // has no enumerator, yet the row says Audio, because the type is read from the source port.
    auto foreign = std::make_shared<Engine::Port::InputPort>("x", static_cast<Engine::Signal::SignalType>(7));
    g.connect(src->getOutputPorts()[1], foreign);
    auto odd = std::make_shared<Engine::Port::OutputPort>("weird", static_cast<Engine::Signal::SignalType>(7));
    // Added straight to the port list and left unlinked, so its row has none as target and its
    // type prints as Unknown.
    src->getOutputPorts().push_back(odd);

    EXPECT_EQ(rows(g.getConnectionInfos(0)), (Rows{
                                                 {"src_1", "out", "dst_2", "in", "Audio"},
                                                 {"src_1", "out", "dst_2", "in", "Audio"},
                                                 {"src_1", "out2", "", "", "Audio"},
                                                 {"src_1", "weird", "none", "", "Unknown"},
                                             }));
}

TEST(GraphReports, ConnectionTableOfAnInstrumentScope) {
    AudioGraph g;
    add<BareModule>(g, "audio_out", 1, "audio_out");
    auto* inst = add<ModuleGroup>(g, "instrument", 4, "instrument");
    auto& inner = inst->getAudioGraph();
    auto* osc = add<TestModule>(inner, "osc", 5, "oscillator", 0, 1);
    auto* amp = add<TestModule>(inner, "amp", 6, "adsr", 1, 1);
    inner.connect(osc->getOutputPorts()[0], amp->getInputPorts()[0]);

    // Only the inner graph is reported, so audio_out_1 does not appear. The open output of amp_6
    // gets a row with none as its target.
    EXPECT_EQ(rows(g.getConnectionInfos(4)), (Rows{
                                                 {"osc_5", "out", "amp_6", "in", "Audio"},
                                                 {"amp_6", "out", "none", "", "Audio"},
                                             }));
}

TEST(GraphReports, PrintGraphGoldenText) {
    AudioGraph empty;
    std::ostringstream e;
    empty.printGraph(e);
    EXPECT_EQ(e.str(), "AudioGraph summary\nModules: 0\nConnections: 0\nConnections:\n  (none)\n");

    OutputChain c;
    // A port without an owning module still counts as a connection and is printed as (unknown),
    // where the table leaves the name blank.
    auto foreign = std::make_shared<Engine::Port::InputPort>("probe", Engine::Signal::SignalType::Audio);
    c.g.connect(c.mix->getOutputPorts()[0], foreign);
    std::ostringstream s;
    c.g.printGraph(s);
    // Modules appear in insertion order, not signal order. Each port name is followed by a space,
    // so the port lines end in one that must be kept.
    EXPECT_EQ(s.str(),
              "AudioGraph summary\n"
              "Modules: 2\n"
              "Connections: 2\n"
              "- Module: audio_out_1 [type=audio_out, id=1]\n"
              "  Inputs: AudioIn \n"
              "  Outputs: (none)\n"
              "- Module: mix_2 [type=mix, id=2]\n"
              "  Inputs: in in2 in3 in4 in5 in6 in7 in8 \n"
              "  Outputs: out \n"
              "Connections:\n"
              "  mix_2.out -> audio_out_1.AudioIn\n"
              "  mix_2.out -> (unknown).probe\n");
}
