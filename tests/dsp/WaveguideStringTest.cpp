/*
 * Tests the plucked string module at three levels: the values derived for a block, the state after
 * processing, and the pitch and decay measured in rendered audio. Parameters and a voice context
 * go into blockSettings, whose result process then uses to run two slightly detuned loops and send
 * audio to an attached sink. Burst count, noise state and previous gate persist between blocks, so
 * the order of process calls matters in the burst tests. The last test runs the module beside a
 * bare string fed with the same settings and expects identical bits.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>

#include "DspTestSupport.hpp"
#include "engine/module/WaveguideStringModule.hpp"

using namespace DspTest;
using Engine::Module::WaveguideStringModule;
using nlohmann::json;

namespace {

// Block size and sample rate keep their defaults, which the tests below take to be 512 and 44100.
AudioContext voice(double freq, bool gate = true, double velocity = 1.0) {
    AudioContext c;
    c.frequency = freq;
    c.gate = gate;
    c.velocity = velocity;
    return c;
}

std::vector<double> pluck(WaveguideStringModule& s, double freq, int blocks) {
    return renderSource(s, voice(freq), blocks);
}

} // namespace

TEST(WaveguideString, DerivedValuesAtDefaults) {
    WaveguideStringModule s;
    const auto b = s.blockSettings(voice(440));
    EXPECT_NEAR(b.L, 0.08, 1e-12);
    // The 3 cents of detune are split evenly: 44100 / 440 = 100.227 samples, raised by 1.5 cents
    // to P[0] and lowered by as much to P[1].
    EXPECT_NEAR(b.P[0], 100.314151, 1e-6);
    // The loop delay is the period less L: 100.314151 - 0.08 = 100.234151.
    EXPECT_NEAR(b.D[0], 100.234151, 1e-6);
    // The second tap lies an eighth of the period before the first: 100.234151 - 12.539269 =
    // 87.694882.
    EXPECT_NEAR(b.S[0], 87.694882, 1e-6);
    // One pass loses its share of 60 dB over the decay time of 2 s: 10^(-3 * 100.314151 / 88200) =
    // 0.992174.
    EXPECT_NEAR(b.G[0], 0.992174, 1e-6);
    EXPECT_NEAR(b.P[1], 100.140470, 1e-6);
    EXPECT_NEAR(b.D[1], 100.060470, 1e-6);
    EXPECT_NEAR(b.S[1], 87.542911, 1e-6);
    EXPECT_NEAR(b.G[1], 0.992188, 1e-6);
    EXPECT_EQ(b.c, 1.0);
    EXPECT_EQ(b.Hc, 1.0);

    struct Case {
        double velocity, bright, c, Hc;
    };
    // The numbers fit c = 1 - bright * (1 - velocity) with a floor of 0.02, and Hc as the fourth
    // root of (2 - c) / c. For c = 0.4 that is the fourth root of 4, or sqrt(2), so darker plucks
    // get more gain.
    for (const Case k : {Case{0.0, 1.0, 0.02, 3.154342}, Case{0.0, 0.6, 0.4, std::sqrt(2.0)}}) {
        WaveguideStringModule t;
        t.velbrightness->value = k.bright;
        const auto kb = t.blockSettings(voice(440, true, k.velocity));
        EXPECT_NEAR(kb.c, k.c, 1e-12);
        EXPECT_NEAR(kb.Hc, k.Hc, 1e-6);
    }

    // A frequency of zero or less falls back to 440 Hz.
    EXPECT_EQ(s.blockSettings(voice(0)).P[0], s.blockSettings(voice(440)).P[0]);
    EXPECT_EQ(s.blockSettings(voice(-5)).P[0], s.blockSettings(voice(440)).P[0]);
    // The delay is clamped at both ends: 10 Hz would need 4410 samples and 30000 Hz only 1.47.
    EXPECT_EQ(s.blockSettings(voice(10)).D[0], 2046.0);
    EXPECT_EQ(s.blockSettings(voice(30000)).D[0], 2.0);
    // A negative decay time would turn the exponent positive and the gain above 1, so the loop
    // would grow; the cap keeps it below 1.
    s.decay->value = -1;
    EXPECT_LE(s.blockSettings(voice(440)).G[0], 0.9999);
    s.detune->value = 0;
    const auto same = s.blockSettings(voice(440));
    EXPECT_EQ(same.D[0], same.D[1]);
    EXPECT_EQ(same.G[0], same.G[1]);
}

TEST(WaveguideString, NoiseSequenceAndBurstLength) {
    WaveguideStringModule s;
    // The draw maps the new 32-bit state to -1..1: 0x510C4619 / 2^32 = 0.316594, doubled less 1
    // gives -0.366813.
    EXPECT_NEAR(s.nextNoise(), -0.366813, 1e-6);
    EXPECT_EQ(s.state().noiseState, 0x510C4619u);

    WaveguideStringModule t; // burst as long as string 0's delay, once per rising edge
    AudioContext on = voice(440);
    on.bufferSize = 64;
    auto sink = attachSink(t);
    t.process(on);
    EXPECT_EQ(t.state().burstRemaining, 100u - 64u);
    t.process(on);
    t.process(on);
    EXPECT_EQ(t.state().burstRemaining, 0u);
    AudioContext off = on;
    // The low gate has to pass through process once, since the edge is found by comparing with the
    // previous block. The next high block then loads 100 again and uses 64, leaving 36.
    off.gate = false;
    t.process(off);
    EXPECT_EQ(t.state().burstRemaining, 0u);
    t.process(on);
    EXPECT_EQ(t.state().burstRemaining, 36u);
}

TEST(WaveguideString, PitchWithinFiveCentsOfTheNote) {
    for (double detune : {0.0, 3.0}) {
        for (double f : {82.41, 110.0, 220.0, 440.0, 880.0}) {
            WaveguideStringModule s;
            s.detune->value = detune;
            // 87 blocks make 44544 samples, enough for the 36864 that the measurement needs. The
            // detuned loops sit 1.5 cents either side of the note, well within the limit.
            const auto out = pluck(s, f, 87);
            const double measured = peakFrequency(out, 4096, 32768, f, 44100);
            EXPECT_LT(std::abs(cents(measured, f)), 5.0) << f << " Hz, detune " << detune << ": " << measured;
        }
    }
}

TEST(WaveguideString, FundamentalDecaysAtTheConfiguredRate) {
    for (double decay : {1.0, 2.0, 4.0}) {
        WaveguideStringModule s;
        s.detune->value = 0; // no beating between the loops
        s.decay->value = decay;
        const double f = 220.0;
        const auto out = pluck(s, f, 87 * 3);
        const std::size_t w = 8192;
        const double a1 = goertzel(out, 11025, w, f, 44100);
        // The windows start exactly one second apart, so their level ratio is already the decay in
        // dB per second.
        const double a2 = goertzel(out, 11025 + 44100, w, f, 44100);
        const double dbPerSecond = toDb(a2 / a1);
        // feedback alone: -60 dB per decay time; the loop low-pass adds a little at the fundamental
        const auto b = s.blockSettings(voice(f));
        const double w0 = 2.0 * std::numbers::pi * f / 44100;
        const double lpGain = std::abs(std::complex<double>(1.0 - b.L) + b.L * std::polar(1.0, -w0));
        // The wave passes the low-pass f times a second, so its loss per pass is multiplied by f.
        // With L = 0.08 that adds about -0.07 dB per second at 220 Hz, making about -30.07 for a 2
        // s decay.
        const double expected = -60.0 / decay + toDb(lpGain) * f;
        EXPECT_NEAR(dbPerSecond, expected, 0.05 * std::abs(expected) + 0.3) << "decay " << decay;
    }
}

TEST(WaveguideString, SilentWithoutGateAndInputStillSends) {
    WaveguideStringModule s;
    auto sink = attachSink(s);
    AudioContext ctx = voice(440, false);
    for (int b = 0; b < 3; ++b) {
        s.process(ctx);
        auto out = takeAudio(*sink);
        ASSERT_EQ(out.size(), 512u);
        for (double v : out) ASSERT_EQ(v, 0.0);
    }
    // An empty block or a zero sample rate sends nothing and leaves prevGate alone, so the high
    // gate is not used up and the next valid block still plucks.
    for (auto [n, sr] : {std::pair{0, 44100}, std::pair{512, 0}}) {
        AudioContext c = voice(440);
        c.bufferSize = n;
        c.sampleRate = sr;
        s.process(c);
        EXPECT_FALSE(sink->get());
        EXPECT_FALSE(s.state().prevGate);
    }
}

TEST(WaveguideString, AudioInputExcitesTheStringAndShortInputIsPadded) {
    WaveguideStringModule a, b;
    a.strikeposition->value = 0.0; // no comb: mean of the plain reads
    b.strikeposition->value = 0.0;
    auto sa = attachSink(a), sb = attachSink(b);
    feedAudio(a, "in", {1.0});
    std::vector<double> padded(512, 0.0);
    padded[0] = 1.0;
    feedAudio(b, "in", padded);
    // The low gate keeps the noise burst out, leaving the impulse as the sole excitation.
    AudioContext ctx = voice(441, false);
    a.process(ctx);
    b.process(ctx);
    const auto outA = takeAudio(*sa);
    EXPECT_EQ(outA, takeAudio(*sb));
    // the impulse comes round after one loop delay
    std::size_t first = 0;
    while (first < outA.size() && outA[first] == 0.0) ++first;
    // Loop 1 is tuned higher, so its echo arrives first. Its delay is about 99.83 samples, and
    // interpolation already touches the impulse at sample 99, hence the tolerance of 1.
    EXPECT_NEAR(static_cast<double>(first), a.blockSettings(ctx).D[1], 1.0);
}

TEST(WaveguideString, CloneStartsSilentWithTheSameNoise) {
    WaveguideStringModule s;
    s.noise->value = 0.5;
    const auto first = pluck(s, 330, 4);
    auto copy = s.clone();
    auto& c = dynamic_cast<WaveguideStringModule&>(*copy);
    // The original has advanced its noise by now, but the clone begins at the initial state and so
    // repeats the original's first blocks exactly.
    EXPECT_EQ(c.state().noiseState, 2654435769u);
    EXPECT_EQ(c.noise->value, 0.5);
    EXPECT_EQ(renderSource(c, voice(330), 4), first);
    s.noise->value = 0.1;
    EXPECT_EQ(c.noise->value, 0.5);
}

TEST(WaveguideString, Messages) {
    WaveguideStringModule s("str_8");
    s.setId(8);
    s.setParentName("Harp");
    auto msg = [](json parameter, json value) {
        return json{{"instrument", "Harp"}, {"module_name", "str"}, {"parameter", parameter}, {"value", value}};
    };
    s.handleModuleUpdated(msg("detune", 50));
    s.handleModuleUpdated(msg("strikeposition", 0.3));
    // An unknown parameter name is ignored, as is the message without a value further down. A
    // wrong JSON type throws instead, and the report shows that decay kept its 2.0.
    s.handleModuleUpdated(msg("tension", 1));
    EXPECT_THROW(s.handleModuleUpdated(msg("decay", true)), json::type_error);
    EXPECT_THROW(s.handleModuleUpdated(msg(json::array(), 1)), json::type_error);
    s.handleModuleUpdated(json{{"instrument", "Harp"}, {"module_name", "str"}, {"parameter", "decay"}});
    EXPECT_EQ(s.parameterReport(), (json{{"decay", 2.0},
                                          {"damping", 0.2},
                                          {"noise", 0.8},
                                          {"velbrightness", 0.6},
                                          {"strikeposition", 0.3},
                                          {"detune", 50.0}}));
    // stored unclamped, used clamped to 30 cents
    WaveguideStringModule t;
    t.detune->value = 30;
    EXPECT_EQ(s.blockSettings(voice(440)).P[1], t.blockSettings(voice(440)).P[1]);
}

TEST(WaveguideString, ASettingOrVoiceChangeTakesEffectOnTheNextBlock) {
    WaveguideStringModule s;
    Engine::Util::PluckedString ref;
    ref.resetState();
    auto sink = attachSink(s);
    AudioContext ctx = voice(220);
    // The changes accumulate, and the gate stays high, so after the first block they all act on a
    // sounding string without a new pluck.
    const std::vector<std::function<void()>> changes{
        [] {},
        [&] { s.decay->value = 0.5; },
        [&] { s.damping->value = 0.45; },
        [&] { ctx.frequency = 523.25; },
        [&] { ctx.velocity = 0.3; },
        [&] { s.strikeposition->value = 0.0; },
        [&] { ctx.sampleRate = 48000; },
        [&] { s.detune->value = 12.0; },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        changes[k]();
        std::vector<double> expected(512);
        // Settings are derived afresh after each change, so a module still using values from the
        // previous block would differ from the reference.
        ref.process(nullptr, 0, expected.data(), expected.size(), ctx.gate, s.blockSettings(ctx));
        s.process(ctx);
        const auto out = takeAudio(*sink);
        ASSERT_EQ(out.size(), expected.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(expected[i]))
                << "change " << k << " sample " << i;
    }
}
