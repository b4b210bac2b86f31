/*
 * Runs the engine loop: each turn handles queued messages, prepares voices within a time budget
 * and, while playing, advances the bar position, renders one graph pass and waits until the next
 * block is due. Message handlers run inside the drain, between blocks, so their graph changes do
 * not meet a running pass. The tempo and bar position kept here are pushed into the sequencers.
 * Installing the output chain comes first: instrument loads look up its mixer, and pacing reads
 * the port it records.
 */
#include "engine/AudioEngine.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "common/Event.hpp"
#include "common/Logger.hpp"
#include "common/MessageKeys.hpp"
#include "engine/BaseModule.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/config/InstrumentBuilder.hpp"
#include "engine/config/InstrumentParser.hpp"
#include "engine/export/JSONExporter.hpp"
#include "engine/module/AudioOutModule.hpp"
#include "engine/module/Instrument.hpp"
#include "engine/module/MixModule.hpp"
#include "engine/module/PolyrhythmicSequencerModule.hpp"
#include "engine/util/Denormals.hpp"
#include "engine/util/HeapWarmup.hpp"
#include "engine/util/JsonRead.hpp"

using nlohmann::json;

namespace Engine {

namespace {

constexpr std::size_t kWarmHeapBytes = 16u << 20;

// A key the handler cannot do without; data that is no object is the
// library's type error 305, a missing key its out-of-range error 403.
const json& requiredKey(const json& data, const char* key) {
    // at() on a non-object would raise type error 304, so this check comes first.
    if (!data.is_object())
        Util::throwTypeError(305, std::string("cannot use operator[] with a string argument with ") +
                                      data.type_name(), data);
    return data.at(key);
}

// A key present with the value null still gives a pointer, so only a missing key or a non-object
// counts as absent.
const json* optionalKey(const json& data, const char* key) {
    if (!data.is_object()) return nullptr;
    auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
}

std::string readString(const json& j) { return j.get<std::string>(); }

// Numbers only (a boolean is refused).
double readDouble(const json& j) {
    if (!j.is_number()) Util::throwTypeError(302, std::string("type must be number, but is ") + j.type_name(), j);
    return j.get<double>();
}

std::string exportText(AudioGraph& graph, int flags) {
    JSONExporter exporter;
    exporter.toJson(graph, flags);
    // Indent 0 breaks lines without indenting them; invalid UTF-8 in a name is replaced instead of
    // making dump throw.
    return exporter.document.dump(0, ' ', false, json::error_handler_t::replace);
}

// fmod keeps the sign of its argument, so a negative remainder is lifted by one: 1.25 gives 0.25,
// and -0.25 gives 0.75.
double wrapPhase(double phase) {
    double p = std::fmod(phase, 1.0);
    if (p < 0.0) p += 1.0;
    return p;
}

} // namespace

AudioEngine::AudioEngine(const std::string& inboundSegment, const std::string& outboundSegment)
    : ipc(inboundSegment, outboundSegment) {}

AudioEngine::~AudioEngine() = default;

bool AudioEngine::initialize() {
    return installOutputChain([this] { return Module::ModuleFactory::instance().create("audio_out", &ipc.dispatcher); });
}

bool AudioEngine::initialize(std::shared_ptr<Core::IAudioOutputBackend> backend) {
    return installOutputChain([&]() -> std::unique_ptr<Module::IModule> {
        if (!backend) return nullptr;
        // This module does not come from the factory, so its name, type and id are given by hand.
        auto out = std::make_unique<Module::AudioOutModule>("audio_out_0", backend);
        out->setType("audio_out");
        out->setId(0);
        return out;
    });
}

bool AudioEngine::installOutputChain(const std::function<std::unique_ptr<Module::IModule>()>& makeOut) {
    // Eight tracks of sixteen voices: their first blocks find the heap mapped.
    Util::warmHeap(kWarmHeapBytes);
    // Copied once: pacing and the phase step work from these copies and do not read the context
    // again.
    bufferSize = graph.context.bufferSize;
    sampleRate = static_cast<double>(graph.context.sampleRate);
    try {
        // The output first: without a device nothing else is built.
        std::unique_ptr<Module::IModule> out = makeOut();
        std::unique_ptr<Module::IModule> mix = Module::ModuleFactory::instance().create("mix", &ipc.dispatcher);
        if (mix->getOutputPorts().empty() || (out && out->getInputPorts().empty()))
            throw std::runtime_error("output chain without ports");
        if (out) {
            auto mixPort = mix->getOutputPorts().front();
            graph.connect(mixPort, out->getInputPorts().front());
            // The raw pointer is taken before the move below empties out; the graph then owns the
            // module.
            audioOut = out.get();
            mixOut = mixPort;
            // With any other kind of output module the backend stays null, and the loop skips its
            // fades and its wait for room.
            if (auto* device = dynamic_cast<Module::AudioOutModule*>(out.get())) outputBackend = device->getBackend();
            graph.addModule(std::move(out));
        }
        graph.addModule(std::move(mix));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error building instrument: %s\n", e.what());
        // The modules built in the try block may be gone by now, so nothing recorded about them
        // may stay.
        audioOut = nullptr;
        mixOut.reset();
        outputBackend.reset();
        return false;
    }
    return true;
}

void AudioEngine::subscribeHandlers() {
    // A driver may subscribe before calling start, which subscribes too; the flag keeps each
    // handler from running twice per message.
    if (subscribed) return;
    subscribed = true;
    auto& d = ipc.dispatcher;
    d.subscribe(Event::PlayStateChanged, [this](const json& j) { onPlayStateChanged(j); });
    d.subscribe(std::string(Message::SetBpm), [this](const json& j) { onSetBpm(j); });
    d.subscribe(std::string(Message::GetScene), [this](const json& j) { onGetScene(j); });
    d.subscribe(std::string(Message::GetGraph), [this](const json& j) { onGetGraph(j); });
    d.subscribe(Event::InstrumentLoaded, [this](const json& j) { onInstrumentLoaded(j); });
    d.subscribe(Event::QuitApplication, [this](const json& j) { onQuit(j); });
    d.subscribe(std::string(Message::InstrDelete), [this](const json& j) { onInstrumentDelete(j); });
    d.subscribe(std::string(Message::InstrPath), [this](const json& j) { onInstrumentPath(j); });
}

void AudioEngine::start() {
    Util::enableDenormalFlush();
    // The order matters: running is set first and stopRequested read after it, while stop writes
    // them the other way round. Whichever way the two threads interleave, either this read sees
    // the request or stop's clearing of running comes last, so a stop is not lost.
    running.exchange(true);
    // A stop that came before start (a signal during initialize) still counts.
    if (stopRequested.load()) running.exchange(false);
    subscribeHandlers();
    bool wasPlaying = false;
    while (running.load()) {
        // Before the drain, so that what arrives meanwhile acts on this block.
        if (playing.load()) waitForOutputRoom();
        const std::uint64_t handled = drain();
        const std::size_t prepared = prepareVoices();
        // Read after the drain, so a play or pause handled this turn takes effect in the same
        // turn, and the fade and the branch below agree.
        const bool nowPlaying = playing.load();
        // Only a change of state fades. wasPlaying begins false, so the first start of playback
        // fades in as well.
        if (outputBackend && nowPlaying != wasPlaying) {
            // A pause ends the sound within a few milliseconds, a resume starts it
            // from silence: neither cuts into a waveform.
            if (nowPlaying)
                outputBackend->fadeInNext(kPauseFadeFrames);
            else
                outputBackend->fadeOutQueued(kPauseFadeFrames);
        }
        wasPlaying = nowPlaying;
        if (!nowPlaying) {
            // The first block after a resume then begins a new schedule instead of chasing due
            // times from before the pause.
            paceClockRunning = false;
            // Stopped: sleep until the next message or stop instead of spinning,
            // once no voice is left to prepare.
            if (handled == 0 && prepared == 0 && running.load())
                ipc.inbound.waitForMessage(std::chrono::milliseconds(100));
            continue;
        }
        // advanceTransport clears the mixer port's last signal before the pass, so a signal found
        // there now was made by this block. Without one, or without an output module, the clock
        // has to pace the loop.
        const bool rendered = advanceTransport();
        pace(rendered && audioOut != nullptr && mixOut && mixOut->getLastSignal() != nullptr);
    }
}

void AudioEngine::stop() {
    // Both flags are written before anything is woken, so a loop roused from its wait finds them
    // set.
    stopRequested.store(true);
    running.exchange(false);
    // A send waiting for a peer that no longer reads gives up at once.
    ipc.outbound.cancelSends();
    ipc.inbound.wakeWaiters();
}

bool AudioEngine::leavesTemplatesAlone(const std::string& type) {
    static const std::string_view kTypes[] = {
        Event::PlayStateChanged, Message::SetBpm,        Event::CircleUpdated,  Event::NoteUpdated,
        Event::SubdivisionUpdated, Message::Sync,        Message::GetModuleInfo, Message::GetGraph,
        Message::GetGraphInfo,   Message::GetScene,      Message::InstrDelete,  Message::InstrPath,
        Event::InstrumentLoaded, Event::QuitApplication,
    };
    // An unlisted type counts as a possible template edit. The cautious answer costs only voices
    // cloned again, whereas wrongly listing an editing message would let voices play an outdated
    // template.
    for (std::string_view t : kTypes)
        if (type == t) return true;
    return false;
}

std::uint64_t AudioEngine::drain() {
    std::uint64_t handled = 0;
    // A peer that floods the inbox cannot hold off a stop.
    while (!stopRequested.load()) {
        const std::uint64_t before = ipc.dispatcher.received;
        const bool done = ipc.processEvent();
        // a message that may have edited an instrument's template, even one a
        // handler failed on, makes the voices cloned ahead unusable
        if (ipc.dispatcher.received != before && !leavesTemplatesAlone(ipc.dispatcher.lastType))
            Module::Instrument::templatesMayHaveChanged();
        // Tested after the template check, because a call that returns false may still have
        // received a message.
        if (!done) break;
        ++handled;
    }
    return handled;
}

std::size_t AudioEngine::prepareVoices(std::chrono::nanoseconds budget) {
    using Clock = std::chrono::steady_clock;
    auto now = Clock::now();
    const auto deadline = now + budget;
    std::size_t done = 0;
    // The first piece always; another only while one of the instrument's
    // pieces still ends in time (deleting a graph takes less).
    const auto fits = [&](const Module::Instrument& inst) { return done == 0 || now + inst.pieceTime() <= deadline; };
    for (const auto& module : graph.getModules()) {
        auto* inst = dynamic_cast<Module::Instrument*>(module.get());
        if (!inst) continue;
        while (inst->wantsVoices()) {
            // This leaves the whole function, so graphs waiting for deletion are reached only when
            // cloning has not used up the time.
            if (!fits(*inst)) return done;
            // An instrument that still wants voices but produced none would otherwise keep this
            // loop spinning.
            if (inst->prepareVoices(1) == 0) break;
            ++done;
            now = Clock::now();
        }
    }
    // Then the graphs voices no longer play.
    for (const auto& module : graph.getModules()) {
        auto* inst = dynamic_cast<Module::Instrument*>(module.get());
        if (!inst) continue;
        while (inst->hasRetiredVoices()) {
            if (!fits(*inst)) return done;
            inst->dropRetiredVoice();
            ++done;
            now = Clock::now();
        }
    }
    return done;
}

bool AudioEngine::advanceTransport() {
    if (!playing.load()) return false;
    // The quarter is taken from the phase before it advances: 0.26 * 4 = 1.04 gives 1. A report
    // goes out only when this number changes; lastBeatIndex starts at -1, so the first block
    // rendered sends one.
    const int quarter = static_cast<int>(barPhase * 4.0);
    if (quarter != lastBeatIndex) {
        lastBeatIndex = quarter;
        sendTransportState();
    }
    if (sampleRate > 0.0 && bufferSize > 0) {
        const double cpm = static_cast<double>(cyclesPerMinute());
        // At 120 bpm and 4 beats per bar cpm is 30, so a block of 512 frames at 44100 Hz adds 30 /
        // 2646000 * 512, about 0.0058 of a bar; a bar lasts about 172 blocks, or 2 s.
        barPhase = std::fmod(barPhase + cpm / (sampleRate * 60.0) * bufferSize, 1.0);
        if (barPhase < 0.0) barPhase += 1.0;
    }
    for (const auto& module : graph.getModules()) {
        if (auto* seq = dynamic_cast<Module::PolyrhythmicSequencerModule*>(module.get())) {
            // Set again for each block, so a sequencer loaded since the last one follows the bar
            // position too. The phase given is the advanced one, a step on from the value just
            // reported.
            seq->holdPhase = true;
            seq->phase = wrapPhase(barPhase);
        }
    }
    // Cleared before the pass, since a signal left from an earlier block would make start believe
    // this one had reached the device.
    if (mixOut) mixOut->clearLastSignal();
    graph.process();
    return true;
}

void AudioEngine::waitForOutputRoom() {
    if (!outputBackend || bufferSize <= 0) return;
    const auto block = static_cast<std::size_t>(bufferSize);
    // With blocks of 512 frames this is 1536 - 512 = 1024. A block as large as the target or
    // larger gives 0, so the unsigned subtraction cannot wrap.
    const std::size_t room = kOutputFillTarget > block ? kOutputFillTarget - block : 0;
    outputBackend->waitUntilQueuedAtMost(room, kOutputRoomWait);
}

void AudioEngine::pace(bool blockReachedDevice) {
    if (blockReachedDevice || sampleRate <= 0.0 || bufferSize <= 0) {
        // The device's blocking write paces the loop.
        paceClockRunning = false;
        return;
    }
    // 512 frames at 44100 Hz give a period of about 11.6 ms.
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(bufferSize / sampleRate));
    const auto now = std::chrono::steady_clock::now();
    // Start afresh after a pause or a long stall rather than catch up in a burst.
    if (!paceClockRunning || nextBlockDue + 4 * period < now) {
        nextBlockDue = now;
        paceClockRunning = true;
    }
    // Counted from the previous due time, not from now, so rendering time does not add up to
    // drift.
    nextBlockDue += period;
    std::this_thread::sleep_until(nextBlockDue);
}

