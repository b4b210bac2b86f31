// Saving and loading the project file of ProjectData.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/FileRead.hpp"
#include "common/JsonLimits.hpp"
#include "common/Logger.hpp"
#include "gui/LVGL/v3/PresetLibrary.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"

namespace fs = std::filesystem;

namespace GUI::V3 {

namespace {

using json = nlohmann::json;

// ---- reading helpers: errors are the JSON library's exceptions ----

[[noreturn]] void typeError(const json& j, const char* expected) {
    // The id 302 is the one the library's own failed conversions carry, so a wrong type found here
    // and one found inside get() reach the catch in loadProjectFromFile alike. For a missing
    // required member the text ends in "but is null".
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + j.type_name(),
                                   &j);
}

// Readers call this before a narrowing cast would lose part of the number; the message quotes the
// number as JSON text and the kind of field that refused it.
[[noreturn]] void rangeError(const json& j, const char* field) {
    throw json::out_of_range::create(406, "number " + j.dump() + " does not fit " + field, &j);
}

// The static gives the null a lifetime beyond the call, so member() can return a reference even
// when there is nothing to refer to.
const json& nullJson() {
    static const json null;
    return null;
}

// Member of an object; null when absent (so a missing required member reads as null).
const json& member(const json& object, const char* key) {
    // Absence is not an error yet: the null goes on to readBool, readByte or another reader, which
    // refuses it. That is how a plain member() call makes a field required.
    const auto it = object.find(key);
    return it == object.end() ? nullJson() : *it;
}

// Returns its argument so that the check can wrap an expression, as done for the "preset" member
// of an instrument.
const json& requireObject(const json& j) {
    if (!j.is_object()) typeError(j, "object");
    return j;
}

// Stricter than the integer readers: 0 and 1 are not taken for false and true, and the null of an
// absent member throws.
bool readBool(const json& j) {
    if (!j.is_boolean()) typeError(j, "boolean");
    return j.get<bool>();
}

// Only absence gives the fallback. A member that is present with another type, null included,
// throws and so ends the whole load.
std::string readString(const json& object, const char* key, const std::string& fallback) {
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_string()) typeError(*it, "string");
    return it->get<std::string>();
}

// A fraction is truncated toward zero and must fit [lo, hi].
double truncatedFraction(const json& j, double lo, double hi, const char* field) {
    // Truncating comes before the range test, so 255.9 fits a limit of 255 and -0.5 fits a limit
    // of 0.
    const double v = std::trunc(j.get<double>());
    // Written as a negated "inside" test so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!(v >= lo && v <= hi)) rangeError(j, field);
    return v;
}

// Refuses negative numbers and booleans, and takes fractions by truncation: 120.7 reads as 120.
uint64_t readUnsigned64(const json& j) {
    if (j.is_number_unsigned()) return j.get<uint64_t>();
    // is_number_integer() is also true for unsigned values, so this test has to follow the
    // unsigned one. The parser stores non-negative integers as unsigned, hence what arrives here
    // from a file is negative.
    if (j.is_number_integer()) rangeError(j, "an unsigned 64-bit field");
    if (j.is_number_float()) {
        // 2^64 is exactly representable; anything at or above it does not fit.
        const double v = truncatedFraction(j, 0.0, 18446744073709551616.0, "an unsigned 64-bit field");
        // The helper's upper bound is inclusive, so 2^64 itself gets past it. Casting it to
        // uint64_t would be undefined, which is why equality is refused here.
        if (v >= 18446744073709551616.0) rangeError(j, "an unsigned 64-bit field");
        return static_cast<uint64_t>(v);
    }
    typeError(j, "number");
}

// Number or boolean to a 32-bit integer; a value outside its range is refused.
int32_t readInt32(const json& j) {
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    if (j.is_number_unsigned()) {
        // Compared while still unsigned: a conversion to a signed type first could turn a huge
        // value negative and let it through. 2147483647 passes, 2147483648 throws.
        if (j.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) rangeError(j, "a 32-bit field");
        return static_cast<int32_t>(j.get<uint64_t>());
    }
    if (j.is_number_integer()) {
        const int64_t v = j.get<int64_t>();
        // Mostly meets negative values, since non-negative ones from the parser took the unsigned
        // branch; -2147483648 is the lowest that passes.
        if (v < INT32_MIN || v > INT32_MAX) rangeError(j, "a 32-bit field");
        return static_cast<int32_t>(v);
    }
    // Both 32-bit limits are exact as doubles, so the inclusive range test is enough before the
    // cast.
    if (j.is_number_float())
        return static_cast<int32_t>(truncatedFraction(j, INT32_MIN, INT32_MAX, "a 32-bit field"));
    typeError(j, "number");
}

// Number or boolean to a byte; integers keep their low eight bits.
uint8_t readByte(const json& j) {
    // Integers and fractions differ on overflow: the integer 300 becomes 44 and -1 becomes 255,
    // while 300.5 is truncated to 300 and then refused.
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    if (j.is_number_unsigned()) return static_cast<uint8_t>(j.get<uint64_t>());
    if (j.is_number_integer()) return static_cast<uint8_t>(j.get<int64_t>());
    if (j.is_number_float()) return static_cast<uint8_t>(truncatedFraction(j, 0, 255, "a byte"));
    typeError(j, "number");
}

// "x"/"y" of a descriptor: number or boolean, 0 when absent.
int32_t readPlacement(const json& descriptor, const char* key) {
    // An explicit null is not the same as an absent member: it goes to readInt32 and throws.
    const auto it = descriptor.find(key);
    return it == descriptor.end() ? 0 : readInt32(*it);
}

