// Reader of one instrument file into the GUI's preset view.

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/FileRead.hpp"
#include "common/JsonLimits.hpp"
#include "gui/LVGL/v3/PresetLibrary.hpp"

namespace GUI::V3 {

namespace {

using json = nlohmann::json;
using ModuleValues = std::map<std::string, json>;
using AllModuleValues = std::map<std::string, ModuleValues>;

// Raised for a file that breaks the format; the file is left out.
struct Rejected {
    // Text that parsePresetFile copies into its reason when it catches this. The struct does not
    // derive from std::exception, so only a handler naming Rejected, or a catch-all, takes it.
    std::string reason;
};

// Builds messages such as "min" is not a number, with the key in quotes. Being noreturn lets
// placementMember end in a call to it without a return value.
[[noreturn]] void reject(const char* key, const char* expected) {
    throw Rejected{std::string("\"") + key + "\" is not " + expected};
}

// Optional string member: `fallback` when absent, rejected when not a string.
std::string stringMember(const json& object, const char* key, const std::string& fallback) {
    // A member that is present but null is not absent: {"name": null} gets past the fallback and
    // is rejected as not a string.
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_string()) reject(key, "a string");
    return it->get<std::string>();
}

// "x"/"y": a number truncated to int (refused outside its range), a boolean 0 or 1,
// 0 when absent.
int32_t placementMember(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return 0;
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    // Unsigned values are tested first because is_number_integer is true for them too. Read as
    // int64_t, 18446744073709551615 would turn into -1 and pass the range check below.
    if (it->is_number_unsigned()) {
        if (it->get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) reject(key, "a number that fits an int");
        return static_cast<int32_t>(it->get<uint64_t>());
    }
    if (it->is_number_integer()) {
        const int64_t v = it->get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX) reject(key, "a number that fits an int");
        return static_cast<int32_t>(v);
    }
    if (it->is_number_float()) {
        // Truncation goes toward zero and comes before the range check: 12.9 gives 12, -3.7 gives
        // -3, and 2147483647.5 is still accepted as 2147483647.
        const double v = std::trunc(it->get<double>());
        // Written as a negated "inside the range" so that a NaN, for which both comparisons are
        // false, is refused too. Converting a double outside the int range would be undefined
        // behaviour.
        if (!(v >= INT32_MIN && v <= INT32_MAX)) reject(key, "a number that fits an int");
        return static_cast<int32_t>(v);
    }
    reject(key, "a number that fits an int");
}

// Gives null both for an absent member and for one that is not a number, so callers fall through
// to their next source. The pointer leads into `object` and is valid only while that object lives
// unchanged.
const json* numberIn(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? &*it : nullptr;
}

// An integer (not a fraction) naming one of `count` options.
std::optional<std::size_t> optionIndex(const json* value, std::size_t count) {
    // A null `value` means no saved value. A float is refused even when it is whole: with three
    // options, 2 names the last one, while 2.0 and 3 name none.
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const uint64_t i = value->get<uint64_t>();
        if (i < count) return static_cast<std::size_t>(i);
    } else {
        // The sign is checked before the cast; otherwise -1 would become a huge unsigned number.
        // It would still fail the comparison, but only by way of the wrap.
        const int64_t i = value->get<int64_t>();
        if (i >= 0 && static_cast<uint64_t>(i) < count) return static_cast<std::size_t>(i);
    }
    return std::nullopt;
}

// Sets the fields shared by all known kinds. A control without a "name" is labelled with its key.
// Throws Rejected for a wrongly typed name or position, which ends the reading of the whole file.
template <typename Parameter>
void fillCommonParameterFields(Parameter& parameter, const std::string& key, const json& descriptor) {
    parameter.name = stringMember(descriptor, "name", key);
    parameter.key = key;
    parameter.x = placementMember(descriptor, "x");
    parameter.y = placementMember(descriptor, "y");
}

// Each stage is looked up by its own name, first in the module's current values, then in the
// descriptor, and is 0 when neither holds a number. With values {"attack": 0.1} and descriptor
// {"attack": 0.5, "decay": 0.3} the result is attack 0.1, decay 0.3, sustain 0, release 0.
void applyADSRValue(PresetADSRParameter& parameter, const ModuleValues* values, const json& descriptor) {
    const auto pick = [&](const char* name) {
        if (values) {
            const auto it = values->find(name);
            if (it != values->end() && it->second.is_number()) return it->second.get<double>();
        }
        if (const json* own = numberIn(descriptor, name)) return own->get<double>();
        return 0.0;
    };
    parameter.attack = pick("attack");
    parameter.decay = pick("decay");
    parameter.sustain = pick("sustain");
    parameter.release = pick("release");
}

