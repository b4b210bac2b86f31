/*
 * Checks a resonator that averages three tuned sections and blends the result with the dry input.
 * Gains, section coefficients and output samples are compared with fixed numbers, with a
 * separately designed section, or with a second module given equivalent settings. A fresh module
 * holds no designed coefficients, so the tests run at least one block before reading them through
 * getBands. The last test leaves the module aside and compares the block routines with the
 * per-sample section, state included.
 */
#include <gtest/gtest.h>

#include "DspTestSupport.hpp"
#include "engine/module/BodyResonatorModule.hpp"

using namespace DspTest;
using Engine::Module::BodyResonatorModule;
using nlohmann::json;

namespace {

// Returns the steady gain at one frequency as output RMS over input RMS. Only the last 22050 of
// the 61440 samples, half a second at 44100 Hz, are measured, so that the start-up ring has died
// away. The length is a whole number of blocks because renderThrough drops a remainder.
double gainAt(double freq, double q = 8.0) {
    BodyResonatorModule r;
    r.mix->value = 1.0;
    r.q->value = q;
    const std::size_t len = 512 * 120;
    const auto in = sine(freq, 44100, len);
    const auto out = renderThrough(r, AudioContext{}, in);
    return rms(out, len - 22050, len) / rms(in, len - 22050, len);
}

// Sends a single 1 followed by zeros, four blocks in total. The block size must be above zero:
// in[0] needs an element, and renderThrough advances by that amount. Some tests ignore the result
// and call this just to have the sections designed.
std::vector<double> impulseResponse(BodyResonatorModule& r, AudioContext ctx = {}) {
    std::vector<double> in(static_cast<std::size_t>(ctx.bufferSize) * 4, 0.0);
    in[0] = 1.0;
    return renderThrough(r, ctx, in);
}

} // namespace

TEST(BodyResonator, DefaultSectionCoefficients) {
    BodyResonatorModule r;
    impulseResponse(r);
    const auto& b = r.getBands();
    EXPECT_NEAR(b[0].b0, 0.001600113, 1e-9);
    EXPECT_NEAR(b[0].a1, -1.996143162, 1e-9);
    EXPECT_NEAR(b[0].a2, 0.996799774, 1e-9);
    BodyResonatorModule::Resonance expected;
    // The upper centres are fixed multiples of the first: 180 * 2.72 = 489.6 and 180 * 5.31 =
    // 955.8.
    expected.design(489.6, 8.0, 44100);
    EXPECT_DOUBLE_EQ(b[1].a1, expected.a1);
    expected.design(955.8, 8.0, 44100);
    EXPECT_DOUBLE_EQ(b[2].a1, expected.a1);
}

TEST(BodyResonator, PeaksAtTheThreeSectionFrequencies) {
    for (double centre : {180.0, 489.6, 955.8}) {
        const double peak = gainAt(centre);
        // At q 8 a peak is about 1/8 of its centre wide at half power, so 7 percent to either side
        // lies just past those points.
        EXPECT_GT(peak, gainAt(centre * 0.93)) << centre;
        EXPECT_GT(peak, gainAt(centre * 1.07)) << centre;
        // one section at unity gain out of three, plus a little of the others
        EXPECT_NEAR(peak, 1.0 / 3.0, 0.06) << centre;
    }
    EXPECT_LT(gainAt(330.0), 0.1); // between the first two peaks
}

TEST(BodyResonator, ClampsWhatProcessUses) {
    struct Case {
        const char* param;
        double given, actsAs;
    };
    for (const Case c : {Case{"frequency", 20, 40}, Case{"frequency", 5000, 1200}, Case{"q", 0.1, 0.5},
                         Case{"q", 100, 40}, Case{"mix", 2, 1}}) {
        // One module gets the out-of-range value, the other the limit it should act as, and their
        // outputs must be identical.
        BodyResonatorModule a, b;
        a.getParam<double>(c.param)->value = c.given;
        b.getParam<double>(c.param)->value = c.actsAs;
        EXPECT_EQ(impulseResponse(a), impulseResponse(b)) << c.param << " " << c.given;
        // The limit applies where the value is used, so the parameter still reads as it was set,
        // for example 20 and not 40.
        EXPECT_EQ(a.getParam<double>(c.param)->value, c.given);
    }

    BodyResonatorModule low; // the cap at 0.475 of the rate
    low.frequency->value = 1200;
    AudioContext ctx;
    ctx.sampleRate = 8000;
    impulseResponse(low, ctx);
    // 1200 * 2.72 = 3264 stays below the cap of 0.475 * 8000 = 3800, while 1200 * 5.31 = 6372 is
    // held to it.
    const double centres[3] = {1200, 3264, 3800};
    for (int i = 0; i < 3; ++i) {
        BodyResonatorModule::Resonance expected;
        expected.design(centres[i], 8.0, 8000);
        EXPECT_DOUBLE_EQ(low.getBands()[i].a1, expected.a1) << i;
    }
}

