// Graph processing per block, order rebuilding and template cloning.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "graph/TestModules.hpp"
#include "engine/AudioGraph.hpp"

using namespace GraphTest;

#include "AllocationCounter.hpp"
using ZvBench::heapAllocations;

namespace {

// A chain source -> n-2 passes -> sink.
std::unique_ptr<Engine::AudioGraph> chain(int n) {
    auto g = std::make_unique<Engine::AudioGraph>();
    IModule* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        const int ins = i == 0 ? 0 : 1;
        const int outs = i == n - 1 ? 0 : 1;
        std::string name = "m";
        name += std::to_string(i);
        auto m = std::make_unique<TestModule>(std::move(name), ins, outs);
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
    g->process(); // first block allocates the blocks that later ones reuse
    const long before = heapAllocations.load();
    for (auto _ : state) {
        g->process();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_block"] =
        static_cast<double>(heapAllocations.load() - before) / static_cast<double>(state.iterations());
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
