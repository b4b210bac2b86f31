#pragma once
// The engine process's top-level object: the engine graph (output chain,
// instruments and their track sequencers), the engine end of the mailboxes,
// the transport and the engine's message handlers.
//
// Threads: construct, initialize and start on one thread (the engine thread);
// every handler, graph change and graph pass runs there, inside start. stop
// may be called from any thread. The endpoint's inbound reader thread fills
// the inbox and wakes a stopped loop.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/IEventEmitter.hpp"
#include "engine/AudioGraph.hpp"
#include "engine/EngineIPCProtocol.hpp"
#include "engine/OutputPort.hpp"
#include "engine/TransportReport.hpp"

namespace Engine {
class AudioEngine;
}

namespace Common {
// A piece of work run on the engine (AudioEngine::handle).
class ICommand {
public:
    virtual ~ICommand() = default;
    virtual void execute(Engine::AudioEngine& engine) = 0;
};
} // namespace Common

namespace Engine::Core {
class IAudioOutputBackend;
}

namespace Engine {

class AudioEngine : public Core::IEventEmitter {
public:
    struct LoadedInstrument {
        int track;
        std::string instr;
    };

    // Highest tempo "set_bpm" accepts.
    static constexpr double kMaxBpm = 1000.0;
    // While playing, the loop renders a block only once the device's queue
    // holds at most this many frames less one block: what is heard follows
    // the bar position by about this much (plus the device's own buffer).
    static constexpr std::size_t kOutputFillTarget = 3 * 512;
    // Longest wait for that room; a device that stopped pulling is then
    // handled by the output's own write.
    static constexpr std::chrono::milliseconds kOutputRoomWait{50};
    // Length of the fade when the transport pauses and when it resumes
    // (about 6 ms); a pause drops what is queued beyond the fade.
    static constexpr std::size_t kPauseFadeFrames = 256;

    // Creates both mailboxes afresh and starts the inbound reader; segment
    // creation failures propagate.
    explicit AudioEngine(const std::string& inboundSegment = IPC::kGUIToAudioSegment,
                         const std::string& outboundSegment = IPC::kAudioToGUISegment);
    ~AudioEngine() override;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Output chain: "audio_out" on the default device, then an eight-input
    // "mix" feeding it. False (reported, graph left empty) on failure.
    bool initialize();
    // The same chain on a given backend; a null backend builds the mixer only
    // (offline runs: blocks are rendered and dropped).
    bool initialize(std::shared_ptr<Core::IAudioOutputBackend> backend);

    // Subscribes the handlers and runs the loop until running is cleared.
    void start();
    // Any thread: the loop ends within a block, a pending send gives up, and
    // a start that has not begun yet returns at once.
    void stop();

    // Loop pieces, for drivers that step the engine themselves.
    void subscribeHandlers();
    // Handles queued messages until one call handles none; the count handled.
    std::uint64_t drain();
    // Messages that never edit an instrument's template (transport, sequencer
    // and read-only ones, loading or deleting a whole instrument); any other
    // makes the voices cloned ahead unusable.
    static bool leavesTemplatesAlone(const std::string& type);
    // Between blocks, after the drain: clones voice graphs ahead for the
    // instruments (see Instrument::prepareVoices), then deletes the graphs
    // voices left (Instrument::dropRetiredVoice), within budget: a piece
    // starts only while one of the instrument's pieces (as long as its last
    // ones) would still end in time, and the first always. Returns the
    // pieces done.
    static constexpr std::chrono::microseconds kPrepareBudget{2000};
    std::size_t prepareVoices(std::chrono::nanoseconds budget = kPrepareBudget);
    // Report, phase advance, sequencer phases and one graph pass; nothing
    // while stopped. True when a block was rendered.
    bool advanceTransport();

    // One graph pass.
    void process();
    void handle(std::unique_ptr<Common::ICommand>& command);

    // Scope 0: the engine graph; n: the template graph of the instrument
    // named "instrument_<n>..." (the engine graph when there is none).
    AudioGraph* getScopedAudioGraph(unsigned scope);
    void createConnection(const std::string& sourceModule, const std::string& sourcePort,
                          const std::string& targetModule, const std::string& targetPort, unsigned scope);
    void removeConnection(const std::string& sourceModule, const std::string& sourcePort,
                          const std::string& targetModule, const std::string& targetPort, unsigned scope);
    void subscribeModulesToEvents();

    // Events are dropped.
    void emit(std::unique_ptr<Common::IEvent> event) override;

    // Tempo as the sequencers count it: bpm / beatsPerBar, single precision.
    float cyclesPerMinute() const;

    bool isRunning() const { return running.load(); }
    bool isPlaying() const { return playing.load(); }
    std::uint64_t getBpm() const { return bpm; }
    double getBarPhase() const { return barPhase; }
    AudioGraph& getGraph() { return graph; }
    const std::vector<LoadedInstrument>& getRegistry() const { return registry; }
    EventDispatcher& getDispatcher() { return ipc.dispatcher; }
    EngineIPCProtocol& getIPC() { return ipc; }

private:
    // Output module from makeOut (none when it gives null), then the mixer
    // feeding it; both added to the graph. False after a reported failure.
    bool installOutputChain(const std::function<std::unique_ptr<Module::IModule>()>& makeOut);

    void onPlayStateChanged(const nlohmann::json& data);
    void onSetBpm(const nlohmann::json& data);
    void onGetScene(const nlohmann::json& data);
    void onGetGraph(const nlohmann::json& data);
    void onInstrumentLoaded(const nlohmann::json& data);
    void onQuit(const nlohmann::json& data);
    void onInstrumentDelete(const nlohmann::json& data);
    void onInstrumentPath(const nlohmann::json& data);

    void sendTransportState();
    void applyTempoToSequencers();
    // Waits until the device's queue has room for a block near the fill target.
    void waitForOutputRoom();
    // Waits for the next block period when no block reached a device.
    void pace(bool blockReachedDevice);

    std::atomic<bool> running{false};
    std::atomic<bool> playing{false};
    // Set by stop for good: ends a drain and keeps a later start from running.
    std::atomic<bool> stopRequested{false};
    // Declared before the graph so that modules unsubscribe from a live dispatcher.
    EngineIPCProtocol ipc;
    AudioGraph graph;
    std::uint64_t bpm = 120;
    double beatsPerBar = 4.0;
    double barPhase = 0.0;
    double sampleRate = 44100.0;
    int bufferSize = 512;
    int lastBeatIndex = -1;
    std::vector<LoadedInstrument> registry;
    TransportReport report;

    // Set by initialize: the output module (null without a device) and the
    // mixer output that feeds it, to tell whether a turn wrote to the device.
    Module::IModule* audioOut = nullptr;
    std::shared_ptr<Port::OutputPort> mixOut;
    std::shared_ptr<Core::IAudioOutputBackend> outputBackend;
    std::chrono::steady_clock::time_point nextBlockDue{};
    bool paceClockRunning = false;
    bool subscribed = false;
};

} // namespace Engine
