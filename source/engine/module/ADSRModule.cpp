/*
 * Shapes an audio block with an envelope whose stage and level live in env and carry over from one
 * block to the next. process takes the input block, lets env write the scaled samples into an
 * output block and sends it on. The message handlers change the same four parameters that process
 * reads, so a new value counts from the next block. Copies get their own parameters and ports but
 * start from the source's envelope state.
 */
#include "engine/module/ADSRModule.hpp"

#include <array>
#include <vector>

#include "common/Event.hpp"
#include "common/IVisitor.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/util/ParamMessages.hpp"

namespace Engine::Module {

static AutoRegister adsrModuleReg("adsr", [](std::string name) -> std::unique_ptr<IModule> {
    return std::make_unique<ADSRModule>(std::move(name));
});

ADSRModule::ADSRModule() : ADSRModule(std::string("ADSR")) {}

ADSRModule::ADSRModule(std::string moduleName) {
    name = std::move(moduleName);
    attack = addParam<double>("attack", 0.1);
    decay = addParam<double>("decay", 0.1);
    sustain = addParam<double>("sustain", 0.5);
    release = addParam<double>("release", 0.5);
    // the copies made for voices share it
    env.curve = std::make_shared<Util::ADSRCurve>();
    createPorts();
}

// The bases are default-constructed, not copied, so the parameters and ports created below belong
// to this copy alone. Assigning env copies stage and level but shares the curve through its
// pointer.
ADSRModule::ADSRModule(const ADSRModule& other) : BaseModule(), Parameters() {
    name = other.name;
    attack = addParam<double>(other.attack->getName(), other.attack->value);
    decay = addParam<double>(other.decay->getName(), other.decay->value);
    sustain = addParam<double>(other.sustain->getName(), other.sustain->value);
    release = addParam<double>(other.release->getName(), other.release->value);
    env = other.env;
    createPorts();
}

ADSRModule::~ADSRModule() = default;

// process finds these ports by index 0 and by name, so both must stay in step with the lookups
// there.
void ADSRModule::createPorts() {
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Audio));
    inputPorts.push_back(std::make_shared<Port::InputPort>("in", Signal::SignalType::Audio));
}

std::unique_ptr<IModule> ADSRModule::clone() const { return std::make_unique<ADSRModule>(*this); }

void ADSRModule::process(Core::AudioContext& ctx) {
    auto* inPort = inputPort(0, "in");
    if (!inPort) return;
    const std::shared_ptr<Signal::ISignal> inSignal = inPort->get();
    const auto* in = dynamic_cast<const Signal::AudioSignal*>(inSignal.get());
    if (!in) return; // the envelope holds still without input

    // A negative size becomes 0; cast directly to size_t it would turn into a huge count.
    const std::size_t n = ctx.bufferSize > 0 ? static_cast<std::size_t>(ctx.bufferSize) : 0;
    const auto& x = in->peekBuffer();
    Port::OutputPort* out = outputPort(0, "out");
    // With no output port a temporary block is used, so the envelope still advances. Input length
    // and n are passed to env separately because the input block may differ in size from the
    // context's buffer.
    std::shared_ptr<Signal::AudioSignal> block =
        out ? out->reuseAudio(n) : std::make_shared<Signal::AudioSignal>(std::vector<double>(n), n);
    auto& buf = block->editBuffer();
    buf.resize(n);
    env.process(x.data(), x.size(), buf.data(), n, ctx.gate, static_cast<double>(ctx.sampleRate),
                attack->value, decay->value, sustain->value, release->value);
    block->setBufferSize(n);
    if (out) out->send(std::move(block));
}

void ADSRModule::subscribe() {
    Util::subscribeInfoAndUpdates(*this);
}

void ADSRModule::accept(IVisitor& visitor) { visitor.visit(*this); }

nlohmann::json ADSRModule::parameterReport() const {
    // A further parameter has to be added here, in handleModuleUpdated and in both constructors,
    // as well as to the names the JSON exporter asks for.
    return Util::numberReport(std::array{attack, decay, sustain, release});
}

void ADSRModule::handleGetModuleInfo(const nlohmann::json& payload) { Util::answerModuleInfo(*this, payload); }

void ADSRModule::handleModuleUpdated(const nlohmann::json& payload) {
    Util::updateFromValueObject(*this, std::array{attack, decay, sustain, release}, payload);
}

} // namespace Engine::Module
