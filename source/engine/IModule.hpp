#pragma once
// The module interface through which graphs, the factory and the exporter
// handle modules. Modules live on the engine thread: process runs from the
// graph, message handlers from the engine's message drain, never at once.

#include <memory>
#include <string>
#include <vector>

#include "engine/AudioContext.hpp"
#include "engine/InputPort.hpp"
#include "engine/OutputPort.hpp"

namespace Engine {
class EventDispatcher;
class IVisitor;
} // namespace Engine

namespace Engine::Module {

using InputPortList = std::vector<std::shared_ptr<Port::InputPort>>;
using OutputPortList = std::vector<std::shared_ptr<Port::OutputPort>>;

class IModule {
public:
    virtual ~IModule() = default;

    // A new, unsubscribed module of the same class and settings.
    virtual std::unique_ptr<IModule> clone() const = 0;
    // Renders one block.
    virtual void process(Core::AudioContext& context) = 0;

    virtual InputPortList& getInputPorts() = 0;
    virtual OutputPortList& getOutputPorts() = 0;
    // Exact, case-sensitive name; empty pointer when none.
    virtual std::shared_ptr<Port::InputPort> getInputPortByName(const std::string& name) const = 0;
    virtual std::shared_ptr<Port::OutputPort> getOutputPortByName(const std::string& name) const = 0;

    // Attaches the message dispatcher (not owned).
    virtual void setEventEmitter(EventDispatcher* dispatcher) = 0;
    // Registers the module's message handlers with its dispatcher.
    virtual void subscribe() = 0;

    virtual std::string getName() const = 0;
    // Sets the name to text + "_" + id.
    virtual void setName(const std::string& text) = 0;
    virtual void setType(const std::string& type) = 0;
    virtual void setParentName(const std::string& parent) = 0;
    virtual const std::string& getParentName() const = 0;
    virtual std::string getType() const = 0;
    virtual void setId(int id) = 0;
    virtual int getId() const = 0;

    virtual void accept(IVisitor& visitor) = 0;
};

} // namespace Engine::Module
