// One block of a track's sequencer at the GUI's largest rhythm: four circles
// of four 16-step divisions, driven as the engine loop drives it.

#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/InputPort.hpp"
#include "engine/module/PolyrhythmicSequencerModule.hpp"
#include "engine/util/Denormals.hpp"

using namespace Engine::Module;

namespace {

// activeEvery: 1 = every step plays, 0 = all rests.
std::vector<PolyrhythmicSequencerCircle> rhythm(int activeEvery) {
    std::vector<PolyrhythmicSequencerCircle> circles(4);
    for (auto& c : circles) {
        for (int d = 0; d < 4; ++d) {
            std::vector<PolyrhythmicNote> notes(16);
            for (int s = 0; s < 16; ++s)
                notes[s] = {48 + s, 100, activeEvery > 0 && s % activeEvery == 0, 4, 0.0};
            c.divisions.emplace_back(16, std::move(notes), 0.0);
        }
    }
    return circles;
}

void BM_PolyrhythmicSequencerBlock(benchmark::State& state) {
    PolyrhythmicSequencerModule seq;
    seq.circles->value = rhythm(static_cast<int>(state.range(0)));
    auto sink = std::make_shared<Engine::Port::InputPort>("sink", Engine::Signal::SignalType::Event);
    seq.getOutputPorts().front()->connect(sink);
    Engine::Core::AudioContext ctx{};
    const double inc = static_cast<double>(static_cast<float>(120 / 4.0)) / (ctx.sampleRate * 60.0) * ctx.bufferSize;
    double bar = 0.0;
    std::size_t events = 0;
    for (auto _ : state) {
        bar = std::fmod(bar + inc, 1.0);
        seq.holdPhase = true;
        seq.phase = bar;
        seq.process(ctx);
        events += sink->queued();
        sink->clear(); // the instrument drains its input every block
    }
    state.counters["events/block"] = benchmark::Counter(static_cast<double>(events) / state.iterations());
}

// What one copy of that circle list costs: process updates the divisions in
// place instead of copying the list out and back every block.
void BM_CircleListCopy(benchmark::State& state) {
    const auto circles = rhythm(1);
    for (auto _ : state) {
        auto copy = circles;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_CircleListCopy);
BENCHMARK(BM_PolyrhythmicSequencerBlock)->Arg(1)->Arg(4)->Arg(0)->ArgName("activeEvery");

int main(int argc, char** argv) {
    Engine::Util::enableDenormalFlush();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
