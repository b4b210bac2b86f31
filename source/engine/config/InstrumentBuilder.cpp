/*
 * Builds an instrument module from parsed data in one pass: size and type checks, the empty
 * instrument, its modules with names and parameters, then the connections, and last a single
 * rebuild of the graph's order. Modules must all be in the graph before connections are made,
 * because endpoints are resolved by name against it. Errors in structure throw and end the build,
 * while parameter problems only warn and leave the old value. The file-local helpers convert the
 * file's loosely typed numbers into the exact type a parameter stores.
 */
#include "engine/config/InstrumentBuilder.hpp"

#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/ModuleFactory.hpp"
#include "engine/ModuleGroup.hpp"
#include "engine/Parameters.hpp"
#include "engine/module/FilterModule.hpp"
#include "engine/module/Instrument.hpp"
#include "engine/module/OscillatorModule.hpp"

namespace Engine::Config {

namespace {

// A second sound device or a nested instrument inside an instrument.
bool refusedInsideInstrument(const std::string& type) {
    return type == "audio_out" || type == "instrument";
}

void warn(const std::string& text) {
    std::cerr << "\33[33mWarning: " << text << "\33[0m" << std::endl;
}

// Succeeds only when the parameter's stored type is exactly T, with no numeric conversion. Callers
// therefore cast the value to each candidate type in turn and take false as "try the next kind".
template <typename T>
bool setIf(Module::ParamBase& param, const T& value) {
    if (auto* p = dynamic_cast<Module::Param<T>*>(&param)) {
        p->value = value;
        return true;
    }
    return false;
}

// Whole numbers only, within the target's range.
template <typename T>
bool wholeInRange(double v) {
    // floor(v) == v rejects fractions. The bounds are compared as doubles, so a T whose maximum
    // has no exact double gets a rounded upper bound and needs a further check by the caller.
    return std::isfinite(v) && std::floor(v) == v && v >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
           v <= static_cast<double>(std::numeric_limits<T>::max());
}

// An int from the file for a parameter of another numeric kind.
bool setFromInt(Module::ParamBase& param, int v) {
    // At most one of these casts can match, since a parameter has one stored type. A negative
    // value never reaches the unsigned or enum attempts: -1 for an unsigned parameter returns
    // false and ends as a type mismatch warning instead of wrapping to a huge number.
    if (setIf(param, v)) return true;
    if (setIf(param, static_cast<double>(v))) return true;
    if (setIf(param, static_cast<float>(v))) return true;
    if (v >= 0) {
        if (setIf(param, static_cast<unsigned>(v))) return true;
        if (setIf(param, static_cast<unsigned long>(v))) return true;
    }
    // The bounds are the highest indexes of the name tables in applyParams (five waveforms, three
    // filter types). A new entry there needs its bound raised here as well, or its number stays
    // refused.
    if (v >= 0 && v <= 4 && setIf(param, static_cast<Module::WaveformType>(v))) return true;
    if (v >= 0 && v <= 2 && setIf(param, static_cast<Module::FilterType>(v))) return true;
    return false;
}

// A double from the file; integer kinds take it only as a whole number in range.
bool setFromDouble(Module::ParamBase& param, double v) {
    if (setIf(param, v)) return true;
    // The kind is tested before the range so that a value that does not fit returns false at once.
    // The range check must precede the cast, because converting an out-of-range double is
    // undefined behaviour. For an int parameter 3.0 is stored as 3, while 3.5 and 3e10 are
    // refused.
    if (dynamic_cast<Module::Param<float>*>(&param))
        return std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max() &&
               setIf(param, static_cast<float>(v));
    if (dynamic_cast<Module::Param<int>*>(&param))
        return wholeInRange<int>(v) && setIf(param, static_cast<int>(v));
    if (dynamic_cast<Module::Param<unsigned>*>(&param))
        return wholeInRange<unsigned>(v) && setIf(param, static_cast<unsigned>(v));
    // With a 64-bit unsigned long the maximum, 2^64 - 1, rounds up to 2^64 as a double, so
    // wholeInRange alone would let 2^64 through. The strict comparison shuts out that one value.
    if (dynamic_cast<Module::Param<unsigned long>*>(&param))
        return wholeInRange<unsigned long>(v) && v < 18446744073709551616.0 &&
               setIf(param, static_cast<unsigned long>(v));
    return false;
}

// The graph's modules by the names getModuleByName matches exactly (the name,
// and the name without its "_<id>"), the first module of a name winning as
// there; other texts go to the graph's own lookup.
class ModuleNames {
public:
    // The map is a snapshot holding plain pointers: build it after the last module is added and
    // named, and drop it before the graph goes away.
    explicit ModuleNames(const AudioGraph& g) : graph(g) {
        for (const auto& m : g.getModules()) {
            const std::string name = m->getName();
            // emplace leaves an existing key alone, which is what makes the first module of a name
            // win. A module named "osc_3" with id 3 is entered as "osc_3" and as "osc"; with id 4
            // only the full name is entered, as its suffix would be "_4".
            byName.emplace(name, m.get());
            std::string suffix(1, '_');
            suffix += std::to_string(m->getId());
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                byName.emplace(name.substr(0, name.size() - suffix.size()), m.get());
        }
    }
    Module::IModule* find(const std::string& text) const {
        if (!text.empty()) {
            const auto it = byName.find(text);
            if (it != byName.end()) return it->second;
        }
        return graph.getModuleByName(text);
    }

private:
    const AudioGraph& graph;
    std::unordered_map<std::string, Module::IModule*> byName;
};

} // namespace

InstrumentBuilder::InstrumentBuilder(Module::ModuleFactory& f, EventDispatcher& d) : factory(f), dispatcher(d) {}

std::unique_ptr<Module::IModule> InstrumentBuilder::build(const InstrumentConfig& config) {
    if (config.modules.size() > kMaxModules)
        throw std::runtime_error("Too many modules in instrument: " + std::to_string(config.modules.size()) +
                                 " (at most " + std::to_string(kMaxModules) + ")");
    if (config.connections.size() > kMaxConnections)
        throw std::runtime_error("Too many connections in instrument: " + std::to_string(config.connections.size()) +
                                 " (at most " + std::to_string(kMaxConnections) + ")");
    // Refuse before anything is created: creating an "audio_out" would open a device.
    for (const auto& m : config.modules)
        if (refusedInsideInstrument(m.type))
            throw std::runtime_error("Module type not allowed inside an instrument: " + m.type);

    // From here on the unique_ptr owns the instrument, and with it the graph and the modules added
    // so far, so a throw further down frees them all.
    std::unique_ptr<Module::IModule> instrument = Module::ModuleFactory::instance().create("instrument", &dispatcher);
    auto* group = dynamic_cast<Module::ModuleGroup*>(instrument.get());
    if (!group) throw std::runtime_error("ModuleFactory::create - \"instrument\" is no instrument");
    AudioGraph& graph = group->getAudioGraph();
    instrument->setName(config.name);

    for (const auto& entry : config.modules) {
        std::unique_ptr<Module::IModule> module = factory.create(entry.type, &dispatcher);
        std::cerr << "Creating module of type: " << entry.type << " with initial name: " << module->getName()
                  << " and new name: " << entry.name << std::endl;
        // The name is set before the parameters are applied so that warnings carry the name from
        // the file. Both must come before the move into the graph, which leaves this pointer
        // empty.
        module->setName(entry.name);
        module->setParentName(config.name);
        applyParams(module.get(), entry.params);
        graph.addModuleDeferred(std::move(module));
    }
    createConnections(graph, config.connections);
    return instrument;
}

void InstrumentBuilder::createConnections(AudioGraph& graph, const std::vector<ConnectionConfig>& connections) {
    // Holds the inputs that already have a source, by port address, starting with connections the
    // graph had before this call. Two spellings of the same module name therefore still count as
    // one input.
    std::unordered_set<const Port::InputPort*> fed;
    for (const auto& c : graph.getConnections()) fed.insert(c->getTarget().get());
    const ModuleNames names(graph);
    for (const auto& c : connections) {
        Module::IModule* from = names.find(c.fromModule);
        Module::IModule* to = names.find(c.toModule);
        if (!from || !to) throw std::runtime_error("Invalid module name in connection");
        auto out = from->getOutputPortByName(c.fromPort);
        auto in = to->getInputPortByName(c.toPort);
        if (!out || !in) throw std::runtime_error("Invalid port name in connection");
        // The insert runs for each connection and reports false when the input was already there.
        // Only then does the port type matter: a second source passes for an event input and
        // throws for the others.
        if (!fed.insert(in.get()).second && in->getType() != Signal::SignalType::Event)
            throw std::runtime_error("Input port already connected in connection: " + c.toModule + ":" + c.toPort);
        graph.connectDeferred(std::move(out), std::move(in));
    }
    // Done once after the loop, since the deferred calls leave the order to the caller. A throw
    // above skips it; build then discards the whole graph.
    graph.updateExecutionOrder();
}

void InstrumentBuilder::applyParams(Module::IModule* module,
                                    const std::unordered_map<std::string, ParamValue>& params) {
    if (!module) return;
    // Null for a module without parameters; each key then gets the "not found" warning instead of
    // stopping the build.
    auto* list = dynamic_cast<Module::Parameters*>(module);
    const std::string moduleName = module->getName();
    for (const auto& [key, value] : params) {
        std::shared_ptr<Module::ParamBase> param = list ? list->getParameterByName(key) : nullptr;
        if (!param) {
            warn("Parameter " + key + " not found in module " + moduleName);
            continue;
        }
        bool applied = false;
        if (const int* i = std::get_if<int>(&value)) {
            applied = setFromInt(*param, *i);
        } else if (const double* d = std::get_if<double>(&value)) {
            applied = setFromDouble(*param, *d);
        } else if (const bool* b = std::get_if<bool>(&value)) {
            applied = setIf(*param, *b);
        } else if (const std::string* s = std::get_if<std::string>(&value)) {
            applied = setIf(*param, *s);
            // Reached when the parameter does not store a string. The position in the table is the
            // enum value, so "triangle" gives 2, the same result as the number 2 in the file.
            // Names are matched exactly, including case.
            if (!applied && key == "waveform" && dynamic_cast<Module::OscillatorModule*>(module)) {
                static const char* const names[] = {"sine", "square", "triangle", "sawtooth", "noise"};
                for (int w = 0; w < 5 && !applied; ++w)
                    if (*s == names[w]) applied = setIf(*param, static_cast<Module::WaveformType>(w));
                if (!applied)
                    warn("Unknown waveform type " + *s + " for parameter " + key + " in module " + moduleName);
                // Skips the type mismatch warning at the end of the loop, as an unknown name has
                // already had its own.
                continue;
            }
            if (!applied && key == "type" && dynamic_cast<Module::FilterModule*>(module)) {
                static const char* const names[] = {"lowpass", "highpass", "bandpass"};
                for (int t = 0; t < 3 && !applied; ++t)
                    if (*s == names[t]) applied = setIf(*param, static_cast<Module::FilterType>(t));
                if (!applied)
                    warn("Unknown filter type " + *s + " for parameter " + key + " in module " + moduleName);
                continue;
            }
        }
        if (!applied) warn("Type mismatch for parameter " + key + " in module " + moduleName);
    }
}

} // namespace Engine::Config
