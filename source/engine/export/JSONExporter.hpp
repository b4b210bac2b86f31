#pragma once
// Describes a graph as JSON: one entry per module (type, name, and on request
// its parameter values and an instrument's own modules) and, on request, one
// row per port connection. Engine thread only; one exporter per request.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/IVisitor.hpp"
#include "common/Logger.hpp"
#include "engine/AudioGraph.hpp"
#include "engine/Parameters.hpp"

namespace Engine {

class JSONExporter : public IVisitor {
public:
    // Bits of the flags of toJson.
    static constexpr int kParameters = 1;
    static constexpr int kConnections = 2;
    static constexpr int kSubmodules = 4;

    ~JSONExporter() override = default;

    void visit(Module::ADSRModule& module) override;
    void visit(Module::BodyResonatorModule& module) override;
    void visit(Module::ArpegiatorModule& module) override;
    void visit(Module::AudioOutModule& module) override;
    void visit(Module::EnvelopeModule& module) override;
    void visit(Module::FilterModule& module) override;
    void visit(Module::Instrument& module) override;
    void visit(Module::InstrumentAudioOutModule& module) override;
    void visit(Module::MixModule& module) override;
    void visit(Module::OscillatorModule& module) override;
    void visit(Module::PolyrhythmicSequencerModule& module) override;
    void visit(Module::SamplerModule& module) override;
    void visit(Module::StepSequencerModule& module) override;
    void visit(Module::WaveguideStringModule& module) override;

    // Replaces the document with the export of graph.
    void toJson(AudioGraph& graph, int exportFlags);
    // Sets the document's "connections" rows from the graph's connection report.
    void connectionsToJson(const AudioGraph& graph);
    // Empties the document, keeping its kind.
    void clear();
    // The entry named name (null when none); with an empty name all entries.
    // Throws the JSON library's error when the document has no "modules".
    nlohmann::json getModulesInfo(std::string name) const;
    // Pretty-printed, two spaces; an unopenable file is logged and left alone.
    void saveAsFile(const std::string& path);

    nlohmann::json document;
    int flags = 0;

private:
    void append(nlohmann::json entry);
};

// The parameter of that name and exact kind, as a copy; a missing name or
// another kind is logged at ERROR level and gives nothing.
template <typename T, typename M>
std::optional<T> getParamSafe(M& module, const char* name) {
    const std::shared_ptr<Module::ParamBase> found = module.getParameterByName(name);
    if (!found) {
        ZV_LOG(LogLevel::ERROR, "[JSONExporter] Missing param '%s' in module '%s'", name,
               module.getName().c_str());
        return std::nullopt;
    }
    auto typed = std::dynamic_pointer_cast<Module::Param<T>>(found);
    if (!typed) {
        ZV_LOG(LogLevel::ERROR, "[JSONExporter] Bad type for param '%s' in module '%s'", name,
               module.getName().c_str());
        return std::nullopt;
    }
    return typed->value;
}

} // namespace Engine