TEST(BodyResonator, CoefficientsFollowEveryChangeBetweenBlocks) {
    BodyResonatorModule r;
    AudioContext ctx;
    impulseResponse(r, ctx);
    BodyResonatorModule::Resonance expected;
    struct Step {
        const char* param;
        double value;
        int rate;
        double first; // the first section's centre
        double q;
    };
    // Mix plays no part in the coefficients; the third step changes them through the new rate of
    // 48000.
    for (const Step s : {Step{"frequency", 300, 44100, 300, 8}, Step{"q", 2, 44100, 300, 2},
                         Step{"mix", 0.9, 48000, 300, 2}, Step{"frequency", 180, 48000, 180, 2}}) {
        r.getParam<double>(s.param)->value = s.value;
        ctx.sampleRate = s.rate;
        feedAudio(r, "in", std::vector<double>(512, 0.1));
        // Just one block follows each change, so new settings must take effect in that block and
        // not one later.
        r.process(ctx);
        expected.design(s.first, s.q, s.rate);
        EXPECT_EQ(r.getBands()[0].a1, expected.a1) << s.param;
        EXPECT_EQ(r.getBands()[0].b0, expected.b0) << s.param;
        expected.design(5.31 * s.first, s.q, s.rate);
        EXPECT_EQ(r.getBands()[2].a2, expected.a2) << s.param;
    }
}

TEST(BodyResonator, MixZeroForwardsTheInputObject) {
    for (double m : {0.0, -0.5}) {
        BodyResonatorModule r;
        r.mix->value = m;
        auto sink = attachSink(r);
        auto sig = std::make_shared<AudioSignal>(std::vector<double>(512, 0.25), 512);
        r.getInputPortByName("in")->receive(sig);
        AudioContext ctx;
        r.process(ctx);
        // Shared pointers compare by address, so an equal copy of the signal would fail here.
        EXPECT_EQ(sink->get(), sig);
        EXPECT_EQ(r.getBands()[0].a1, 0.0); // not even designed
    }
}

TEST(BodyResonator, FullMixBlocksAConstant) {
    BodyResonatorModule r;
    r.mix->value = 1.0;
    auto out = renderThrough(r, AudioContext{}, std::vector<double>(512 * 40, 1.0));
    // The onset has to be heard first, or a module that outputs only zeros would pass the check
    // below.
    EXPECT_GT(std::abs(*std::max_element(out.begin(), out.begin() + 2000)), 0.05);
    EXPECT_LT(rms(out, out.size() - 512, out.size()), 1e-3);
}

TEST(BodyResonator, SendsNothingWithoutInputOrWithAnEmptyContext) {
    BodyResonatorModule r;
    auto sink = attachSink(r);
    AudioContext ctx;
    r.process(ctx);
    EXPECT_FALSE(sink->get());

    feedAudio(r, "in", std::vector<double>(512, 1.0));
    // Both passes rely on the one signal queued above, so the first must leave it there for the
    // second.
    for (auto [n, sr] : {std::pair{0, 44100}, std::pair{512, 0}}) {
        AudioContext c;
        c.bufferSize = n;
        c.sampleRate = sr;
        r.process(c);
        EXPECT_FALSE(sink->get());
        EXPECT_EQ(r.getInputPortByName("in")->queued(), 1u); // input left in place
    }
}

TEST(BodyResonator, ShortInputReadsAsSilence) {
    BodyResonatorModule a, b;
    auto sa = attachSink(a), sb = attachSink(b);
    feedAudio(a, "in", {1.0, -1.0, 0.5});
    std::vector<double> padded(512, 0.0);
    padded[0] = 1.0, padded[1] = -1.0, padded[2] = 0.5;
    feedAudio(b, "in", padded);
    AudioContext ctx;
    a.process(ctx);
    b.process(ctx);
    EXPECT_EQ(takeAudio(*sa), takeAudio(*sb));
}

