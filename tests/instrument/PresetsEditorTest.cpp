// The shipped presets as the editor reads them: every file loads into the
// preset library, and every control the editor shows reaches the engine's
// modules of the same instrument through "ModuleUpdated".

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/EventDispatcher.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/Parameters.hpp"
#include "engine/config/InstrumentBuilder.hpp"
#include "engine/config/InstrumentParser.hpp"
#include "engine/module/FilterModule.hpp"
#include "engine/module/Instrument.hpp"
#include "engine/module/OscillatorModule.hpp"
#include "gui/LVGL/v3/PresetLibrary.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace GUI::V3;

namespace {

// Adds each comparison as 0 or 1, so only regular .json files directly in dir count;
// subdirectories are not entered.
std::size_t jsonFileCount(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() && e.path().extension() == ".json";
    return n;
}

// Reads a module's double parameter back through its Parameters interface. NAN stands for "no such
// interface" or "no such parameter"; it equals nothing, itself included, so a lookup that fails
// can't pass the EXPECT_DOUBLE_EQ checks below.
double paramValue(Engine::Module::IModule* module, const std::string& key) {
    auto* params = dynamic_cast<Engine::Module::Parameters*>(module);
    if (!params) return NAN;
    if (auto p = params->getParam<double>(key)) return p->value;
    return NAN;
}

} // namespace

// Builds each preset anew, changes its controls one at a time and reads every change back from the
// built module. An ASSERT ends the whole test at the first broken preset, while an EXPECT lets the
// remaining controls run.
TEST(ShippedPresetsInTheEditor, EveryFileLoadsAndEveryControlReachesTheEngine) {
    auto& library = PresetLibrary::getInstance();
    ASSERT_TRUE(library.loadFromDirectory(ZV_SOURCE_PRESETS_DIR));
    // A file the library left out would otherwise go unnoticed, since the loop below only visits
    // presets that did load.
    ASSERT_EQ(library.presets().size(), jsonFileCount(ZV_SOURCE_PRESETS_DIR));

    // No transport is attached: the test calls the subscribed handlers itself.
    Engine::EventDispatcher dispatcher(nullptr, nullptr);
    Engine::Config::InstrumentBuilder builder(Engine::Module::ModuleFactory::instance(), dispatcher);
    for (const auto& preset : library.presets()) {
        SCOPED_TRACE(preset.fileName);
        const auto config = Engine::Config::InstrumentParser::parseFromFile(fs::path(ZV_SOURCE_PRESETS_DIR) / preset.fileName);
        // The payloads below carry preset.name as the instrument, so it has to match the name the
        // engine parsed.
        EXPECT_EQ(preset.name, config.name) << "the editor addresses the instrument by its file's name";
        // Build output is captured and dropped here; ShippedPresets checks that it holds no
        // warning. A capture must end before the next one starts, as gtest allows one at a time.
        testing::internal::CaptureStderr();
        auto built = builder.build(config);
        testing::internal::GetCapturedStderr();
        // The reference cast throws if the result is no Instrument. The graph belongs to built,
        // which has to stay alive for the whole pass.
        auto& graph = dynamic_cast<Engine::Module::Instrument&>(*built).getAudioGraph();
        EXPECT_FALSE(preset.modules.empty());

        for (const auto& module : preset.modules) {
            Engine::Module::IModule* target = graph.getModuleByName(module.name);
            ASSERT_TRUE(target) << module.name;
            for (const auto& parameter : module.parameters) {
                // An empty variant would fall through all branches below and send an empty key
                // with a null value.
                ASSERT_FALSE(std::holds_alternative<std::monostate>(parameter)) << module.name;
                json value;
                std::string key;
                if (const auto* s = std::get_if<PresetSelectParameter>(&parameter)) {
                    key = s->key;
                    value = s->value;
                    EXPECT_NE(std::find(s->options.begin(), s->options.end(), s->value), s->options.end());
                } else if (const auto* k = std::get_if<PresetKnobParameter>(&parameter)) {
                    // The value sent lies a quarter of the way up the range: with min 20 and max
                    // 220 it is 20 + 200 * 0.25 = 70.
                    key = k->key;
                    // Send a value other than the file's, so the check below sees it arrive.
                    value = k->min + (k->max - k->min) * 0.25;
                    EXPECT_LE(k->min, k->value);
                    EXPECT_GE(k->max, k->value);
                } else if (const auto* a = std::get_if<PresetADSRParameter>(&parameter)) {
                    key = a->key;
                    // The limits apply to whole hundredths: an attack of 2.0 gives 200 and passes,
                    // 2.005 is cut to 200 and passes too, 2.02 fails. Sustain is a level and ends
                    // at 100, that is 1.0.
                    EXPECT_LE(std::trunc(100 * a->attack), 200);
                    EXPECT_LE(std::trunc(100 * a->decay), 200);
                    EXPECT_LE(std::trunc(100 * a->sustain), 100);
                    EXPECT_LE(std::trunc(100 * a->release), 200);
                    // Sustain is halved, not raised, so that a file value of 1.0 doesn't leave the
                    // 0 to 1 range.
                    value = {{"attack", a->attack + 0.01}, {"decay", a->decay + 0.01},
                             {"sustain", a->sustain * 0.5}, {"release", a->release + 0.01}};
                }
                const json payload = {{"instrument", preset.name}, {"track", 0}, {"module_name", module.name},
                                      {"parameter", key}, {"value", value}};
                testing::internal::CaptureStderr();
                // The handlers get the bare payload, as they would get the "data" part of a
                // message from dispatch(). If nothing has subscribed, the loop does nothing and
                // the value checks below fail.
                for (const auto& entry : dispatcher.handlers["ModuleUpdated"]) entry.handler(payload);
                const std::string err = testing::internal::GetCapturedStderr();
                EXPECT_EQ(err.find("Warning"), std::string::npos) << err;

                SCOPED_TRACE(module.name + "." + key);
                // Selects arrive as text but are stored as an enum, so the stored number is turned
                // back into a name. The arrays must follow the order of the enumerators: 2 reads
                // as "triangle" for an oscillator and "bandpass" for a filter.
                if (std::holds_alternative<PresetSelectParameter>(parameter)) {
                    if (auto* osc = dynamic_cast<Engine::Module::OscillatorModule*>(target)) {
                        const char* names[] = {"sine", "square", "triangle", "sawtooth", "noise"};
                        EXPECT_EQ(names[static_cast<int>(osc->waveform->value)], value.get<std::string>());
                    } else if (auto* filter = dynamic_cast<Engine::Module::FilterModule*>(target)) {
                        const char* names[] = {"lowpass", "highpass", "bandpass"};
                        EXPECT_EQ(names[static_cast<int>(filter->filterType->value)], value.get<std::string>());
                    } else {
                        ADD_FAILURE() << "a select on a module that has no named choices";
                    }
                } else if (std::holds_alternative<PresetKnobParameter>(parameter)) {
                    EXPECT_DOUBLE_EQ(paramValue(target, key), value.get<double>());
                } else {
                    // One ADSR message carries four values, and each must land in its own
                    // parameter.
                    for (const char* k : {"attack", "decay", "sustain", "release"})
                        EXPECT_DOUBLE_EQ(paramValue(target, k), value[k].get<double>()) << k;
                }
            }
        }
    }
}
