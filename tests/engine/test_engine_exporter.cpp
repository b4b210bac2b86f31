// Graph exports: module entries, parameters by flag, connection rows,
// instrument submodules, lookups and the file writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/EventDispatcher.hpp"
#include "engine/AudioGraph.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/config/InstrumentBuilder.hpp"
#include "engine/config/InstrumentParser.hpp"
#include "engine/export/JSONExporter.hpp"
#include "engine/module/ArpegiatorModule.hpp"
#include "engine/module/PolyrhythmicSequencerModule.hpp"
#include "engine/module/SamplerModule.hpp"

using namespace Engine;
using nlohmann::json;

namespace {

// Takes the raw pointer before the move, because the graph owns the module afterwards. The pointer
// is good only as long as the graph keeps the module.
Module::IModule* add(AudioGraph& g, const std::string& type) {
    auto m = Module::ModuleFactory::instance().create(type);
    Module::IModule* raw = m.get();
    g.addModule(std::move(m));
    return raw;
}

void link(AudioGraph& g, Module::IModule* from, const std::string& out, Module::IModule* to,
          const std::string& in) {
    g.connect(from->getOutputPortByName(out), to->getInputPortByName(in));
}

// Uses a new exporter for each call, so the result depends on the graph and the flags alone; a
// reused one would carry over the kind of its last document. The document is returned by value and
// outlives the exporter.
json exportOf(AudioGraph& g, int flags) {
    JSONExporter e;
    e.toJson(g, flags);
    return e.document;
}

// oscillator -> filter -> debug
struct Chain {
    // Must stay the first member: the initialisers below run in declaration order and add to it,
    // and it is destroyed after the pointers into it.
    AudioGraph graph;
    Module::IModule* osc = add(graph, "oscillator");
    Module::IModule* filter = add(graph, "filter");
    Module::IModule* debug = add(graph, "debug");
    Chain() {
        link(graph, osc, "out", filter, "in");
        link(graph, filter, "out", debug, "Debug Input");
    }
};

} // namespace

TEST(JSONExporter, EmptyGraphKeepsNullUnlessConnectionsAsked) {
    AudioGraph g;
    JSONExporter e;
    e.toJson(g, 0);
    // With no modules and no flags nothing is written, so the document stays null instead of
    // becoming an empty object.
    EXPECT_TRUE(e.document.is_null());
    EXPECT_EQ(e.document.dump(), "null");
    e.toJson(g, JSONExporter::kConnections);
    EXPECT_EQ(e.document, json({{"connections", json::array()}}));
    // A reused exporter keeps the document's kind.
    e.toJson(g, 0);
    // The connections export turned the document into an object, so this export empties it to {}
    // and does not go back to null.
    EXPECT_EQ(e.document, json::object());
}

TEST(JSONExporter, FlagsZeroListsTypeAndNameOnlyAndSkipsDebug) {
    Chain c;
    const json doc = exportOf(c.graph, 0);
    ASSERT_TRUE(doc.contains("modules"));
    EXPECT_FALSE(doc.contains("connections"));
    // Entries follow the order of adding. The debug module is left out although it sits in the
    // graph and is linked to the filter.
    EXPECT_EQ(doc["modules"], json::array({{{"type", "oscillator"}, {"name", c.osc->getName()}},
                                            {{"type", "filter"}, {"name", c.filter->getName()}}}));
}

TEST(JSONExporter, ParametersOfOscillatorAndFilterWithMissingNamesLogged) {
    Chain c;
    testing::internal::CaptureStderr();
    const json doc = exportOf(c.graph, JSONExporter::kParameters);
    const std::string err = testing::internal::GetCapturedStderr();
    const json& osc = doc["modules"][0]["parameters"];
    EXPECT_EQ(osc, json({{"waveform", 0}, {"pitch", 0.0}}));
    // JSON numbers compare by value, so 0 would equal 0.0 in the check above; the stored kind
    // needs a check of its own.
    EXPECT_TRUE(osc["pitch"].is_number_float());
    const json& f = doc["modules"][1]["parameters"];
    ASSERT_EQ(f.size(), 4u) << f;
    EXPECT_TRUE(f["filterType"].is_number_integer());
    EXPECT_TRUE(f["cutoffFrequency"].is_number_float());
    EXPECT_TRUE(f.contains("resonance") && f.contains("envamount"));
    // The lower-case spellings are not found in the filter and only cause log lines, while the
    // mixed-case ones reach the document.
    EXPECT_NE(err.find("[JSONExporter] Missing param 'filtertype' in module '" + c.filter->getName() + "'"),
              std::string::npos);
    EXPECT_NE(err.find("Missing param 'cutofffrequency'"), std::string::npos);
}

