/*
 * Walks an audio graph as a visitor and collects its description in one JSON document. toJson
 * stores the flags and lets each module accept the exporter; the matching visit builds an entry,
 * reads parameters if asked, and hands it to append, which adds it to "modules" of the current
 * document. Connection rows are added after the modules. An instrument borrows the same document
 * for its inner graph and puts the outer one back, so visits depend on both document and flags
 * being set up beforehand.
 */
#include "engine/export/JSONExporter.hpp"

#include <fstream>
#include <map>
#include <vector>

#include "engine/module/ADSRModule.hpp"
#include "engine/module/ArpegiatorModule.hpp"
#include "engine/module/AudioOutModule.hpp"
#include "engine/module/BodyResonatorModule.hpp"
#include "engine/module/EnvelopeModule.hpp"
#include "engine/module/FilterModule.hpp"
#include "engine/module/Instrument.hpp"
#include "engine/module/InstrumentAudioOutModule.hpp"
#include "engine/module/MixModule.hpp"
#include "engine/module/OscillatorModule.hpp"
#include "engine/module/PolyrhythmicSequencerModule.hpp"
#include "engine/module/SamplerModule.hpp"
#include "engine/module/StepSequencerModule.hpp"
#include "engine/module/WaveguideStringModule.hpp"

using nlohmann::json;

