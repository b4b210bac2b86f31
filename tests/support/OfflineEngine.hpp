#pragma once
// An engine without a device, driven block by block on the calling thread:
// the mixer is the end of the chain, messages go straight to the engine's
// handlers, notes go into an instrument's event input as its sequencer sends
// them, and the engine's replies are read and dropped so its sends never wait.
// Shared by the output tests and the benchmarks.
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/interprocess/shared_memory_object.hpp>
#include <nlohmann/json.hpp>

#include "common/Event.hpp"
#include "common/MessageKeys.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/EventSignal.hpp"
#include "engine/module/Instrument.hpp"
#include "engine/util/Denormals.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

namespace ZvTest {

#ifdef ZV_SUPPORT_INSTRUMENTS_DIR
// The test instruments of tests/support/instruments.
inline std::string supportInstrument(const std::string& file) {
    return std::string(ZV_SUPPORT_INSTRUMENTS_DIR) + "/" + file;
}
#endif

class OfflineEngine {
public:
    OfflineEngine() : OfflineEngine(segmentStem()) {}
    ~OfflineEngine() {
        fromEngine->stopReaderThread();
        engine.reset();
    }
    OfflineEngine(const OfflineEngine&) = delete;
    OfflineEngine& operator=(const OfflineEngine&) = delete;

    // Calls every handler of the type with data, as a drained message would.
    void handle(const std::string& type, const nlohmann::json& data) {
        auto it = engine->getDispatcher().handlers.find(type);
        if (it == engine->getDispatcher().handlers.end()) return;
        const auto entries = it->second;
        for (const auto& entry : entries) entry.handler(data);
        if (!Engine::AudioEngine::leavesTemplatesAlone(type)) Engine::Module::Instrument::templatesMayHaveChanged();
    }

    // Loads an instrument file on a track; the instrument, or null on failure.
    Engine::Module::Instrument* load(int track, const std::string& path, const std::string& instr = "") {
        handle(std::string(Message::InstrPath),
               {{Key::Instr, instr.empty() ? "instrument_" + std::to_string(track) : instr},
                {Key::Path, path},
                {Key::Track, track}});
        return instrument(track);
    }

    Engine::Module::Instrument* instrument(int track) const {
        for (const auto& m : engine->getGraph().getModules())
            if (auto* inst = dynamic_cast<Engine::Module::Instrument*>(m.get()))
                if (inst->slot == track) return inst;
        return nullptr;
    }

    void play() { handle(Event::PlayStateChanged, {{Key::IsPlaying, true}}); }

    // Queues a note event for the next block, as the track's sequencer would.
    void noteOn(int track, int note, int velocity) { queue(track, Engine::Signal::EventType::NoteOn, note, velocity); }
    void noteOff(int track, int note) { queue(track, Engine::Signal::EventType::NoteOff, note, 0); }

    // Between blocks, as the engine's loop does after its drain: voices
    // cloned ahead; how many.
    std::size_t prepare() { return engine->prepareVoices(); }

    // One turn of the engine's loop: prepare(), then render().
    const std::vector<double>& block() {
        prepare();
        return render();
    }

    // One block through the engine; the mixer's output (empty when none).
    const std::vector<double>& render() {
        engine->advanceTransport();
        if (++turns % 16 == 0) discardReplies();
        static const std::vector<double> none;
        auto* mixer = engine->getGraph().getModulebyType("mix");
        if (!mixer || mixer->getOutputPorts().empty()) return none;
        auto signal = mixer->getOutputPorts().front()->getLastAudioSignal();
        return signal ? signal->peekBuffer() : none;
    }

    void discardReplies() {
        std::lock_guard<std::mutex> lock(fromEngine->inboxMutex);
        fromEngine->inbox.clear();
    }

    Engine::AudioEngine& get() { return *engine; }

private:
    static std::string segmentStem() {
        static int serial = 0;
        return "zv_offline_engine_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
    }

    explicit OfflineEngine(const std::string& stem)
        : engine(std::make_unique<Engine::AudioEngine>(stem + "_in", stem + "_out")),
          fromEngine(std::make_unique<IPC::SharedMemory>(stem + "_out", "gui")) {
        boost::interprocess::shared_memory_object::remove((stem + "_in").c_str());
        boost::interprocess::shared_memory_object::remove((stem + "_out").c_str());
        fromEngine->startReaderThread();
        Engine::Util::enableDenormalFlush();
        engine->initialize(nullptr);
        engine->subscribeHandlers();
    }

    void queue(int track, Engine::Signal::EventType type, int note, int velocity) {
        auto* inst = instrument(track);
        if (!inst) return;
        auto port = inst->getInputPortByName("Instrument Event Input");
        if (!port) return;
        port->receive(std::make_shared<Engine::Signal::EventSignal>(type, 0, static_cast<std::uint8_t>(note),
                                                                    static_cast<std::uint8_t>(velocity)));
    }

    std::unique_ptr<Engine::AudioEngine> engine;
    std::unique_ptr<IPC::SharedMemory> fromEngine;
    std::uint64_t turns = 0;
};

} // namespace ZvTest
