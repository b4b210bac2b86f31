/*
 * Turns the context gate into a control curve, one value per sample, and sends it on the output
 * port. Each block, process picks a curve buffer, lets the envelope fill it from the current
 * parameter values, then hands it to the port. Stage and level live in the envelope between
 * blocks, so process must run once per block and in order. The message handlers write the same
 * parameters, so a change is heard from the next block.
 */
#include "engine/module/EnvelopeModule.hpp"

#include <array>
#include <vector>

#include "common/Event.hpp"
#include "common/IVisitor.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/util/ParamMessages.hpp"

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
    firstCurve = std::make_shared<Signal::ControlSignal>(std::vector<double>(Core::AudioContext{}.bufferSize));
}

// The bases are built afresh, so the copy registers its own parameters and port instead of sharing
// them. Only the envelope state carries over, and the copy goes on from the same stage and level.
// It also needs its own first curve, since two modules filling one buffer would overwrite each
// other.
EnvelopeModule::EnvelopeModule(const EnvelopeModule& other) : BaseModule(), Parameters() {
    name = other.name;
    attack = addParam<double>(other.attack->getName(), other.attack->value);
    decay = addParam<double>(other.decay->getName(), other.decay->value);
    sustain = addParam<double>(other.sustain->getName(), other.sustain->value);
    release = addParam<double>(other.release->getName(), other.release->value);
    env = other.env;
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Control));
    firstCurve = std::make_shared<Signal::ControlSignal>(std::vector<double>(Core::AudioContext{}.bufferSize));
}

EnvelopeModule::~EnvelopeModule() = default;

std::unique_ptr<IModule> EnvelopeModule::clone() const { return std::make_unique<EnvelopeModule>(*this); }

void EnvelopeModule::process(Core::AudioContext& ctx) {
    const std::size_t n = ctx.bufferSize > 0 ? static_cast<std::size_t>(ctx.bufferSize) : 0;
    Port::OutputPort* out = outputPort(0, "out");
    // the last curve sent, once every consumer has let go of it; else a new one
    std::shared_ptr<Signal::ControlSignal> curve;
    if (out) {
        const auto& last = out->getLastSignal();
        // A count of 1 means that only the port still holds the curve, so overwriting it disturbs
        // no reader. Before the first send the pointer may be null; its count is then 0 and the
        // test fails.
        if (last.use_count() == 1 && dynamic_cast<Signal::ControlSignal*>(last.get()))
            curve = std::static_pointer_cast<Signal::ControlSignal>(last);
        // The move leaves firstCurve null, so it serves once; later blocks reuse the last curve or
        // allocate.
        if (!curve && firstCurve) curve = std::move(firstCurve);
        if (!curve) curve = std::make_shared<Signal::ControlSignal>(std::vector<double>(n));
    }
    // Without a port the envelope still runs into scratch, because its stage and the gate must
    // advance all the same.
    std::vector<double>& values = curve ? curve->editValues() : scratch;
    values.resize(n);
    env.process(values.data(), n, ctx.gate, static_cast<double>(ctx.sampleRate), attack->value,
                decay->value, sustain->value, release->value);
    if (out) out->send(std::move(curve));
}

void EnvelopeModule::subscribe() {
    Util::subscribeInfoAndUpdates(*this);
}

void EnvelopeModule::accept(IVisitor& visitor) { visitor.visit(*this); }

nlohmann::json EnvelopeModule::parameterReport() const {
    return Util::numberReport(std::array{attack, decay, sustain, release});
}

void EnvelopeModule::handleGetModuleInfo(const nlohmann::json& payload) { Util::answerModuleInfo(*this, payload); }

void EnvelopeModule::handleModuleUpdated(const nlohmann::json& payload) {
    Util::updateFromValueObject(*this, std::array{attack, decay, sustain, release}, payload);
}

} // namespace Engine::Module
