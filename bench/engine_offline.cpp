// The whole engine graph offline: eight tracks, each a shipped preset played
// by a sequencer with four circles of four dense divisions (up to sixteen
// notes at once), rendered turn by turn with no device as the engine's loop
// runs: voices cloned ahead between blocks, then the block. Reports time per
// block, the worst block, the real-time factor (of whole turns), the engine
// thread's heap allocations per block and between blocks (the mailbox reader
// threads are not counted), the slowest of the first blocks
// (in one of them every division starts a note, 128 at once) and a block in
// which an instrument is loaded.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/AudioEngine.hpp"
#include "engine/module/Instrument.hpp"
#include "engine/util/Denormals.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

#include <boost/interprocess/shared_memory_object.hpp>

#include "AllocationCounter.hpp"
#include "EngineLoad.hpp"
using ZvBench::denseCircles;
using ZvBench::kPresets;
using ZvBench::threadHeapAllocations;

namespace {

using nlohmann::json;
constexpr double kBlockSeconds = 512.0 / 44100.0;
constexpr int kBlocks = 12000;

// Reads the engine's replies so its sends never wait.
struct Listener {
    explicit Listener(const std::string& name) : mailbox(name, "gui") { mailbox.startReaderThread(); }
    void discard() {
        std::lock_guard<std::mutex> lock(mailbox.inboxMutex);
        mailbox.inbox.clear();
    }
    IPC::SharedMemory mailbox;
};

void deliver(Engine::AudioEngine& engine, IPC::SharedMemory& toEngine, const json& message) {
    toEngine.send(message.dump());
    while (engine.drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void BM_EngineEightTracksOffline(benchmark::State& state) {
    Engine::Util::enableDenormalFlush();
    const std::string stem = "zv_bench_engine_" + std::to_string(::getpid());
    Engine::AudioEngine engine(stem + "_in", stem + "_out");
    engine.initialize(nullptr); // mixer only: blocks are rendered and dropped
    engine.subscribeHandlers();
    IPC::SharedMemory toEngine(stem + "_in", "gui");
    Listener listener(stem + "_out");
    boost::interprocess::shared_memory_object::remove((stem + "_in").c_str());
    boost::interprocess::shared_memory_object::remove((stem + "_out").c_str());

    for (int t = 0; t < 8; ++t) {
        const std::string preset = kPresets[t % 6];
        deliver(engine, toEngine,
                {{"type", "instr_path"},
                 {"data", {{"instr", preset}, {"path", std::string(ZV_SOURCE_PRESETS_DIR) + "/" + preset}, {"track", t}}}});
        deliver(engine, toEngine, {{"type", "CircleUpdated"}, {"data", denseCircles(t)}});
    }
    // the turns of the stopped loop before play prepare every voice
    while (engine.prepareVoices() > 0) {
    }
    deliver(engine, toEngine, {{"type", "PlayStateChanged"}, {"data", {{"isPlaying", true}}}});
    // The first blocks; in one of them every division starts its first note,
    // 128 notes at once. The slowest of them is reported.
    double startBlock = 0.0;
    long startBlockAllocations = 0;
    for (int i = 0; i < 8; ++i) {
        engine.prepareVoices();
        const long a0 = threadHeapAllocations;
        const auto s0 = std::chrono::steady_clock::now();
        engine.advanceTransport();
        const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
        if (dt > startBlock) {
            startBlock = dt;
            startBlockAllocations = threadHeapAllocations - a0;
        }
    }
    for (int i = 8; i < 400; ++i) { // let the voices fill up
        engine.prepareVoices();
        engine.advanceTransport();
    }

    double worst = 0.0;
    double total = 0.0;
    long blocks = 0;
    std::size_t voices = 0;
    long blockAllocations = 0;
    long betweenAllocations = 0;
    double worstBetween = 0.0;
    for (auto _ : state) {
        // the loop's turn: voices cloned ahead between blocks, then the block
        const long b0 = threadHeapAllocations;
        const auto p0 = std::chrono::steady_clock::now();
        engine.prepareVoices();
        const auto t0 = std::chrono::steady_clock::now();
        betweenAllocations += threadHeapAllocations - b0;
        const long a0 = threadHeapAllocations;
        engine.advanceTransport();
        const auto t1 = std::chrono::steady_clock::now();
        blockAllocations += threadHeapAllocations - a0;
        const double dt = std::chrono::duration<double>(t1 - t0).count();
        const double between = std::chrono::duration<double>(t0 - p0).count();
        worst = std::max(worst, dt);
        worstBetween = std::max(worstBetween, between);
        total += dt + between;
        ++blocks;
        if (blocks % 64 == 0) {
            std::size_t sounding = 0;
            for (const auto& m : engine.getGraph().getModules())
                if (auto* inst = dynamic_cast<Engine::Module::Instrument*>(m.get()))
                    sounding += inst->getVoiceManager().getActiveVoices().size();
            voices = std::max(voices, sounding);
        }
    }
    const double mean = total / static_cast<double>(blocks);
    state.counters["ns_per_block"] = mean * 1e9;
    state.counters["worst_block_ms"] = worst * 1e3;
    state.counters["realtime_factor"] = kBlockSeconds / mean;
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["start_block_ms"] = startBlock * 1e3;
    state.counters["start_block_allocs"] = static_cast<double>(startBlockAllocations);
    state.counters["max_voices_sounding"] = static_cast<double>(voices);
    state.counters["allocs_per_block"] = static_cast<double>(blockAllocations) / static_cast<double>(blocks);
    state.counters["between_allocs_per_block"] = static_cast<double>(betweenAllocations) / static_cast<double>(blocks);
    state.counters["worst_between_ms"] = worstBetween * 1e3;

    // A block in which an instrument is loaded while the others play: the
    // last track's instrument is deleted, then the turn that handles the
    // new load and renders.
    deliver(engine, toEngine, {{"type", "instr_delete"}, {"data", {{"slot", 7}}}});
    const std::string reload = kPresets[7 % 6];
    toEngine.send(json{{"type", "instr_path"},
                       {"data", {{"instr", "reloaded"}, {"path", std::string(ZV_SOURCE_PRESETS_DIR) + "/" + reload},
                                 {"track", 7}}}}
                      .dump());
    for (;;) {
        std::lock_guard<std::mutex> lock(engine.getIPC().inbound.inboxMutex);
        if (!engine.getIPC().inbound.inbox.empty()) break;
    }
    const auto l0 = std::chrono::steady_clock::now();
    engine.drain();
    engine.advanceTransport();
    state.counters["load_block_ms"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - l0).count() * 1e3;
    listener.discard();
}

} // namespace

BENCHMARK(BM_EngineEightTracksOffline)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
