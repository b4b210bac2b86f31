#pragma once
// Preset records: the GUI's editable view of one instrument file.
// Plain values, GUI thread only.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace GUI::V3 {

struct PresetParameterBase {
    std::string name;  // label shown on the control
    std::string key;   // module parameter the control sets
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const PresetParameterBase&) const = default;
};

struct PresetSelectParameter : PresetParameterBase {
    std::vector<std::string> options;
    std::string value;  // text of the selected option, empty when none

    bool operator==(const PresetSelectParameter&) const = default;
};

struct PresetKnobParameter : PresetParameterBase {
    double min = 0.0;
    double max = 1.0;
    double defaultValue = 0.0;
    double value = 0.0;

    bool operator==(const PresetKnobParameter&) const = default;
};

struct PresetADSRParameter : PresetParameterBase {
    // Range of the envelope panel: times in seconds, sustain a level.
    static constexpr double maxTime = 2.0;
    static constexpr double maxLevel = 1.0;

    double attack = 0.0;
    double decay = 0.0;
    double sustain = 0.0;
    double release = 0.0;

    bool operator==(const PresetADSRParameter&) const = default;
};

// monostate: a control of an unknown kind, skipped by every consumer.
using PresetParameter =
    std::variant<std::monostate, PresetSelectParameter, PresetKnobParameter, PresetADSRParameter>;

// Key of a parameter for sorting; an unknown kind counts as "".
const std::string& presetParameterKey(const PresetParameter& parameter);

struct PresetModule {
    std::string name;
    std::vector<PresetParameter> parameters;  // sorted by key

    bool operator==(const PresetModule&) const = default;
};

struct InstrumentPreset {
    std::string fileName;  // file name with extension, no directory
    std::string name;      // display name
    std::vector<PresetModule> modules;

    bool operator==(const InstrumentPreset&) const = default;
};

}  // namespace GUI::V3
