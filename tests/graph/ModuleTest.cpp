/*
 * Pins down the module base behaviour: how names are built and matched, how ports are found, what
 * a copy keeps, which JSON payloads address a module, and the shape of its info reply. The last
 * two tests cover the parameter registry, which returns shared parameter objects through a common
 * base pointer that callers cast to the concrete type. Modules are set up with setId before
 * setName, since the name takes its suffix from the id.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestModules.hpp"
#include "engine/Parameters.hpp"

using nlohmann::json;
using namespace GraphTest;
using Engine::Module::Param;
using Engine::Module::Parameters;

TEST(GraphModule, SetNameAppendsTheId) {
    struct Case {
        int id;
        const char* text;
        const char* name;
    };
    // The id is appended whatever its value: -1 gives osc1_-1, and an empty text still gets the
    // separator, as in _12.
    const Case cases[] = {{7, "osc1", "osc1_7"}, {-1, "osc1", "osc1_-1"}, {-1, "osc", "osc_-1"}, {12, "", "_12"}};
    for (const auto& c : cases) {
        TestModule m("x", 0, 0);
        m.setId(c.id);
        m.setName(c.text);
        EXPECT_EQ(m.getName(), c.name);
    }
}

TEST(GraphModule, MatchesNameTable) {
    TestModule m("osc1", 0, 0);
    m.setId(7);
    m.setName("osc1");
    ASSERT_EQ(m.getName(), "osc1_7");
    // A match needs the whole text as set or the whole name with its suffix. Prefixes such as osc
    // and osc1_ fail, and so does another id. Values that are not strings yield false, including
    // the number 7, although it equals the id.
    const std::pair<json, bool> cases[] = {
        {"osc1", true}, {"osc1_7", true}, {"osc", false}, {"osc1_", false},
        {"osc1_8", false}, {7, false}, {nullptr, false}, {json::array({"osc1"}), false},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(m.matchesName(value), expected) << value.dump();
}

// Lookup is exact and case-sensitive, and a miss returns null. The first port has no number, so
// the second one is in2. Inputs and outputs are searched separately, which is why in is not found
// among the outputs.
TEST(GraphModule, PortsByExactName) {
    TestModule m("m", 2, 1);
    auto& ins = m.getInputPorts();
    ASSERT_EQ(ins.size(), 2u);
    EXPECT_EQ(m.getInputPortByName("in"), ins[0]);
    EXPECT_EQ(m.getInputPortByName("in2"), ins[1]);
    EXPECT_EQ(m.getInputPortByName("i"), nullptr);
    EXPECT_EQ(m.getInputPortByName("IN"), nullptr);
    EXPECT_EQ(m.getOutputPortByName("out"), m.getOutputPorts()[0]);
    EXPECT_EQ(m.getOutputPortByName("in"), nullptr);
}

// A copy keeps name, id and type but loses its placement, so parent name and track return to their
// unset values. Its ports are new objects with the same names and types, without queued signals or
// links.
TEST(GraphModule, CopyHasFreshPortsAndNoPlacement) {
    TestModule src("osc", 1, 1);
    src.setId(7);
    src.setName("osc");
    src.setType("oscillator");
    src.setParentName("Lead");
    src.trackIndex = 2;
    // Leaves a block queued at the source's input, so the check that the copy's input is empty has
    // something to detect.
    auto feeder = std::make_shared<Engine::Port::OutputPort>("f", SignalType::Audio);
    feeder->connect(src.getInputPorts()[0]);
    feeder->send(std::make_shared<AudioSignal>(std::vector<double>(4, 1.0), 4));
    src.getOutputPorts()[0]->connect(std::make_shared<Engine::Port::InputPort>("x", SignalType::Audio));

    auto copyPtr = src.clone();
    auto& copy = dynamic_cast<TestModule&>(*copyPtr);
    EXPECT_EQ(copy.getName(), "osc_7");
    EXPECT_EQ(copy.getId(), 7);
    EXPECT_EQ(copy.getType(), "oscillator");
    EXPECT_EQ(copy.getParentName(), "");
    EXPECT_EQ(copy.trackIndex, -1);
    ASSERT_EQ(copy.getInputPorts().size(), 1u);
    ASSERT_EQ(copy.getOutputPorts().size(), 1u);
    auto in = copy.getInputPorts()[0];
    EXPECT_NE(in, src.getInputPorts()[0]);
    EXPECT_EQ(in->getName(), "in");
    EXPECT_EQ(in->getType(), SignalType::Audio);
    EXPECT_TRUE(in->empty());
    EXPECT_TRUE(copy.getOutputPorts()[0]->getConnections().empty());
    // Copying must not drain the source: its block is still waiting.
    EXPECT_FALSE(src.getInputPorts()[0]->empty());
}

TEST(GraphModule, ModuleUpdatedAddressingTable) {
    TestModule m("osc1", 0, 0);
    m.setId(7);
    m.setName("osc1");
    m.setParentName("Lead");
    m.trackIndex = 2;

    // Has no parent name, so even a payload with an empty instrument must not reach it.
    TestModule unplaced("osc1", 0, 0);
    unplaced.setId(7);
    unplaced.setName("osc1");

    // Its trackIndex is left untouched, which the last row depends on to accept track 5.
    TestModule anyTrack("osc1", 0, 0);
    anyTrack.setId(7);
    anyTrack.setName("osc1");
    anyTrack.setParentName("Lead");

    struct Case {
        const char* what;
        const BaseModule* module;
        json payload;
        bool addressed;
    };
    // The instrument must be a string equal to the parent name, and module_name must match. Track
    // filters only when it is an integer, so 3.0, "3" and a missing track all pass on a module at
    // track 2. The value 4294967298 is 2^32 + 2: narrowed to 32 bits it would become 2 and match
    // wrongly, so the comparison has to be made at full width.
    const Case cases[] = {
        {"full match", &m, {{"instrument", "Lead"}, {"track", 2}, {"module_name", "osc1"}}, true},
        {"full name", &m, {{"instrument", "Lead"}, {"track", 2}, {"module_name", "osc1_7"}}, true},
        {"not an object", &m, json::array({"Lead", 2, "osc1"}), false},
        {"no instrument", &m, {{"track", 2}, {"module_name", "osc1"}}, false},
        {"other instrument", &m, {{"instrument", "Bass"}, {"track", 2}, {"module_name", "osc1"}}, false},
        {"instrument not a string", &m, {{"instrument", 1}, {"track", 2}, {"module_name", "osc1"}}, false},
        {"other track", &m, {{"instrument", "Lead"}, {"track", 3}, {"module_name", "osc1"}}, false},
        {"unsigned track", &m, {{"instrument", "Lead"}, {"track", 2u}, {"module_name", "osc1"}}, true},
        {"float track does not filter", &m, {{"instrument", "Lead"}, {"track", 3.0}, {"module_name", "osc1"}}, true},
        {"string track does not filter", &m, {{"instrument", "Lead"}, {"track", "3"}, {"module_name", "osc1"}}, true},
        {"missing track does not filter", &m, {{"instrument", "Lead"}, {"module_name", "osc1"}}, true},
        {"track past int range", &m, {{"instrument", "Lead"}, {"track", 4294967298LL}, {"module_name", "osc1"}}, false},
        {"wrong module", &m, {{"instrument", "Lead"}, {"track", 2}, {"module_name", "osc2"}}, false},
        {"no module_name", &m, {{"instrument", "Lead"}, {"track", 2}}, false},
        {"module_name a number", &m, {{"instrument", "Lead"}, {"track", 2}, {"module_name", 7}}, false},
        {"empty parent ignores all", &unplaced, {{"instrument", ""}, {"module_name", "osc1"}}, false},
        {"track -1 takes any track", &anyTrack, {{"instrument", "Lead"}, {"track", 5}, {"module_name", "osc1"}}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.module->isAddressedByModuleUpdate(c.payload), c.addressed) << c.what;
}

// Only module_name counts here, so the payload naming Bass and track 6 still reaches a module
// placed at Lead, track 1. The payload must be an object holding a string: the bare string amp,
// the number 3 and an empty object are all refused.
TEST(GraphModule, NameAddressingIgnoresInstrumentAndTrack) {
    TestModule m("adsr", 0, 0);
    m.setId(3);
    m.setName("amp");
    m.setParentName("Lead");
    m.trackIndex = 1;
    EXPECT_TRUE(m.isAddressedByName({{"module_name", "amp"}}));
    EXPECT_TRUE(m.isAddressedByName({{"module_name", "amp_3"}, {"instrument", "Bass"}, {"track", 6}}));
    EXPECT_FALSE(m.isAddressedByName({{"module_name", 3}}));
    EXPECT_FALSE(m.isAddressedByName(json("amp")));
    EXPECT_FALSE(m.isAddressedByName(json::object()));
}

TEST(GraphModule, ModuleInfoShape) {
    TestModule m("mix", 0, 0);
    m.setId(2);
    m.setName("mix");
    // The first argument is nested under parameters, while the entries of the second are merged
    // into the top level of the reply.
    const json reply = m.makeModuleInfo({{"level", 0.5}}, {{"input_count", 8}});
    EXPECT_EQ(reply, json({{"type", "module_info"},
                           {"module_name", "mix_2"},
                           {"parameters", {{"level", 0.5}}},
                           {"input_count", 8}}));
    EXPECT_FALSE(reply.contains("data"));
    // The extras cannot override the frame.
    const json forced = m.makeModuleInfo(json::object(), {{"type", "x"}, {"module_name", "y"}});
    EXPECT_EQ(forced.at("type"), "module_info");
    EXPECT_EQ(forced.at("module_name"), "mix_2");
}

TEST(GraphParameters, LookupByName) {
    struct Holder : Parameters {
        // Registers two parameters called cutoff with different types, so the lookup below shows
        // both which one is returned and that its type survives.
        Holder() {
            cutoff = addParam<double>("cutoff", 1000.0);
            addParam<int>("cutoff", 5); // same name, added later
            addParam<float>("cpm", 30.0f);
        }
        std::shared_ptr<Param<double>> cutoff;
    } h;

    EXPECT_EQ(Parameters().getParameterByName("cutoff"), nullptr);
    EXPECT_EQ(h.getParameterByName("resonance"), nullptr);
    EXPECT_EQ(h.getParameterByName("Cutoff"), nullptr);
    EXPECT_EQ(h.getParameterByName("cutoff"), h.cutoff); // first one wins

    // The cast tests the stored type and does not convert: the parameter found holds a double, so
    // asking for float gives null.
    EXPECT_EQ(std::dynamic_pointer_cast<Param<float>>(h.getParameterByName("cutoff")), nullptr);
    auto asDouble = std::dynamic_pointer_cast<Param<double>>(h.getParameterByName("cutoff"));
    ASSERT_NE(asDouble, nullptr);
    // Writing through the looked-up pointer changes the holder's own parameter, because both share
    // one object.
    asDouble->value = 2.5;
    EXPECT_EQ(h.cutoff->value, 2.5);
    EXPECT_EQ(h.getParam<float>("cpm")->value, 30.0f);
    // The typed getter gives null for a wrong type just as for an unknown name; cpm was registered
    // as float.
    EXPECT_EQ(h.getParam<double>("cpm"), nullptr);
}

// The cast goes sideways from the module interface to a separate base class, so it depends on the
// object's dynamic type. TestModule inherits both bases, BareModule only the module one, and null
// is the normal answer for it.
TEST(GraphParameters, CrossCastFindsParametersOnlyWhereThereAreAny) {
    std::unique_ptr<IModule> withParams = std::make_unique<TestModule>("t", 0, 0);
    std::unique_ptr<IModule> without = std::make_unique<BareModule>("audio_out_1");
    EXPECT_NE(dynamic_cast<Parameters*>(withParams.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Parameters*>(without.get()), nullptr);
}
