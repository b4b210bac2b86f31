/*
 * Supplies what modules have in common: port lists with lookup by name, a name that carries the
 * id, tests for whether a JSON message is meant for this module, and replies and subscriptions
 * through an event dispatcher. The dispatcher is optional, and without one sending and subscribing
 * quietly do nothing. Handlers are registered under ownerKey, and the destructor removes them by
 * the same key.
 */
#include "engine/BaseModule.hpp"

#include <iostream>
#include <utility>

#include "common/EventDispatcher.hpp"
#include "common/MessageKeys.hpp"

namespace Engine::Module {

BaseModule::BaseModule() = default;

BaseModule::BaseModule(std::string moduleName) : name(std::move(moduleName)) {}

// Ports are created anew from name and type, so links and signals stay with the original. The
// dispatcher is carried over, but no handler is subscribed here for the copy.
BaseModule::BaseModule(const BaseModule& other)
    : IModule(other),
      name(other.name),
      type(other.type),
      emitter(other.emitter),
      id(other.id),
      eventDispatcher(other.eventDispatcher) {
    inputPorts.reserve(other.inputPorts.size());
    for (const auto& p : other.inputPorts)
        if (p) inputPorts.push_back(std::make_shared<Port::InputPort>(p->getName(), p->getType()));
    outputPorts.reserve(other.outputPorts.size());
    for (const auto& p : other.outputPorts)
        if (p) outputPorts.push_back(std::make_shared<Port::OutputPort>(p->getName(), p->getType()));
}

BaseModule::~BaseModule() {
    // A handler left behind could be called on a destroyed module.
    if (eventDispatcher) eventDispatcher->unsubscribe(const_cast<void*>(ownerKey()));
}

void BaseModule::process(Core::AudioContext& /*context*/) {
    std::cout << "Processing audio context in BaseModule" << std::endl;
}

std::shared_ptr<Port::InputPort> BaseModule::getInputPortByName(const std::string& portName) const {
    for (const auto& p : inputPorts)
        if (p && p->getName() == portName) return p;
    return {};
}

std::shared_ptr<Port::OutputPort> BaseModule::getOutputPortByName(const std::string& portName) const {
    for (const auto& p : outputPorts)
        if (p && p->getName() == portName) return p;
    return {};
}

namespace {

// The index is only a hint: if that slot holds another name, the whole list is searched. The
// returned pointer does not own the port.
template <typename PortList>
auto* portAt(const PortList& ports, std::size_t index, std::string_view portName) {
    if (index < ports.size() && ports[index] && ports[index]->getName() == portName) return ports[index].get();
    for (const auto& p : ports)
        if (p && p->getName() == portName) return p.get();
    // The cast gives null the same type as the other returns, which auto* requires. front() is not
    // evaluated inside decltype, so an empty list is fine.
    return static_cast<decltype(ports.front().get())>(nullptr);
}

} // namespace

Port::InputPort* BaseModule::inputPort(std::size_t index, std::string_view portName) const {
    return portAt(inputPorts, index, portName);
}

Port::OutputPort* BaseModule::outputPort(std::size_t index, std::string_view portName) const {
    return portAt(outputPorts, index, portName);
}

// With id 7, "osc" becomes "osc_7". The id is read now, so a later change of id does not alter the
// name.
void BaseModule::setName(const std::string& text) {
    name = text + "_" + std::to_string(id);
}

bool BaseModule::matchesName(const nlohmann::json& value) const {
    if (!value.is_string()) return false;
    const auto& s = value.get_ref<const std::string&>();
    // Accepts the full name or the name without its id: "osc_7" and "osc" both match for id 7.
    return name == s || name == s + "_" + std::to_string(id);
}

bool BaseModule::isAddressedByModuleUpdate(const nlohmann::json& payload) const {
    if (!payload.is_object()) return false;
    auto inst = payload.find(Key::Instrument);
    if (inst == payload.end() || parentName.empty()) return false;
    if (!inst->is_string() || inst->get_ref<const std::string&>() != parentName) return false;
    // The track only narrows the match: a missing or non-integer one excludes nothing.
    if (trackIndex >= 0) {
        auto track = payload.find(Key::Track);
        if (track != payload.end() && track->is_number_integer()) {
            // Compare without narrowing: a value outside int never matches.
            if (track->is_number_unsigned()) {
                // Cut to 32 bits, 4294967296 would become 0 and wrongly match track 0.
                if (track->get<std::uint64_t>() != static_cast<std::uint64_t>(trackIndex)) return false;
            } else if (track->get<std::int64_t>() != static_cast<std::int64_t>(trackIndex)) {
                return false;
            }
        }
    }
    auto moduleName = payload.find(Key::ModuleName);
    return moduleName != payload.end() && matchesName(*moduleName);
}

bool BaseModule::isAddressedByName(const nlohmann::json& payload) const {
    if (!payload.is_object()) return false;
    auto moduleName = payload.find(Key::ModuleName);
    return moduleName != payload.end() && matchesName(*moduleName);
}

nlohmann::json BaseModule::makeModuleInfo(nlohmann::json parameters, const nlohmann::json& extra) const {
    nlohmann::json reply = nlohmann::json::object();
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) reply[it.key()] = it.value();
    }
    // Set after the extras, so an extra with the same key cannot replace these fields.
    reply[Key::Type] = Message::ModuleInfo;
    reply[Key::ModuleName] = name;
    reply[Key::Parameters] = std::move(parameters);
    return reply;
}

void BaseModule::sendModuleInfo(nlohmann::json parameters, const nlohmann::json& extra) const {
    if (!eventDispatcher) return;
    eventDispatcher->send(makeModuleInfo(std::move(parameters), extra));
}

void BaseModule::subscribeHandler(const std::string& messageType,
                                  std::function<void(const nlohmann::json&)> handler) {
    if (!eventDispatcher || !handler) return;
    eventDispatcher->subscribe(messageType, std::move(handler), const_cast<void*>(ownerKey()));
}

} // namespace Engine::Module