void AudioEngine::process() { graph.process(); }

// The command is borrowed: the caller still owns it afterwards, and a null one is ignored.
void AudioEngine::handle(std::unique_ptr<Common::ICommand>& command) {
    if (command) command->execute(*this);
}

float AudioEngine::cyclesPerMinute() const {
    // 120 bpm with 4 beats per bar gives 30; a beatsPerBar that is not positive makes one beat a
    // whole cycle.
    if (beatsPerBar > 0.0) return static_cast<float>(static_cast<double>(bpm) / beatsPerBar);
    return static_cast<float>(bpm);
}

void AudioEngine::emit(std::unique_ptr<Common::IEvent> /*event*/) {}

void AudioEngine::sendTransportState() {
    // Formatted and queued without allocating: this runs while playing.
    ipc.outboundQueue.post(report.format(barPhase, bpm, sampleRate, bufferSize));
}

// Reaches the sequencers now in the engine graph; one loaded later gets its tempo in
// onInstrumentPath.
void AudioEngine::applyTempoToSequencers() {
    const float cpm = cyclesPerMinute();
    for (const auto& module : graph.getModules())
        if (auto* seq = dynamic_cast<Module::PolyrhythmicSequencerModule*>(module.get())) seq->cpm->value = cpm;
}

void AudioEngine::onPlayStateChanged(const json& data) {
    // Without the key, or with data that is no object, the transport keeps its state.
    if (const json* v = optionalKey(data, Key::IsPlaying)) playing.exchange(Util::readBool(*v));
}

