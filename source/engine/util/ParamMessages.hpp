#pragma once
// Parameter reads and writes for the sound modules' message handlers.
// Engine thread only (the message drain).
//
// Number writes go through jsonNumber: a value that is no number raises the
// JSON library's type error 302 before anything changes.

#include <memory>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "common/Event.hpp"
#include "common/MessageKeys.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/JsonValue.hpp"

namespace Engine::Util {

using NumberParam = std::shared_ptr<Module::Param<double>>;
using NumberParams = std::span<const NumberParam>;

// The first of params with that name; empty when there is none.
inline NumberParam findNumberParam(NumberParams params, const std::string& name) {
    for (const auto& p : params)
        if (p->getName() == name) return p;
    return nullptr;
}

// {name: value} of every parameter.
inline nlohmann::json numberReport(NumberParams params) {
    nlohmann::json report = nlohmann::json::object();
    for (const auto& p : params) report[p->getName()] = p->value;
    return report;
}

// Sets the parameter called name; false when none is.
inline bool setNumberParam(NumberParams params, const std::string& name, const nlohmann::json& value) {
    const NumberParam target = findNumberParam(params, name);
    if (!target) return false;
    target->value = jsonNumber(value);
    return true;
}

// Sets the parameter named by each member of values (an object) to that
// member, in key order; other members are skipped. Every member is checked
// first, so one bad member leaves all parameters unchanged.
inline void setNumberParams(NumberParams params, const nlohmann::json& values) {
    for (const auto& [key, v] : values.items())
        if (findNumberParam(params, key)) jsonNumber(v);
    for (const auto& [key, v] : values.items())
        if (const NumberParam target = findNumberParam(params, key)) target->value = jsonNumber(v);
}

// The "parameter" (a string, else type error 302) and "value" members of a
// "ModuleUpdated" payload; false when either is missing.
inline bool readParameterUpdate(const nlohmann::json& payload, std::string& parameter,
                                const nlohmann::json*& value) {
    auto pIt = payload.find(Key::Parameter);
    if (pIt == payload.end()) return false;
    parameter = jsonString(*pIt);
    auto vIt = payload.find(Key::Value);
    if (vIt == payload.end()) return false;
    value = &*vIt;
    return true;
}

// Answers a "get_module_info" addressed to module with its parameterReport().
template <typename M>
void answerModuleInfo(const M& module, const nlohmann::json& payload) {
    if (module.isAddressedByName(payload)) module.sendModuleInfo(module.parameterReport());
}

// A "ModuleUpdated" addressed to module whose "value" is an object of
// parameter values, as setNumberParams takes them.
template <typename M>
void updateFromValueObject(const M& module, NumberParams params, const nlohmann::json& payload) {
    if (!module.isAddressedByModuleUpdate(payload)) return;
    auto vIt = payload.find(Key::Value);
    if (vIt == payload.end() || !vIt->is_object()) return;
    setNumberParams(params, *vIt);
}

// Subscribes module's handleGetModuleInfo and handleModuleUpdated.
template <typename M>
void subscribeInfoAndUpdates(M& module) {
    module.subscribeHandler(std::string(Message::GetModuleInfo),
                            [&module](const nlohmann::json& p) { module.handleGetModuleInfo(p); });
    module.subscribeHandler(Event::ModuleUpdated, [&module](const nlohmann::json& p) { module.handleModuleUpdated(p); });
}

} // namespace Engine::Util
