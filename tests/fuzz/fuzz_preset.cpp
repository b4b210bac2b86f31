// A preset file read by the editor's preset reader.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.hpp"
#include "gui/LVGL/v3/PresetLibrary.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ZvFuzz::writeScratch("preset.json", data, size);
    GUI::V3::InstrumentPreset preset;
    // A marker: a failed parse must leave the caller's preset alone, so the name has to survive.
    preset.name = "untouched";
    if (!GUI::V3::PresetLibrary::parsePresetFile(path, preset)) {
        ZV_FUZZ_CHECK(preset.name == "untouched" && preset.modules.empty());
        return 0;
    }
    ZV_FUZZ_CHECK(preset.fileName == "preset.json");
    // Keys may repeat but must not decrease. Starting at 1 compares each parameter with the one
    // before it and lets lists of none or one pass.
    for (const auto& module : preset.modules)
        for (std::size_t i = 1; i < module.parameters.size(); ++i)
            ZV_FUZZ_CHECK(!(GUI::V3::presetParameterKey(module.parameters[i]) <
                            GUI::V3::presetParameterKey(module.parameters[i - 1])));
    return 0;
}