void AudioEngine::onSetBpm(const json& data) {
    const json* v = optionalKey(data, Key::Bpm);
    if (!v) return;
    const double tempo = readDouble(*v);
    // Checked before the cast, because converting a NaN, a negative or an oversized double to an
    // unsigned integer is undefined. Zero passes and holds the bar position still.
    if (!std::isfinite(tempo) || tempo < 0.0 || tempo > kMaxBpm) {
        ZV_LOG(LogLevel::ERROR, "[AudioEngine] Tempo refused: %s", v->dump().c_str());
        return;
    }
    // The fraction is dropped: 120.7 becomes 120.
    bpm = static_cast<std::uint64_t>(tempo);
    applyTempoToSequencers();
}

void AudioEngine::onGetScene(const json& /*data*/) {
    // The export travels as a string holding JSON text, not as a nested object.
    ipc.dispatcher.send(json{{Key::Type, Message::SceneInfo}, {Key::Data, exportText(graph, 0)}});
}

void AudioEngine::onGetGraph(const json& /*data*/) {
    const int all = JSONExporter::kParameters | JSONExporter::kConnections | JSONExporter::kSubmodules;
    ipc.dispatcher.send(json{{Key::Type, Message::GraphInfo}, {Key::Data, exportText(graph, all)}});
}

