#include "engine/module/Instrument.hpp"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "common/IVisitor.hpp"
#include "common/MessageKeys.hpp"
#include "engine/AditiveMix.hpp"
#include "engine/EventSignal.hpp"
#include "engine/InputPort.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/OutputPort.hpp"
#include "engine/export/JSONExporter.hpp"
#include "engine/module/FilterModule.hpp"
#include "engine/module/InstrumentAudioOutModule.hpp"

namespace Engine::Module {

static AutoRegister instrumentModuleReg("instrument", [](std::string name) -> std::unique_ptr<IModule> {
    return std::make_unique<Instrument>(std::move(name));
});

namespace {
const std::string kEventInput = "Instrument Event Input";
const std::string kAudioInput = "Instrument Audio Input";
const std::string kAudioOutput = "Instrument Audio Output";
const std::string kOutputModuleName = "instrument_audio_out";
} // namespace

Instrument::Instrument() : Instrument("InstrumentModule") {}

Instrument::Instrument(std::string moduleName) {
    name = std::move(moduleName);
    createPorts();
    audioInput = getInputPortByName(kAudioInput);
}

// The voice manager is built anew with the same number of voices, so sounding notes, prepared
// graphs and held-back note-offs stay with the original.
Instrument::Instrument(const Instrument& other)
    : ModuleGroup(other), slot(other.slot), voiceManager(other.voiceManager.getMaxVoices()) {
    // The base copy made fresh ports of the same names.
    eventInput = getInputPortByName(kEventInput);
    audioOutput = getOutputPortByName(kAudioOutput);
    audioInput = other.audioInput ? getInputPortByName(other.audioInput->getName()) : nullptr;
    reserveScratch();
}

Instrument::~Instrument() {
    audioInput.reset();
}

void Instrument::createPorts() {
    eventInput = std::make_shared<Port::InputPort>(kEventInput, Signal::SignalType::Event);
    inputPorts.push_back(eventInput);
    inputPorts.push_back(std::make_shared<Port::InputPort>(kAudioInput, Signal::SignalType::Audio));
    audioOutput = std::make_shared<Port::OutputPort>(kAudioOutput, Signal::SignalType::Audio);
    outputPorts.push_back(audioOutput);
    reserveScratch();
}

void Instrument::reserveScratch() {
    voiceOutputs.resize(voiceManager.getMaxVoices());
    deferredNoteOffs.reserve(64);
    playing.reserve(voiceManager.getMaxVoices());
    blocks.reserve(voiceManager.getMaxVoices());
    sentBefore.reserve(voiceManager.getMaxVoices());
    filters.reserve(voiceManager.getMaxVoices());
    filterContexts.reserve(voiceManager.getMaxVoices());
    prepared.reserve(voiceManager.getMaxVoices());
    retired.reserve(kRetiredRoom);
}

std::unique_ptr<IModule> Instrument::clone() const {
    return std::make_unique<Instrument>(*this);
}

void Instrument::subscribe() {
    // Answers with an export of the template graph.
    subscribeHandler(std::string(Message::GetModuleInfo), [this](const nlohmann::json& payload) {
        if (!isAddressedByName(payload)) return;
        try {
            JSONExporter exporter;
            exporter.toJson(graph, 0);
            // Indent 0 gives line breaks without indentation, and the replace handler swaps
            // invalid UTF-8 for a replacement character instead of throwing.
            sendModuleInfo(exporter.document.dump(0, ' ', false, nlohmann::json::error_handler_t::replace));
        } catch (const std::exception& e) {
            ZV_LOG(LogLevel::ERROR, "Failed to send IPC message: %s", e.what());
        }
    });
}

void Instrument::accept(IVisitor& visitor) { visitor.visit(*this); }

void Instrument::resolveOutput() {
    const auto& modules = graph.getModules();
    OutputPlace& place = outputPlace;
    if (place.found && place.epoch == templateEpoch && place.moduleCount == modules.size() &&
        (place.module == OutputPlace::kNone || modules[place.module].get() == place.templateModule))
        return;
    place = OutputPlace{};
    place.found = true;
    place.epoch = templateEpoch;
    place.moduleCount = modules.size();
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (modules[i]->getName().find(kOutputModuleName) == std::string::npos) continue;
        // Only the first module carrying the name counts.
        auto* module = dynamic_cast<InstrumentAudioOutModule*>(modules[i].get());
        const auto port = module ? module->getOutputPortByName("out") : nullptr;
        if (!port) return;
        const auto& ports = module->getOutputPorts();
        place.port = static_cast<std::size_t>(std::find(ports.begin(), ports.end(), port) - ports.begin());
        place.module = i;
        place.templateModule = module;
        return;
    }
}

Instrument::VoiceOutput Instrument::findOutput(AudioGraph& voiceGraph) const {
    const auto& modules = voiceGraph.getModules();
    if (outputPlace.module >= modules.size()) return {};
    VoiceOutput found;
    found.module = dynamic_cast<InstrumentAudioOutModule*>(modules[outputPlace.module].get());
    if (!found.module || outputPlace.port >= found.module->getOutputPorts().size()) return {};
    found.port = found.module->getOutputPorts()[outputPlace.port];
    return found;
}

