// The full engine load in real time: eight tracks of dense patterns played by
// the engine's own loop through RtAudio and ALSA into the paced test device
// that reports under-runs, for ten seconds. Reports the device's under-runs
// at the loop's fill target, the callbacks run, the queue depth it keeps, and
// the engine thread's CPU time per block: the headroom left when blocks are
// paced in real time (the offline figures run on a warm working set).

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <boost/interprocess/shared_memory_object.hpp>

#include "EngineLoad.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/backend/RtAudioOutputBackend.hpp"
#include "engine/module/AudioOutModule.hpp"
#include "support/AlsaTestEnv.hpp"

namespace {

using nlohmann::json;

constexpr double kBlockSeconds = 512.0 / 44100.0;

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_EngineFullLoadOnPacedDevice(benchmark::State& state) {
    ZvTest::useAlsaTestDevice(ZvTest::AlsaDevice::PacedXrun);
    const std::string stem = "zv_bench_realtime_" + std::to_string(::getpid());
    Engine::AudioEngine engine(stem + "_in", stem + "_out");
    if (!engine.initialize()) {
        state.SkipWithError("the paced test device did not open");
        return;
    }
    auto* out = dynamic_cast<Engine::Module::AudioOutModule*>(engine.getGraph().getModulebyType("audio_out"));
    auto device = out ? std::dynamic_pointer_cast<Engine::Core::RtAudioOutputBackend>(out->getBackend()) : nullptr;
    if (!device) {
        state.SkipWithError("no RtAudio output");
        return;
    }
    IPC::SharedMemory toEngine(stem + "_in", "gui");
    IPC::SharedMemory fromEngine(stem + "_out", "gui");
    fromEngine.startReaderThread();
    boost::interprocess::shared_memory_object::remove((stem + "_in").c_str());
    boost::interprocess::shared_memory_object::remove((stem + "_out").c_str());
    for (int t = 0; t < 8; ++t) {
        const std::string preset = ZvBench::kPresets[t % 6];
        toEngine.send(json{{"type", "instr_path"},
                           {"data", {{"instr", preset}, {"path", std::string(ZV_SOURCE_PRESETS_DIR) + "/" + preset},
                                     {"track", t}}}}
                          .dump());
        toEngine.send(json{{"type", "CircleUpdated"}, {"data", ZvBench::denseCircles(t)}}.dump());
    }
    std::thread loop([&] { engine.start(); });
    // Loaded and playing; the first second lets the voices fill up.
    toEngine.send(json{{"type", "PlayStateChanged"}, {"data", {{"isPlaying", true}}}}.dump());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    clockid_t loopClock{};
    const bool haveClock = pthread_getcpuclockid(loop.native_handle(), &loopClock) == 0;
    const std::uint64_t underflows0 = device->underflowCount();
    const std::uint64_t callbacks0 = device->callbackCount();
    const double cpu0 = haveClock ? cpuSeconds(loopClock) : 0.0;
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu = haveClock ? cpuSeconds(loopClock) - cpu0 : 0.0;
    // The device pulls at the sample rate and the loop keeps its queue at the
    // fill target: without under-runs, the blocks rendered are those of the
    // wall time, to within one.
    const double blocks = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count() / kBlockSeconds;
    if (haveClock) {
        state.counters["cpu_per_block_ms"] = cpu / blocks * 1e3;
        state.counters["cpu_share_of_block"] = cpu / blocks / kBlockSeconds;
    }
    state.counters["underruns"] = static_cast<double>(device->underflowCount() - underflows0);
    state.counters["callbacks"] = static_cast<double>(device->callbackCount() - callbacks0);
    state.counters["fill_target_frames"] = static_cast<double>(Engine::AudioEngine::kOutputFillTarget);
    engine.stop();
    loop.join();
    {
        std::lock_guard<std::mutex> lock(fromEngine.inboxMutex);
        state.counters["reports"] = static_cast<double>(fromEngine.inbox.size());
    }
    fromEngine.stopReaderThread();
}

} // namespace

BENCHMARK(BM_EngineFullLoadOnPacedDevice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