void AudioEngine::onInstrumentLoaded(const json& data) {
    const std::string instr = readString(requiredKey(data, Key::Instr));
    json reply = {{Key::Instr, instr}};
    // The track is echoed as received, without checking its type; when absent, the reply has none
    // either.
    if (const json* track = optionalKey(data, Key::Track)) reply[Key::Track] = *track;
    ipc.dispatcher.send(json{{Key::Type, Event::InstrumentPath}, {Key::Data, std::move(reply)}});
}

// Only clears running, which the loop tests at the top of a turn: messages queued behind this one
// are still handled, and a block may still be rendered. Unlike stop, it does not bar a later
// start.
void AudioEngine::onQuit(const json& /*data*/) { running.exchange(false); }

void AudioEngine::onInstrumentDelete(const json& data) {
    const int slot = Util::readInt(requiredKey(data, Key::Slot));
    int instrumentId = 0;
    int sequencerId = 0;
    bool haveInstrument = false;
    bool haveSequencer = false;
    // This pass only notes ids; the removals wait until it ends, because they change the list
    // being walked.
    for (const auto& module : graph.getModules()) {
        if (auto* inst = dynamic_cast<Module::Instrument*>(module.get())) {
            if (inst->slot == slot) {
                instrumentId = inst->getId();
                haveInstrument = true;
            }
        } else if (auto* seq = dynamic_cast<Module::PolyrhythmicSequencerModule*>(module.get())) {
            if (seq->sequencerTrackIndex == slot) {
                sequencerId = seq->getId();
                haveSequencer = true;
            }
        }
    }
    if (haveInstrument) {
        // The master-mixer inputs it fed are handed out again by later loads.
        auto* mixer = dynamic_cast<Module::MixModule*>(graph.getModulebyType("mix"));
        // Gathered while the instrument and its connections still exist; the shared pointers keep
        // the mixer's ports at hand until they are released after the removal.
        std::vector<std::shared_ptr<Port::InputPort>> fed;
        Module::IModule* instrument = nullptr;
        for (const auto& module : graph.getModules())
            if (module->getId() == instrumentId) instrument = module.get();
        if (mixer && instrument)
            for (const auto& c : graph.getConnections())
                for (const auto& out : instrument->getOutputPorts())
                    if (c->getSource() == out) fed.push_back(c->getTarget());
        graph.removeModule(instrumentId);
        for (const auto& port : fed) mixer->release(port);
    }
    if (haveSequencer) graph.removeModule(sequencerId);
    // An entry left behind would make a later load of the same instrument on this track look
    // already done, and it would be answered without building anything.
    std::erase_if(registry, [slot](const LoadedInstrument& r) { return r.track == slot; });
}

