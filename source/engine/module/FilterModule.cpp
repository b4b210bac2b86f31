/*
 * Filters one audio block per process call through a biquad whose memory carries over to the next
 * block. The cutoff may follow a control curve; input, curve, parameters and the running sample
 * position all go into a single biquad.process call, and the result is sent on "out". The update
 * handler changes the parameter objects between blocks, so a new value is heard from the next
 * block on. Clones have their own parameters and filter memory but use one common SweptDesigns
 * object.
 */
#include "engine/module/FilterModule.hpp"

#include <array>
#include <iostream>

#include "common/Event.hpp"
#include "common/IVisitor.hpp"
#include "common/MessageKeys.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/util/ParamMessages.hpp"

namespace Engine::Module {

static AutoRegister filterModuleReg("filter", [](std::string name) -> std::unique_ptr<IModule> {
    return std::make_unique<FilterModule>(std::move(name));
});

FilterModule::FilterModule() : FilterModule(std::string("FilterModule")) {}

FilterModule::FilterModule(std::string moduleName) {
    filterType = addParam<FilterType>("type", FilterType::LowPass);
    cutoff = addParam<double>("cutoff", 1000.0);
    resonance = addParam<double>("resonance", 1.0);
    envamount = addParam<double>("envamount", 2000.0);
    name = std::move(moduleName);
    designs = std::make_shared<Util::SweptDesigns>();
    createPorts();
}

FilterModule::FilterModule(const FilterModule& other) : BaseModule(), Parameters() {
    name = other.name;
    filterType = addParam<FilterType>(other.filterType->getName(), other.filterType->value);
    cutoff = addParam<double>(other.cutoff->getName(), other.cutoff->value);
    resonance = addParam<double>(other.resonance->getName(), other.resonance->value);
    envamount = addParam<double>(other.envamount->getName(), other.envamount->value);
    biquad = other.biquad;
    // The position goes with the copied filter memory, so a clone counts on from the original's
    // place.
    filtered = other.filtered;
    designs = other.designs;
    createPorts();
}

FilterModule::~FilterModule() = default;

void FilterModule::createPorts() {
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Audio));
    // The order matters: process asks for "in" at index 0 and "cutoffCV" at index 1.
    inputPorts.push_back(std::make_shared<Port::InputPort>("in", Signal::SignalType::Audio));
    inputPorts.push_back(std::make_shared<Port::InputPort>("cutoffCV", Signal::SignalType::Control));
}

std::unique_ptr<IModule> FilterModule::clone() const { return std::make_unique<FilterModule>(*this); }

void FilterModule::process(Core::AudioContext& ctx) {
    const std::size_t n = ctx.bufferSize > 0 ? static_cast<std::size_t>(ctx.bufferSize) : 0;

    // Input and control curve are read in place; their signals are held meanwhile.
    std::shared_ptr<Signal::ISignal> inSignal;
    const Signal::AudioSignal* in = nullptr;
    if (auto* port = inputPort(0, "in")) {
        inSignal = port->get();
        in = dynamic_cast<const Signal::AudioSignal*>(inSignal.get());
    }
    std::shared_ptr<Signal::ISignal> cvSignal;
    // Stays null when there is no curve or an empty one; the biquad then gets a null pointer and a
    // count of 0.
    const std::vector<double>* cv = nullptr;
    if (auto* port = inputPort(1, "cutoffCV")) {
        cvSignal = port->get();
        if (const auto* sig = dynamic_cast<const Signal::ControlSignal*>(cvSignal.get()))
            if (!sig->getControlValues().empty()) cv = &sig->getControlValues();
    }

    Port::OutputPort* out = outputPort(0, "out");
    std::shared_ptr<Signal::AudioSignal> block =
        out ? out->reuseAudio(n) : std::make_shared<Signal::AudioSignal>(std::vector<double>(n), n);
    auto& buf = block->editBuffer();
    buf.resize(n);
    // Without input the filter still runs for n samples, with a null pointer and a count of 0, so
    // a connected output gets its block all the same.
    const double* x = in ? in->peekBuffer().data() : nullptr;
    const std::size_t xCount = in ? in->peekBuffer().size() : 0;
    biquad.process(x, xCount, buf.data(), n, static_cast<int>(filterType->value), cutoff->value,
                   resonance->value, envamount->value, ctx.sampleRate, cv ? cv->data() : nullptr,
                   cv ? cv->size() : 0, designs.get(), filtered);
    // Raised after the call, so the biquad gets the position of the block's first sample: 0, 512,
    // 1024 for blocks of 512.
    filtered += n;
    block->setBufferSize(n);
    if (out) out->send(std::move(block));
}

void FilterModule::subscribe() {
    Util::subscribeInfoAndUpdates(*this);
}

void FilterModule::accept(IVisitor& visitor) { visitor.visit(*this); }

nlohmann::json FilterModule::parameterReport() const {
    // The filter type is reported as its number, the same 0 to 2 that an integer update accepts
    // and the biquad receives, so renumbering the enum changes all three.
    return {{Key::FilterType, static_cast<int>(filterType->value)},
            {Key::CutoffFrequency, cutoff->value},
            {resonance->getName(), resonance->value},
            {envamount->getName(), envamount->value}};
}

void FilterModule::handleGetModuleInfo(const nlohmann::json& payload) { Util::answerModuleInfo(*this, payload); }

void FilterModule::handleModuleUpdated(const nlohmann::json& payload) {
    if (!isAddressedByModuleUpdate(payload)) return;
    std::string parameter;
    const nlohmann::json* found = nullptr;
    if (!Util::readParameterUpdate(payload, parameter, found)) return;
    const nlohmann::json& value = *found;
    // The type is handled here because it takes text or an integer, while the other parameters are
    // plain numbers.
    if (parameter == "type") {
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            if (text == "lowpass") filterType->value = FilterType::LowPass;
            else if (text == "highpass") filterType->value = FilterType::HighPass;
            else if (text == "bandpass") filterType->value = FilterType::BandPass;
            else
                std::cerr << "\33[33mWarning: Unknown filter type " << text << " for parameter "
                          << parameter << " in module " << name << "\33[0m" << std::endl;
        } else if (value.is_number_integer()) {
            const int v = value.get<int>();
            // Checked before the cast, so 3 or -1 leaves the type unchanged, without the warning
            // an unknown text gets.
            if (v >= 0 && v <= 2) filterType->value = static_cast<FilterType>(v);
        }
    } else {
        Util::setNumberParam(std::array{cutoff, resonance, envamount}, parameter, value);
    }
}

} // namespace Engine::Module
