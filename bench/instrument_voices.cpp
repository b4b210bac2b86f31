// One instrument per shipped preset with all sixteen voices held: time per
// 512-frame block and the real-time factor (block duration / time per block).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/EventDispatcher.hpp"
#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/config/InstrumentBuilder.hpp"
#include "engine/config/InstrumentParser.hpp"
#include "engine/module/Instrument.hpp"
#include "engine/util/Denormals.hpp"

namespace fs = std::filesystem;

#include "AllocationCounter.hpp"
using ZvBench::heapAllocations;

namespace {

// Both the parsing and the building run while cerr is redirected, so the messages of either end up
// in sink. The caller's dispatcher is passed on to the builder; both callers declare it before the
// returned module, so it is destroyed after that module.
std::unique_ptr<Engine::Module::IModule> buildPreset(const fs::path& file, Engine::EventDispatcher& dispatcher) {
    Engine::Config::InstrumentBuilder builder(Engine::Module::ModuleFactory::instance(), dispatcher);
    // The builder reports every module it creates; keep the output readable.
    std::ostringstream sink;
    auto* old = std::cerr.rdbuf(sink.rdbuf());
    auto built = builder.build(Engine::Config::InstrumentParser::parseFromFile(file));
    // sink dies when this function returns, so cerr must have its own buffer back first.
    std::cerr.rdbuf(old);
    return built;
}

void playSixteen(benchmark::State& state, fs::path file) {
    // Declared first so that it covers the build, the warm-up and the timed loop; decaying voices
    // can reach denormal values, which are slow on many processors.
    Engine::Util::ScopedDenormalFlush flush;
    // With a null sender and receiver, send does nothing and dispatch returns false, so no message
    // traffic enters the timing.
    Engine::EventDispatcher dispatcher(nullptr, nullptr);
    auto built = buildPreset(file, dispatcher);
    // The cast to a reference throws std::bad_cast if the file built something other than an
    // Instrument.
    auto& inst = dynamic_cast<Engine::Module::Instrument&>(*built);
    auto events = inst.getInputPortByName("Instrument Event Input");
    // The notes run 48, 50, ... 78, sixteen different pitches, and no note-off follows.
    for (int i = 0; i < 16; ++i)
        events->receive(std::make_shared<Engine::Signal::EventSignal>(Engine::Signal::EventType::NoteOn, 0,
                                                                      static_cast<std::uint8_t>(48 + 2 * i), 100));
    Engine::Core::AudioContext ctx;
    for (int b = 0; b < 8; ++b) inst.process(ctx); // past the clones and the attacks
    // With fewer voices the timing would describe a lighter load, so the run is reported as an
    // error and leaves before any counter is set.
    if (inst.getVoiceManager().getActiveVoices().size() != 16) {
        state.SkipWithError("not all sixteen voices are sounding");
        return;
    }
    const auto output = inst.getOutputPortByName("Instrument Audio Output");
    // Read after the warm-up, so what the build and the first blocks allocate is left out.
    const long allocationsBefore = heapAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        inst.process(ctx);
        benchmark::DoNotOptimize(output->getLastSignal().get());
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const long allocations = heapAllocations.load() - allocationsBefore;
    // The cast keeps the division in floating point. For example, 512 frames at 48000 Hz last
    // 10.67 ms; 1000 such blocks rendered in 2 s give an rt_factor of 5.33, and anything above 1
    // is faster than real time.
    const double blockSeconds = static_cast<double>(ctx.bufferSize) / ctx.sampleRate;
    // Audio time rendered per second of wall time.
    if (spent.count() > 0.0)
        state.counters["rt_factor"] = blockSeconds * static_cast<double>(state.iterations()) / spent.count();
    // The lower bound of 1 keeps the divisor from being zero.
    state.counters["allocs_per_block"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    // Counted again after the loop, so a voice that ended during the run shows as a value below
    // 16.
    state.counters["voices"] = static_cast<double>(inst.getVoiceManager().getActiveVoices().size());
}

// Note-on cost: cloning the template for a fresh voice.
void noteOnClone(benchmark::State& state, fs::path file) {
    Engine::EventDispatcher dispatcher(nullptr, nullptr);
    auto built = buildPreset(file, dispatcher);
    auto& inst = dynamic_cast<Engine::Module::Instrument&>(*built);
    for (auto _ : state) {
        // The copy is destroyed at the end of each pass, so the time includes freeing it.
        auto copy = inst.getAudioGraph().clone();
        benchmark::DoNotOptimize(copy.get());
    }
}

// The initialiser runs before main, so the benchmarks are registered by the time the library looks
// for them. The names come from the directory at run time: bell.json would give
// BM_Instrument16Voices/bell and BM_VoiceClone/bell.
const bool registered = [] {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(ZV_SOURCE_PRESETS_DIR))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    // A directory iterator has no defined order; sorting keeps the report's order the same from
    // run to run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        const std::string stem = f.stem().string();
        benchmark::RegisterBenchmark(("BM_Instrument16Voices/" + stem).c_str(), playSixteen, f)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_VoiceClone/" + stem).c_str(), noteOnClone, f)->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
