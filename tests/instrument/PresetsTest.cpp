// The shipped presets: each follows the engine's and the editor's rules,
// builds without a warning, sounds when played and falls silent afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "InstrumentTestSupport.hpp"
#include "common/EventDispatcher.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/Parameters.hpp"
#include "engine/config/InstrumentBuilder.hpp"
#include "engine/config/InstrumentParser.hpp"
#include "engine/util/Denormals.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Directory order is unspecified; sorting gives every run the same order of presets and failure
// messages.
std::vector<fs::path> presetFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Malformed text makes json::parse throw, and so does a file that can't be opened, because its
// stream reads as empty. Either way the calling test fails.
json readJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in);
}

// The only choices a select control may offer, for oscillators here and for filters below.
const std::set<std::string> kWaveforms = {"sine", "square", "triangle", "sawtooth", "noise"};
const std::set<std::string> kFilterTypes = {"lowpass", "highpass", "bandpass"};

// Checks the file against the rules of the editor's preset reader.
void checkEditorRules(const fs::path& path, const json& root) {
    // An ASSERT in here leaves only this function, so the calling test goes on to the next file.
    SCOPED_TRACE(path.filename().string());
    const std::string file = path.filename().string();
    // The lambda takes unsigned char because std::isupper is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    EXPECT_TRUE(std::none_of(file.begin(), file.end(), [](unsigned char c) { return std::isupper(c); }));
    ASSERT_TRUE(root.is_object());
    ASSERT_TRUE(root.contains("name") && root["name"].is_string());

    std::map<std::string, json> moduleByName;
    int outputs = 0;
    for (const auto& m : root.at("modules")) {
        const std::string name = m.at("name").get<std::string>();
        const std::string type = m.at("type").get<std::string>();
        // A duplicate is reported but doesn't stop the check; the later module then replaces the
        // earlier one in the map.
        EXPECT_FALSE(moduleByName.count(name)) << "duplicate module " << name;
        moduleByName[name] = m;
        if (type == "instrument_audio_out") {
            ++outputs;
            // Name and type have to agree in both directions: the output module carries this text
            // in its name, and no other module may.
            EXPECT_NE(name.find("instrument_audio_out"), std::string::npos);
        } else {
            EXPECT_EQ(name.find("instrument_audio_out"), std::string::npos) << name;
        }
        if (m.contains("params")) {
            for (const auto& [key, value] : m.at("params").items()) {
                // The JSON spelling matters: 1.0 is a float and passes, while 1 is an integer and
                // fails, as does a boolean.
                EXPECT_TRUE(value.is_number_float() || value.is_string()) << name << "." << key << " = " << value;
            }
        }
    }
    EXPECT_EQ(outputs, 1);

    // Two different "params" are in play: the one at the root describes the editor's controls by
    // module name, the one inside a module holds the values the engine uses.
    ASSERT_TRUE(root.contains("params") && root["params"].is_object());
    // The area a control takes up on the panel, caption included. Right and bottom are the first
    // pixels outside it.
    struct Box {
        std::string what;
        int left, top, right, bottom;
    };
    std::vector<Box> boxes;
    for (const auto& [moduleName, controls] : root["params"].items()) {
        ASSERT_TRUE(moduleByName.count(moduleName)) << "controls for a missing module " << moduleName;
        const json& module = moduleByName[moduleName];
        const std::string type = module.at("type").get<std::string>();
        // A module without values yields an empty object, so the contains() checks below fail with
        // a message instead of at() throwing.
        const json values = module.value("params", json::object());
        ASSERT_TRUE(controls.is_object());
        for (const auto& [key, d] : controls.items()) {
            SCOPED_TRACE(moduleName + "." + key);
            ASSERT_TRUE(d.is_object());
            ASSERT_TRUE(d.contains("type") && d["type"].is_string());
            ASSERT_TRUE(d.contains("name") && d["name"].is_string());
            EXPECT_TRUE(d.at("x").is_number_integer() && d.at("y").is_number_integer());
            EXPECT_GE(d.at("x").get<int>(), 0);
            EXPECT_GE(d.at("y").get<int>(), 0);
            const std::string kind = d["type"].get<std::string>();
            // Inside the editor's 760 x 388 parameter panel, captions included:
            // a select's caption sits 30 px above it, a knob's below it.
            const int x = d.at("x").get<int>(), y = d.at("y").get<int>();
            // An unknown kind is measured like an ADSR here and rejected further down. The limits
            // that follow: a knob fits up to x = 710 (710 + 50 = 760) and y = 314 (314 + 74 =
            // 388), a select needs y of at least 30 for its caption, and an ADSR fits up to y =
            // 180 (180 + 208 = 388).
            const int w = kind == "select" ? 120 : kind == "knob" ? 50 : 300;
            const int top = kind == "select" ? y - 30 : y;
            const int bottom = kind == "select" ? y + 28 : kind == "knob" ? y + 50 + 24 : y + 208;
            EXPECT_TRUE(x + w <= 760 && top >= 0 && bottom <= 388) << "control outside the panel at " << x << "," << y;
            // Two boxes are apart if one ends before the other begins on either axis. Touching
            // edges pass: a knob at x = 0 ends at 50, so another may start at 50. The list spans
            // all modules of the preset, so controls of different modules may not overlap either.
            for (const auto& b : boxes)
                EXPECT_TRUE(x + w <= b.left || b.right <= x || bottom <= b.top || b.bottom <= top)
                    << "overlaps " << b.what;
            // Added after the comparison, otherwise the control would overlap itself.
            boxes.push_back({moduleName + "." + key, x, top, x + w, bottom});
            if (kind == "select") {
                // Any key but "waveform" picks the filter names; the next check then rejects a key
                // or module type that doesn't fit.
                const auto& allowed = key == "waveform" ? kWaveforms : kFilterTypes;
                EXPECT_TRUE((type == "oscillator" && key == "waveform") || (type == "filter" && key == "type"));
                ASSERT_TRUE(d.at("options").is_array());
                for (const auto& o : d["options"]) EXPECT_TRUE(o.is_string() && allowed.count(o.get<std::string>())) << o;
                ASSERT_TRUE(values.contains(key));
                // The module's own value has to be among the offered options and equal to what the
                // control shows, or the editor would display a sound the engine doesn't play.
                EXPECT_NE(std::find(d["options"].begin(), d["options"].end(), values[key]), d["options"].end());
                EXPECT_EQ(d.at("value"), values[key]);
            } else if (kind == "knob") {
                // As with module values, whole numbers need their decimal point: "max": 1 fails,
                // "max": 1.0 passes.
                for (const char* k : {"min", "max", "default", "value"}) EXPECT_TRUE(d.at(k).is_number_float()) << k;
                ASSERT_TRUE(values.contains(key)) << "a knob without a module value";
                const double v = values[key].get<double>();
                EXPECT_LE(d["min"].get<double>(), v);
                EXPECT_GE(d["max"].get<double>(), v);
                // The value and the default shown both have to equal the module's value, so all
                // three are edited together in a preset.
                EXPECT_DOUBLE_EQ(d["value"].get<double>(), v);
                EXPECT_DOUBLE_EQ(d["default"].get<double>(), v);
            } else if (kind == "ADSR" || kind == "adsr") {
                EXPECT_TRUE(type == "adsr" || type == "envelope");
                // The control has no single value of its own; the four stages are compared one by
                // one with the module. Sustain is a level up to 1.0, the other three go up to 2.0.
                for (const char* k : {"attack", "decay", "sustain", "release"}) {
                    ASSERT_TRUE(values.contains(k) && values[k].is_number_float()) << k;
                    const double v = values[k].get<double>();
                    EXPECT_GE(v, 0.0) << k;
                    EXPECT_LE(v, std::string(k) == "sustain" ? 1.0 : 2.0) << k;
                    EXPECT_DOUBLE_EQ(d.at(k).get<double>(), v) << k;
                }
            } else {
                ADD_FAILURE() << "unknown control type " << kind;
            }
        }
    }
}

