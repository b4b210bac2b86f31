/*
 * Closes a voice's graph: each pass takes at most one audio block, applies the velocity as gain
 * and sends it on. A full-gain block is forwarded as the same object, otherwise a reused block is
 * filled. The sent count and the remembered port let the instrument, after the pass, tell a new
 * block from an old one and then release a forwarded one.
 */
#include "engine/module/InstrumentAudioOutModule.hpp"

#include <utility>

#include "common/IVisitor.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ModuleFactory.hpp"

namespace Engine::Module {

static AutoRegister instrumentAudioOutModuleReg("instrument_audio_out", [](std::string name) -> std::unique_ptr<IModule> {
    return std::make_unique<InstrumentAudioOutModule>(std::move(name));
});

InstrumentAudioOutModule::InstrumentAudioOutModule() : InstrumentAudioOutModule("InstrumentAudioOutModule") {}

InstrumentAudioOutModule::InstrumentAudioOutModule(std::string moduleName) : BaseModule(std::move(moduleName)) {
    createPorts();
}

void InstrumentAudioOutModule::createPorts() {
    inputPorts.push_back(std::make_shared<Port::InputPort>("in", Signal::SignalType::Audio));
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Audio));
}

std::unique_ptr<IModule> InstrumentAudioOutModule::clone() const {
    auto copy = std::make_unique<InstrumentAudioOutModule>(*this);
    // The copy constructor is defaulted, so passedOn would still point at the source module's
    // port, and releasing through the copy would clear that port instead.
    copy->sent = 0;
    copy->passedOn = nullptr;
    return copy;
}

void InstrumentAudioOutModule::process(Core::AudioContext& context) {
    auto* in = inputPort(0, "in");
    auto* port = outputPort(0, "out");
    if (!in || !port) return;
    auto signal = in->get();
    if (!signal || signal->getType() != Signal::SignalType::Audio) return;
    if (!Signal::AudioSignal::of(signal.get())) return;
    auto audio = std::static_pointer_cast<Signal::AudioSignal>(std::move(signal));

    const double v = context.velocity;
    double gain = 0.0;
    if (v > 1.0) {
        sendPassed(*port, std::move(audio));
        return;
    }
    // Velocity 0.5 gives gain 0.25. Exactly 1.0 reaches the inner test and is forwarded; a
    // negative velocity keeps gain 0, so a silent block is still sent and counted.
    if (v >= 0.0) {
        gain = v * v;
        if (gain >= 1.0) {
            sendPassed(*port, std::move(audio));
            return;
        }
    }
    const auto& src = audio->peekBuffer();
    const std::size_t n = src.size();
    auto result = port->reuseAudio(n);
    auto& dst = result->editBuffer();
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i] * gain;
    result->setBufferSize(audio->getBufferSize());
    port->send(std::move(result));
    ++sent;
    passedOn = nullptr;
}

void InstrumentAudioOutModule::sendPassed(Port::OutputPort& port, std::shared_ptr<Signal::AudioSignal> audio) {
    port.send(std::move(audio));
    ++sent;
    passedOn = &port;
}

void InstrumentAudioOutModule::releasePassedBlock() {
    // After a scaled block passedOn is null, so that block stays on the port.
    if (passedOn) passedOn->clearLastSignal();
    passedOn = nullptr;
}

void InstrumentAudioOutModule::accept(IVisitor& visitor) { visitor.visit(*this); }

} // namespace Engine::Module