TEST(JSONExporter, ConnectionRowsIncludeDebugLinksAndUnconnectedOutputs) {
    Chain c;
    auto* extra = add(c.graph, "oscillator"); // output left unconnected
    const json rows = exportOf(c.graph, JSONExporter::kConnections)["connections"];
    // Looks for a whole row: link type, source module, source port, target module, target port.
    // The order of the rows is left open.
    auto has = [&](const json& row) {
        for (const auto& r : rows)
            if (r == row) return true;
        return false;
    };
    EXPECT_TRUE(has({"A", c.osc->getName(), "out", c.filter->getName(), "in"})) << rows;
    // The debug module gets no entry of its own under modules, yet links to it are still listed.
    EXPECT_TRUE(has({"A", c.filter->getName(), "out", c.debug->getName(), "Debug Input"})) << rows;
    // An output without a link still gives a row, with "none" as the target module and an empty
    // target port.
    EXPECT_TRUE(has({"A", extra->getName(), "out", "none", ""})) << rows;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 5u);
        EXPECT_TRUE(r[0] == "A" || r[0] == "C" || r[0] == "E" || r[0] == "unknown") << r;
    }
}

TEST(JSONExporter, CompositeParameters) {
    AudioGraph g;
    auto* seq = dynamic_cast<Module::PolyrhythmicSequencerModule*>(add(g, "polyrhythmic_sequencer"));
    auto* arp = dynamic_cast<Module::ArpegiatorModule*>(add(g, "arpegiator"));
    auto* sampler = dynamic_cast<Module::SamplerModule*>(add(g, "sampler"));
    auto* step = add(g, "step_sequencer");
    add(g, "mix");
    // A failed cast gives null, so this must come before the first use of the three pointers.
    ASSERT_TRUE(seq && arp && sampler);
    seq->circles->value = {Module::PolyrhythmicSequencerCircle{
        {Module::PolyrhythmicDivision(4, {{60, 90, true}, {64, 70, true}}, 0.0)}}};
    arp->tint->value = 0.1f;
    arp->noteseq->value = {60, 67};
    Util::WavData wav;
    wav.path = "/tmp/kick.wav";
    sampler->getParam<Module::SamplerModule::SampleMap>("samples")->value[36] = wav;

    testing::internal::CaptureStderr();
    const json doc = exportOf(g, JSONExporter::kParameters);
    const std::string err = testing::internal::GetCapturedStderr();
    const json& m = doc["modules"];
    // Nothing in this test sets the tempo, so this is the value the sequencer starts with.
    EXPECT_EQ(m[0]["parameters"]["CPM"], 30.0);
    // Only note and velocity of a step are exported. The true flag of each step and the 0.0 of the
    // division do not show in the result.
    EXPECT_EQ(m[0]["parameters"]["Circles"],
              json::parse(R"([{"divisions":[{"divisions":4,"steps":[{"note":60,"velocity":90},
                                                                  {"note":64,"velocity":70}]}]}])"));
    // The parameter is a float, and 0.1f widened to double is about 0.100000001, so a comparison
    // with plain 0.1 would fail.
    EXPECT_EQ(m[1]["parameters"]["timeInterval"].get<double>(), static_cast<double>(0.1f));
    EXPECT_EQ(m[1]["parameters"]["noteSequence"], json::array({60, 67}));
    // The map's key becomes the note, and of the sample data only the path is written.
    EXPECT_EQ(m[2]["parameters"]["samples"], json::parse(R"([{"note":36,"filePath":"/tmp/kick.wav"}])"));
    // The factory's step sequencer names its parameters differently.
    EXPECT_EQ(m[3]["type"], "step_sequencer");
    EXPECT_EQ(m[3]["parameters"], json::object());
    EXPECT_NE(err.find("Missing param 'tracks' in module '" + step->getName() + "'"), std::string::npos);
    // A module without exported parameters still gets the member, as an empty object, when
    // parameters are asked for.
    EXPECT_EQ(m[4]["parameters"], json::object());
    EXPECT_EQ(m[4]["type"], "mix");
}

