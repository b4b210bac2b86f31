/*
 * Colours audio blocks with three resonant band sections blended with the dry signal. A process
 * call takes the block from "in", clamps the parameters, redesigns the sections when a clamped
 * setting or the sample rate has changed, and filters into a block obtained from "out". The update
 * handler writes the same parameter objects that process reads, so a new value takes effect at the
 * next block. The section states carry over from block to block, which keeps the ringing
 * continuous until resetState clears them.
 */
#include "engine/module/BodyResonatorModule.hpp"

#include <algorithm>
#include <array>

#include "common/Event.hpp"
#include "common/IVisitor.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/util/ParamMessages.hpp"

namespace Engine::Module {

static AutoRegister bodyResonatorModuleReg("body_resonator",
                                           [](std::string name) -> std::unique_ptr<IModule> {
                                               return std::make_unique<BodyResonatorModule>(std::move(name));
                                           });

namespace {
double clampTo(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
} // namespace

BodyResonatorModule::BodyResonatorModule() : BodyResonatorModule(std::string("BodyResonatorModule")) {}

BodyResonatorModule::BodyResonatorModule(std::string moduleName) {
    frequency = addParam<double>("frequency", 180.0);
    q = addParam<double>("q", 8.0);
    mix = addParam<double>("mix", 0.5);
    name = std::move(moduleName);
    createPorts();
    resetState();
}

// The bases are built empty and then filled by addParam and createPorts, so a later update to a
// clone does not change the original. The designed flag starts false here, which makes the first
// process call compute the coefficients.
BodyResonatorModule::BodyResonatorModule(const BodyResonatorModule& other) : BaseModule(), Parameters() {
    name = other.name;
    frequency = addParam<double>(other.frequency->getName(), other.frequency->value);
    q = addParam<double>(other.q->getName(), other.q->value);
    mix = addParam<double>(other.mix->getName(), other.mix->value);
    createPorts();
}

BodyResonatorModule::~BodyResonatorModule() = default;

void BodyResonatorModule::createPorts() {
    inputPorts.push_back(std::make_shared<Port::InputPort>("in", Signal::SignalType::Audio));
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Audio));
}

void BodyResonatorModule::resetState() {
    for (auto& b : bands) b.reset();
}

std::unique_ptr<IModule> BodyResonatorModule::clone() const {
    return std::make_unique<BodyResonatorModule>(*this);
}

void BodyResonatorModule::process(Core::AudioContext& ctx) {
    if (ctx.bufferSize <= 0 || ctx.sampleRate <= 0) return;
    const std::size_t n = static_cast<std::size_t>(ctx.bufferSize);
    const double R = static_cast<double>(ctx.sampleRate);

    auto inPort = getInputPortByName("in");
    if (!inPort) return;
    auto received = inPort->get();
    auto in = std::dynamic_pointer_cast<Signal::AudioSignal>(received);
    if (!in) return;
    auto out = getOutputPortByName("out");

    double m = mix->value;
    // At zero or below the sections are not run, so their states wait unchanged until the mix
    // rises again.
    if (m <= 0.0) {
        if (out) out->send(received); // bypass: the received block itself
        return;
    }
    if (m > 1.0) m = 1.0;

    const double fb = clampTo(frequency->value, 40.0, 1200.0);
    const double Q = clampTo(q->value, 0.5, 40.0);
    // Keeps the upper bands below half the sample rate. At 8000 Hz the cap is 3800, so with a
    // frequency of 1200 the third band moves from 6372 down to 3800; at 48000 Hz the cap is 22800
    // and has no effect.
    const double cap = (0.5 * R) * 0.95;
    // the same settings give the same coefficients: designed again only on a change
    if (!designed || !(fb == designedFor[0] && Q == designedFor[1] && R == designedFor[2])) {
        bands[0].design(std::min(cap, fb), Q, R);
        bands[1].design(std::min(cap, 2.72 * fb), Q, R);
        bands[2].design(std::min(cap, 5.31 * fb), Q, R);
        // The clamped values are stored, so moving the frequency from 1300 to 1500 causes no
        // redesign, as both count as 1200.
        designedFor = {fb, Q, R};
        designed = true;
    }

    std::shared_ptr<Signal::AudioSignal> block =
        out ? out->reuseAudio(n) : std::make_shared<Signal::AudioSignal>(std::vector<double>(n), n);
    auto& buf = block->editBuffer();
    buf.resize(n);
    const auto& x = in->peekBuffer();
    // The input length is passed on its own because the received block may differ in length from
    // n.
    Resonance::processThree(bands, x.data(), x.size(), buf.data(), n, m, 1.0 - m);
    block->setBufferSize(n);
    if (out) out->send(block);
}

void BodyResonatorModule::subscribe() {
    Util::subscribeInfoAndUpdates(*this);
}

void BodyResonatorModule::accept(IVisitor& visitor) { visitor.visit(*this); }

nlohmann::json BodyResonatorModule::parameterReport() const {
    return Util::numberReport(std::array{frequency, q, mix});
}

void BodyResonatorModule::handleGetModuleInfo(const nlohmann::json& payload) { Util::answerModuleInfo(*this, payload); }

void BodyResonatorModule::handleModuleUpdated(const nlohmann::json& payload) {
    if (!isAddressedByModuleUpdate(payload)) return;
    std::string parameter;
    const nlohmann::json* found = nullptr;
    if (!Util::readParameterUpdate(payload, parameter, found)) return;
    Util::setNumberParam(std::array{frequency, q, mix}, parameter, *found);
}

} // namespace Engine::Module
