// Graph processing per block, order rebuilding and template cloning.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "graph/TestModules.hpp"
#include "engine/AudioGraph.hpp"

using namespace GraphTest;

namespace {

// A chain source -> n-2 passes -> sink.
std::unique_ptr<Engine::AudioGraph> chain(int n) {
    auto g = std::make_unique<Engine::AudioGraph>();
    IModule* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        const int ins = i == 0 ? 0 : 1;
        const int outs = i == n - 1 ? 0 : 1;
        auto m = std::make_unique<TestModule>("m" + std::to_string(i), ins, outs);
        m->setId(i + 1);
        auto* raw = m.get();
        g->addModule(std::move(m));
        if (prev) g->connect(prev->getOutputPorts()[0], raw->getInputPorts()[0]);
        prev = raw;
    }
    return g;
}

// Blocks of 512 frames through a chain; steady state reuses every block.
void BM_GraphProcessBlock(benchmark::State& state) {
    auto g = chain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        g->process();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * g->context.bufferSize);
}
BENCHMARK(BM_GraphProcessBlock)->Arg(6)->Arg(16)->Arg(64);

// A voice-sized template cloned, as an instrument does at note-on.
void BM_GraphClone(benchmark::State& state) {
    auto g = chain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto copy = g->clone();
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_GraphClone)->Arg(6)->Arg(16);

void BM_GraphTopologicalSort(benchmark::State& state) {
    auto g = chain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto order = g->topologicalSort();
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_GraphTopologicalSort)->Arg(16)->Arg(64);

} // namespace

BENCHMARK_MAIN();