TEST(BodyResonator, MessagesAndCopies) {
    BodyResonatorModule r("body_6");
    r.setId(6);
    r.setParentName("Guitar");
    auto msg = [](json parameter, json value) {
        return json{{"instrument", "Guitar"}, {"module_name", "body"}, {"parameter", parameter}, {"value", value}};
    };
    r.handleModuleUpdated(msg("q", 100));
    r.handleModuleUpdated(msg("frequency", 240.5));
    // An unknown parameter name is ignored, as is a message without a value, whereas a name or
    // value of the wrong JSON type throws.
    r.handleModuleUpdated(msg("gain", 3));
    EXPECT_THROW(r.handleModuleUpdated(msg("mix", "0.3")), json::type_error);
    EXPECT_THROW(r.handleModuleUpdated(msg(1, 0.3)), json::type_error);
    r.handleModuleUpdated(json{{"instrument", "Guitar"}, {"module_name", "body"}, {"parameter", "mix"}});
    EXPECT_EQ(r.parameterReport(), (json{{"frequency", 240.5}, {"q", 100.0}, {"mix", 0.5}}));

    impulseResponse(r);
    auto copy = r.clone();
    auto& c = dynamic_cast<BodyResonatorModule&>(*copy);
    EXPECT_EQ(c.getBands()[0].y1, 0.0); // filter state is not copied
    EXPECT_EQ(c.getBands()[0].a1, 0.0);
    EXPECT_EQ(c.q->value, 100.0);
    r.q->value = 2;
    EXPECT_EQ(c.q->value, 100.0);
}

// The block routine (vector and portable forms) against the per-sample
// sections, bit for bit: odd block lengths around the chunk size, short
// input, and a ring-out long enough to reach the near-silence flush. Each
// section also plays alone (the others all zero), so its flush shows in the mix.
TEST(BodyResonator, BlockRoutineMatchesThePerSampleSections) {
    using Resonance = BodyResonatorModule::Resonance;
    using Block = void (*)(std::array<Resonance, 3>&, const double*, std::size_t, double*, std::size_t, double,
                           double);
    for (Block routine : {Block(&Resonance::processThree), Block(&Resonance::processThreePortable)}) {
        for (int solo : {-1, 0, 1, 2}) {
            std::array<Resonance, 3> fast{}, ref{};
            const double centres[3] = {180.0, 489.6, 955.8};
            for (int k = 0; k < 3; ++k) {
                // Solo -1 designs all three sections; otherwise the skipped ones keep their zero
                // coefficients in both arrays.
                if (solo >= 0 && k != solo) continue;
                // The low q of 0.5 damps the ring far faster than the default 8, which lets it die
                // out within the silent blocks.
                fast[k].design(centres[k], 0.5, 44100);
                ref[k].design(centres[k], 0.5, 44100);
            }
            std::uint32_t seed = 7;
            std::size_t flushed = 0;
            const std::size_t lengths[] = {1, 3, 127, 128, 129, 700, 2, 256, 4099, 511, 5000};
            for (std::size_t b = 0; b < std::size(lengths); ++b) {
                const std::size_t n = lengths[b];
                // noise in the first blocks, then silence; every third block is short
                std::vector<double> x(b % 3 == 2 ? n / 2 : n, 0.0);
                for (auto& v : x) {
                    // Unsigned arithmetic wraps at 2^32, so the noise repeats exactly from run to
                    // run; the next line scales it to the range from -0.5 up to, but not
                    // including, 0.5.
                    seed = seed * 1664525u + 1013904223u;
                    v = b < 6 ? static_cast<double>(seed) / 4294967296.0 - 0.5 : 0.0;
                }
                std::vector<double> got(n), want(n);
                routine(fast, x.data(), x.size(), got.data(), n, 0.7, 0.3);
                for (std::size_t i = 0; i < n; ++i) {
                    const double xi = i < x.size() ? x[i] : 0.0;
                    const double y0 = ref[0].process(xi), y1 = ref[1].process(xi), y2 = ref[2].process(xi);
                    // The grouping matters: floating-point sums depend on their order, and the
                    // comparison below is exact.
                    want[i] = (((y0 + y1) + y2) / 3.0) * 0.7 + 0.3 * xi;
                }
                ASSERT_EQ(got, want) << "solo " << solo << " block " << b;
                // Later blocks continue from this state, so it is compared too; a difference could
                // be present before it shows in the output.
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(fast[k].x1, ref[k].x1);
                    EXPECT_EQ(fast[k].x2, ref[k].x2);
                    EXPECT_EQ(fast[k].y1, ref[k].y1);
                    EXPECT_EQ(fast[k].y2, ref[k].y2);
                }
                // Counts only after the last block, when 2 + 256 + 4099 + 511 + 5000 = 9868 silent
                // samples have passed. The test is for exact zero, since a decaying recursion
                // would otherwise still hold a tiny remainder.
                flushed += b + 1 == std::size(lengths) && ref[0].y1 == 0.0 && ref[2].y1 == 0.0 ? 1 : 0;
            }
            EXPECT_EQ(flushed, 1u) << "the ring-out reached the flush";
        }
    }
}