// A list: an array, null (empty) or an object (its member values in key order).
std::vector<const json*> readList(const json& j) {
    // The pointers refer into j, so the parsed document must outlive the returned vector and stay
    // unmodified while it is used.
    std::vector<const json*> items;
    if (j.is_null()) return items;
    if (!j.is_array() && !j.is_object()) typeError(j, "array");
    // For an object the iteration yields its member values, and the keys are dropped: {"a": X,
    // "b": Y} reads like [X, Y].
    for (const auto& item : j) items.push_back(&item);
    return items;
}

// The key must exist, but its value may be null, which readList turns into an empty list. Only a
// missing key throws here, with the library's id for an unknown key.
std::vector<const json*> requiredList(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) throw json::out_of_range::create(403, std::string("key '") + key + "' not found", &object);
    return readList(*it);
}

// A missing key and a null both give an empty list; a string or a number under the key still
// throws.
std::vector<const json*> optionalList(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? std::vector<const json*>{} : readList(*it);
}

std::optional<std::size_t> optionIndex(const json& value, std::size_t count) {
    if (!value.is_number_integer()) return std::nullopt;
    if (value.is_number_unsigned()) {
        const uint64_t i = value.get<uint64_t>();
        if (i < count) return static_cast<std::size_t>(i);
    } else {
        // Sign is tested before the cast, as a negative value cast to unsigned would be a huge
        // number.
        const int64_t i = value.get<int64_t>();
        if (i >= 0 && static_cast<uint64_t>(i) < count) return static_cast<std::size_t>(i);
    }
    return std::nullopt;
}

// Order matters: the arrays of field pointers and of upper limits further down are indexed in step
// with this one, so a change here has to be made in each of them.
const char* const envelopeStages[] = {"attack", "decay", "sustain", "release"};

// What a load passed over, reported once the file is read.
struct LoadNotes {
    // Summed over all levels of the file, from the root to the notes. A count above zero makes
    // describeTrim return text, which in turn causes a backup at the next save.
    std::size_t unknownMembers = 0;
    // Only the first name met is kept, enough for a single log line.
    std::string firstUnknown;
};

// Counts the members of `object` that the project does not keep.
void noteUnknownMembers(const json& object, std::initializer_list<const char*> known, LoadNotes& notes) {
    // Looks only at this object's direct members; each read function calls it for its own level.
    // Descriptors and module values inside a preset are not examined.
    for (const auto& [key, value] : object.items()) {
        bool kept = false;
        for (const char* k : known) kept = kept || key == k;
        if (kept) continue;
        // The post-increment makes the test true for the first unknown member only, so later names
        // do not replace it.
        if (notes.unknownMembers++ == 0) notes.firstUnknown = key;
    }
}

// ---- presets in the save file ----

json serializePresetValues(const InstrumentPreset& preset) {
    // Holds the current values only: an array of {name, params} in module order. Ranges, labels
    // and positions go through serializePresetUi, and buildPresetFromJson joins the two again by
    // module name.
    json modules = json::array();
    for (const PresetModule& module : preset.modules) {
        json values = json::object();
        for (const PresetParameter& parameter : module.parameters) {
            if (const auto* select = std::get_if<PresetSelectParameter>(&parameter)) {
                values[select->key] = select->value;
            } else if (const auto* knob = std::get_if<PresetKnobParameter>(&parameter)) {
                values[knob->key] = knob->value;
            } else if (const auto* adsr = std::get_if<PresetADSRParameter>(&parameter)) {
                // The four stages are written directly among the module's params under fixed
                // names, not under the envelope's own key. applyModuleValues and
                // buildParameterFromDefinition look them up at that same level.
                values["attack"] = adsr->attack;
                values["decay"] = adsr->decay;
                values["sustain"] = adsr->sustain;
                values["release"] = adsr->release;
            }
        }
        modules.push_back({{"name", module.name}, {"params", std::move(values)}});
    }
    return modules;
}

// A template because the three parameter types are distinct alternatives of the variant that share
// the members name, x and y.
template <typename Parameter>
json descriptorBase(const Parameter& parameter, const char* type) {
    return {{"type", type}, {"name", parameter.name}, {"x", parameter.x}, {"y", parameter.y}};
}

// Describes the controls so that a preset absent from the library can be rebuilt on load. The
// result is keyed by module name and then by parameter key, the layout buildPresetFromJson walks.
json serializePresetUi(const InstrumentPreset& preset) {
    json ui = json::object();
    for (const PresetModule& module : preset.modules) {
        json descriptors = json::object();
        for (const PresetParameter& parameter : module.parameters) {
            if (const auto* select = std::get_if<PresetSelectParameter>(&parameter)) {
                json d = descriptorBase(*select, "select");
                // The options are stored along with the control because a saved value may also be
                // a number, which is resolved against this list.
                d["options"] = select->options;
                descriptors[select->key] = std::move(d);
            } else if (const auto* knob = std::get_if<PresetKnobParameter>(&parameter)) {
                json d = descriptorBase(*knob, "knob");
                d["min"] = knob->min;
                d["max"] = knob->max;
                // A preset rebuilt from the file takes its default from here.
                d["default"] = knob->defaultValue;
                descriptors[knob->key] = std::move(d);
            } else if (const auto* adsr = std::get_if<PresetADSRParameter>(&parameter)) {
                // Carries no stage values or ranges; the values are in the "modules" part, and the
                // limits are constants of PresetADSRParameter.
                descriptors[adsr->key] = descriptorBase(*adsr, "adsr");
            }
        }
        ui[module.name] = std::move(descriptors);
    }
    return ui;
}

