#include "engine/module/EnvelopeModule.hpp"

#include <vector>

#include "common/Event.hpp"
#include "common/IVisitor.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/util/JsonValue.hpp"

namespace Engine::Module {

static AutoRegister envelopeModuleReg("envelope", [](std::string name) -> std::unique_ptr<IModule> {
    return std::make_unique<EnvelopeModule>(std::move(name));
});

EnvelopeModule::EnvelopeModule() : EnvelopeModule(std::string("EnvelopeModule")) {}

EnvelopeModule::EnvelopeModule(std::string moduleName) {
    name = std::move(moduleName);
    attack = addParam<double>("attack", 0.0);
    decay = addParam<double>("decay", 1.0);
    sustain = addParam<double>("sustain", 0.0);
    release = addParam<double>("release", 0.0);
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Control));
}

EnvelopeModule::EnvelopeModule(const EnvelopeModule& other) : BaseModule(), Parameters() {
    name = other.name;
    attack = addParam<double>(other.attack->getName(), other.attack->value);
    decay = addParam<double>(other.decay->getName(), other.decay->value);
    sustain = addParam<double>(other.sustain->getName(), other.sustain->value);
    release = addParam<double>(other.release->getName(), other.release->value);
    env = other.env;
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Control));
}

EnvelopeModule::~EnvelopeModule() = default;

std::unique_ptr<IModule> EnvelopeModule::clone() const { return std::make_unique<EnvelopeModule>(*this); }

void EnvelopeModule::process(Core::AudioContext& ctx) {
    const std::size_t n = ctx.bufferSize > 0 ? static_cast<std::size_t>(ctx.bufferSize) : 0;
    std::vector<double> values(n);
    env.process(values.data(), n, ctx.gate, static_cast<double>(ctx.sampleRate), attack->value,
                decay->value, sustain->value, release->value);
    if (auto out = getOutputPortByName("out"))
        out->send(std::make_shared<Signal::ControlSignal>(std::move(values)));
}

void EnvelopeModule::subscribe() {
    subscribeHandler("get_module_info", [this](const nlohmann::json& p) { handleGetModuleInfo(p); });
    subscribeHandler(Event::ModuleUpdated, [this](const nlohmann::json& p) { handleModuleUpdated(p); });
}

void EnvelopeModule::accept(IVisitor& visitor) { visitor.visit(*this); }

nlohmann::json EnvelopeModule::parameterReport() const {
    return {{"attack", attack->value},
            {"decay", decay->value},
            {"sustain", sustain->value},
            {"release", release->value}};
}

void EnvelopeModule::handleGetModuleInfo(const nlohmann::json& payload) {
    if (!isAddressedByName(payload)) return;
    sendModuleInfo(parameterReport());
}

void EnvelopeModule::handleModuleUpdated(const nlohmann::json& payload) {
    if (!isAddressedByModuleUpdate(payload)) return;
    auto vIt = payload.find("value");
    if (vIt == payload.end() || !vIt->is_object()) return;
    // read every member first (key order), so a bad one leaves all four unchanged
    std::vector<std::pair<std::shared_ptr<Param<double>>, double>> updates;
    for (const auto& [key, v] : vIt->items()) {
        std::shared_ptr<Param<double>> target;
        if (key == "attack") target = attack;
        else if (key == "decay") target = decay;
        else if (key == "sustain") target = sustain;
        else if (key == "release") target = release;
        if (target) updates.emplace_back(target, Util::jsonNumber(v));
    }
    for (const auto& [target, value] : updates) target->value = value;
}

} // namespace Engine::Module