Instrument::VoiceOutput* Instrument::outputOf(const Core::Voice* voice) {
    const auto& pool = voiceManager.getVoices();
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (pool[i].get() == voice) return &voiceOutputs[i];
    return nullptr;
}

void Instrument::keepVoicesPrepared(bool on) {
    preparing = on;
    if (!on) {
        prepared.clear();
        lastUnprimed = false;
    }
}

std::size_t Instrument::prepareVoices(std::size_t budget) {
    if (!preparing) return 0;
    resolveOutput();
    if (preparedEpoch != templateEpoch) {
        // dropped piece by piece in later turns
        for (auto& stale : prepared) retire(std::move(stale));
        prepared.clear();
        lastUnprimed = false;
        preparedEpoch = templateEpoch;
    }
    using Clock = std::chrono::steady_clock;
    std::size_t made = 0;
    for (; made < budget; ++made) {
        const auto begun = Clock::now();
        if (lastUnprimed) {
            prepared.back()->prepareBuffers(blockFrames);
            lastUnprimed = false;
            primeTime = Clock::now() - begun;
        } else if (prepared.size() < voiceManager.getMaxVoices()) {
            prepared.push_back(graph.clone());
            lastUnprimed = true;
            cloneTime = Clock::now() - begun;
        } else {
            break;
        }
    }
    return made;
}

void Instrument::retire(std::unique_ptr<AudioGraph> old) {
    if (!old || old->getModules().empty()) return;
    // Without room (turns that did not run) it goes at once.
    if (retired.size() < kRetiredRoom) retired.push_back(std::move(old));
}

bool Instrument::dropRetiredVoice() {
    if (retired.empty()) return false;
    retired.pop_back();
    return true;
}

void Instrument::startNote(int note, float velocity) {
    // Clone only for a note that will get a voice.
    const auto target = voiceManager.findFreeVoice();
    if (!target) return;
    std::unique_ptr<AudioGraph> voiceGraph;
    if (!prepared.empty() && preparedEpoch == templateEpoch) {
        // one with its buffers made first
        if (lastUnprimed && prepared.size() > 1) std::swap(prepared.back(), prepared[prepared.size() - 2]);
        else lastUnprimed = false;
        voiceGraph = std::move(prepared.back());
        prepared.pop_back();
    } else {
        voiceGraph = graph.clone();
    }
    // The graph the voice played before is kept to be deleted between
    // blocks; the voice then takes the new one in place of an empty graph.
    AudioGraph fresh = std::move(*voiceGraph);
    *voiceGraph = std::move(target->graph);
    retire(std::move(voiceGraph));
    auto voice = voiceManager.noteOn(note, velocity, std::move(fresh));
    if (!voice) return;
    resolveOutput();
    if (VoiceOutput* out = outputOf(voice.get())) *out = findOutput(voice->graph);
    if (note >= 0 && note < static_cast<int>(startedThisBlock.size())) startedThisBlock[note] = true;
}

void Instrument::handleEvents() {
    // The order counts: a held-back note-off has to act before a new note-on of the same number,
    // or it could release the new voice.
    startedThisBlock.fill(false);
    // Note-offs held back from the previous block come first.
    for (int note : deferredNoteOffs) voiceManager.noteOff(note);
    deferredNoteOffs.clear();

    if (!eventInput) return;
    while (auto signal = eventInput->get()) {
        if (signal->getType() != Signal::SignalType::Event) break;
        const auto* event = dynamic_cast<const Signal::EventSignal*>(signal.get());
        if (!event) break;
        const int note = event->getData()[0];
        const unsigned velocityByte = event->getData()[1];
        switch (event->getEventType()) {
        case Signal::EventType::NoteOn:
            startNote(note, static_cast<float>(velocityByte / 127.0));
            break;
        case Signal::EventType::NoteOff:
            // A note shorter than a block is released one block later, so it sounds.
            if (startedThisBlock[note])
                deferredNoteOffs.push_back(note);
            else
                voiceManager.noteOff(note);
            break;
        default:
            break;
        }
    }
}

namespace {

// Cache hints for the modules a few steps ahead of a group, one level of
// pointers a step: a module's object, then its port lists, then its ports
// (and a filter's parameter values), then their queues and links, each read
// from what the hint a step before brought in. A module's object is taken to
// be up to eight lines long.
void hintSpan(const void* object, std::size_t bytes) {
    const char* at = static_cast<const char*>(object);
    for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(at + k);
}

void hintPortLists(Module::IModule* m) {
    __builtin_prefetch(m->getInputPorts().data());
    __builtin_prefetch(m->getOutputPorts().data());
}

void hintPorts(Module::IModule* m) {
    if (typeid(*m) == typeid(Module::FilterModule)) static_cast<Module::FilterModule*>(m)->prefetchParameters();
    for (const auto& p : m->getInputPorts())
        if (p) hintSpan(p.get(), sizeof(Port::InputPort));
    for (const auto& p : m->getOutputPorts())
        if (p) hintSpan(p.get(), sizeof(Port::OutputPort));
}

void hintLinks(Module::IModule* m) {
    for (const auto& p : m->getInputPorts())
        if (p) p->prefetchQueue();
    for (const auto& p : m->getOutputPorts())
        if (p) p->prefetchConnections();
}

} // namespace