// First member of an object with the given key, or null.
const json* findJsonMember(const json* object, const char* key) {
    // Accepts a null pointer and values that are not objects, so callers can look up optional
    // parts without checking the type first.
    if (!object || !object->is_object()) return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

// Accepts two layouts of a module entry: "params" as an object of key to value, which wins when
// present, or "parameters" as an array of items with "key" and "value". Anything else gives an
// empty object, meaning no saved values.
json readModuleValuesFromJson(const json& entry) {
    json result = json::object();
    if (!entry.is_object()) return result;
    if (const json* params = findJsonMember(&entry, "params"); params && params->is_object()) return *params;
    const json* items = findJsonMember(&entry, "parameters");
    if (!items || !items->is_array()) return result;
    for (const json& item : *items) {
        if (!item.is_object()) continue;
        const std::string key = readString(item, "key", "");
        // Without a key the value could not be matched to a parameter, so the item is passed over
        // and the rest is still read.
        if (key.empty()) continue;
        if (const json* value = findJsonMember(&item, "value")) {
            // A later item with the same key replaces the earlier one.
            result[key] = *value;
            continue;
        }
        const std::string type = readString(item, "type", "");
        if (type != "adsr" && type != "ADSR") continue;
        json envelope = json::object();
        for (const char* stage : envelopeStages)
            if (const json* v = findJsonMember(&item, stage)) envelope[stage] = *v;
        result[key] = std::move(envelope);
    }
    return result;
}

// Lays saved values over a preset that already has some. A parameter with no saved value, or with
// one of an unusable type, keeps what it had; nothing throws here for a type mismatch. Saved keys
// the module lacks are ignored.
void applyModuleValues(PresetModule& module, const json& values) {
    if (!values.is_object()) return;
    for (PresetParameter& parameter : module.parameters) {
        if (auto* knob = std::get_if<PresetKnobParameter>(&parameter)) {
            const json* v = findJsonMember(&values, knob->key.c_str());
            // No range test at this point; clampLoadedValues brings knobs and envelopes within
            // bounds once the whole project is read.
            if (v && v->is_number()) knob->value = v->get<double>();
        } else if (auto* select = std::get_if<PresetSelectParameter>(&parameter)) {
            const json* v = findJsonMember(&values, select->key.c_str());
            if (!v) continue;
            // A string is taken as it is, without a search in the options. A number is an index:
            // with the options "a", "b", "c" a saved 1 selects "b", and 5 leaves the value
            // unchanged.
            if (v->is_string())
                select->value = v->get<std::string>();
            else if (const auto index = optionIndex(*v, select->options.size()))
                select->value = select->options[*index];
        } else if (auto* adsr = std::get_if<PresetADSRParameter>(&parameter)) {
            // Same order as envelopeStages, so that index i names and addresses the same stage.
            double* fields[] = {&adsr->attack, &adsr->decay, &adsr->sustain, &adsr->release};
            for (int i = 0; i < 4; ++i) {
                const json* v = findJsonMember(&values, envelopeStages[i]);
                if (v && v->is_number()) *fields[i] = v->get<double>();
            }
        }
    }
}

template <typename Parameter>
void fillDescriptorBase(Parameter& parameter, const std::string& key, const json& descriptor) {
    // The key doubles as the label when the descriptor has no name. A wrong type for the name or
    // the position throws, unlike an unusable saved value.
    parameter.name = readString(descriptor, "name", key);
    parameter.key = key;
    parameter.x = readPlacement(descriptor, "x");
    parameter.y = readPlacement(descriptor, "y");
}

// Absent gives the fallback, but a present member that is not a number throws, null included.
double readOptionalNumber(const json& descriptor, const char* key, double fallback) {
    const auto it = descriptor.find(key);
    if (it == descriptor.end()) return fallback;
    if (!it->is_number()) typeError(*it, "number");
    return it->get<double>();
}

// Combines a descriptor, which gives the control's kind and range, with the module's saved values.
// The values may be a JSON null, in which case every lookup finds nothing and the descriptor's
// defaults apply.
PresetParameter buildParameterFromDefinition(const std::string& key, const json& descriptor,
                                             const json& values) {
    requireObject(descriptor);
    const std::string type = readString(descriptor, "type", "");
    const json* current = findJsonMember(&values, key.c_str());

    if (type == "select") {
        PresetSelectParameter p;
        fillDescriptorBase(p, key, descriptor);
        // Entries that are not strings are left out, so a saved index counts the kept ones: with
        // ["a", 5, "b"] index 1 means "b".
        if (const json* options = findJsonMember(&descriptor, "options"); options && options->is_array())
            for (const json& option : *options)
                if (option.is_string()) p.options.push_back(option.get<std::string>());
        // Order of choice: a saved string, a saved index within the list, the first option, and an
        // empty value if there are no options.
        if (current && current->is_string())
            p.value = current->get<std::string>();
        else if (const auto index = current ? optionIndex(*current, p.options.size()) : std::nullopt)
            p.value = p.options[*index];
        else if (!p.options.empty())
            p.value = p.options.front();
        return p;
    }
    if (type == "knob") {
        PresetKnobParameter p;
        fillDescriptorBase(p, key, descriptor);
        p.min = readOptionalNumber(descriptor, "min", 0.0);
        p.max = readOptionalNumber(descriptor, "max", 1.0);
        // Read even when "default" is present, so a "value" of the wrong type is refused in either
        // case.
        const double own = readOptionalNumber(descriptor, "value", 0.0);
        // "default" wins over "value", and 0 stands in when both are absent: {"value": 0.3} gives
        // 0.3, and adding "default": 0.5 gives 0.5.
        p.defaultValue = readOptionalNumber(descriptor, "default", descriptor.contains("value") ? own : 0.0);
        p.value = current && current->is_number() ? current->get<double>() : p.defaultValue;
        return p;
    }
    if (type == "ADSR" || type == "adsr") {
        PresetADSRParameter p;
        fillDescriptorBase(p, key, descriptor);
        double* fields[] = {&p.attack, &p.decay, &p.sustain, &p.release};
        for (int i = 0; i < 4; ++i) {
            // Per stage: the module's saved value, then the descriptor's own, and otherwise the
            // value the parameter was constructed with. Each stage falls back on its own, so a
            // partly saved envelope is accepted.
            if (const json* v = findJsonMember(&values, envelopeStages[i]); v && v->is_number())
                *fields[i] = v->get<double>();
            else if (const json* own = findJsonMember(&descriptor, envelopeStages[i]); own && own->is_number())
                *fields[i] = own->get<double>();
        }
        return p;
    }
    // An absent or unrecognised type gives an empty alternative instead of an error. The
    // serializers and the value functions test for the three known types and pass over this one.
    return std::monostate{};
}

// Rebuilds a preset from what the save file holds of it.
InstrumentPreset buildPresetFromJson(const json& p) {
    // Used by resolvePreset when the library has no match. The modules come from "params", so a
    // name found only under "modules" creates nothing.
    InstrumentPreset preset;
    preset.fileName = readString(p, "fileName", "");
    preset.name = readString(p, "name", "");
    if (preset.name.empty()) preset.name = preset.fileName;

    const json* ui = findJsonMember(&p, "params");
    // Without descriptors there are no controls to rebuild; the preset keeps its names and has no
    // modules.
    if (!ui || !ui->is_object()) return preset;
    const json* modules = findJsonMember(&p, "modules");
    for (const auto& [moduleName, descriptors] : ui->items()) {
        json values;  // null: no saved values
        if (modules && modules->is_array()) {
            for (const json& entry : *modules) {
                if (!entry.is_object()) continue;
                // The first entry with the module's name supplies the values, and the search stops
                // there.
                if (readString(entry, "name", "") == moduleName) {
                    values = readModuleValuesFromJson(entry);
                    break;
                }
            }
        }
        PresetModule module;
        module.name = moduleName;
        if (descriptors.is_object()) {
            for (const auto& [key, descriptor] : descriptors.items())
                module.parameters.push_back(buildParameterFromDefinition(key, descriptor, values));
        } else if (descriptors.is_array()) {
            // Descriptors in an array have no keys, so their positions serve: the first becomes
            // "0", the second "1". Saved values are looked up under those same strings.
            for (std::size_t i = 0; i < descriptors.size(); ++i)
                module.parameters.push_back(buildParameterFromDefinition(std::to_string(i), descriptors[i], values));
        } else if (!descriptors.is_null()) {
            // A null keeps the module with no parameters; any other type ends the load.
            typeError(descriptors, "object");
        }
        // Puts the parameters in key order whichever layout they came from; being stable, the sort
        // leaves equal keys in the order they were read.
        std::stable_sort(module.parameters.begin(), module.parameters.end(),
                         [](const PresetParameter& a, const PresetParameter& b) {
                             return presetParameterKey(a) < presetParameterKey(b);
                         });
        preset.modules.push_back(std::move(module));
    }
    return preset;
}

// Finds the preset in the library or rebuilds it from the file, then lays the saved values over
// it. The library must have been loaded first, and the two name lookups must agree with what
// projectText writes.
InstrumentPreset resolvePreset(const json& p) {
    const std::string fileName = readString(p, "fileName", "");
    // An empty name counts as none, as in the preset files.
    std::string name = readString(p, "name", "");
    if (name.empty()) name = fileName;

    InstrumentPreset preset;
    const InstrumentPreset* match = nullptr;
    for (const InstrumentPreset& candidate : PresetLibrary::getInstance().presets()) {
        // The first candidate in library order that meets either test is taken. The check for an
        // empty file name keeps an entry without one from matching a candidate that also has none.
        if ((!fileName.empty() && candidate.fileName == fileName) || candidate.name == name) {
            match = &candidate;
            break;
        }
    }
    // A copy is made, so the values applied below change this instrument only and leave the
    // library's preset alone.
    preset = match ? *match : buildPresetFromJson(p);
    if (preset.fileName.empty()) preset.fileName = fileName;
    if (preset.name.empty()) preset.name = name;

    // Runs for library and rebuilt presets alike. Entries are applied in file order, so if two
    // carry the same module name, the later one wins where both give a value.
    if (const json* modules = findJsonMember(&p, "modules"); modules && modules->is_array()) {
        for (const json& entry : *modules) {
            if (!entry.is_object()) continue;
            const std::string moduleName = readString(entry, "name", "");
            if (moduleName.empty()) continue;
            const json values = readModuleValuesFromJson(entry);
            for (PresetModule& module : preset.modules) {
                // Only the first module of that name receives the values.
                if (module.name == moduleName) {
                    applyModuleValues(module, values);
                    break;
                }
            }
        }
    }
    return preset;
}

// ---- project ----

Note readNote(const json& j, LoadNotes& notes) {
    // All four members are required: an absent one reads as null and throws. There is no per-note
    // recovery, so one bad note rejects the whole file and the store keeps its project.
    requireObject(j);
    noteUnknownMembers(j, {"active", "value", "velocity", "durationStep"}, notes);
    Note n;
    n.active = readBool(member(j, "active"));
    n.value = readByte(member(j, "value"));
    n.velocity = readByte(member(j, "velocity"));
    n.durationStep = readByte(member(j, "durationStep"));
    return n;
}

SubDivision readSubDivision(const json& j, LoadNotes& notes) {
    requireObject(j);
    noteUnknownMembers(j, {"subdivision", "mute", "solo", "notes"}, notes);
    SubDivision s;
    // Any 32-bit value is accepted here; step counts outside the limits are dealt with by
    // normalizeProject and counted in stepCounts.
    s.subdivision = readInt32(member(j, "subdivision"));
    s.mute = readBool(member(j, "mute"));
    s.solo = readBool(member(j, "solo"));
    // The list may be longer than the step count; such notes are reported through
    // notesBeyondSteps.
    for (const json* note : requiredList(j, "notes")) s.notes.push_back(readNote(*note, notes));
    return s;
}

Circle readCircle(const json& j, LoadNotes& notes) {
    requireObject(j);
    noteUnknownMembers(j, {"mute", "solo", "subdivisions"}, notes);
    Circle c;
    c.mute = readBool(member(j, "mute"));
    c.solo = readBool(member(j, "solo"));
    for (const json* sub : requiredList(j, "subdivisions")) c.subdivisions.push_back(readSubDivision(*sub, notes));
    return c;
}

Sequence readSequence(const json& j, LoadNotes& notes) {
    requireObject(j);
    noteUnknownMembers(j, {"noteMode", "circles"}, notes);
    Sequence s;
    // Checked against 32 bits first, then cut to the low eight: 257 becomes 1, while 2^32 is
    // refused.
    s.noteMode = static_cast<uint8_t>(readInt32(member(j, "noteMode")));
    for (const json* circle : requiredList(j, "circles")) s.circles.push_back(readCircle(*circle, notes));
    return s;
}

Pattern readPattern(const json& j, LoadNotes& notes) {
    requireObject(j);
    noteUnknownMembers(j, {"id", "sequences"}, notes);
    Pattern p;
    p.id = readUnsigned64(member(j, "id"));
    for (const json* track : requiredList(j, "sequences")) p.sequences.push_back(readSequence(*track, notes));
    return p;
}

// The keys must stay the same as those readNote asks for; a renamed one would count as unknown on
// load and the required one would be missing.
json noteJson(const Note& n) {
    return {{"active", n.active}, {"value", n.value}, {"velocity", n.velocity}, {"durationStep", n.durationStep}};
}

// Builds from the inside out, moving each finished array into its parent to avoid copying the
// nested notes.
json sequenceJson(const Sequence& track) {
    json circles = json::array();
    for (const Circle& circle : track.circles) {
        json subdivisions = json::array();
        for (const SubDivision& sub : circle.subdivisions) {
            json notes = json::array();
            for (const Note& n : sub.notes) notes.push_back(noteJson(n));
            // A braced list whose items are all pairs starting with a string becomes a JSON
            // object, not an array; the outer braces add the single argument of push_back.
            subdivisions.push_back(
                {{"subdivision", sub.subdivision}, {"mute", sub.mute}, {"solo", sub.solo}, {"notes", std::move(notes)}});
        }
        circles.push_back({{"mute", circle.mute}, {"solo", circle.solo}, {"subdivisions", std::move(subdivisions)}});
    }
    return {{"noteMode", track.noteMode}, {"circles", std::move(circles)}};
}

// Produces the complete text in memory, so an exception from the strict dump happens before the
// save has touched any file.
std::string projectText(const Project& project) {
    json root = json::object();
    root["bpm"] = project.bpm;
    // Written for completeness of the file, but a load does not use these two: it starts at phase
    // 0.0 and stopped.
    root["playheadPhase"] = project.playheadPhase;
    root["isPlaying"] = project.isPlaying;
    root["playbackOrder"] = project.playbackOrder;

    // One past the last pattern that has significant tracks. With eight patterns of which only the
    // third has any, written is 3: the first two are stored with empty track lists to hold their
    // positions, and the last five are left out.
    std::size_t written = 0;
    for (std::size_t i = 0; i < project.patterns.size(); ++i)
        if (significantSequenceCount(project.patterns[i]) > 0) written = i + 1;
    json patterns = json::array();
    for (std::size_t i = 0; i < written; ++i) {
        const Pattern& pattern = project.patterns[i];
        json sequences = json::array();
        const unsigned count = significantSequenceCount(pattern);
        // Cuts only the trailing default tracks; one that sits before a significant track is
        // written, so track indexes survive a save and load.
        for (unsigned t = 0; t < count; ++t) sequences.push_back(sequenceJson(pattern.sequences[t]));
        patterns.push_back({{"id", pattern.id}, {"sequences", std::move(sequences)}});
    }
    root["patterns"] = std::move(patterns);

    json instruments = json::array();
    for (const Instrument& instrument : project.instruments) {
        const InstrumentPreset& preset = instrument.preset;
        // The preset is stored whole, values and control descriptions, so the instrument can be
        // restored even when its preset is not in the library.
        instruments.push_back({{"id", instrument.id},
                               {"type", instrument.type},
                               {"preset",
                                {{"fileName", preset.fileName},
                                 {"name", preset.name},
                                 {"modules", serializePresetValues(preset)},
                                 {"params", serializePresetUi(preset)}}}});
    }
    root["instruments"] = std::move(instruments);
    // Strict UTF-8: an invalid string throws instead of writing a broken file.
    return root.dump(4, ' ', false, json::error_handler_t::strict);
}

// ---- writing ----

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Repeats until all bytes are out, as write() may accept only part of them. On false, errno tells
// why, and the caller turns it into text at once.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // Interrupted by a signal before anything was written: the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A zero return sets no errno and would repeat forever, so it is turned into an I/O
            // error.
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Flushing the file does not flush its directory entry, so the rename needs this to survive a
// power loss. Failures are ignored because the new file is already in place. A bare file name has
// an empty parent, hence ".".
void syncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool pathExists(const fs::path& path) {
    // symlink_status does not follow links, so a dangling link counts as existing; the error code
    // overload keeps failures from throwing.
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Keeps `target` under the first free name among .bak, .bak.1, ...; the file
// itself stays in place until the new one is renamed over it.
std::optional<std::string> keepBackup(const std::string& target, std::string& error) {
    // The names tried run from .bak and .bak.1 up to .bak.999, so earlier backups are not
    // overwritten.
    for (int i = 0; i < 1000; ++i) {
        std::string bak = target;
        bak += ".bak";
        if (i > 0) {
            bak += '.';
            bak += std::to_string(i);
        }
        // A hard link gives the old content a second name without copying. The later rename
        // replaces only the original name, and the backup then holds the old content alone. link()
        // fails if the name is taken, so there is no gap between testing and creating.
        if (::link(target.c_str(), bak.c_str()) == 0) return bak;
        if (errno == EEXIST) continue;
        // No hard links on this file system: copy the bytes instead.
        if (pathExists(bak)) continue;
        // With copy_options::none an existing destination is an error, so the copy does not
        // overwrite either.
        std::error_code ec;
        if (fs::copy_file(target, bak, fs::copy_options::none, ec)) return bak;
        // A non-empty error makes the save stop before the rename: without a backup the old file
        // is not replaced.
        error = "backup " + bak + ": " + ec.message();
        return std::nullopt;
    }
    error = "backup " + target + ".bak: no free name";
    return std::nullopt;
}

// ---- what a load changes ----

void addCount(std::string& out, std::size_t count, const char* what) {
    // Zero counts add nothing, so an empty result means that nothing was lost; the load relies on
    // that.
    if (count == 0) return;
    if (!out.empty()) out += "; ";
    out += what;
    out += ": ";
    out += std::to_string(count);
}

// What normalisation dropped or cut from a freshly read project, or "".
std::string describeTrim(const ProjectData::TrimCounts& t, const LoadNotes& notes) {
    // Two tracks and one circle too many give "pistes en trop: 2; cercles en trop: 1". Any text at
    // all also marks the file for a backup, not just for a log line.
    std::string out;
    addCount(out, t.patterns, "motifs en trop");
    addCount(out, t.tracks, "pistes en trop");
    addCount(out, t.circles, "cercles en trop");
    addCount(out, t.subdivisions, "subdivisions en trop");
    addCount(out, t.stepCounts, "nombres de pas hors de 1..16");
    addCount(out, t.instruments, "instruments en trop");
    if (notes.unknownMembers > 0) {
        // Three unknown members, the first being "foo", give: membres inconnus: 3 ("foo", ...).
        // The name is cut to 24 bytes, and the bracket must follow its count before the next item
        // is added.
        addCount(out, notes.unknownMembers, "membres inconnus");
        out += " (\"" + notes.firstUnknown.substr(0, 24) + (notes.unknownMembers > 1 ? "\", ...)" : "\")");
    }
    addCount(out, t.notesBeyondSteps, "notes au-delà du nombre de pas");
    return out;
}

// std::clamp is undefined when its lower bound exceeds the upper. Ordered first, bounds given as 1
// and 0 turn 1.5 into 1.
double clampedTo(double value, double a, double b) {
    // A descriptor may give its bounds in either order.
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

// Brings every tempo and module value within its control's range; lists
// what it changed in `changes`.
void clampLoadedValues(Project& p, std::vector<std::string>& changes) {
    // Shared by all messages below; each is copied into changes before the next overwrites it.
    // snprintf cuts a longer text to fit.
    char line[160];
    if (p.bpm < ProjectData::minTempo || p.bpm > ProjectData::maxTempo) {
        // The outer test has already excluded the valid range, so not being below the minimum
        // means above the maximum: 10 becomes 30 and 300 becomes 240.
        const uint64_t to = p.bpm < ProjectData::minTempo ? ProjectData::minTempo : ProjectData::maxTempo;
        std::snprintf(line, sizeof line, "tempo %llu -> %llu", static_cast<unsigned long long>(p.bpm),
                      static_cast<unsigned long long>(to));
        changes.emplace_back(line);
        p.bpm = to;
    }
    // A value already within bounds adds no message. Knobs pass an empty field, giving "preset
    // module.key 1.5 -> 1"; envelopes add the stage, as in "module.key.attack". Names are limited
    // to 32 bytes each.
    const auto clampField = [&](const Instrument& slot, const PresetModule& module, const std::string& key,
                                const char* field, double& value, double a, double b) {
        const double to = clampedTo(value, a, b);
        if (to == value) return;
        std::snprintf(line, sizeof line, "%.32s %.32s.%.32s%s%s %g -> %g", slot.preset.name.c_str(),
                      module.name.c_str(), key.c_str(), *field ? "." : "", field, value, to);
        changes.emplace_back(line);
        value = to;
    };
    for (Instrument& slot : p.instruments) {
        for (PresetModule& module : slot.preset.modules) {
            for (PresetParameter& parameter : module.parameters) {
                if (auto* knob = std::get_if<PresetKnobParameter>(&parameter)) {
                    clampField(slot, module, knob->key, "", knob->value, knob->min, knob->max);
                } else if (auto* adsr = std::get_if<PresetADSRParameter>(&parameter)) {
                    // Upper limits in the order of envelopeStages; sustain is a level, the other
                    // three are times, and all four start at 0.
                    const double top[] = {PresetADSRParameter::maxTime, PresetADSRParameter::maxTime,
                                          PresetADSRParameter::maxLevel, PresetADSRParameter::maxTime};
                    double* fields[] = {&adsr->attack, &adsr->decay, &adsr->sustain, &adsr->release};
                    for (int i = 0; i < 4; ++i)
                        clampField(slot, module, adsr->key, envelopeStages[i], *fields[i], 0.0, top[i]);
                }
            }
        }
    }
}

// The first two changes and how many more, for one log line.
std::string summarise(const std::vector<std::string>& changes) {
    // Five changes give the first two, joined by "; ", then "; +3 autres".
    std::string out;
    for (std::size_t i = 0; i < changes.size() && i < 2; ++i) out += (i ? "; " : "") + changes[i];
    if (changes.size() > 2) out += "; +" + std::to_string(changes.size() - 2) + " autres";
    return out;
}

// Why a file that could be opened was not read; "" when it could not be opened.
std::string readErrorText(Common::FileReadError error) {
    // For every other error the text is empty, and the load then logs only its general message.
    switch (error) {
    case Common::FileReadError::NotRegular: return "n'est pas un fichier ordinaire";
    case Common::FileReadError::TooLarge:
        return "dépasse la taille maximale d'un projet (" + std::to_string(ProjectData::maxProjectFileSize) +
               " octets)";
    case Common::FileReadError::ReadFailed: return "erreur de lecture";
    default: return "";
    }
}

}  // namespace

// Order is what protects the old file: serialise, check the target, write and flush a temporary
// file, make any backup, and rename last. Each failure is logged and ends the save; callers get no
// result.
void ProjectData::saveProjectToFile(const std::string& path) const {
    std::string text;
    try {
        text = projectText(project);
    } catch (const std::exception& e) {
        log_print(LogLevel::ERROR, __FILE__, __LINE__, "Erreur lors de la sauvegarde du projet: %s", e.what());
        return;
    }

    // Replace what a symbolic link points to, not the link.
    std::string target = path;
    {
        std::error_code ec;
        // rename() would replace the link itself, so the real path is found first. The temporary
        // file then also lands in the real file's directory, on the same file system.
        if (fs::is_symlink(fs::symlink_status(path, ec))) {
            const fs::path resolved = fs::weakly_canonical(path, ec);
            if (!ec) target = resolved.string();
        }
    }

    // Only a regular file is ever replaced: a device, a FIFO or a folder
    // behind the name stays as it is.
    if (struct stat kind {}; ::stat(target.c_str(), &kind) == 0 && !S_ISREG(kind.st_mode)) {
        // Shows both names when a link led to another place.
        const std::string shown = target == path ? path : path + " (" + target + ")";
        log_print(LogLevel::ERROR, __FILE__, __LINE__, "%s is not a regular file; the project was not saved",
                  shown.c_str());
        return;
    }

    // A file the user may not write stays as it is, as it would with a plain open.
    if (pathExists(target) && ::access(target.c_str(), W_OK) != 0) {
        // Taken before the first log call, which could change errno.
        const std::string reason = errnoText("access " + target);
        log_print(LogLevel::ERROR, __FILE__, __LINE__, "Impossible d'ouvrir le fichier pour écriture: %s",
                  path.c_str());
        log_print(LogLevel::ERROR, __FILE__, __LINE__, "Erreur lors de la sauvegarde du projet: %s", reason.c_str());
        return;
    }

    // A temporary file in the same directory, renamed over the target once
    // fully written and flushed.
    std::string temporary;
    // Only a name already taken leads to another attempt; an error such as a missing directory
    // would repeat, so it ends the loop at once.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        // O_EXCL makes the call fail on an existing name, so no other file is truncated. The mode
        // 0666 is reduced by the process's umask.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const std::string reason = errnoText("open " + temporary);
        log_print(LogLevel::ERROR, __FILE__, __LINE__, "Impossible d'ouvrir le fichier pour écriture: %s",
                  path.c_str());
        log_print(LogLevel::ERROR, __FILE__, __LINE__, "Erreur lors de la sauvegarde du projet: %s", reason.c_str());
        return;
    }
    // The old file's mode, but always readable and writable by its owner, so
    // that the next start can load what was saved.
    struct stat old {};
    // With no old file the temporary's own mode is used, keeping what the umask left. An old mode
    // of 0400 becomes 0600, and 0644 stays as it is.
    if (::stat(target.c_str(), &old) == 0 || ::fstat(fd, &old) == 0)
        ::fchmod(fd, (old.st_mode & 07777) | S_IRUSR | S_IWUSR);

    // Doubles as the state of the save: while it is empty, the next step may run. The first
    // failure is the one reported.
    std::string error;
    if (!writeAll(fd, text))
        error = errnoText("write " + temporary);
    else if (::fsync(fd) != 0)
        error = errnoText("fsync " + temporary);
    // Closed whatever happened before, so the descriptor does not leak; a failure here counts
    // because some file systems report write errors only on close.
    if (::close(fd) != 0 && error.empty()) error = errnoText("close " + temporary);

    std::optional<std::string> backup;
    // Only after the new text is on disk, so a failed write leaves no needless backup. A target
    // that has disappeared leaves nothing to back up.
    if (error.empty() && !unreadablePath.empty() && pathExists(target)) {
        std::error_code ec;
        // Equal strings settle the usual case; equivalent() also catches another spelling of the
        // path or a link to the same file, and gives false on error.
        if (unreadablePath == path || fs::equivalent(unreadablePath, target, ec)) {
            backup = keepBackup(target, error);
        }
    }
    // Both names are in one directory, so the replacement is atomic: a reader sees the old file or
    // the new one, not a partial one.
    if (error.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errnoText("rename " + temporary);
        // The old file is still in place under its own name, so the extra name is removed and the
        // next save can try again.
        if (backup) ::unlink(backup->c_str());
        backup.reset();
    }
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        // The mark in unreadablePath is still set here, so a later save makes the backup.
        log_print(LogLevel::ERROR, __FILE__, __LINE__, "Erreur lors de la sauvegarde du projet: %s", error.c_str());
        return;
    }
    syncDirectory(fs::path(target).parent_path());
    if (backup) {
        if (backupOfTrimmed)
            log_print(LogLevel::WARN, __FILE__, __LINE__, "Fichier de projet d'origine conservé sous: %s",
                      backup->c_str());
        else
            log_print(LogLevel::WARN, __FILE__, __LINE__, "Ancien fichier de projet illisible conservé sous: %s",
                      backup->c_str());
        // One backup per marked load: from now on the file holds what this store wrote, and later
        // saves replace it directly.
        unreadablePath.clear();
    }
}