// gtest creates a new fixture for each test, so subscriptions made by one test's instruments never
// reach another. The null arguments leave the dispatcher without a transport.
class ShippedPresets : public ::testing::Test {
protected:
    Engine::EventDispatcher dispatcher{nullptr, nullptr};
};

} // namespace

// Runs the rule check over every file, then looks at the presets as a set: names must be unique,
// and each module type listed below must occur in at least one preset, not in each of them.
TEST_F(ShippedPresets, FollowTheEditorRulesAndCoverEverySoundModule) {
    const auto files = presetFiles(ZV_SOURCE_PRESETS_DIR);
    EXPECT_GE(files.size(), 5u);
    std::set<std::string> names, types;
    for (const auto& f : files) {
        const json root = readJson(f);
        checkEditorRules(f, root);
        // insert() reports false in .second when the name is already there. A missing name counts
        // as "", so two nameless files clash as well.
        EXPECT_TRUE(names.insert(root.value("name", "")).second) << "duplicate preset name in " << f;
        for (const auto& m : root.at("modules")) types.insert(m.at("type").get<std::string>());
    }
    for (const char* t : {"oscillator", "adsr", "envelope", "filter", "body_resonator", "waveguide_string", "mix",
                          "instrument_audio_out"})
        EXPECT_TRUE(types.count(t)) << t;
}

