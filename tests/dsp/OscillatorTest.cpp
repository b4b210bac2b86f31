/*
 * Checks the oscillator from the module's ports and messages down to the block routines of
 * WaveOscillator. The module tests render blocks into a sink and judge them by known samples, by
 * measured pitch or by the phase left behind. The later tests compare the block routines with
 * plain scalar loops, bit for bit, on each instruction set the machine can run. The phase ties it
 * together: it runs in [0, 1), moves on by frequency over sample rate per sample and carries over
 * to the next block, so a small error in it would spread to later output.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "DspTestSupport.hpp"
#include "engine/module/OscillatorModule.hpp"
#include "engine/util/Denormals.hpp"
#include "engine/util/NoiseGenerator.hpp"
#include "engine/util/WaveOscillator.hpp"

using namespace DspTest;
using Engine::Module::OscillatorModule;
using Engine::Module::WaveformType;
using nlohmann::json;

namespace {

AudioContext ctxAt(double freq, int n = 512) {
    AudioContext c;
    c.bufferSize = n;
    c.frequency = freq;
    return c;
}

struct WaveCase {
    WaveformType wave;
    std::vector<double> expected;
};

} // namespace

// 11025 / 44100 is exactly 0.25, so the phases are 0, 0.25, 0.5 and 0.75 without rounding, and the
// last two of the six samples show the wrap. The sine at 0.5 is the library's sin(pi), 1.22e-16
// and not zero.
TEST(Oscillator, QuarterIncrementSequences) {
    const std::vector<WaveCase> cases = {
        {WaveformType::Sine, {0.0, 1.0, 1.2246467991473532e-16, -1.0, 0.0, 1.0}},
        {WaveformType::Square, {1.0, 1.0, -1.0, -1.0, 1.0, 1.0}},
        {WaveformType::Triangle, {1.0, 0.0, -1.0, 0.0, 1.0, 0.0}},
        {WaveformType::Sawtooth, {-1.0, -0.5, 0.0, 0.5, -1.0, -0.5}},
    };
    for (const auto& c : cases) {
        OscillatorModule osc;
        osc.setWaveform(c.wave);
        auto out = renderSource(osc, ctxAt(11025.0, 6), 1);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-15) << "waveform " << int(c.wave) << " sample " << i;
        // Four quarter steps make one whole turn, so the phase must come back to exactly 0 and not
        // stay at 1.
        OscillatorModule again;
        renderSource(again, ctxAt(11025.0, 4), 1);
        EXPECT_EQ(again.getPhase(), 0.0);
    }
}

TEST(Oscillator, PitchMeasuredByZeroCrossings) {
    struct Case {
        double freq, pitch, expected;
    };
    // Pitch is in semitones, a factor of 2^(pitch / 12): 220 Hz raised by 7 gives 329.6276 Hz, and
    // 1000 Hz lowered by 24 gives 250 Hz.
    for (const Case c : {Case{440, 0, 440}, Case{440, 12, 880}, Case{440, -12, 220}, Case{220, 7, 329.6276},
                         Case{1000, -24, 250}}) {
        OscillatorModule osc;
        osc.pitch->value = c.pitch;
        auto out = renderSource(osc, ctxAt(c.freq), 87);
        EXPECT_NEAR(zeroCrossingFrequency(out, 0, out.size(), 44100), c.expected, 0.05)
            << c.freq << " Hz + " << c.pitch;
    }
}

TEST(Oscillator, WritesPitchedFrequencyIntoContextForLaterModules) {
    OscillatorModule first, second;
    first.pitch->value = 12;
    second.pitch->value = 12;
    auto s1 = attachSink(first), s2 = attachSink(second);
    std::vector<double> a, b;
    AudioContext ctx = ctxAt(440);
    for (int blk = 0; blk < 87; ++blk) {
        // Each module multiplies the frequency it finds in the context and writes it back. Without
        // this reset the next block would start from 1760 Hz instead of 440.
        ctx.frequency = 440;
        first.process(ctx);
        EXPECT_DOUBLE_EQ(ctx.frequency, 880.0);
        second.process(ctx);
        EXPECT_DOUBLE_EQ(ctx.frequency, 1760.0);
        auto x = takeAudio(*s1), y = takeAudio(*s2);
        a.insert(a.end(), x.begin(), x.end());
        b.insert(b.end(), y.begin(), y.end());
    }
    EXPECT_NEAR(zeroCrossingFrequency(a, 0, a.size(), 44100), 880.0, 0.05);
    EXPECT_NEAR(zeroCrossingFrequency(b, 0, b.size(), 44100), 1760.0, 0.05);
}

// The control value moves the pitch by 24 semitones per unit around 1.0, a factor of 2^(2 * (cv -
// 1)): 0.0 gives 0.25, 0.5 gives 0.5 and 1.5 gives 2.
TEST(Oscillator, ControlInputScalesFrequency) {
    struct Case {
        double cv, ratio;
    };
    OscillatorModule plain;
    plain.setWaveform(WaveformType::Sawtooth);
    const auto reference = renderSource(plain, ctxAt(440), 4);
    for (const Case c : {Case{1.0, 1.0}, Case{0.0, 0.25}, Case{0.5, 0.5}, Case{1.5, 2.0}}) {
        OscillatorModule osc;
        osc.setWaveform(WaveformType::Sawtooth);
        auto sink = attachSink(osc);
        std::vector<double> out;
        for (int blk = 0; blk < 87; ++blk) {
            feedControl(osc, "freqcv", std::vector<double>(512, c.cv));
            AudioContext ctx = ctxAt(440);
            osc.process(ctx);
            auto b = takeAudio(*sink);
            out.insert(out.end(), b.begin(), b.end());
        }
        if (c.cv == 1.0) {
            // all 1.0 is bit-identical to no control input
            EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + 2048), reference);
        }
        // count wraps of the sawtooth
        int wraps = 0;
        // A rising sawtooth gets smaller only where the phase wraps, so every drop is one period.
        // The count is a whole number over about 1.01 s, which is why the check below allows 2 Hz.
        for (std::size_t i = 1; i < out.size(); ++i) wraps += out[i] < out[i - 1];
        EXPECT_NEAR(wraps * 44100.0 / out.size(), 440.0 * c.ratio, 2.0) << "cv " << c.cv;
    }
}

TEST(Oscillator, ShortControlCurveReadsZerosPastItsEnd) {
    OscillatorModule osc;
    feedControl(osc, "freqcv", {1.0, 1.0});
    AudioContext ctx = ctxAt(441, 100);
    osc.process(ctx);
    // two samples at 441 Hz, then 98 at a quarter of it
    const double expected = 2 * 441.0 / 44100 + 98 * (441.0 / 4) / 44100;
    EXPECT_NEAR(osc.getPhase(), expected, 1e-12);
}

TEST(Oscillator, PhaseStaysBoundedAtAndAboveTheSampleRate) {
    // These are steps of 1, 1.5, about 6.8 and about -0.011 turns per sample. Taking off a single
    // turn would not bring the larger ones back into [0, 1), and the last has to wrap from below.
    for (double f : {44100.0, 66150.0, 300000.0, -500.0}) {
        for (auto wave : {WaveformType::Sawtooth, WaveformType::Triangle}) {
            OscillatorModule osc;
            osc.setWaveform(wave);
            auto out = renderSource(osc, ctxAt(f), 4);
            for (double v : out) ASSERT_TRUE(v >= -1.0 && v <= 1.0) << f << " Hz gives " << v;
            EXPECT_GE(osc.getPhase(), 0.0);
            EXPECT_LT(osc.getPhase(), 1.0);
        }
    }
}

TEST(Oscillator, HugePitchDoesNotLeaveTheVoiceBroken) {
    OscillatorModule osc;
    osc.setWaveform(WaveformType::Sawtooth);
    osc.pitch->value = 20000; // 2^(20000/12) overflows to infinity
    // An infinite step makes the phase infinite, and infinity minus its floor is NaN. Unless the
    // phase is then reset, the NaN would stay in it and spoil the blocks after the pitch is back
    // at 0.
    renderSource(osc, ctxAt(440), 1);
    EXPECT_GE(osc.getPhase(), 0.0);
    EXPECT_LT(osc.getPhase(), 1.0);
    osc.pitch->value = 0;
    for (double v : renderSource(osc, ctxAt(440), 1)) ASSERT_TRUE(v >= -1.0 && v <= 1.0);
}

TEST(Oscillator, WithoutOutputPortTheBlockIsDroppedButThePhaseMoves) {
    OscillatorModule osc;
    osc.getOutputPorts().clear();
    AudioContext ctx = ctxAt(441, 25);
    // Capture has to start before process(), since the message is written during the call.
    testing::internal::CaptureStderr();
    osc.process(ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "OscillatorModule: no output port 0 available\n");
    EXPECT_NEAR(osc.getPhase(), 0.25, 1e-12); // 25 samples of 441 Hz
    ctx = ctxAt(441, 25);
    testing::internal::CaptureStderr();
    osc.process(ctx);
    testing::internal::GetCapturedStderr();
    EXPECT_NEAR(osc.getPhase(), 0.5, 1e-12);
}

TEST(Oscillator, NoiseAndOutOfRangeWaveforms) {
    OscillatorModule noise;
    noise.setWaveform(WaveformType::Noise);
    auto n = renderSource(noise, ctxAt(440), 2);
    double lo = 1, hi = -1;
    // In 1024 evenly spread draws the chance of none above 0.9 is about 0.95^1024, or 1e-23, so
    // the bounds below hold whatever state the generator is in.
    for (double v : n) lo = std::min(lo, v), hi = std::max(hi, v);
    EXPECT_GE(lo, -1.0);
    EXPECT_LE(hi, 1.0);
    EXPECT_LT(lo, -0.9);
    EXPECT_GT(hi, 0.9);

    OscillatorModule silent;
    silent.setWaveform(static_cast<WaveformType>(7));
    for (double v : renderSource(silent, ctxAt(440), 1)) ASSERT_EQ(v, 0.0);
}

TEST(Oscillator, EmptyBlockStillUpdatesContextAndConsumesControl) {
    OscillatorModule osc;
    osc.pitch->value = 12;
    auto sink = attachSink(osc);
    // If the empty block left this curve in the port, it would be applied to a later block that it
    // was not meant for.
    feedControl(osc, "freqcv", {1.0});
    AudioContext ctx = ctxAt(440, 0);
    osc.process(ctx);
    EXPECT_DOUBLE_EQ(ctx.frequency, 880.0);
    EXPECT_TRUE(osc.getInputPortByName("freqcv")->empty());
    auto sig = std::dynamic_pointer_cast<AudioSignal>(sink->get());
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->getBufferSize(), 0u);
}

TEST(Oscillator, ModuleUpdatedMessages) {
    OscillatorModule osc("osc_3");
    osc.setId(3);
    osc.setParentName("Pluck");
    auto msg = [](json parameter, json value) {
        return json{{"instrument", "Pluck"}, {"module_name", "osc"}, {"parameter", parameter}, {"value", value}};
    };
    struct Case {
        json value;
        WaveformType expected;
    };
    // The cases run in order on one oscillator, and a value that is not accepted keeps the
    // waveform from the case before: "Sine" with a capital leaves Noise, and -1 and true leave
    // Square.
    const std::vector<Case> waveCases = {
        {"noise", WaveformType::Noise}, {4, WaveformType::Noise},     {"Sine", WaveformType::Noise},
        {2, WaveformType::Triangle},    {2.0, WaveformType::Triangle}, {"square", WaveformType::Square},
        {-1, WaveformType::Square},     {true, WaveformType::Square},
    };
    for (const auto& c : waveCases) {
        osc.handleModuleUpdated(msg("waveform", c.value));
        EXPECT_EQ(osc.getWaveform(), c.expected) << c.value.dump();
    }

    osc.handleModuleUpdated(msg("pitch", -12));
    EXPECT_EQ(osc.pitch->value, -12.0);
    EXPECT_THROW(osc.handleModuleUpdated(msg("pitch", "7")), json::type_error);
    EXPECT_THROW(osc.handleModuleUpdated(msg("pitch", true)), json::type_error);
    // A parameter name that is not a string raises, while an unknown name, as with detune below,
    // is ignored.
    EXPECT_THROW(osc.handleModuleUpdated(msg(5, 1)), json::type_error);
    EXPECT_EQ(osc.pitch->value, -12.0);

    // missing keys, other addressing, other parameter: nothing happens
    osc.handleModuleUpdated(json{{"instrument", "Pluck"}, {"module_name", "osc"}, {"parameter", "pitch"}});
    osc.handleModuleUpdated(json{{"instrument", "Pluck"}, {"module_name", "osc"}, {"value", 3}});
    osc.handleModuleUpdated(json{{"instrument", "Other"}, {"module_name", "osc"}, {"parameter", "pitch"}, {"value", 3}});
    osc.handleModuleUpdated(json{{"module_name", "osc"}, {"parameter", "pitch"}, {"value", 3}});
    osc.handleModuleUpdated(msg("detune", 3));
    osc.handleModuleUpdated(json::array({1, 2}));
    EXPECT_EQ(osc.pitch->value, -12.0);
    EXPECT_EQ(osc.getWaveform(), WaveformType::Square);
}

// Waveform and pitch are copied into parameters of the clone's own, but the phase, id, type and
// parent name start afresh. The filter's clone differs: it carries its memory along.
TEST(Oscillator, CloneStartsAtPhaseZeroWithOwnParameters) {
    OscillatorModule osc("osc_4");
    osc.setId(4);
    osc.setType("oscillator");
    osc.setParentName("Pluck");
    osc.setWaveform(WaveformType::Sawtooth);
    osc.pitch->value = 5;
    renderSource(osc, ctxAt(1000, 13), 1);
    ASSERT_NE(osc.getPhase(), 0.0);

    auto copy = osc.clone();
    auto* c = dynamic_cast<OscillatorModule*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getPhase(), 0.0);
    EXPECT_EQ(c->getName(), "osc_4");
    EXPECT_EQ(c->getType(), "");
    EXPECT_EQ(c->getId(), -1);
    EXPECT_EQ(c->getParentName(), "");
    EXPECT_EQ(c->getWaveform(), WaveformType::Sawtooth);
    osc.pitch->value = 0;
    EXPECT_EQ(c->pitch->value, 5.0);
    EXPECT_NE(c->getOutputPortByName("out"), osc.getOutputPortByName("out"));
    EXPECT_EQ(c->getParameterByName("pitch"), c->pitch);
}

namespace {

// The oscillator as one scalar loop, sample by sample: the block routine must give its bits.
std::vector<double> scalarRender(double& phase, std::size_t n, int wave, double f, double sr,
                                 const std::vector<double>* cv, Engine::Util::NoiseGenerator& noise) {
    using Engine::Util::WaveOscillator;
    std::vector<double> out(n);
    double p = phase, inc = f / sr, lastCv = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (cv) {
            const double c = i < cv->size() ? (*cv)[i] : 0.0;
            // The step is worked out again only when the curve changes. The test for the first
            // sample is needed because lastCv starts at 0.0 and a curve may start there too;
            // written as a negated equality, it also takes NaN as a change.
            if (i == 0 || !(c == lastCv)) {
                inc = std::pow(2.0, (c - 1.0) * 24.0 / 12.0) * f / sr;
                lastCv = c;
            }
        }
        // Noise takes one draw per sample, mapped from 0..2147483647 to -1..1. The phase still
        // moves on below, so it ends where another waveform would have left it.
        out[i] = wave == 4 ? static_cast<double>(noise.next()) / 2147483647.0 * 2.0 - 1.0
                           : WaveOscillator::sample(wave, p);
        p += inc;
        // Written as a negation so that NaN gets in here too. The floor handles steps of several
        // turns and negative ones: -0.25 becomes 0.75. A tiny negative phase such as -1e-17 rounds
        // to 1.0 after the floor is taken off, which is out of range, so the inner check sets it
        // to 0; NaN and infinity end there as well.
        if (!(p < 1.0 && p >= 0.0)) {
            p -= std::floor(p);
            if (!(p < 1.0 && p >= 0.0)) p = 0.0;
        }
    }
    phase = p;
    return out;
}

// Comparing the bits tells -0.0 from 0.0 and lets a NaN match the same NaN, neither of which ==
// does. A failed ASSERT returns from this helper only, so the calling test goes on.
void expectSameBits(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want[i]))
            << what << " sample " << i << ": " << got[i] << " vs " << want[i];
}

} // namespace

TEST(Oscillator, BlockRenderGivesTheScalarLoopsBits) {
    using Engine::Util::NoiseGenerator;
    using Engine::Util::WaveOscillator;
    std::vector<double> ramp(300);
    // Each value is held for seven samples, from 0.5 up to 0.92. The curve has 300 values, so in
    // the 512-sample case the last 212 read as zero; held likewise ends after 40 of its 64.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.5 + static_cast<double>(i / 7) * 0.01;
    const std::vector<double> held(40, 1.25);
    struct Case {
        double start, f;
        std::size_t n;
        const std::vector<double>* cv;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // starting phases outside [0, 1) take the library sine on their first sample
    const Case cases[] = {{0.0, 220.0, 512, nullptr},    {0.3, 1234.5, 37, nullptr},  {0.999, 44100.0, 9, nullptr},
                          {0.0, 70000.0, 64, nullptr},   {0.2, -517.0, 100, nullptr}, {1.25, 440.0, 33, nullptr},
                          {-0.375, 440.0, 5, nullptr},   {7.0, 100.0, 1, nullptr},    {nan, 100.0, 3, nullptr},
                          {0.1, 330.0, 512, &ramp},      {0.6, 880.0, 64, &held},     {-2.5, 50.0, 17, &ramp}};
    for (int wave = -1; wave <= 4; ++wave) {
        for (const Case& c : cases) {
            const std::string what = "waveform " + std::to_string(wave) + " from " + std::to_string(c.start) + " at " +
                                     std::to_string(c.f) + " Hz, " + std::to_string(c.n) + (c.cv ? " with cv" : "");
            // A copy taken before either render, so the reference draws the same numbers as the
            // block routine without moving the shared generator.
            NoiseGenerator reference = NoiseGenerator::shared();
            double refPhase = c.start;
            const auto want = scalarRender(refPhase, c.n, wave, c.f, 44100.0, c.cv, reference);
            WaveOscillator osc;
            osc.phase = c.start;
            std::vector<double> got(c.n);
            osc.render(got.data(), c.n, wave, c.f, 44100.0, c.cv ? c.cv->data() : nullptr, c.cv ? c.cv->size() : 0);
            expectSameBits(got, want, what);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(osc.phase), std::bit_cast<std::uint64_t>(refPhase)) << what;
            // The next draws agree only if render() took as many numbers as the scalar loop did:
            // one per sample for noise and none for the other waveforms.
            EXPECT_EQ(NoiseGenerator::shared().next(), reference.next()) << what << ": the engine's generator moved on";
        }
    }
}

TEST(Oscillator, EveryInstructionSetShapesWithTheScalarBits) {
    using Engine::Util::VectorIsa;
    using Engine::Util::WaveOscillator;
    // The starting values sit on the quarter turns and just below them, where a waveform changes
    // its form or sign, along with the smallest positive double.
    std::vector<double> phases = {0.0, 0.25, 0.5, 0.75, std::nextafter(1.0, 0.0), std::nextafter(0.5, 0.0),
                                  std::nextafter(0.25, 0.0), 5e-324};
    std::uint32_t s = 7;
    // 203 is no multiple of 4 or 8, so a vector loop over four or eight doubles has three values
    // left for its tail.
    while (phases.size() < 203) {
        s = s * 1664525u + 1013904223u;
        phases.push_back(static_cast<double>(s >> 8) / 16777216.0);
    }
    // Both ends of the generator's range and the value just below its middle, which maps to about
    // -4.7e-10.
    std::vector<double> drawn = {0.0, 1.0, 2147483647.0, 1073741823.0};
    while (drawn.size() < 203) {
        s = s * 1664525u + 1013904223u;
        drawn.push_back(static_cast<double>(s >> 1));
    }
    for (int wave = -1; wave <= 5; ++wave) {
        const auto& in = wave == 4 ? drawn : phases;
        std::vector<double> single(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
            single[i] = wave == 4 ? WaveOscillator::noise(in[i]) : WaveOscillator::sample(wave, in[i]);
        std::vector<double> machine = in;
        WaveOscillator::shapeInPlace(wave, machine.data(), machine.size());
        expectSameBits(machine, single, "machine width, waveform " + std::to_string(wave));
        for (VectorIsa isa : {VectorIsa::Portable, VectorIsa::Avx2, VectorIsa::Avx512}) {
            // Running instructions the processor lacks would stop the whole test program.
            if (!Engine::Util::machineRuns(isa)) continue;
            std::vector<double> got = in;
            WaveOscillator::shapeInPlace(wave, got.data(), got.size(), isa);
            expectSameBits(got, single, "set " + std::to_string(static_cast<int>(isa)) + ", waveform " +
                                            std::to_string(wave));
        }
    }
}

TEST(Oscillator, SteadyPhasesGiveTheScalarChainsBitsOnEveryInstructionSet) {
    using Engine::Util::VectorIsa;
    using Engine::Util::WaveOscillator;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Repeated addition defines the result, and start + i * inc would not give its bits. From 0.5
    // by 2^-54 each step rounds back to 0.5, so the chain never moves, while 512 steps at once
    // would add 2^-45.
    std::vector<std::pair<double, double>> cases = {
        {0.5, std::ldexp(1.0, -54)},                          // every step a tie that rounds to even
        {0.5 + std::ldexp(1.0, -52), std::ldexp(1.0, -53)},  // ties that round up and down by turns
        {0.0, 0.0},        {-0.0, 0.0},        {0.3, -0.0},       {-0.0, 0.001},      {5e-324, 0.001},
        {1e-310, 1e-310},  {0.2, 5e-324},      {0.0, 1e-300},     {nan, 0.001},       {inf, 0.001},
        {1.0, 0.001},      {7.5, 0.002},       {-0.25, 0.003},    {std::nextafter(1.0, 0.0), 1e-17},
        {0.001, -0.01},    {0.9, 1.0 / 64.0},  {0.1, std::nextafter(1.0 / 64.0, 0.0)},
        {0.0, 220.0 / 44100.0}, {0.0, -220.0 / 44100.0}, {0.75, 0.25 / 16.0}, {0.0, 1.0 / 128.0}};
    std::uint64_t s = 11;
    auto uniform = [&s] {
        // The shift keeps the upper 53 bits, which a double holds exactly, and dividing by 2^53
        // gives a value in [0, 1).
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < 3000; ++i) {
        // Sizes are spread evenly over the exponent, from about 3e-13 to 0.032, so steps on both
        // sides of 1/64 occur. Every third one is negative.
        const double inc = std::pow(10.0, -1.5 - 11.0 * uniform());
        cases.push_back({uniform(), i % 3 == 0 ? -inc : inc});
    }
    for (bool flush : {false, true}) {
        // Kept outside the loops so that the scoped object lives through the whole pass: the
        // scalar chain and the tested routine must treat denormals the same way, or their bits
        // would part for starts such as 5e-324.
        std::optional<Engine::Util::ScopedDenormalFlush> denormals;
        if (flush) denormals.emplace();
        for (VectorIsa isa : {VectorIsa::Portable, VectorIsa::Avx2, VectorIsa::Avx512}) {
            if (!Engine::Util::machineRuns(isa)) continue;
            for (const auto& [start, inc] : cases) {
                for (std::size_t n : {std::size_t{512}, std::size_t{37}, std::size_t{16}}) {
                    // 9.0 is a value that no chain here produces, so a sample left unwritten shows
                    // up.
                    std::vector<double> want(n), got(n, 9.0);
                    double p = start;
                    for (auto& w : want) {
                        // The phase is stored before the step, so the first sample is the start
                        // itself, even when it is NaN or outside [0, 1).
                        w = p;
                        p += inc;
                        if (!(p < 1.0 && p >= 0.0)) {
                            p -= std::floor(p);
                            if (!(p < 1.0 && p >= 0.0)) p = 0.0;
                        }
                    }
                    // The returned value is the phase after the last sample, where the next block
                    // would start, so it must match to the bit as well.
                    const double after = WaveOscillator::phases(got.data(), n, start, inc, isa);
                    const std::string what = "set " + std::to_string(static_cast<int>(isa)) +
                                             (flush ? " flushed" : "") + ", from " + std::to_string(start) +
                                             " by " + std::to_string(inc);
                    expectSameBits(got, want, what);
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(after), std::bit_cast<std::uint64_t>(p)) << what;
                }
            }
        }
    }
}
