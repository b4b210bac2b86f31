// Many voices of one instrument through the engine, offline: the instrument
// file is loaded on as many tracks as the voices need (sixteen a track), every
// voice starts in one block and holds for the rest of the run. Prints the
// real-time factor, the worst block, the block in which the notes start (at
// the start, and again once they have all been freed), a block in which an
// instrument is loaded, the worst turn between blocks (voices cloned ahead,
// from the first load on) and the engine thread's heap allocations per block.
// The real-time factor includes the work between blocks; the block times and
// allocations are the blocks' own.
//
//   bench_engine_voices [--form held|sweeping | --instrument FILE]
//                       [--voices N] [--velocity V] [--seconds S]
//
// The forms are the reference voice (sawtooth, low-pass driven by an envelope,
// exponential amplifier): "held" settles its cutoff after 0.3 s, "sweeping"
// never does. The build writes chain instruments of 64, 128 and 256 modules
// (bench/instruments/make_chain.cmake) beside this program, in instruments/.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "support/OfflineEngine.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The process's virtual and resident size in MB, from /proc/self/status.
std::string memorySize() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return "unknown";
    char line[256];
    long vm = -1, rss = -1;
    while (std::fgets(line, sizeof line, f)) {
        std::sscanf(line, "VmSize: %ld kB", &vm);
        std::sscanf(line, "VmRSS: %ld kB", &rss);
    }
    std::fclose(f);
    char text[96];
    std::snprintf(text, sizeof text, "virtual %.1f MB, resident %.1f MB", vm / 1024.0, rss / 1024.0);
    return text;
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_engine_voices [--form held|sweeping | --instrument FILE] [--voices N (1-128)]"
                 " [--velocity V (1-127)] [--seconds S]\n");
    return 2;
}

std::size_t soundingVoices(ZvTest::OfflineEngine& e, int tracks) {
    std::size_t n = 0;
    for (int t = 0; t < tracks; ++t)
        if (auto* inst = e.instrument(t)) n += inst->getVoiceManager().getActiveVoices().size();
    return n;
}

} // namespace