TEST(JSONExporter, InstrumentSubmodulesByFlags) {
    EventDispatcher dispatcher(nullptr, nullptr);
    Config::InstrumentBuilder builder(Module::ModuleFactory::instance(), dispatcher);
    AudioGraph g;
    g.addModule(builder.build(Config::InstrumentParser::parseFromFile(std::string(ZV_SOURCE_PRESETS_DIR) +
                                                                      "/mallet.json")));
    const std::string name = g.getModules().front()->getName();

    const json plain = exportOf(g, 0)["modules"][0];
    // Without the submodules flag an instrument looks like any plain module and shows nothing of
    // its inside.
    EXPECT_EQ(plain, json({{"type", "instrument"}, {"name", name}}));

    const json five = exportOf(g, JSONExporter::kParameters | JSONExporter::kSubmodules)["modules"][0];
    ASSERT_TRUE(five.contains("submodules"));
    // The parameters flag acts on the inner modules; the instrument's own entry carries none.
    EXPECT_FALSE(five.contains("parameters"));
    EXPECT_FALSE(five["submodules"].contains("connections"));
    const json& inner = five["submodules"]["modules"];
    ASSERT_EQ(inner.size(), 4u) << inner;
    EXPECT_EQ(inner[0]["type"], "oscillator");
    EXPECT_EQ(inner[0]["parameters"]["waveform"], 2);
    EXPECT_EQ(inner[0]["parameters"]["pitch"], 12.0);
    // The whole entry is compared, which shows that the inner output has no parameters member at
    // all, unlike the mixer above with its empty object.
    EXPECT_EQ(inner[3], json({{"type", "instrument_audio_out"}, {"name", inner[3]["name"]}}));

    // Sets the three lowest flag bits, which brings in connection rows both inside the instrument
    // and at the top level.
    const json all = exportOf(g, 7);
    const json& sub = all["modules"][0]["submodules"];
    ASSERT_TRUE(sub.contains("connections"));
    bool oscToBody = false;
    for (const auto& r : sub["connections"])
        oscToBody = oscToBody || (r[0] == "A" && r[1] == inner[0]["name"] && r[2] == "out" && r[4] == "in");
    EXPECT_TRUE(oscToBody) << sub["connections"];
    // The outer rows describe the outer graph only.
    for (const auto& r : all["connections"]) EXPECT_TRUE(r[1] == name || r[3] == name) << r;
}

TEST(JSONExporter, LookupAndFile) {
    Chain c;
    JSONExporter e;
    // No export has been made yet, so there is no module list to search and the lookup throws.
    EXPECT_THROW(e.getModulesInfo(""), json::exception);
    e.toJson(c.graph, 0);
    EXPECT_EQ(e.getModulesInfo(c.filter->getName())["type"], "filter");
    // Once a graph has been exported, an unknown name gives null and does not throw.
    EXPECT_TRUE(e.getModulesInfo("nothing").is_null());
    EXPECT_EQ(e.getModulesInfo("").size(), 2u);

    const auto path = std::filesystem::temp_directory_path() / ("zv_export_" + std::to_string(::getpid()) + ".json");
    e.saveAsFile(path.string());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The file holds exactly the document indented by two spaces, with no newline added at the
    // end.
    EXPECT_EQ(text.str(), e.document.dump(2));
    std::filesystem::remove(path);

    testing::internal::CaptureStderr();
    // A file that cannot be opened is reported on stderr only; an exception here would fail the
    // test.
    e.saveAsFile("/nonexistent_dir_zv/x.json");
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[JSONExporter] Failed to open file for writing: /nonexistent_dir_zv/x.json"),
              std::string::npos);
}
