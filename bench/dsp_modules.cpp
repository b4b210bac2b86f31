// Sound-module throughput at the default block (512 frames, 44100 Hz).
// Counters: per_sample (CPU time per sample), and x_realtime = audio seconds rendered per CPU second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/AudioGraph.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/module/ADSRModule.hpp"
#include "engine/module/BodyResonatorModule.hpp"
#include "engine/module/EnvelopeModule.hpp"
#include "engine/module/FilterModule.hpp"
#include "engine/module/MixModule.hpp"
#include "engine/module/OscillatorModule.hpp"
#include "engine/module/WaveguideStringModule.hpp"
#include "engine/util/Denormals.hpp"

using namespace Engine;
using namespace Engine::Module;

namespace {

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;

// Call this after the timing loop, when state.iterations() holds the final count. kIsRate divides
// by the measured time and kInvert turns the result over, giving seconds per sample. For example,
// 1000 iterations of 512 samples are 512000 samples or 11.61 s of audio; in 0.1 s of CPU time that
// is about 195 ns per sample and 116 times real time.
void setCounters(benchmark::State& state, double samplesPerIteration) {
    const double samples = samplesPerIteration * static_cast<double>(state.iterations());
    state.counters["per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

// The seed is fixed, so runs get identical input. The 32-bit state wraps on overflow, and dividing
// by 2^31 and subtracting 1 maps it to [-1, 1) before scaling. The first state, 1015568748, gives
// about -0.527, or -0.264 at the default amplitude.
std::shared_ptr<Signal::AudioSignal> noiseBlock(double amp = 0.5) {
    std::vector<double> v(kBlock);
    std::uint32_t s = 1;
    for (auto& x : v) {
        s = s * 1664525u + 1013904223u;
        x = amp * (static_cast<double>(s) / 2147483648.0 - 1.0);
    }
    return std::make_shared<Signal::AudioSignal>(std::move(v), kBlock);
}

// Climbs from 0 to 511/512, so the control value differs on every sample. Callers send the same
// block repeatedly, so the curve drops back to 0 at each block boundary.
std::shared_ptr<Signal::ControlSignal> rampCurve() {
    std::vector<double> v(kBlock);
    for (int i = 0; i < kBlock; ++i) v[i] = static_cast<double>(i) / kBlock;
    return std::make_shared<Signal::ControlSignal>(std::move(v));
}

// Runs one module block after block; feed() queues its inputs before each block.
template <typename M, typename Setup, typename Feed>
void runModule(benchmark::State& state, Setup setup, Feed feed, bool gate = true, double frequency = 220.0) {
    // Declared before the module and the loop, so it is in place for setup and for all the timed
    // blocks.
    Util::ScopedDenormalFlush flush;
    // One module serves the whole run, so its state carries over from block to block. With the
    // gate left at true this is a single held note, not a series of new ones.
    M module;
    setup(module);
    Core::AudioContext ctx;
    for (auto _ : state) {
        feed(module);
        ctx.gate = gate;
        ctx.frequency = frequency;
        module.process(ctx);
        // Makes the compiler treat memory as read here, so it cannot drop the block's writes as
        // unused.
        benchmark::ClobberMemory();
    }
    setCounters(state, kBlock);
}

void BM_OscillatorSine(benchmark::State& state) {
    runModule<OscillatorModule>(state, [](auto&) {}, [](auto&) {});
}
void BM_OscillatorSawWithCV(benchmark::State& state) {
    auto cv = rampCurve();
    runModule<OscillatorModule>(
        state, [](auto& m) { m.setWaveform(WaveformType::Sawtooth); },
        [&](auto& m) { m.getInputPortByName("freqcv")->receive(cv); });
}
void BM_OscillatorNoise(benchmark::State& state) {
    runModule<OscillatorModule>(state, [](auto& m) { m.setWaveform(WaveformType::Noise); }, [](auto&) {});
}
void BM_ADSR(benchmark::State& state) {
    auto in = noiseBlock();
    runModule<ADSRModule>(state, [](auto&) {}, [&](auto& m) { m.getInputPortByName("in")->receive(in); });
}
void BM_Envelope(benchmark::State& state) {
    // A decay of 1e9 s outlasts the run, so the envelope keeps falling and never settles into
    // sustain.
    runModule<EnvelopeModule>(state, [](auto& m) { m.decay->value = 1e9; }, [](auto&) {});
}
void BM_Filter(benchmark::State& state) {
    auto in = noiseBlock();
    runModule<FilterModule>(state, [](auto&) {}, [&](auto& m) { m.getInputPortByName("in")->receive(in); });
}
void BM_FilterSweptCutoff(benchmark::State& state) {
    auto in = noiseBlock();
    auto cv = rampCurve();
    runModule<FilterModule>(state, [](auto&) {}, [&](auto& m) {
        m.getInputPortByName("in")->receive(in);
        m.getInputPortByName("cutoffCV")->receive(cv);
    });
}
void BM_BodyResonator(benchmark::State& state) {
    auto in = noiseBlock();
    runModule<BodyResonatorModule>(state, [](auto&) {}, [&](auto& m) { m.getInputPortByName("in")->receive(in); });
}
void BM_WaveguideString(benchmark::State& state) {
    runModule<WaveguideStringModule>(state, [](auto&) {}, [](auto&) {});
}
// A high note: short loops, so short chunks.
void BM_WaveguideStringHigh(benchmark::State& state) {
    // At 987.77 Hz one period is about 44.6 samples, against 200.5 at the default 220 Hz, so a
    // block spans over eleven periods.
    runModule<WaveguideStringModule>(state, [](auto&) {}, [](auto&) {}, true, 987.77);
}
void BM_Mix8(benchmark::State& state) {
    auto in = noiseBlock();
    Util::ScopedDenormalFlush flush;
    MixModule mix;
    Core::AudioContext ctx;
    for (auto _ : state) {
        for (auto& p : mix.getInputPorts()) p->receive(in);
        mix.process(ctx);
        benchmark::ClobberMemory();
    }
    // Counts output samples: one block per iteration however many inputs were mixed, so per_sample
    // is the cost of the whole mix.
    setCounters(state, kBlock);
}

// oscillator -> filter (envelope on the cutoff) -> ADSR, as one voice graph.
// mode 0 (typical): notes of 0.3 s with 0.15 s gaps, envelope 10 ms / 0.2 s / 0.3 / 0.1 s
// (the cutoff moves during attack, decay and release, holds in sustain).
// mode 1: the cutoff moves on every sample (a decay that never ends).
// mode 2: a held note whose envelope sits in sustain (the cutoff holds).
void BM_VoiceChain(benchmark::State& state) {
    const bool sweeping = state.range(0) == 1;
    const bool held = state.range(0) == 2;
    Util::ScopedDenormalFlush flush;
    AudioGraph graph;
    auto osc = std::make_unique<OscillatorModule>("osc");
    auto env = std::make_unique<EnvelopeModule>("fenv");
    auto flt = std::make_unique<FilterModule>("lp");
    auto amp = std::make_unique<ADSRModule>("amp");
    osc->setWaveform(WaveformType::Sawtooth);
    env->attack->value = 0.01;
    env->decay->value = sweeping ? 1e9 : 0.2;
    env->sustain->value = 0.3;
    env->release->value = 0.1;
    amp->release->value = 0.1;
    // The ports are looked up and connected while the local pointers still own the modules. After
    // the moves below, osc, env, flt and amp are null.
    graph.connect(osc->getOutputPortByName("out"), flt->getInputPortByName("in"));
    graph.connect(env->getOutputPortByName("out"), flt->getInputPortByName("cutoffCV"));
    graph.connect(flt->getOutputPortByName("out"), amp->getInputPortByName("in"));
    graph.addModule(std::move(osc));
    graph.addModule(std::move(env));
    graph.addModule(std::move(flt));
    graph.addModule(std::move(amp));
    // Runs once the modules and their connections are all in the graph, since the order depends on
    // both.
    graph.updateExecutionOrder();
    long block = 0;
    for (auto _ : state) {
        // The cycle is 39 blocks: 26 with the gate on (0.302 s) and 13 off (0.151 s). Attack and
        // decay take 0.21 s, so each note reaches sustain, and the 0.1 s release fits in the gap.
        // Modes 1 and 2 short-circuit before the counter and hold the gate on. In mode 2 the first
        // 18 or so blocks still carry the attack and decay.
        graph.context.gate = sweeping || held || (block++ % 39) < 26;
        graph.context.frequency = 220.0;
        graph.process();
        benchmark::ClobberMemory();
    }
    setCounters(state, kBlock);
}

// A filter ringing out after a faint impulse: the memory passes through the
// denormal range. Arg: 1 = FTZ/DAZ on, 0 = off. One iteration = 1 + 15 blocks.
void BM_FilterDecayingTail(benchmark::State& state) {
    const bool ftz = state.range(0) != 0;
    // The mode is set outright, not through the scoped guard, because the 0 case must run with
    // flushing off whatever was set before.
    if (ftz) Util::enableDenormalFlush();
    else Util::disableDenormalFlush();
    std::vector<double> impulse(kBlock, 0.0);
    // Still a normal double, as the smallest is about 2.2e-308, so the input itself is not
    // flushed. It is the filter's decaying memory that sinks below that limit.
    impulse[0] = 1e-290;
    auto kick = std::make_shared<Signal::AudioSignal>(impulse, kBlock);
    auto silence = std::make_shared<Signal::AudioSignal>(std::vector<double>(kBlock, 0.0), kBlock);
    FilterModule f;
    f.resonance->value = 4.0;
    Core::AudioContext ctx;
    for (auto _ : state) {
        f.getInputPortByName("in")->receive(kick);
        f.process(ctx);
        for (int b = 0; b < 15; ++b) {
            f.getInputPortByName("in")->receive(silence);
            f.process(ctx);
        }
        benchmark::ClobberMemory();
    }
    // The setting belongs to the thread and would outlast this function, so it is switched off for
    // the benchmarks that follow.
    Util::disableDenormalFlush();
    setCounters(state, 16.0 * kBlock);
}

// A plucked string and a resonator ringing for two seconds after the gate falls,
// at velocity 0 (the excitation low-pass decays too). Arg as above.
void BM_StringTail(benchmark::State& state) {
    const bool ftz = state.range(0) != 0;
    if (ftz) Util::enableDenormalFlush();
    else Util::disableDenormalFlush();
    // 173 blocks are 88576 samples, or 2.01 s. The gate is on for the first block alone, which
    // leaves 172 blocks of tail.
    constexpr int kBlocks = 173;
    for (auto _ : state) {
        // Each iteration plucks a fresh string into a fresh resonator, so no ringing is left from
        // the one before. Building and connecting them is not timed.
        state.PauseTiming();
        WaveguideStringModule s;
        BodyResonatorModule body;
        s.getOutputPortByName("out")->connect(body.getInputPortByName("in"));
        state.ResumeTiming();
        Core::AudioContext ctx;
        ctx.velocity = 0.0;
        for (int b = 0; b < kBlocks; ++b) {
            ctx.gate = b == 0;
            // No graph orders these two, so the string must run first for the resonator to get
            // this block's output.
            s.process(ctx);
            body.process(ctx);
        }
        benchmark::ClobberMemory();
    }
    Util::disableDenormalFlush();
    setCounters(state, static_cast<double>(kBlocks) * kBlock);
}

} // namespace

BENCHMARK(BM_OscillatorSine);
BENCHMARK(BM_OscillatorSawWithCV);
BENCHMARK(BM_OscillatorNoise);
BENCHMARK(BM_ADSR);
BENCHMARK(BM_Envelope);
BENCHMARK(BM_Filter);
BENCHMARK(BM_FilterSweptCutoff);
BENCHMARK(BM_BodyResonator);
BENCHMARK(BM_WaveguideString);
BENCHMARK(BM_WaveguideStringHigh);
BENCHMARK(BM_Mix8);
// Each Arg registers a separate run, which the function reads through state.range(0).
BENCHMARK(BM_VoiceChain)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FilterDecayingTail)->ArgName("ftz")->Arg(0)->Arg(1);
BENCHMARK(BM_StringTail)->ArgName("ftz")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
