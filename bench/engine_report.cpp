// The engine thread's "transport_state" report: formatted and queued for the
// GUI, with a GUI that reads and with none (the queue full, reports dropped).
// Reports time per report and the engine thread's heap allocations per report.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include <boost/interprocess/shared_memory_object.hpp>

#include "engine/TransportReport.hpp"
#include "ipc/SharedMemory/SendQueue.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

#include "AllocationCounter.hpp"
using ZvBench::threadHeapAllocations;

namespace {

void postReports(benchmark::State& state, bool reader) {
    const std::string name = "zv_bench_report_" + std::to_string(::getpid()) + (reader ? "_r" : "_n");
    IPC::SharedMemory mailbox(name, "audio");
    IPC::SharedMemory gui(name, "gui");
    boost::interprocess::shared_memory_object::remove(("/" + name).c_str());
    if (reader) gui.startReaderThread();
    IPC::SendQueue queue(mailbox);
    queue.start();
    Engine::TransportReport report;
    double phase = 0.0;
    // Warm up: the queue fills (or the reader's inbox starts), as in steady state.
    for (int i = 0; i < 1000; ++i) queue.post(report.format(phase, 120, 44100.0, 512));
    const long allocations0 = threadHeapAllocations;
    long posts = 0;
    for (auto _ : state) {
        phase += 0.005804988662131519;
        if (phase >= 1.0) phase -= 1.0;
        queue.post(report.format(phase, 120, 44100.0, 512));
        ++posts;
    }
    state.counters["engine_thread_allocs_per_report"] =
        static_cast<double>(threadHeapAllocations - allocations0) / static_cast<double>(posts);
    queue.stop();
    gui.stopReaderThread();
}

void BM_ReportToReadingGui(benchmark::State& state) { postReports(state, true); }
void BM_ReportWithNoReader(benchmark::State& state) { postReports(state, false); }

} // namespace

BENCHMARK(BM_ReportToReadingGui)->Iterations(20000);
BENCHMARK(BM_ReportWithNoReader)->Iterations(20000);

BENCHMARK_MAIN();
