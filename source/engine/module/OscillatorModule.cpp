/*
 * Renders one block of a waveform per call at the context frequency, transposed by the pitch
 * parameter and steered by an optional control curve. process gathers frequency and curve and
 * passes them to osc, which carries the phase from block to block so that the wave continues
 * without a jump. ModuleUpdated messages change waveform and pitch, and the next block picks the
 * new values up.
 */
#include "engine/module/OscillatorModule.hpp"

#include <cmath>
#include <iostream>

#include "common/Event.hpp"
#include "common/IVisitor.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/util/ParamMessages.hpp"

namespace Engine::Module {

static AutoRegister oscModuleReg("oscillator", [](std::string name) -> std::unique_ptr<IModule> {
    return std::make_unique<OscillatorModule>(std::move(name));
});

OscillatorModule::OscillatorModule() : OscillatorModule(std::string("OscillatorModule")) {}

OscillatorModule::OscillatorModule(std::string moduleName) {
    name = std::move(moduleName);
    waveform = addParam<WaveformType>("waveform", WaveformType::Sine);
    pitch = addParam<double>("pitch", 0.0);
    createPorts();
}

// The bases are built fresh instead of copied, and the parameters are created anew from the
// other's values, so a later change on one module does not reach the other.
OscillatorModule::OscillatorModule(const OscillatorModule& other) : BaseModule(), Parameters() {
    name = other.name;
    waveform = addParam<WaveformType>(other.waveform->getName(), other.waveform->value);
    pitch = addParam<double>(other.pitch->getName(), other.pitch->value);
    osc.phase = other.osc.phase;
    createPorts();
}

OscillatorModule::~OscillatorModule() = default;

void OscillatorModule::createPorts() {
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Audio));
    inputPorts.push_back(std::make_shared<Port::InputPort>("freqcv", Signal::SignalType::Control));
}

std::unique_ptr<IModule> OscillatorModule::clone() const {
    auto copy = std::make_unique<OscillatorModule>(*this);
    // The copy constructor carries the phase over; a clone has to begin its wave at the start
    // instead.
    copy->osc.phase = 0.0;
    return copy;
}

void OscillatorModule::process(Core::AudioContext& ctx) {
    const std::size_t n = ctx.bufferSize > 0 ? static_cast<std::size_t>(ctx.bufferSize) : 0;
    const double sr = static_cast<double>(ctx.sampleRate);
    // Pitch counts semitones: at 440 Hz, 12 gives 880 and -12 gives 220.
    const double f = std::pow(2.0, pitch->value / 12.0) * ctx.frequency;

    // The control curve is read in place; the signal is held while it is read.
    std::shared_ptr<Signal::ISignal> cvSignal;
    const double* cv = nullptr;
    std::size_t cvCount = 0;
    if (auto* port = inputPort(0, "freqcv")) {
        cvSignal = port->get();
        if (const auto* sig = dynamic_cast<const Signal::ControlSignal*>(cvSignal.get())) {
            // It is static so that cv stays valid after this block ends. A non-null cv with a
            // count of 0 tells render that a curve is connected but empty, while null means none
            // at all.
            static constexpr double kNone = 0.0; // an empty curve still counts as present
            const auto& values = sig->getControlValues();
            cv = values.empty() ? &kNone : values.data();
            cvCount = values.size();
        }
    }
    // Modules that process later with the same context read the transposed frequency. The curve's
    // effect is not part of it.
    ctx.frequency = f;

    Port::OutputPort* out = outputPorts.empty() ? nullptr : outputPorts.front().get();
    if (!out) {
        // the phase moves on even without an output
        std::vector<double> scratch(n);
        osc.render(scratch.data(), n, static_cast<int>(waveform->value), f, sr, cv, cvCount);
        std::cerr << "OscillatorModule: no output port 0 available\n";
        return;
    }
    auto block = out->reuseAudio(n);
    auto& buf = block->editBuffer();
    // render writes n samples through a bare pointer, so the buffer must have that size first.
    buf.resize(n);
    osc.render(buf.data(), n, static_cast<int>(waveform->value), f, sr, cv, cvCount);
    block->setBufferSize(n);
    out->send(std::move(block));
}

void OscillatorModule::subscribe() {
    subscribeHandler(Event::ModuleUpdated, [this](const nlohmann::json& p) { handleModuleUpdated(p); });
}

void OscillatorModule::accept(IVisitor& visitor) { visitor.visit(*this); }

void OscillatorModule::handleModuleUpdated(const nlohmann::json& payload) {
    if (!isAddressedByModuleUpdate(payload)) return;
    std::string parameter;
    const nlohmann::json* found = nullptr;
    if (!Util::readParameterUpdate(payload, parameter, found)) return;
    const nlohmann::json& value = *found;
    if (parameter == "waveform") {
        if (value.is_string()) {
            // The order must follow WaveformType, because the index is cast to it: "triangle" is
            // found at 2 and becomes Triangle.
            static const char* const names[] = {"sine", "square", "triangle", "sawtooth", "noise"};
            const std::string text = value.get<std::string>();
            for (int i = 0; i < 5; ++i) {
                if (text == names[i]) {
                    waveform->value = static_cast<WaveformType>(i);
                    return;
                }
            }
            std::cerr << "\33[33mWarning: Unknown waveform type " << text << " for parameter "
                      << parameter << " in module " << name << "\33[0m" << std::endl;
        } else if (value.is_number_integer()) {
            const int v = value.get<int>();
            if (v >= 0 && v <= 3) waveform->value = static_cast<WaveformType>(v);
        }
    } else if (parameter == "pitch") {
        // Taken without a range limit; process turns it into a frequency factor at the next block.
        pitch->value = Util::jsonNumber(value);
    }
}

} // namespace Engine::Module