namespace Engine {

namespace {

json makeEntry(const char* type, const Module::IModule& module) {
    json entry = json::object();
    entry["type"] = type;
    entry["name"] = module.getName();
    return entry;
}

// Values fetched in order; members added only for those found.
template <typename M>
json doubles(M& module, std::initializer_list<const char*> names) {
    // A parameter that getParamSafe does not find is logged there and left out here, so the result
    // may have fewer members than names, down to an empty object. The JSON object sorts its keys,
    // so the order of names affects the lookups and not the output.
    std::vector<std::pair<const char*, std::optional<double>>> found;
    for (const char* n : names) found.emplace_back(n, getParamSafe<double>(module, n));
    json params = json::object();
    for (auto& [n, v] : found)
        if (v) params[n] = *v;
    return params;
}

// The comparison is exact and case-sensitive; other type names give "unknown" in the row instead
// of dropping it.
const char* signalLetter(const std::string& portType) {
    if (portType == "Audio") return "A";
    if (portType == "Event") return "E";
    if (portType == "Control") return "C";
    return "unknown";
}

} // namespace

void JSONExporter::append(json entry) {
    // The document starts as null and clear may leave an array, so it is made an object before a
    // key is used. Indexing then creates "modules" as null, which push_back turns into an array. A
    // graph without modules therefore gets no "modules" key.
    if (!document.is_object()) document = json::object();
    document["modules"].push_back(std::move(entry));
}

void JSONExporter::visit(Module::ADSRModule& m) {
    json e = makeEntry("adsr", m);
    // Without kParameters the entry has no "parameters" key at all, which differs from the empty
    // object written when no value was found. The names must match those the module registered,
    // and the values must be held as double.
    if (flags & kParameters) e["parameters"] = doubles(m, {"attack", "decay", "sustain", "release"});
    append(std::move(e));
}

void JSONExporter::visit(Module::EnvelopeModule& m) {
    json e = makeEntry("envelope", m);
    if (flags & kParameters) e["parameters"] = doubles(m, {"attack", "decay", "sustain", "release"});
    append(std::move(e));
}

void JSONExporter::visit(Module::BodyResonatorModule& m) {
    json e = makeEntry("body_resonator", m);
    if (flags & kParameters) e["parameters"] = doubles(m, {"frequency", "q", "mix"});
    append(std::move(e));
}

void JSONExporter::visit(Module::WaveguideStringModule& m) {
    json e = makeEntry("waveguide_string", m);
    if (flags & kParameters)
        e["parameters"] =
            doubles(m, {"decay", "damping", "noise", "velbrightness", "strikeposition", "detune"});
    append(std::move(e));
}

void JSONExporter::visit(Module::FilterModule& m) {
    json e = makeEntry("filter", m);
    if (flags & kParameters) {
        // Each of the first two values has a second name to try. The failed first lookup is still
        // logged as an error, even when the second succeeds. The output keys are the same
        // whichever name matched.
        auto type = getParamSafe<Module::FilterType>(m, "filtertype");
        if (!type) type = getParamSafe<Module::FilterType>(m, "type");
        auto cutoff = getParamSafe<double>(m, "cutofffrequency");
        if (!cutoff) cutoff = getParamSafe<double>(m, "cutoff");
        auto resonance = getParamSafe<double>(m, "resonance");
        auto envamount = getParamSafe<double>(m, "envamount");
        json p = json::object();
        // Enums are written as their integer values, so renumbering the enumerators changes the
        // exported meaning.
        if (type) p["filterType"] = static_cast<int>(*type);
        if (cutoff) p["cutoffFrequency"] = *cutoff;
        if (resonance) p["resonance"] = *resonance;
        if (envamount) p["envamount"] = *envamount;
        e["parameters"] = std::move(p);
    }
    append(std::move(e));
}

void JSONExporter::visit(Module::OscillatorModule& m) {
    json e = makeEntry("oscillator", m);
    if (flags & kParameters) {
        auto waveform = getParamSafe<Module::WaveformType>(m, "waveform");
        auto pitch = getParamSafe<double>(m, "pitch");
        json p = json::object();
        if (waveform) p["waveform"] = static_cast<int>(*waveform);
        if (pitch) p["pitch"] = *pitch;
        e["parameters"] = std::move(p);
    }
    append(std::move(e));
}

void JSONExporter::visit(Module::ArpegiatorModule& m) {
    json e = makeEntry("arpegiator", m);
    if (flags & kParameters) {
        // The template type must be the exact one the parameter was registered with: asking for
        // double here would fail the cast and drop the value. The output keys differ from the
        // parameter names, "tint" becoming "timeInterval" and "noteseq" becoming "noteSequence".
        auto tint = getParamSafe<float>(m, "tint");
        auto noteseq = getParamSafe<std::vector<int>>(m, "noteseq");
        json p = json::object();
        if (tint) p["timeInterval"] = static_cast<double>(*tint);
        if (noteseq) p["noteSequence"] = *noteseq;
        e["parameters"] = std::move(p);
    }
    append(std::move(e));
}

void JSONExporter::visit(Module::PolyrhythmicSequencerModule& m) {
    json e = makeEntry("polyrhythmic_sequencer", m);
    if (flags & kParameters) {
        auto cpm = getParamSafe<float>(m, "CPM");
        auto circles = getParamSafe<std::vector<Module::PolyrhythmicSequencerCircle>>(m, "Circles");
        json p = json::object();
        if (cpm) p["CPM"] = static_cast<double>(*cpm);
        if (circles) {
            json list = json::array();
            for (const auto& circle : *circles) {
                // The key "divisions" appears on two levels: in a circle it is the array built
                // here, and in each element of that array it is the subdivision number next to its
                // "steps". A circle with one division of 4 and one note reads {"divisions":
                // [{"divisions": 4, "steps": [{"note": 60, "velocity": 100}]}]}.
                json divisions = json::array();
                for (const auto& division : circle.divisions) {
                    json steps = json::array();
                    for (const auto& note : division.notes)
                        steps.push_back({{"note", note.note}, {"velocity", note.velocity}});
                    divisions.push_back({{"divisions", division.subdivision}, {"steps", std::move(steps)}});
                }
                list.push_back({{"divisions", std::move(divisions)}});
            }
            p["Circles"] = std::move(list);
        }
        e["parameters"] = std::move(p);
    }
    append(std::move(e));
}

void JSONExporter::visit(Module::StepSequencerModule& m) {
    json e = makeEntry("step_sequencer", m);
    if (flags & kParameters) {
        auto tracks = getParamSafe<std::vector<Module::SequencerTrack>>(m, "tracks");
        // Looked up as unsigned long, the exact stored type; another integer type would count as a
        // mismatch.
        auto stepCount = getParamSafe<unsigned long>(m, "stepcount");
        auto bpm = getParamSafe<float>(m, "bpm");
        json p = json::object();
        if (tracks) {
            json list = json::array();
            for (const auto& t : *tracks) {
                json pattern = json::array();
                for (bool s : t.steps) pattern.push_back(s);
                list.push_back({{"noteNumber", t.note}, {"velocity", t.velocity}, {"pattern", std::move(pattern)}});
            }
            p["tracks"] = std::move(list);
        }
        if (stepCount) p["stepCount"] = *stepCount;
        if (bpm) p["bpm"] = static_cast<double>(*bpm);
        e["parameters"] = std::move(p);
    }
    append(std::move(e));
}

void JSONExporter::visit(Module::SamplerModule& m) {
    json e = makeEntry("sampler", m);
    if (flags & kParameters) {
        auto samples = getParamSafe<Module::SamplerModule::SampleMap>(m, "samples");
        json p = json::object();
        if (samples) {
            json list = json::array();
            // Only the path of each sample is exported, not its audio data, so a reader of the
            // JSON needs access to the same files.
            for (const auto& [note, wav] : *samples) list.push_back({{"note", note}, {"filePath", wav.path}});
            p["samples"] = std::move(list);
        }
        e["parameters"] = std::move(p);
    }
    append(std::move(e));
}

void JSONExporter::visit(Module::MixModule& m) {
    json e = makeEntry("mix", m);
    if (flags & kParameters) e["parameters"] = json::object();
    append(std::move(e));
}

void JSONExporter::visit(Module::AudioOutModule& m) { append(makeEntry("audio_out", m)); }

void JSONExporter::visit(Module::InstrumentAudioOutModule& m) { append(makeEntry("instrument_audio_out", m)); }

void JSONExporter::visit(Module::Instrument& m) {
    json e = makeEntry("instrument", m);
    if (flags & kSubmodules) {
        // The inner modules append to the member document, so the outer content is set aside
        // first. It is copied, not moved, because clear looks at the current kind: an object
        // becomes {}, while a moved-from value would be null. Each nesting level holds its own
        // kept copy, so instruments within instruments unwind in order.
        json kept = document;
        clear();
        AudioGraph& inner = m.getAudioGraph();
        for (const auto& module : inner.getModules()) module->accept(*this);
        // Inner rows land under "submodules", apart from those of the outer graph, and need both
        // kSubmodules and kConnections.
        if (flags & kConnections) connectionsToJson(inner);
        e["submodules"] = document;
        // Must come before append below, or the instrument's entry would join its own submodules
        // and the outer modules would be lost.
        document = std::move(kept);
    }
    append(std::move(e));
}

void JSONExporter::toJson(AudioGraph& graph, int exportFlags) {
    clear();
    // Set before the walk because every visit that has optional content reads it. The bits
    // combine: 3 asks for parameters and connections, 7 for submodules as well.
    flags = exportFlags;
    for (const auto& module : graph.getModules()) module->accept(*this);
    if (flags & kConnections) connectionsToJson(graph);
}

void JSONExporter::connectionsToJson(const AudioGraph& graph) {
    // Each row is an array read by position: signal letter, source module, source port, target
    // module, target port, as in ["A", "osc", "out", "filter", "in"]. The key is replaced, not
    // extended, and is an empty array when there are no connections.
    json rows = json::array();
    for (const auto& info : graph.getConnectionInfos(0)) {
        if (!info) continue;
        rows.push_back(json::array({signalLetter(info->portType), info->sourceModule, info->sourcePort,
                                    info->targetModule, info->targetPort}));
    }
    if (!document.is_object()) document = json::object();
    document["connections"] = std::move(rows);
}

void JSONExporter::clear() {
    if (document.is_object()) document = json::object();
    else if (document.is_array()) document = json::array();
    else document = nullptr;
}

json JSONExporter::getModulesInfo(std::string name) const {
    const json& modules = document.at("modules");
    if (name.empty()) return modules;
    // Returns a copy of the first match, so later entries with the same name are not reached this
    // way. Only the top level is searched, not the "submodules" of instruments.
    for (const auto& entry : modules) {
        auto it = entry.find("name");
        if (it != entry.end() && it->is_string() && it->get<std::string>() == name) return entry;
    }
    return nullptr;
}

void JSONExporter::saveAsFile(const std::string& path) {
    // Opening with trunc empties an existing file at once. The stream is flushed and closed when
    // it goes out of scope.
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) {
        ZV_LOG(LogLevel::ERROR, "[JSONExporter] Failed to open file for writing: %s", path.c_str());
        return;
    }
    out << document.dump(2);
}

} // namespace Engine