// Parses and builds everything before touching the graph, so a bad file leaves the graph as it
// was. Failures inside the try are logged and send no reply; a missing or mistyped key throws
// before it and leaves this handler.
void AudioEngine::onInstrumentPath(const json& data) {
    const std::string instr = readString(requiredKey(data, Key::Instr));
    const std::string path = readString(requiredKey(data, Key::Path));
    int track = -1;
    if (const json* t = optionalKey(data, Key::Track)) track = Util::readInt(*t);

    auto& factory = Module::ModuleFactory::instance();
    Config::InstrumentBuilder builder(factory, ipc.dispatcher);
    const json reply = {{Key::Type, Event::GetCircleUpdate},
                        {Key::Data, {{Key::Instr, instr}, {Key::Track, track}}}};
    try {
        // The pair of track and instr identifies a load; the path is not compared. A repeat is
        // answered like a fresh load but builds nothing.
        for (const auto& record : registry) {
            if (record.track == track && record.instr == instr) {
                ipc.dispatcher.send(reply);
                return;
            }
        }
        // The path comes from a message: only instrument files are opened.
        // A NUL would end the name the system opens before the checked extension.
        if (path.find('\0') != std::string::npos) throw std::runtime_error("Path holds a NUL character");
        if (std::filesystem::path(path).extension() != ".json")
            throw std::runtime_error("Not an instrument file: " + path);
        const Config::InstrumentConfig config = Config::InstrumentParser::parseFromFile(path);
        std::unique_ptr<Module::IModule> instrumentModule = builder.build(config);
        auto* instrument = dynamic_cast<Module::Instrument*>(instrumentModule.get());
        if (!instrument) throw std::runtime_error("Built module is not an instrument");
        std::unique_ptr<Module::IModule> sequencerModule = factory.create("polyrhythmic_sequencer", &ipc.dispatcher);
        auto* sequencer = dynamic_cast<Module::PolyrhythmicSequencerModule*>(sequencerModule.get());
        if (!sequencer) throw std::runtime_error("Created module is not a polyrhythmic sequencer");
        auto* mixer = dynamic_cast<Module::MixModule*>(graph.getModulebyType("mix"));

        // A new sequencer has missed earlier tempo changes, so it takes the current tempo here.
        sequencer->cpm->value = cyclesPerMinute();
        // The same number goes into the sequencer and the instrument's slot; onInstrumentDelete
        // finds the two by it.
        sequencer->sequencerTrackIndex = track;
        instrument->slot = track;
        for (const auto& inner : instrument->getAudioGraph().getModules())
            if (auto* base = dynamic_cast<Module::BaseModule*>(inner.get())) base->setTrackIndex(track);

        // Without a mixer the two modules are still added below, but unconnected.
        if (mixer) {
            // Claim the mixer input first: a full mixer fails before anything is wired.
            std::shared_ptr<Port::InputPort> free = mixer->getFree();
            if (!free) throw std::invalid_argument("Cannot connect null ports");
            if (sequencer->getOutputPorts().empty() || instrument->getInputPorts().empty() ||
                instrument->getOutputPorts().empty()) {
                mixer->release(free);
                throw std::invalid_argument("Cannot connect null ports");
            }
            auto seqOut = sequencer->getOutputPorts().front();
            auto instIn = instrument->getInputPorts().front();
            graph.connect(seqOut, instIn);
            try {
                graph.connect(instrument->getOutputPorts().front(), free);
            } catch (...) {
                // The new modules are not in the graph yet and die with this function's locals, so
                // the first connection is undone and the claimed input given back before the error
                // goes on to the outer catch.
                graph.disconnect(seqOut, instIn);
                mixer->release(free);
                throw;
            }
        }
        instrument->keepVoicesPrepared(true);
        graph.addModule(std::move(instrumentModule));
        graph.addModule(std::move(sequencerModule));
        // Recorded only once everything has succeeded, so a failed load can be tried again.
        registry.push_back({track, instr});
        ipc.dispatcher.send(reply);
    } catch (const std::exception& e) {
        ZV_LOG(LogLevel::ERROR, "Error loading instrument from path: %s", e.what());
    }
}

