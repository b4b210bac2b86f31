#pragma once
// Turns an instrument file's record into an instrument module: creates the
// instrument and its modules through the factory, names them, applies their
// parameters and connects their ports. Engine thread only (inside the
// instrument-load handler). Holds references; must not outlive them.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/AudioGraph.hpp"
#include "engine/IModule.hpp"
#include "engine/config/InstrumentParser.hpp"

namespace Engine {
class EventDispatcher;
}
namespace Engine::Module {
class ModuleFactory;
}

namespace Engine::Config {

class InstrumentBuilder {
public:
    // Larger instruments are refused before anything is created: every voice
    // clones the whole graph at each note.
    static constexpr std::size_t kMaxModules = 256;
    static constexpr std::size_t kMaxConnections = 4 * kMaxModules;

    InstrumentBuilder(Module::ModuleFactory& factory, EventDispatcher& dispatcher);

    // A new Engine::Module::Instrument. Throws on more than kMaxModules
    // modules or kMaxConnections connections, on an unknown or refused
    // module type ("audio_out" and "instrument" may not sit inside an
    // instrument) and on a connection naming a missing module or port or
    // feeding an input that already has a source; nothing of the failed
    // build remains. The graph's order is computed once, at the end.
    std::unique_ptr<Module::IModule> build(const InstrumentConfig& config);
    // Throws std::runtime_error "Invalid module name in connection",
    // "Invalid port name in connection", or "Input port already connected in
    // connection: <module>:<port>" for a second source into an audio or
    // control input (each takes one block per block; event inputs take any
    // number). Rebuilds the graph's order once.
    void createConnections(AudioGraph& graph, const std::vector<ConnectionConfig>& connections);
    // Sets parameters by exact name; problems are yellow warnings on
    // standard error and leave the parameter as it was.
    void applyParams(Module::IModule* module, const std::unordered_map<std::string, ParamValue>& params);

private:
    Module::ModuleFactory& factory;
    EventDispatcher& dispatcher;
};

} // namespace Engine::Config