// Chooses the selected text in a fixed order: current string, current index, the descriptor's own
// string, first option, empty. With options "sine" and "saw", a current 1 gives "saw"; a current 5
// names no option and falls through to the descriptor's "value" or else "sine". A string is taken
// as it stands, even when it is not among the options.
PresetSelectParameter buildSelect(const std::string& key, const json& descriptor, const json* current) {
    PresetSelectParameter p;
    fillCommonParameterFields(p, key, descriptor);
    const auto options = descriptor.find("options");
    // Entries that are not strings are dropped before any index is applied, so an index counts
    // only the strings: in ["a", 3, "b"] index 1 is "b".
    if (options != descriptor.end() && options->is_array())
        for (const auto& option : *options)
            if (option.is_string()) p.options.push_back(option.get<std::string>());

    const auto own = descriptor.find("value");
    if (current && current->is_string()) {
        p.value = current->get<std::string>();
    } else if (const auto index = optionIndex(current, p.options.size())) {
        p.value = p.options[*index];
    } else if (own != descriptor.end() && own->is_string()) {
        p.value = own->get<std::string>();
    } else if (!p.options.empty()) {
        p.value = p.options.front();
    }
    return p;
}

// A bound of the wrong type rejects the file, while a wrongly typed "default" or "value" merely
// counts as absent. Without a "default", a descriptor value of 0.4 and a current value of 0.7 give
// defaultValue 0.4 and value 0.7.
PresetKnobParameter buildKnob(const std::string& key, const json& descriptor, const json* current) {
    PresetKnobParameter p;
    fillCommonParameterFields(p, key, descriptor);
    for (const char* bound : {"min", "max"}) {
        const auto it = descriptor.find(bound);
        if (it != descriptor.end() && !it->is_number()) reject(bound, "a number");
    }
    // An absent bound leaves the record's own default, 0 for min and 1 for max.
    if (const json* v = numberIn(descriptor, "min")) p.min = v->get<double>();
    if (const json* v = numberIn(descriptor, "max")) p.max = v->get<double>();
    const json* own = numberIn(descriptor, "value");
    if (const json* v = numberIn(descriptor, "default"))
        p.defaultValue = v->get<double>();
    else if (own)
        p.defaultValue = own->get<double>();
    if (current && current->is_number())
        p.value = current->get<double>();
    else if (own)
        p.value = own->get<double>();
    else
        p.value = p.defaultValue;
    return p;
}

// Turns one module's control descriptors into parameters, pairing each with the current value
// stored under the same module name and key. Throws Rejected at the first malformed control, so no
// partial module is returned.
std::vector<PresetParameter> parseModuleParameters(const std::string& moduleName,
                                                   const json& descriptors,
                                                   const AllModuleValues& allValues) {
    const auto found = allValues.find(moduleName);
    // Null when the file gives no values for this module; the controls then rest on their
    // descriptors alone. The pointer leads into allValues, which must outlive this call.
    const ModuleValues* values = found == allValues.end() ? nullptr : &found->second;

    std::vector<PresetParameter> parameters;
    for (const auto& [key, descriptor] : descriptors.items()) {
        if (!descriptor.is_object()) throw Rejected{"control \"" + key + "\" is not an object"};
        // A missing type reads as "" and ends in the unknown branch below; a type that is not a
        // string rejects the file.
        const std::string type = stringMember(descriptor, "type", "");
        // Common fields are checked for every kind, the unknown one included.
        stringMember(descriptor, "name", key);
        placementMember(descriptor, "x");
        placementMember(descriptor, "y");

        // Stays null when the module has no value under this key, which the builders read as "use
        // the descriptor".
        const json* current = nullptr;
        if (values) {
            const auto it = values->find(key);
            if (it != values->end()) current = &it->second;
        }
        if (type == "select") {
            parameters.emplace_back(buildSelect(key, descriptor, current));
        } else if (type == "knob") {
            parameters.emplace_back(buildKnob(key, descriptor, current));
        } else if (type == "ADSR" || type == "adsr") {
            PresetADSRParameter p;
            fillCommonParameterFields(p, key, descriptor);
            applyADSRValue(p, values, descriptor);
            parameters.emplace_back(std::move(p));
        } else {
            parameters.emplace_back(std::monostate{});
        }
    }
    // Unknown kinds compare as "" and so gather at the front: a knob "a", an unknown "b" and a
    // select "c" end as unknown, "a", "c". The sort is stable, so several unknown ones keep their
    // order among themselves.
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const PresetParameter& a, const PresetParameter& b) {
                         return presetParameterKey(a) < presetParameterKey(b);
                     });
    return parameters;
}

