/*
 * Wraps Util::PluckedString as a graph module: six number parameters plus the context's sample
 * rate, frequency and velocity become block values, with which the string fills one audio block
 * that is then sent on. The block values are kept between calls to process and made again when one
 * of those nine inputs changes. The update handler writes to the same Param objects that process
 * reads, so a new value takes effect at the next block without further signalling. Construction
 * adds the parameters and ports and silences the string before process can run.
 */
#include "engine/module/WaveguideStringModule.hpp"

#include <array>
#include <cstring>

#include "common/Event.hpp"
#include "common/IVisitor.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/util/ParamMessages.hpp"

namespace Engine::Module {

static AutoRegister waveguideStringModuleReg("waveguide_string",
                                             [](std::string name) -> std::unique_ptr<IModule> {
                                                 return std::make_unique<WaveguideStringModule>(std::move(name));
                                             });

WaveguideStringModule::WaveguideStringModule() : WaveguideStringModule(std::string("WaveguideStringModule")) {}

WaveguideStringModule::WaveguideStringModule(std::string moduleName) {
    decay = addParam<double>("decay", 2.0);
    damping = addParam<double>("damping", 0.2);
    noise = addParam<double>("noise", 0.8);
    velbrightness = addParam<double>("velbrightness", 0.6);
    strikeposition = addParam<double>("strikeposition", 0.125);
    detune = addParam<double>("detune", 3.0);
    name = std::move(moduleName);
    createPorts();
    string.resetState();
}

// The bases are default-constructed, not copied, and the current values go into parameters of the
// copy's own, so a later change to one module leaves the other alone. derivedValid keeps its
// initial false, which makes the copy derive its block values in its first process.
WaveguideStringModule::WaveguideStringModule(const WaveguideStringModule& other)
    : BaseModule(), Parameters() {
    name = other.name;
    decay = addParam<double>(other.decay->getName(), other.decay->value);
    damping = addParam<double>(other.damping->getName(), other.damping->value);
    noise = addParam<double>(other.noise->getName(), other.noise->value);
    velbrightness = addParam<double>(other.velbrightness->getName(), other.velbrightness->value);
    strikeposition = addParam<double>(other.strikeposition->getName(), other.strikeposition->value);
    detune = addParam<double>(other.detune->getName(), other.detune->value);
    createPorts();
    string.resetState();
}

WaveguideStringModule::~WaveguideStringModule() = default;

void WaveguideStringModule::createPorts() {
    inputPorts.push_back(std::make_shared<Port::InputPort>("in", Signal::SignalType::Audio));
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Audio));
}

std::unique_ptr<IModule> WaveguideStringModule::clone() const {
    return std::make_unique<WaveguideStringModule>(*this);
}

namespace {

bool sameBits(const std::array<double, 9>& a, const std::array<double, 9>& b) {
    return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

} // namespace

// Reads the same nine values that process compares. A setting added here has to join that
// comparison too, or a change to it would go unnoticed while the kept block is reused.
Util::PluckedStringBlock WaveguideStringModule::blockSettings(const Core::AudioContext& ctx) const {
    Util::PluckedStringSettings s;
    s.decay = decay->value;
    s.damping = damping->value;
    s.noise = noise->value;
    s.velBrightness = velbrightness->value;
    s.strikePosition = strikeposition->value;
    s.detune = detune->value;
    return Util::PluckedString::derive(s, static_cast<double>(ctx.sampleRate), ctx.frequency, ctx.velocity);
}

void WaveguideStringModule::process(Core::AudioContext& ctx) {
    // Has to come before the cast, which would turn a buffer size of -1 into a huge n. On this
    // path nothing is sent and the string does not advance.
    if (ctx.bufferSize <= 0 || ctx.sampleRate <= 0) return;
    const std::size_t n = static_cast<std::size_t>(ctx.bufferSize);

    std::shared_ptr<Signal::AudioSignal> in;
    if (auto port = getInputPortByName("in")) in = std::dynamic_pointer_cast<Signal::AudioSignal>(port->get());

    // the same inputs give the same values: derive again only when one changed
    const std::array<double, 9> from{decay->value,         damping->value,    noise->value,
                                     velbrightness->value, strikeposition->value, detune->value,
                                     static_cast<double>(ctx.sampleRate), ctx.frequency, ctx.velocity};
    // The gate is not compared, as it goes straight to string.process: a note held over ten blocks
    // with the same nine values derives once.
    if (!derivedValid || !sameBits(from, derivedFrom)) {
        derived = blockSettings(ctx);
        derivedFrom = from;
        derivedValid = true;
    }
    const Util::PluckedStringBlock& b = derived;
    // Without an output port a temporary block takes the samples, so the string still advances.
    auto out = getOutputPortByName("out");
    std::shared_ptr<Signal::AudioSignal> block =
        out ? out->reuseAudio(n) : std::make_shared<Signal::AudioSignal>(std::vector<double>(n), n);
    auto& buf = block->editBuffer();
    buf.resize(n);
    // The input's own length goes in beside n because the two may differ; no audio input gives a
    // null pointer and a count of 0.
    string.process(in ? in->peekBuffer().data() : nullptr, in ? in->peekBuffer().size() : 0, buf.data(), n,
                   ctx.gate, b);
    block->setBufferSize(n);
    if (out) out->send(block);
}

void WaveguideStringModule::subscribe() {
    Util::subscribeInfoAndUpdates(*this);
}

void WaveguideStringModule::accept(IVisitor& visitor) { visitor.visit(*this); }

nlohmann::json WaveguideStringModule::parameterReport() const {
    return Util::numberReport(numberParams());
}

void WaveguideStringModule::handleGetModuleInfo(const nlohmann::json& payload) { Util::answerModuleInfo(*this, payload); }

// Both the report and the updates use this list, so a parameter left out of it can be neither
// reported nor set.
std::array<std::shared_ptr<Param<double>>, 6> WaveguideStringModule::numberParams() const {
    return {decay, damping, noise, velbrightness, strikeposition, detune};
}

void WaveguideStringModule::handleModuleUpdated(const nlohmann::json& payload) {
    if (!isAddressedByModuleUpdate(payload)) return;
    std::string parameter;
    const nlohmann::json* found = nullptr;
    if (!Util::readParameterUpdate(payload, parameter, found)) return;
    Util::setNumberParam(numberParams(), parameter, *found);
}

} // namespace Engine::Module
