// One GUI loop pass on the sequencer screen while the playhead turns: the
// screen's update, then a refresh of the headless 800x480 display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "common/MessageKeys.hpp"
#include "gui/SequencerHarness.hpp"

namespace {

using namespace GUI::V3;

Project fourByFour() {
    ProjectData& store = ProjectData::getInstance();
    Project p = store.createDemoProject();
    Circle c = store.createNewSequence().circles.front();
    SubDivision s = c.subdivisions.front();
    s.subdivision = 16;
    s.notes.resize(16, s.notes.front());
    c.subdivisions.assign(4, s);
    p.patterns[0].sequences[0].circles.assign(4, c);
    return p;
}

// reportEachPass false: the line turns on its own between reports, as on most
// passes of the real loop (one report per quarter bar).
void loopPass(benchmark::State& state, bool dense, bool reportEachPass = true) {
    ZvTest::SequencerHarness h;
    ZvTest::SequencerHarness::resetProject(dense ? fourByFour() : h.store().createDemoProject());
    h.build();
    h.store().getProject().isPlaying = true;
    // Two reports half a second apart: the line then turns at two bars a second.
    auto& handlers = h.dispatcher->handlers.at(std::string(Message::TransportState));
    for (double phase : {0.0, 0.25}) {
        for (auto& e : handlers) e.handler({{Key::PlayheadPhase, phase}});
        if (phase == 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    h.pass();
    // With reportEachPass, each pass also takes a report a little further on (a
    // 5 ms pass at 120 bpm), so the line moves and its area is redrawn every time.
    double phase = 0.25;
    for (auto _ : state) {
        if (reportEachPass) {
            phase = std::fmod(phase + 0.0025, 1.0);
            for (auto& e : handlers) e.handler({{Key::PlayheadPhase, phase}});
        }
        h.pass();
    }
    h.sender.take();
}

void BM_SequencerPassDemo(benchmark::State& state) { loopPass(state, false); }
void BM_SequencerPassFourCirclesOf4x16(benchmark::State& state) { loopPass(state, true); }
void BM_SequencerPassFourCirclesOf4x16NoReport(benchmark::State& state) { loopPass(state, true, false); }

} // namespace

BENCHMARK(BM_SequencerPassDemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequencerPassFourCirclesOf4x16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequencerPassFourCirclesOf4x16NoReport)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
