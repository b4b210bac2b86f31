/*
 * Turns note events into audio by mixing recorded samples from a fixed pool of voices. A process
 * call first drains the input port, where note-ons claim voices and note-offs release them, then
 * adds the active voices into one block and sends it. An event therefore acts from the first
 * sample of the block. Voices carry their own copy of the sample data and their own play position
 * from block to block.
 */
#include "engine/module/SamplerModule.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/IVisitor.hpp"
#include "common/Logger.hpp"
#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"

namespace Engine::Module {

static AutoRegister samplerModuleReg("sampler", [](std::string name) -> std::unique_ptr<IModule> {
    return std::make_unique<SamplerModule>(std::move(name));
});

SamplerModule::SamplerModule() : SamplerModule(std::string("SamplerModule")) {}

SamplerModule::SamplerModule(std::string moduleName)
{
    name = std::move(moduleName);
    samples = addParam<SampleMap>("samples", SampleMap{});
    inputPorts.push_back(std::make_shared<Port::InputPort>("Sampler Event Input", Signal::SignalType::Event));
    outputPorts.push_back(std::make_shared<Port::OutputPort>("Sampler Audio Output", Signal::SignalType::Audio));
    // The pool keeps this size, so pointers from findFreeVoice stay valid while a voice is filled
    // in.
    voices.resize(maxVoices);
}

SamplerModule::SamplerModule(const SamplerModule& other)
    : BaseModule(other),
      Parameters(other),
      samples(other.samples),
      voices(other.voices),
      maxVoices(other.maxVoices),
      reportedMissing(other.reportedMissing)
{
}

SamplerModule::~SamplerModule() = default;

std::unique_ptr<IModule> SamplerModule::clone() const
{
    // The copy constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<IModule>(new SamplerModule(*this));
}

void SamplerModule::accept(IVisitor& visitor) { visitor.visit(*this); }

SampleVoice* SamplerModule::findFreeVoice()
{
    for (auto& v : voices)
        if (!v.active)
            return &v;
    return nullptr;
}

void SamplerModule::triggerSample(int note, double gain)
{
    const auto it = samples->value.find(note);
    if (it == samples->value.end()) {
        // Reported once per note: a sampler without samples gets this for every note.
        const bool known = note >= 0 && note < 128;
        // The range check must come first: std::bitset::test throws for positions of 128 and up.
        // Notes outside 0..127 are logged on each trigger.
        if (!known || !reportedMissing.test(static_cast<size_t>(note))) {
            if (known)
                reportedMissing.set(static_cast<size_t>(note));
            ZV_LOG(LogLevel::ERROR, "[SamplerModule] No sample loaded for note %d", note);
        }
        return;
    }
    // A note that is already sounding gets a further voice, so repeats overlap until stopSample
    // ends them together.
    SampleVoice* voice = findFreeVoice();
    if (voice == nullptr) {
        ZV_LOG(LogLevel::ERROR, "[SamplerModule] No free voices available");
        return;
    }
    // Copying the data lets the voice outlive changes to the shared map; position must restart
    // along with it.
    voice->data.assign(it->second.samples.begin(), it->second.samples.end());
    voice->note = note;
    voice->position = 0;
    voice->active = true;
    voice->sampleRate = it->second.sampleRate;
    voice->gain = gain;
}

void SamplerModule::stopSample(int note)
{
    for (auto& v : voices)
        if (v.active && v.note == note)
            v.active = false;
}

std::shared_ptr<Signal::AudioSignal> SamplerModule::mixVoices(const Core::AudioContext& context)
{
    if (context.bufferSize < 0)
        throw std::length_error("SamplerModule: negative block size");
    const auto n = static_cast<size_t>(context.bufferSize);
    std::shared_ptr<Signal::AudioSignal> block;
    if (!outputPorts.empty() && outputPorts[0])
        block = outputPorts[0]->reuseAudio(n);
    else
        block = std::make_shared<Signal::AudioSignal>(std::vector<double>(n), n);
    auto& out = block->editBuffer();
    // Voices add into the block, so whatever a reused buffer still holds has to be cleared first.
    out.assign(n, 0.0);
    block->setBufferSize(n);

    for (auto& v : voices) {
        if (!v.active)
            continue;
        // A sample ending exactly with the block is found finished next block.
        const size_t left = v.position < v.data.size() ? v.data.size() - v.position : 0;
        // With 512-sample blocks, a 1000-sample recording plays 512, then 488; 488 < 512 frees the
        // voice and the rest of the block gets nothing from it. A block size of 0 leaves voices
        // active and unmoved.
        const size_t m = std::min(n, left);
        const double* src = v.data.data() + v.position;
        for (size_t j = 0; j < m; ++j)
            out[j] += src[j] * v.gain;
        v.position += m;
        if (m < n)
            v.active = false;
    }
    double peak = 0.0;
    for (double s : out)
        peak = std::max(peak, std::fabs(s));
    // The scale is worked out per block: a peak of 1.6 multiplies this block by 0.625, while a
    // block peaking at 1 or below passes unchanged.
    if (peak > 1.0) {
        const double scale = 1.0 / peak;
        for (double& s : out)
            s *= scale;
    }
    return block;
}

void SamplerModule::process(Core::AudioContext& context)
{
    if (!inputPorts.empty() && inputPorts[0]) {
        while (auto signal = inputPorts[0]->get()) {
            auto event = std::dynamic_pointer_cast<Signal::EventSignal>(signal);
            if (!event)
                break; // another kind of signal ends the drain
            const uint8_t* data = event->getData();
            if (event->getEventType() == Signal::EventType::NoteOn)
                triggerSample(data[0], data[1] / 127.0);
            else if (event->getEventType() == Signal::EventType::NoteOff)
                stopSample(data[0]);
        }
    }
    // Mixing runs even without an output port, so voices still advance and finish.
    auto block = mixVoices(context);
    if (!outputPorts.empty() && outputPorts[0])
        outputPorts[0]->send(block);
}

} // namespace Engine::Module