// Phase 1: the current value of every module parameter.
AllModuleValues collectModuleValues(const json& root) {
    AllModuleValues all;
    const auto modules = root.find("modules");
    if (modules == root.end() || !modules->is_array()) return all;
    for (const auto& entry : *modules) {
        if (!entry.is_object()) continue;
        const std::string name = stringMember(entry, "name", "");
        if (name.empty()) continue;
        // Entries with the same name share one map, so a later entry adds to the earlier one and
        // replaces values under equal keys.
        ModuleValues& values = all[name];

        const auto params = entry.find("params");
        // An object under "params" settles the entry: "parameters" is then not looked at, even
        // when the object is empty.
        if (params != entry.end() && params->is_object()) {
            for (const auto& [key, value] : params->items()) values[key] = value;
            continue;
        }
        const auto items = entry.find("parameters");
        if (items == entry.end() || !items->is_array()) continue;
        // The array form names its key inside each item. Items that are not objects or have no key
        // are passed over, but a key that is not a string rejects the file.
        for (const auto& item : *items) {
            if (!item.is_object()) continue;
            const std::string key = stringMember(item, "key", "");
            if (key.empty()) continue;
            const auto value = item.find("value");
            if (value != item.end()) {
                values[key] = *value;
                continue;
            }
            const std::string type = stringMember(item, "type", "");
            if (type != "adsr" && type != "ADSR") continue;
            json envelope = json::object();
            for (const char* stage : {"attack", "decay", "sustain", "release"}) {
                const auto it = item.find(stage);
                if (it != item.end()) envelope[stage] = *it;
            }
            if (!envelope.empty()) values[key] = std::move(envelope);
        }
    }
    return all;
}

std::string readErrorText(Common::FileReadError error) {
    switch (error) {
    case Common::FileReadError::NulInName: return "its name holds a NUL";
    case Common::FileReadError::CannotOpen: return "cannot be opened";
    case Common::FileReadError::NotRegular: return "not a regular file";
    case Common::FileReadError::TooLarge:
        return "larger than " + std::to_string(PresetLibrary::maxPresetFileSize) + " bytes";
    case Common::FileReadError::ReadFailed: return "read error";
    case Common::FileReadError::None: break;
    }
    // Reached for None or for a number outside the enumerators. The switch has no default, which
    // lets compilers that check enum switches point out a newly added error.
    return "cannot be read";
}

}  // namespace

bool PresetLibrary::parsePresetFile(const std::string& path, InstrumentPreset& preset) {
    std::string reason;
    return parsePresetFile(path, preset, reason);
}

// Works in steps: read the text within the size limit, parse it, then build the preset in a local.
// `preset` is written only on success and `reason` only on failure, so a caller must not read
// `reason` after true.
bool PresetLibrary::parsePresetFile(const std::string& path, InstrumentPreset& preset, std::string& reason) {
    Common::FileReadError error = Common::FileReadError::None;
    const std::optional<std::string> text = Common::readRegularFile(path, maxPresetFileSize, error);
    if (!text) {
        reason = readErrorText(error);
        return false;
    }

    // Declared outside the first try because the second one reads it. The two are separate so that
    // only syntax errors get the "not valid JSON" prefix.
    json root;
    try {
        // Text after the first value is ignored; too deep a nesting is refused.
        root = Common::parseJsonLimited(*text, false);
    } catch (const json::exception& e) {
        reason = std::string("not valid JSON: ") + e.what();
        return false;
    }

    try {
        InstrumentPreset result;
        // Keeps the extension and drops the directory: "presets/bass.json" becomes "bass.json",
        // the form instrumentFilePath accepts.
        result.fileName = std::filesystem::path(path).filename().string();
        if (!root.is_object()) {
            reason = "its root is not an object";
            return false;
        }
        // An empty name counts as none.
        result.name = stringMember(root, "name", "");
        if (result.name.empty()) result.name = result.fileName;

        // Must come before the loop over "params": the descriptors live there, but the current
        // values they are paired with live under "modules".
        const AllModuleValues values = collectModuleValues(root);
        const auto params = root.find("params");
        // A file without a "params" object still succeeds and gives a preset with no modules. A
        // module whose descriptors are not an object is passed over, not rejected.
        if (params != root.end() && params->is_object()) {
            for (const auto& [moduleName, descriptors] : params->items()) {
                if (!descriptors.is_object()) continue;
                result.modules.push_back(
                    PresetModule{moduleName, parseModuleParameters(moduleName, descriptors, values)});
            }
        }
        // Moved out only after everything was read, so a rejection halfway leaves the caller's
        // preset as it was.
        preset = std::move(result);
        return true;
    } catch (const Rejected& r) {
        reason = r.reason;
        return false;
    } catch (const json::exception& e) {
        // Catches errors raised by the JSON library while members are read, so they end as a
        // failed read instead of reaching the directory scan.
        reason = e.what();
        return false;
    }
}

}  // namespace GUI::V3