// Never returns null, so callers use the result unchecked.
AudioGraph* AudioEngine::getScopedAudioGraph(unsigned scope) {
    if (scope == 0) return &graph;
    const std::string key = "instrument_" + std::to_string(scope);
    for (const auto& module : graph.getModules()) {
        if (module->getName().find(key) == std::string::npos) continue;
        if (auto* inst = dynamic_cast<Module::Instrument*>(module.get())) return &inst->getAudioGraph();
    }
    return &graph;
}

namespace {

// Ports of the last modules whose names contain the given texts.
std::pair<std::shared_ptr<Port::OutputPort>, std::shared_ptr<Port::InputPort>>
findPorts(AudioGraph& g, const std::string& sm, const std::string& sp, const std::string& tm,
          const std::string& tp) {
    std::shared_ptr<Port::OutputPort> source;
    std::shared_ptr<Port::InputPort> target;
    // The walk does not stop at a hit: a later module whose name matches replaces the earlier
    // result, even with a null port. An empty module text matches every name, so it picks the last
    // module.
    for (const auto& module : g.getModules()) {
        const std::string name = module->getName();
        if (name.find(sm) != std::string::npos) source = module->getOutputPortByName(sp);
        if (name.find(tm) != std::string::npos) target = module->getInputPortByName(tp);
    }
    return {source, target};
}

} // namespace