bool ProjectData::loadProjectFromFile(const std::string& path) {
    // Without blocking on a FIFO and without reading a file of any size.
    Common::FileReadError readError = Common::FileReadError::None;
    const std::optional<std::string> text = Common::readRegularFile(path, maxProjectFileSize, readError);
    if (!text) {
        // A file that does not exist is not marked, as there would be nothing to keep; one that
        // exists but could not be read is.
        if (pathExists(path)) {
            unreadablePath = path;
            backupOfTrimmed = false;
        }
        log_print(LogLevel::ERROR, __FILE__, __LINE__, "Impossible d'ouvrir le fichier pour lecture: %s",
                  path.c_str());
        if (const std::string reason = readErrorText(readError); !reason.empty())
            log_print(LogLevel::ERROR, __FILE__, __LINE__, "Erreur lors du chargement du projet: %s %s", path.c_str(),
                      reason.c_str());
        return false;
    }
    // Declared outside the try block because the messages and the backup mark are made after it.
    std::string trimmed;
    std::vector<std::string> clamped;
    try {
        // Text after the first value is ignored; too deep a nesting is refused.
        const json root = Common::parseJsonLimited(*text, false);
        requireObject(root);
        LoadNotes notes;
        noteUnknownMembers(root, {"bpm", "playheadPhase", "isPlaying", "playbackOrder", "patterns", "instruments"},
                           notes);

        // Everything is read into this local project, so an exception at any point leaves the
        // store's project and selection as they were.
        Project loaded;
        // Required, unlike "playbackOrder", "patterns" and "instruments", which may be absent and
        // then stay empty.
        loaded.bpm = readUnsigned64(member(root, "bpm"));
        loaded.playheadPhase = 0.0;
        loaded.isPlaying = false;
        loaded.sampleRate = 44100.0;
        loaded.bufferSize = 256;
        if (const auto order = root.find("playbackOrder"); order != root.end()) {
            // Stricter than the other lists: null or an object is refused here.
            if (!order->is_array()) typeError(*order, "array");
            for (const json& item : *order) loaded.playbackOrder.push_back(readUnsigned64(item));
        }
        for (const json* pattern : optionalList(root, "patterns"))
            loaded.patterns.push_back(readPattern(*pattern, notes));

        PresetLibrary& library = PresetLibrary::getInstance();
        // Must come before the instruments are read, since resolvePreset searches the library's
        // current presets.
        library.loadFromDirectory(PresetLibrary::defaultPresetDirectory());

        for (const json* entry : optionalList(root, "instruments")) {
            requireObject(*entry);
            noteUnknownMembers(*entry, {"id", "type", "preset"}, notes);
            Instrument instrument;
            instrument.id = readUnsigned64(member(*entry, "id"));
            // Checked as a 32-bit number, then cut to its low eight bits, like noteMode.
            instrument.type = static_cast<uint8_t>(readInt32(member(*entry, "type")));
            const json& preset = requireObject(member(*entry, "preset"));
            noteUnknownMembers(preset, {"fileName", "name", "modules", "params"}, notes);
            instrument.preset = resolvePreset(preset);
            loaded.instruments.push_back(std::move(instrument));
        }

        TrimCounts counts;
        // Normalising comes before clamping, so instruments dropped as surplus add no messages
        // about their values.
        normalizeProject(loaded, &counts);
        trimmed = describeTrim(counts, notes);
        clampLoadedValues(loaded, clamped);
        // The first change to the store, made once nothing is left to read. The old selection may
        // point beyond the new lists, so it is clamped straight after; nothing is published, which
        // is left to the caller.
        project = std::move(loaded);
        clampSelection();
    } catch (const std::exception& e) {
        // Marks the file so that the first save over it keeps a copy, as its content is not in the
        // project.
        unreadablePath = path;
        backupOfTrimmed = false;
        log_print(LogLevel::ERROR, __FILE__, __LINE__, "Erreur lors du chargement du projet: %s", e.what());
        return false;
    }
    if (!trimmed.empty())
        log_print(LogLevel::WARN, __FILE__, __LINE__,
                  "Projet ramené aux limites au chargement, l'original sera conservé à la première sauvegarde: %s",
                  trimmed.c_str());
    if (!clamped.empty())
        log_print(LogLevel::WARN, __FILE__, __LINE__, "Valeurs hors limites ramenées à leurs bornes au chargement: %s",
                  summarise(clamped).c_str());
    // What the project no longer holds of the file is kept before the first save.
    if (!trimmed.empty() || !clamped.empty()) {
        // A complete load of the same path withdraws an earlier mark, whereas a mark on a
        // different path stays until that file is backed up or another mark replaces it.
        unreadablePath = path;
        backupOfTrimmed = true;
    } else if (unreadablePath == path)
        unreadablePath.clear();
    return true;
}

}  // namespace GUI::V3