void Instrument::processVoices() {
    // Each voice's graph in its own order; the voices in groups of as many as
    // filters run side by side, each group a module at a time. The same
    // filter of every voice of a group then runs side by side, and the
    // group's blocks stay in the cache from one module to the next; the
    // modules a few steps ahead are brought in meanwhile.
    constexpr std::size_t kGroup = FilterModule::kSideBySide;
    for (std::size_t first = 0; first < playing.size(); first += kGroup) {
        const std::size_t end = std::min(playing.size(), first + kGroup);
        std::size_t longest = 0;
        for (std::size_t v = first; v < end; ++v)
            longest = std::max(longest, playing[v]->graph.getExecutionOrder().size());
        for (std::size_t at = 0; at < longest; ++at) {
            filters.clear();
            filterContexts.clear();
            for (std::size_t v = first; v < end; ++v) {
                const auto& order = playing[v]->graph.getExecutionOrder();
                if (at + 4 < order.size()) hintSpan(order[at + 4], 8 * 64);
                if (at + 3 < order.size()) hintPortLists(order[at + 3]);
                if (at + 2 < order.size()) hintPorts(order[at + 2]);
                if (at + 1 < order.size()) hintLinks(order[at + 1]);
            }
            for (std::size_t v = first; v < end; ++v) {
                auto& graph = playing[v]->graph;
                const auto& order = graph.getExecutionOrder();
                if (at >= order.size()) continue;
                IModule* m = order[at];
                if (typeid(*m) == typeid(FilterModule)) {
                    filters.push_back(static_cast<FilterModule*>(m));
                    filterContexts.push_back(&graph.context);
                } else {
                    m->process(graph.context);
                }
            }
            if (!filters.empty())
                FilterModule::processVoices(filters.data(), filterContexts.data(), filters.size());
        }
    }
}

void Instrument::process(Core::AudioContext& context) {
    if (context.bufferSize > 0) blockFrames = static_cast<std::size_t>(context.bufferSize);
    voiceManager.removeInactiveVoices();
    handleEvents();

    playing.assign(voiceManager.getActiveVoices().begin(), voiceManager.getActiveVoices().end());
    blocks.clear();
    sentBefore.clear();
    for (const auto& voice : playing) {
        context.frequency = 440.0 * std::pow(2.0, static_cast<double>(voice->noteNumber - 69) / 12.0);
        context.velocity = static_cast<double>(voice->velocity);
        context.gate = voice->isActive();
        voice->graph.context = context;
        const VoiceOutput* out = outputOf(voice.get());
        sentBefore.push_back({out, out && out->module ? out->module->blocksSent() : 0});
    }
    processVoices();

    for (std::size_t v = 0; v < playing.size(); ++v) {
        const auto& voice = playing[v];
        const VoiceOutput* out = sentBefore[v].output;
        InstrumentAudioOutModule* outModule = out ? out->module : nullptr;

        std::shared_ptr<Signal::AudioSignal> block;
        // Only a block sent during this pass counts; an old one is silence.
        if (outModule && outModule->blocksSent() != sentBefore[v].sent) {
            block = out->port->getLastAudioSignal();
            outModule->releasePassedBlock();
        }
        if (!block) {
            voice->updateReleaseTail(0.0, context.bufferSize, context.sampleRate);
            continue;
        }
        // The peak only counts for a released voice.
        double peak = 0.0;
        if (voice->isReleased())
            for (double s : block->peekBuffer()) peak = std::max(peak, std::abs(s));
        voice->updateReleaseTail(peak, context.bufferSize, context.sampleRate);
        blocks.push_back(std::move(block));
    }
    playing.clear();

    if (!audioOutput) {
        blocks.clear();
        return;
    }
    const auto frames = static_cast<std::size_t>(std::max(context.bufferSize, 0));
    if (blocks.empty()) {
        auto silence = audioOutput->reuseAudio(frames);
        std::fill(silence->editBuffer().begin(), silence->editBuffer().end(), 0.0);
        audioOutput->send(std::move(silence));
        return;
    }
    const auto& strategy = voiceManager.getMixStrategy();
    if (dynamic_cast<Core::AditiveMix*>(strategy.get())) {
        // Same sum as AditiveMix::mix, written into a reused block.
        auto mixed = audioOutput->reuseAudio(frames);
        Core::AditiveMix::mixInto(blocks, mixed->editBuffer());
        mixed->setBufferSize(mixed->editBuffer().size());
        blocks.clear();
        audioOutput->send(std::move(mixed));
        return;
    }
    auto mixed = strategy->mix(blocks);
    blocks.clear();
    audioOutput->send(std::move(mixed));
}

} // namespace Engine::Module