void AudioEngine::createConnection(const std::string& sourceModule, const std::string& sourcePort,
                                   const std::string& targetModule, const std::string& targetPort,
                                   unsigned scope) {
    AudioGraph* g = getScopedAudioGraph(scope);
    auto [source, target] = findPorts(*g, sourceModule, sourcePort, targetModule, targetPort);
    if (g->getModules().empty() || !source || !target) {
        ZV_LOG(LogLevel::ERROR, "[AudioEngine] Error creating connection: Invalid module ID or port name.");
        return;
    }
    // An exception from connect goes on to the caller.
    g->connect(source, target);
}

void AudioEngine::removeConnection(const std::string& sourceModule, const std::string& sourcePort,
                                   const std::string& targetModule, const std::string& targetPort,
                                   unsigned scope) {
    AudioGraph* g = getScopedAudioGraph(scope);
    auto [source, target] = findPorts(*g, sourceModule, sourcePort, targetModule, targetPort);
    if (g->getModules().empty() || !source || !target) {
        ZV_LOG(LogLevel::ERROR, "[AudioEngine] Error removing connection: Invalid module ID or port name.");
        return;
    }
    try {
        g->disconnect(source, target);
    } catch (const std::invalid_argument&) {
        // Reported like an unknown module or port; exceptions of other types go on to the caller.
        ZV_LOG(LogLevel::ERROR, "[AudioEngine] Error removing connection: Invalid module ID or port name.");
    }
}

// Call at most once: unlike subscribeHandlers, it keeps no flag, and a second call would subscribe
// all four handlers again. Two of them take their message and do nothing.
void AudioEngine::subscribeModulesToEvents() {
    auto& d = ipc.dispatcher;
    d.subscribe(std::string(Message::Sync), [](const json&) {});
    d.subscribe(std::string(Message::PlayAudio), [this](const json&) { playing.exchange(true); });
    d.subscribe(std::string(Message::StopAudio), [this](const json&) { playing.exchange(false); });
    d.subscribe(std::string(Message::GetGraphInfo), [](const json&) {});
}

} // namespace Engine
