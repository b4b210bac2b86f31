#pragma once
// Common base of all modules: ports, naming, identity, the dispatcher link,
// and the message addressing rules shared by every module class.
// Engine thread only.
//
// Ports live in inputPorts/outputPorts. A clone made through this class's
// copy constructor gets fresh ports of the same names, which the graph's
// clone keeps; a clone whose ports are not fresh copies gets its lists
// replaced, so look ports up through the lists rather than keep pointers
// to ports the copy constructor did not make.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/IModule.hpp"

namespace Engine::Core {
class IEventEmitter;
}

namespace Engine::Module {

class BaseModule : public IModule {
public:
    BaseModule();
    explicit BaseModule(std::string name);
    // Copies name, type, emitter, id and dispatcher; fresh unconnected ports
    // of the same names and types; parent name empty, track index -1.
    BaseModule(const BaseModule& other);
    BaseModule& operator=(const BaseModule&) = delete;
    // Removes every handler this module subscribed.
    ~BaseModule() override;

    void process(Core::AudioContext& context) override;

    InputPortList& getInputPorts() override { return inputPorts; }
    OutputPortList& getOutputPorts() override { return outputPorts; }
    std::shared_ptr<Port::InputPort> getInputPortByName(const std::string& portName) const override;
    std::shared_ptr<Port::OutputPort> getOutputPortByName(const std::string& portName) const override;
    // The same lookups for processing, without reference counting: the port
    // at `index` when it carries the name (ports keep the order they were
    // made in), else the first port of that name; null when none.
    Port::InputPort* inputPort(std::size_t index, std::string_view portName) const;
    Port::OutputPort* outputPort(std::size_t index, std::string_view portName) const;

    void setEventEmitter(EventDispatcher* dispatcher) override { eventDispatcher = dispatcher; }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher; }
    void subscribe() override {}

    std::string getName() const override { return name; }
    void setName(const std::string& text) override;
    void setType(const std::string& t) override { type = t; }
    void setParentName(const std::string& parent) override { parentName = parent; }
    const std::string& getParentName() const override { return parentName; }
    std::string getType() const override { return type; }
    void setId(int newId) override { id = newId; }
    int getId() const override { return id; }

    int getTrackIndex() const { return trackIndex; }
    void setTrackIndex(int track) { trackIndex = track; }

    // True when value is a string equal to the name, or to the name without
    // its "_<id>" suffix.
    bool matchesName(const nlohmann::json& value) const;

    // "ModuleUpdated" addressing: object payload, "instrument" equal to a
    // non-empty parent name, "track" (when an integer and trackIndex >= 0)
    // equal to trackIndex, and a matching "module_name".
    bool isAddressedByModuleUpdate(const nlohmann::json& payload) const;
    // "get_module_info" / "set_param" addressing: object payload with a
    // matching "module_name".
    bool isAddressedByName(const nlohmann::json& payload) const;

    // {"type":"module_info","module_name":<name>,"parameters":parameters}
    // plus the members of extra (an object), e.g. the mixer's "input_count".
    nlohmann::json makeModuleInfo(nlohmann::json parameters,
                                  const nlohmann::json& extra = nlohmann::json::object()) const;
    // Sends makeModuleInfo(...) through the dispatcher; nothing without one.
    void sendModuleInfo(nlohmann::json parameters,
                        const nlohmann::json& extra = nlohmann::json::object()) const;

    // Registers handler for a message type with this module as owner; does
    // nothing without a dispatcher. Use from subscribe().
    void subscribeHandler(const std::string& messageType,
                          std::function<void(const nlohmann::json&)> handler);

    // The track the module's instrument plays; -1 until the engine sets it.
    int trackIndex = -1;

protected:
    // The one owner value used for subscribing and unsubscribing.
    const void* ownerKey() const { return static_cast<const void*>(static_cast<const BaseModule*>(this)); }

    InputPortList inputPorts;
    OutputPortList outputPorts;
    std::string name = "BaseModule";
    std::string type;
    Core::IEventEmitter* emitter = nullptr; // not owned; nothing sets it yet
    int id = -1;
    EventDispatcher* eventDispatcher = nullptr; // not owned
    std::string parentName;
};

} // namespace Engine::Module
