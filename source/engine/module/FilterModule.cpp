/*
 * Filters audio blocks with a biquad whose cutoff a control curve may move. A single filter goes
 * through process, which takes the inputs and renders them; processVoices takes many filters, runs
 * those with a steady cutoff side by side in lanes and renders the others singly. Both ways
 * continue the same biquad memory and sample count, so a filter may change between them from block
 * to block. Parameters are read anew for each block, which is how message updates take effect.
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
    // Made once here and passed on by the copy constructor, so a module and its clones work with
    // one set of swept designs.
    designs = std::make_shared<Util::SweptDesigns>();
    createPorts();
}

// Parameters and ports are the copy's own, while filter memory and sample count carry over, so the
// copy continues where the other stands. The held design is not copied; heldCoefs fills it when
// first needed.
FilterModule::FilterModule(const FilterModule& other) : BaseModule(), Parameters() {
    name = other.name;
    filterType = addParam<FilterType>(other.filterType->getName(), other.filterType->value);
    cutoff = addParam<double>(other.cutoff->getName(), other.cutoff->value);
    resonance = addParam<double>(other.resonance->getName(), other.resonance->value);
    envamount = addParam<double>(other.envamount->getName(), other.envamount->value);
    biquad = other.biquad;
    filtered = other.filtered;
    designs = other.designs;
    createPorts();
}

FilterModule::~FilterModule() = default;

// The order matters: take and render fetch ports by index, with "in" as input 0 and "cutoffCV" as
// input 1.
void FilterModule::createPorts() {
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Audio));
    inputPorts.push_back(std::make_shared<Port::InputPort>("in", Signal::SignalType::Audio));
    inputPorts.push_back(std::make_shared<Port::InputPort>("cutoffCV", Signal::SignalType::Control));
}

std::unique_ptr<IModule> FilterModule::clone() const { return std::make_unique<FilterModule>(*this); }

// The raw pointers in the result point into the signals held beside them, so they are valid only
// while the Taken lives. A missing port, or a signal of another kind, leaves them null.
FilterModule::Taken FilterModule::take() {
    // Input and control curve are read in place; their signals are held meanwhile.
    Taken t;
    if (auto* port = inputPort(0, "in")) {
        t.inSignal = port->get();
        if (const auto* in = Signal::AudioSignal::of(t.inSignal.get())) {
            t.x = in->peekBuffer().data();
            t.xCount = in->peekBuffer().size();
        }
    }
    if (auto* port = inputPort(1, "cutoffCV")) {
        t.cvSignal = port->get();
        // An empty curve counts as no curve, so a non-null cv has at least one value.
        if (const auto* sig = dynamic_cast<const Signal::ControlSignal*>(t.cvSignal.get()))
            if (!sig->getControlValues().empty()) t.cv = &sig->getControlValues();
    }
    return t;
}

void FilterModule::render(Core::AudioContext& ctx, Taken& t) {
    const std::size_t n = ctx.bufferSize > 0 ? static_cast<std::size_t>(ctx.bufferSize) : 0;
    Port::OutputPort* out = outputPort(0, "out");
    // Without an output port a temporary block is filled and dropped, which keeps the filter
    // memory moving.
    std::shared_ptr<Signal::AudioSignal> block =
        out ? out->reuseAudio(n) : std::make_shared<Signal::AudioSignal>(std::vector<double>(n), n);
    auto& buf = block->editBuffer();
    buf.resize(n);
    // The count passed is that of the samples before this block, so it is raised only afterwards:
    // with blocks of 512 the third call gets 1024.
    biquad.process(t.x, t.xCount, buf.data(), n, static_cast<int>(filterType->value), cutoff->value,
                   resonance->value, envamount->value, ctx.sampleRate, t.cv ? t.cv->data() : nullptr,
                   t.cv ? t.cv->size() : 0, designs.get(), filtered);
    filtered += n;
    block->setBufferSize(n);
    if (out) out->send(std::move(block));
}

const Util::Biquad::Coefs& FilterModule::heldCoefs(double fc, int sampleRate) {
    using Util::Biquad;
    const int type = static_cast<int>(filterType->value);
    const double limited = Biquad::limitCutoff(fc, sampleRate);
    const double sr = static_cast<double>(sampleRate);
    const double twoQ = Biquad::workingTwoQ(resonance->value);
    // The comparison uses the limited cutoff, the value actually designed for, so two requests
    // limited to the same frequency share one design. Any other change in type, rate or resonance
    // designs again.
    if (held.type != type || !(held.fc == limited) || held.sampleRate != sr || !(held.twoQ == twoQ)) {
        held = HeldDesign{type, limited, sr, twoQ, Biquad::design(type, limited, sr, twoQ)};
    }
    return held.coefs;
}

void FilterModule::process(Core::AudioContext& ctx) {
    Taken t = take();
    render(ctx, t);
}

// filters[i] belongs to contexts[i]. A filter may appear only once per call, since its memory is
// copied on joining a group and written back after the run. None may feed another in the same
// call: grouped inputs are taken before grouped outputs are sent.
void FilterModule::processVoices(FilterModule* const* filters, Core::AudioContext* const* contexts,
                                 std::size_t count) {
    using Util::Biquad;
    // Fewer side by side than this run one by one.
    constexpr std::size_t kFewest = 2;
    // A lane's input shorter than the block, or none, reads as silence from here.
    constexpr std::size_t kPadded = 4096;
    // Static because each lane takes 32 KiB (4096 doubles), much for a stack; calls must therefore
    // not overlap.
    static double padded[Biquad::kLanes][kPadded];

    FilterModule* group[Biquad::kLanes];
    Taken taken[Biquad::kLanes];
    std::shared_ptr<Signal::AudioSignal> blocks[Biquad::kLanes];
    Biquad::Coefs coefs[Biquad::kLanes];
    Biquad memory[Biquad::kLanes];
    const double* in[Biquad::kLanes];
    double* out[Biquad::kLanes];
    Port::OutputPort* ports[Biquad::kLanes];
    std::size_t at = 0;
    while (at < count) {
        // The first filter not yet handled sets the group's rate and size. With rates 48000,
        // 44100, 48000 and equal blocks, the first and third share a group and the second is
        // rendered alone in between.
        const int rate = contexts[at]->sampleRate;
        const int frames = contexts[at]->bufferSize;
        const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;
        std::size_t lanes = 0;
        // the next filters of this block size and rate, up to a group; any
        // other goes alone
        for (; at < count && lanes < Biquad::kLanes; ++at) {
            FilterModule& f = *filters[at];
            Core::AudioContext& ctx = *contexts[at];
            Taken t = f.take();
            double fc = 0.0;
            Port::OutputPort* port = f.outputPort(0, "out");
            const bool alike = ctx.sampleRate == rate && ctx.bufferSize == frames;
            // heldCutoff comes last because it sets fc, the one cutoff used for the whole block.
            // Blocks above kPadded go alone since they would not fit the padding.
            if (!port || n == 0 || n > kPadded || !alike ||
                !Biquad::heldCutoff(f.cutoff->value, f.envamount->value, t.cv ? t.cv->data() : nullptr,
                                    t.cv ? t.cv->size() : 0, n, fc)) {
                // The inputs already taken are handed on, so the ports are not read twice. The
                // continue still advances at but uses no lane.
                f.render(ctx, t);
                continue;
            }
            coefs[lanes] = f.heldCoefs(fc, rate);
            memory[lanes] = f.biquad;
            // an input block nobody else holds is filtered in place and sent on
            blocks[lanes] = t.x && t.xCount >= n ? port->takeOver(t.inSignal, n) : nullptr;
            if (blocks[lanes]) {
                in[lanes] = blocks[lanes]->editBuffer().data();
            } else if (t.x && t.xCount >= n) {
                in[lanes] = t.x;
            } else {
                // With 300 samples given for a block of 512, the other 212 are zeros; without
                // input all 512 are, and the filter rings out.
                double* pad = padded[lanes];
                const std::size_t given = t.x ? t.xCount : 0;
                for (std::size_t i = 0; i < n; ++i) pad[i] = i < given ? t.x[i] : 0.0;
                in[lanes] = pad;
            }
            if (!blocks[lanes]) blocks[lanes] = port->reuseAudio(n);
            // After a takeover this is the same buffer as the input, so the run has to read each
            // sample before writing it.
            out[lanes] = blocks[lanes]->editBuffer().data();
            ports[lanes] = port;
            group[lanes] = &f;
            // Keeps the input signal alive until the run is over, as the lane may read straight
            // from it.
            taken[lanes] = std::move(t);
            ++lanes;
        }
        // One lane runs on its filter's own biquad, so nothing is copied back. With no lanes, when
        // all were rendered alone, both loops do nothing.
        if (lanes >= kFewest) {
            Biquad::runLanes(coefs, memory, in, out, lanes, n);
            for (std::size_t l = 0; l < lanes; ++l) group[l]->biquad = memory[l];
        } else {
            for (std::size_t l = 0; l < lanes; ++l) group[l]->biquad.run(coefs[l], in[l], n, out[l], n);
        }
        for (std::size_t l = 0; l < lanes; ++l) {
            FilterModule& f = *group[l];
            // Advances the count as render does, so a later swept block starts from the right
            // sample.
            f.filtered += n;
            blocks[l]->setBufferSize(n);
            ports[l]->send(std::move(blocks[l]));
            // Lets go of the input and curve now; otherwise the array would hold them while the
            // next group runs.
            taken[l] = Taken{};
        }
    }
}

void FilterModule::subscribe() {
    Util::subscribeInfoAndUpdates(*this);
}

void FilterModule::accept(IVisitor& visitor) { visitor.visit(*this); }

// The type goes out as its integer. Updates address the first two by the names "type" and
// "cutoff", whatever their report keys are.
nlohmann::json FilterModule::parameterReport() const {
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
            // 3 or -1 leaves the type unchanged without a warning, and so does 2.0, which is not
            // an integer in JSON terms.
            const int v = value.get<int>();
            if (v >= 0 && v <= 2) filterType->value = static_cast<FilterType>(v);
        }
    } else {
        Util::setNumberParam(std::array{cutoff, resonance, envamount}, parameter, value);
    }
}

} // namespace Engine::Module
