#pragma once
// Turns an instrument file's record into an instrument module: creates the
// instrument and its modules through the factory, names them, applies their
// parameters and connects their ports. Engine thread only (inside the
// instrument-load handler). Holds references; must not outlive them.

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
    InstrumentBuilder(Module::ModuleFactory& factory, EventDispatcher& dispatcher);

    // A new Engine::Module::Instrument. Throws on an unknown or refused
    // module type ("audio_out" and "instrument" may not sit inside an
    // instrument) and on a connection naming a missing module or port;
    // nothing of the failed build remains.
    std::unique_ptr<Module::IModule> build(const InstrumentConfig& config);
    // Throws std::runtime_error "Invalid module name in connection" or
    // "Invalid port name in connection".
    void createConnections(AudioGraph& graph, const std::vector<ConnectionConfig>& connections);
    // Sets parameters by exact name; problems are yellow warnings on
    // standard error and leave the parameter as it was.
    void applyParams(Module::IModule* module, const std::unordered_map<std::string, ParamValue>& params);

private:
    Module::ModuleFactory& factory;
    EventDispatcher& dispatcher;
};

} // namespace Engine::Config