int main(int argc, char** argv) {
    std::string form = "held";
    std::string file;
    int voices = 128;
    int velocity = 127;
    double seconds = 60.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const char* v = argv[++i];
        if (a == "--form") form = v;
        else if (a == "--instrument") file = v;
        else if (a == "--voices") voices = std::atoi(v);
        else if (a == "--velocity") velocity = std::atoi(v);
        else if (a == "--seconds") seconds = std::atof(v);
        else return usage();
    }
    if (file.empty()) {
        if (form != "held" && form != "sweeping") return usage();
        file = std::string(ZV_SUPPORT_INSTRUMENTS_DIR) + "/reference_saw_" + form + ".json";
    }
    if (voices < 1 || voices > 128 || velocity < 1 || velocity > 127 || !(seconds > 0.0)) return usage();
    const int tracks = (voices + 15) / 16;

    ZvTest::OfflineEngine e;
    const std::string memoryBefore = memorySize();
    // Every turn between blocks is timed, also those outside the timed run.
    double worstTurn = 0.0;
    const auto turn = [&] {
        const auto start = Clock::now();
        e.prepare();
        worstTurn = std::max(worstTurn, msSince(start));
    };
    for (int t = 0; t < tracks; ++t) {
        if (!e.load(t, file)) {
            std::fprintf(stderr, "could not load %s\n", file.c_str());
            return 1;
        }
    }
    const std::string memoryLoaded = memorySize();
    e.play();
    const auto& context = e.get().getGraph().context;
    const double blockSeconds = static_cast<double>(context.bufferSize) / context.sampleRate;
    for (int i = 0; i < 8; ++i) {
        turn();
        e.render();
    }

    // Every voice starts in one block. The voices cloned ahead between blocks
    // are timed apart from the blocks (below, in the real-time factor).
    for (int k = 0; k < voices; ++k) e.noteOn(k / 16, 36 + (k % 16) * 3 + (k / 16) % 3, velocity);
    turn();
    long allocs0 = ZvBench::threadHeapAllocations;
    auto t0 = Clock::now();
    e.render();
    const double noteOnMs = msSince(t0);
    const long noteOnAllocs = ZvBench::threadHeapAllocations - allocs0;

    const long blocks = std::max(1L, static_cast<long>(seconds / blockSeconds));
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(blocks));
    long steadyAllocs = 0;
    long worstAllocs = 0;
    long betweenAllocs = 0;
    double total = 0.0;
    double worstBetween = 0.0;
    for (long b = 0; b < blocks; ++b) {
        allocs0 = ZvBench::threadHeapAllocations;
        t0 = Clock::now();
        e.prepare();
        const double between = msSince(t0);
        worstBetween = std::max(worstBetween, between);
        worstTurn = std::max(worstTurn, between);
        total += between;
        betweenAllocs += ZvBench::threadHeapAllocations - allocs0;
        allocs0 = ZvBench::threadHeapAllocations;
        t0 = Clock::now();
        e.render();
        const double ms = msSince(t0);
        const long a = ZvBench::threadHeapAllocations - allocs0;
        steadyAllocs += a;
        worstAllocs = std::max(worstAllocs, a);
        total += ms;
        times.push_back(ms);
    }
    const std::size_t sounding = soundingVoices(e, tracks);

    // The same notes again once every voice has been released and freed:
    // the heap is warm now, as in a session that has played for a while.
    for (int k = 0; k < voices; ++k) e.noteOff(k / 16, 36 + (k % 16) * 3 + (k / 16) % 3);
    for (int b = 0; b < 2000 && soundingVoices(e, tracks) > 0; ++b) {
        turn();
        e.render();
    }
    for (int k = 0; k < voices; ++k) e.noteOn(k / 16, 36 + (k % 16) * 3 + (k / 16) % 3, velocity);
    turn();
    allocs0 = ZvBench::threadHeapAllocations;
    t0 = Clock::now();
    e.render();
    const double againMs = msSince(t0);
    const long againAllocs = ZvBench::threadHeapAllocations - allocs0;

    // A block in which an instrument is loaded while every voice sounds: on a
    // free track, or in place of the last track's instrument when all are taken.
    int loadTrack = tracks;
    if (tracks == 8) {
        loadTrack = tracks - 1;
        e.handle("instr_delete", {{"slot", loadTrack}});
    }
    allocs0 = ZvBench::threadHeapAllocations;
    t0 = Clock::now();
    const bool loaded = e.load(loadTrack, file, "reloaded") != nullptr;
    e.render();
    const double loadMs = msSince(t0);
    const long loadAllocs = ZvBench::threadHeapAllocations - allocs0;
    // The turns after the load prepare the new instrument's voices.
    double worstAfterLoad = 0.0;
    for (int b = 0; b < 32; ++b) {
        turn();
        t0 = Clock::now();
        e.render();
        worstAfterLoad = std::max(worstAfterLoad, msSince(t0));
    }

    std::sort(times.begin(), times.end());
    const double worst = times.back();
    const double median = times[times.size() / 2];
    const double p999 = times[std::min(times.size() - 1, times.size() * 999 / 1000)];
    std::printf("instrument        %s\n", file.c_str());
    std::printf("voices            %d on %d tracks (%zu sounding at the end), velocity %d\n", voices, tracks,
                sounding, velocity);
    std::printf("blocks            %ld of %.3f ms (%.1f s)\n", blocks, blockSeconds * 1e3,
                static_cast<double>(blocks) * blockSeconds);
    std::printf("realtime_factor   %.2f\n", static_cast<double>(blocks) * blockSeconds * 1e3 / total);
    std::printf("mean_block_ms     %.4f\n", total / static_cast<double>(blocks));
    std::printf("median_block_ms   %.4f\n", median);
    std::printf("p99.9_block_ms    %.4f\n", p999);
    std::printf("worst_block_ms    %.4f\n", worst);
    std::printf("note_on_block_ms  %.4f (%ld allocations)\n", noteOnMs, noteOnAllocs);
    std::printf("note_on_again_ms  %.4f (%ld allocations)\n", againMs, againAllocs);
    std::printf("load_block_ms     %.4f (%ld allocations)%s\n", loadMs, loadAllocs,
                loaded ? "" : " - the engine refused the load");
    std::printf("after_load_ms     worst block %.4f in the 32 blocks after the load\n", worstAfterLoad);
    std::printf("worst_turn_ms     %.4f (between blocks, voices cloned ahead, from the first load on)\n", worstTurn);
    std::printf("memory            %s before the load, %s loaded, %s at the end\n", memoryBefore.c_str(),
                memoryLoaded.c_str(), memorySize().c_str());
    std::printf("allocs_per_block  %.3f (most in one block %ld)\n",
                static_cast<double>(steadyAllocs) / static_cast<double>(blocks), worstAllocs);
    std::printf("between_blocks    worst %.4f ms, %ld allocations in all (voices cloned ahead)\n", worstBetween,
                betweenAllocs);
    return sounding == static_cast<std::size_t>(voices) ? 0 : 1;
}