TEST_F(ShippedPresets, AreCopiedIntoTheBuildTree) {
    const auto source = presetFiles(ZV_SOURCE_PRESETS_DIR);
    ASSERT_TRUE(fs::is_directory(ZV_BUILD_PRESETS_DIR));
    // Compares file names only, and in one direction: extra files in the build tree don't matter.
    for (const auto& f : source) EXPECT_TRUE(fs::exists(fs::path(ZV_BUILD_PRESETS_DIR) / f.filename())) << f;
}

// Plays one note through each preset's full life: a quiet build, an audible held phase, a release
// that ends by itself, and then exact silence.
TEST_F(ShippedPresets, BuildQuietlySoundAndFallSilent) {
    Engine::Util::ScopedDenormalFlush flush;
    Engine::Config::InstrumentBuilder builder(Engine::Module::ModuleFactory::instance(), dispatcher);
    for (const auto& f : presetFiles(ZV_SOURCE_PRESETS_DIR)) {
        SCOPED_TRACE(f.filename().string());
        const auto config = Engine::Config::InstrumentParser::parseFromFile(f);
        testing::internal::CaptureStderr();
        auto built = builder.build(config);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
        // A non-owning view; built keeps the instrument alive until the end of this pass.
        auto* inst = dynamic_cast<Engine::Module::Instrument*>(built.get());
        ASSERT_TRUE(inst);

        // Every editor control names a parameter the module really has.
        const json root = readJson(f);
        for (const auto& [moduleName, controls] : root.at("params").items()) {
            auto* module = inst->getAudioGraph().getModuleByName(moduleName);
            ASSERT_TRUE(module) << moduleName;
            auto* params = dynamic_cast<Engine::Module::Parameters*>(module);
            ASSERT_TRUE(params) << moduleName;
            for (const auto& [key, d] : controls.items()) {
                // An ADSR control stands for four parameters at once, so its key isn't looked up
                // as a single one.
                if (d.value("type", "") == "ADSR") continue;
                EXPECT_TRUE(params->getParameterByName(key)) << moduleName << "." << key;
            }
        }

        Engine::Core::AudioContext ctx;
        InstrumentTest::queue(*inst, InstrumentTest::noteOn(60, 100));
        double heldPeak = 0.0;
        // 40 blocks of 512 frames are 20480 frames, about 0.46 s at 44100 Hz. Keeping the highest
        // peak leaves room for presets with a slow attack.
        for (int b = 0; b < 40; ++b) heldPeak = std::max(heldPeak, InstrumentTest::peakOf(InstrumentTest::renderBlock(*inst, ctx)));
        EXPECT_GT(heldPeak, 0.01);

        InstrumentTest::queue(*inst, InstrumentTest::noteOff(60));
        int blocks = 0;
        // The limit is 441000 / 512 = 861 blocks, about 10 s, so a voice that never frees itself
        // fails the check below instead of hanging the test.
        while (!inst->getVoiceManager().getActiveVoices().empty() && blocks < 44100 * 10 / 512) {
            inst->process(ctx);
            ++blocks;
        }
        EXPECT_TRUE(inst->getVoiceManager().getActiveVoices().empty()) << "still sounding after " << blocks << " blocks";
        const auto last = InstrumentTest::renderBlock(*inst, ctx);
        // An empty block would prove nothing about silence, so the size is settled first.
        ASSERT_EQ(last.size(), 512u);
        // Exactly zero, without tolerance: with no voice left, nothing may leak into the output.
        EXPECT_EQ(InstrumentTest::peakOf(last), 0.0);
    }
}
