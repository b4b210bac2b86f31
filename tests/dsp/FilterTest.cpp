#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "DspTestSupport.hpp"
#include "engine/module/FilterModule.hpp"
#include "engine/util/Biquad.hpp"
#include "engine/util/SweptDesigns.hpp"

using namespace DspTest;
using Engine::Module::FilterModule;
using Engine::Module::FilterType;
using nlohmann::json;

namespace {

constexpr std::size_t kLen = 512 * 86;

// Measures only the last 16384 samples, which gives the filter 27648 samples to settle and keeps
// its start-up transient out of the ratio.
double gainDb(FilterModule& f, double freq) {
    const auto in = sine(freq, 44100, kLen);
    const auto out = renderThrough(f, AudioContext{}, in);
    return toDb(rms(out, kLen - 16384, kLen) / rms(in, kLen - 16384, kLen));
}

// Renders input through a fresh filter with the given setup and optional control curve per block.
std::vector<double> filtered(FilterType type, double cutoff, const std::vector<double>& in,
                             const std::vector<double>* cv = nullptr, double envamount = 2000.0) {
    FilterModule f;
    f.setFilterType(type);
    f.cutoff->value = cutoff;
    f.envamount->value = envamount;
    auto sink = attachSink(f);
    std::vector<double> all;
    // Takes whole blocks only: a remainder under 512 samples is dropped, so the result can be
    // shorter than the input.
    for (std::size_t pos = 0; pos + 512 <= in.size(); pos += 512) {
        feedAudio(f, "in", std::vector<double>(in.begin() + pos, in.begin() + pos + 512));
        // The same curve goes in again before each block, so it restarts there and is not one
        // curve over the whole input.
        if (cv) feedControl(f, "cutoffCV", *cv);
        AudioContext ctx;
        f.process(ctx);
        auto b = takeAudio(*sink);
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

// The fixed seed gives the same sequence on every call, and a shorter call gives a prefix of a
// longer one. The unsigned arithmetic wraps modulo 2^32; dividing by 2^31 and taking 1 off maps it
// to [-1, 1). The first state is 87628868, which gives about -0.959.
std::vector<double> noise(std::size_t n) {
    std::vector<double> v(n);
    std::uint32_t s = 12345;
    for (auto& x : v) {
        s = s * 1664525u + 1013904223u;
        x = static_cast<double>(s) / 2147483648.0 - 1.0;
    }
    return v;
}

} // namespace

// A second-order section falls by about 12 dB per octave, so two octaves past the cutoff the low
// pass and high pass read near -24 dB. The band pass falls by about 6 dB per octave on either side
// and reads near -12 dB. With a Q of 1 the gain at the cutoff is 0 dB.
TEST(Filter, GainsAtQOneAndCutoff1000) {
    struct Case {
        FilterType type;
        double freq, expectedDb;
    };
    const std::vector<Case> cases = {
        {FilterType::LowPass, 1000, 0.0},   {FilterType::LowPass, 4000, -24.3},  {FilterType::LowPass, 100, 0.0},
        {FilterType::HighPass, 1000, 0.0},  {FilterType::HighPass, 250, -23.9},  {FilterType::HighPass, 10000, 0.0},
        {FilterType::BandPass, 1000, 0.0},  {FilterType::BandPass, 250, -11.8},  {FilterType::BandPass, 4000, -12.0},
    };
    for (const auto& c : cases) {
        FilterModule f;
        f.setFilterType(c.type);
        EXPECT_NEAR(gainDb(f, c.freq), c.expectedDb, 0.15) << "type " << int(c.type) << " at " << c.freq << " Hz";
    }
}

TEST(Filter, CutoffLimits) {
    const auto in = noise(512 * 8);
    struct Case {
        double given, actsAs;
    };
    for (const Case c : {Case{5, 20}, Case{-300, 20}, Case{30000, 21950}}) {
        EXPECT_EQ(filtered(FilterType::LowPass, c.given, in), filtered(FilterType::LowPass, c.actsAs, in))
            << c.given;
    }
}

// The cutoff in use is cutoff + envamount * curve, with envamount 2000 from filtered(): 1000 +
// 2000 * 0.5 = 2000 Hz. At -100 the sum is -199000 Hz, which the lower limit turns into 20 Hz.
TEST(Filter, ControlCurveSweepsTheCutoff) {
    const auto in = noise(512 * 4);
    const auto at2000 = filtered(FilterType::LowPass, 2000, in);
    const std::vector<double> perSample(512, 0.5), single{0.5}, negative(512, -100.0), none;
    EXPECT_EQ(filtered(FilterType::LowPass, 1000, in, &perSample), at2000);
    EXPECT_EQ(filtered(FilterType::LowPass, 1000, in, &single), at2000); // first value for the whole block
    EXPECT_EQ(filtered(FilterType::LowPass, 1000, in, &none), filtered(FilterType::LowPass, 1000, in));
    EXPECT_EQ(filtered(FilterType::LowPass, 1000, in, &negative), filtered(FilterType::LowPass, 20, in));

    // a curve of n values changes the cutoff from sample to sample
    std::vector<double> ramp(512);
    for (std::size_t i = 0; i < 512; ++i) ramp[i] = i < 256 ? 0.0 : 0.5;
    const auto swept = filtered(FilterType::LowPass, 1000, in, &ramp);
    const auto at1000 = filtered(FilterType::LowPass, 1000, in);
    // Output depends on present and past samples only, so the step to 2000 Hz at sample 256 must
    // leave the first 256 exactly as they were.
    EXPECT_TRUE(std::equal(swept.begin(), swept.begin() + 256, at1000.begin()));
    EXPECT_NE(swept[300], at1000[300]);
}

// A cutoff per sample, every filter type, against design() and step() sample
// by sample: a curve moving on every sample (the vector path, bit for bit),
// one in steps (runs of held coefficients), a settled one, and short input.
// Long runs of held coefficients go through the blocked recursion, which
// differs from step() by rounding only.
TEST(Filter, SweptCutoffMatchesThePerSampleDesign) {
    using Engine::Util::Biquad;
    const auto in = noise(600);
    std::vector<double> moving(600), steps(600), held(600, 0.25);
    for (std::size_t i = 0; i < 600; ++i) {
        moving[i] = 0.5 + 0.5 * std::sin(static_cast<double>(i) * 0.01);
        steps[i] = static_cast<double>(i / 37) * 0.05;
    }
    for (int type : {0, 1, 2}) {
        for (const auto* cv : {&moving, &steps, &held}) {
            Biquad fast, ref;
            std::size_t pos = 0;
            for (std::size_t n : {1u, 70u, 200u, 129u, 200u}) {
                const std::size_t given = n == 129 ? 50 : n; // the rest reads as silence
                std::vector<double> got(n), want(n);
                fast.process(in.data() + pos, given, got.data(), n, type, 300.0, 3.0, 4000.0, 44100,
                             cv->data() + pos, n);
                for (std::size_t i = 0; i < n; ++i) {
                    const double fc = Biquad::limitCutoff(4000.0 * (*cv)[pos + i] + 300.0, 44100);
                    const auto c = Biquad::design(type, fc, 44100.0, Biquad::workingTwoQ(3.0));
                    want[i] = ref.step(c, i < given ? in[pos + i] : 0.0);
                }
                if (cv == &moving) {
                    ASSERT_EQ(got, want) << "type " << type << " at " << pos;
                    EXPECT_EQ(fast.y1, ref.y1);
                    EXPECT_EQ(fast.y2, ref.y2);
                } else {
                    for (std::size_t i = 0; i < n; ++i)
                        ASSERT_NEAR(got[i], want[i], 1e-12) << "type " << type << " at " << pos + i;
                    EXPECT_NEAR(fast.y1, ref.y1, 1e-12);
                    EXPECT_NEAR(fast.y2, ref.y2, 1e-12);
                    // the blocked rounding must not build up: go on from the reference's memory
                    fast.y1 = ref.y1;
                    fast.y2 = ref.y2;
                }
                EXPECT_EQ(fast.x1, ref.x1);
                EXPECT_EQ(fast.x2, ref.x2);
                pos += n;
            }
        }
    }
}

// Held coefficients over runs long enough for the blocked recursion, every
// type, against step() sample by sample: run lengths around the block and
// piece sizes, input that ends inside the run, and designs from a pole next
// to the unit circle (low cutoff, high Q) to the Q floor and the top cutoff.
TEST(Filter, HeldCoefficientsInBlocksFollowTheRecursion) {
    using Engine::Util::Biquad;
    struct Design {
        double fc, q;
    };
    const Design designs[] = {{1000.0, 0.7}, {20.0, 40.0}, {21950.0, 0.7}, {6000.0, Biquad::kMinResonance}};
    const std::size_t lengths[] = {Biquad::kLongRun, Biquad::kLongRun + 1, 71, 64, 129, 512, 1000};
    const auto in = noise(4000);
    for (int type : {0, 1, 2}) {
        for (const Design& d : designs) {
            const auto c = Biquad::design(type, d.fc, 44100.0, Biquad::workingTwoQ(d.q));
            Biquad fast, ref;
            std::size_t pos = 0;
            double peak = 0.0, worst = 0.0;
            for (std::size_t n : lengths) {
                for (std::size_t given : {n, n / 3}) { // the rest reads as silence
                    std::vector<double> got(n);
                    fast.process(in.data() + pos, given, got.data(), n, type, d.fc, d.q, 0.0, 44100, nullptr, 0);
                    for (std::size_t i = 0; i < n; ++i) {
                        const double want = ref.step(c, i < given ? in[pos + i] : 0.0);
                        ASSERT_TRUE(std::isfinite(got[i]));
                        peak = std::max(peak, std::abs(want));
                        worst = std::max(worst, std::abs(got[i] - want));
                    }
                    ASSERT_EQ(fast.x1, ref.x1);
                    ASSERT_EQ(fast.x2, ref.x2);
                    pos += given;
                }
            }
            ASSERT_GT(peak, 0.0);
            // a pole next to the unit circle lifts either form's rounding alike
            EXPECT_LE(worst, 1e-9 * peak) << "type " << type << " cutoff " << d.fc << " Q " << d.q;
        }
    }
}

// Filters side by side, each with its own coefficients and memory, against
// step() sample by sample, bit for bit: any number of lanes, block lengths
// with a remainder and one longer than a lane's piece, going on over calls,
// into buffers of their own or in place.
TEST(Filter, LanesGiveStepsSamples) {
    using Engine::Util::Biquad;
    const auto in = noise(5000 * Biquad::kLanes);
    for (std::size_t count : {std::size_t{1}, std::size_t{3}, Biquad::kLanes})
    for (bool inPlace : {false, true}) {
        Biquad::Coefs coefs[Biquad::kLanes];
        Biquad lanes[Biquad::kLanes], ref[Biquad::kLanes];
        for (std::size_t l = 0; l < count; ++l)
            coefs[l] = Biquad::design(static_cast<int>(l % 3), 200.0 + 1500.0 * static_cast<double>(l), 44100.0,
                                      Biquad::workingTwoQ(0.5 + static_cast<double>(l)));
        std::size_t pos = 0;
        for (std::size_t n : {13u, 512u, 4100u}) {
            std::vector<std::vector<double>> got(count, std::vector<double>(n));
            const double* x[Biquad::kLanes];
            double* y[Biquad::kLanes];
            for (std::size_t l = 0; l < count; ++l) {
                const double* from = in.data() + l * 5000 + pos;
                if (inPlace) std::copy(from, from + n, got[l].begin());
                x[l] = inPlace ? got[l].data() : from;
                y[l] = got[l].data();
            }
            Biquad::runLanes(coefs, lanes, x, y, count, n);
            for (std::size_t l = 0; l < count; ++l) {
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(got[l][i], ref[l].step(coefs[l], in[l * 5000 + pos + i]))
                        << count << " lanes, lane " << l << " at " << pos + i << (inPlace ? " in place" : "");
                EXPECT_EQ(lanes[l].x1, ref[l].x1);
                EXPECT_EQ(lanes[l].x2, ref[l].x2);
                EXPECT_EQ(lanes[l].y1, ref[l].y1);
                EXPECT_EQ(lanes[l].y2, ref[l].y2);
            }
            pos += n;
        }
    }
}

// The same filter of several voices at once against each filter alone, over
// three blocks: held cutoffs (no curve, a held curve), a sweeping curve, no
// input and a short one, other types and cutoffs, and more voices than lanes.
TEST(Filter, VoicesAtOnceGiveWhatEachGivesAlone) {
    using Engine::Util::Biquad;
    constexpr std::size_t kBlock = 512;
    for (std::size_t voices : {std::size_t{1}, std::size_t{2}, std::size_t{17}}) {
        std::vector<std::unique_ptr<FilterModule>> together, alone;
        std::vector<std::shared_ptr<Engine::Port::InputPort>> togetherOut, aloneOut;
        for (std::size_t v = 0; v < voices; ++v) {
            for (auto* list : {&together, &alone}) {
                auto f = std::make_unique<FilterModule>();
                f->setFilterType(static_cast<FilterType>(v % 3));
                f->cutoff->value = 300.0 + 700.0 * static_cast<double>(v);
                f->resonance->value = 0.7 + 0.3 * static_cast<double>(v % 4);
                list->push_back(std::move(f));
            }
            togetherOut.push_back(attachSink(*together.back()));
            aloneOut.push_back(attachSink(*alone.back()));
        }
        const auto in = noise(kBlock * 3 * voices);
        std::vector<double> held(kBlock, 0.3), sweep(kBlock);
        for (std::size_t i = 0; i < kBlock; ++i) sweep[i] = static_cast<double>(i) / kBlock;
        for (std::size_t block = 0; block < 3; ++block) {
            std::vector<FilterModule*> filters;
            std::vector<AudioContext> contexts(voices);
            std::vector<AudioContext*> contextOf;
            for (std::size_t v = 0; v < voices; ++v) {
                const std::size_t from = (block * voices + v) * kBlock;
                const std::size_t given = v % 5 == 3 ? 100 : kBlock; // a short block reads as silence after it
                for (auto* list : {&together, &alone}) {
                    FilterModule& f = *(*list)[v];
                    if (v % 5 != 4)
                        feedAudio(f, "in", std::vector<double>(in.begin() + from, in.begin() + from + given));
                    if (v % 5 == 1) feedControl(f, "cutoffCV", held);
                    if (v % 5 == 2) feedControl(f, "cutoffCV", sweep);
                }
                filters.push_back(together[v].get());
                contextOf.push_back(&contexts[v]);
            }
            FilterModule::processVoices(filters.data(), contextOf.data(), voices);
            for (std::size_t v = 0; v < voices; ++v) {
                AudioContext ctx;
                alone[v]->process(ctx);
                const auto got = takeAudio(*togetherOut[v]);
                const auto want = takeAudio(*aloneOut[v]);
                ASSERT_EQ(got.size(), kBlock);
                ASSERT_EQ(want.size(), kBlock);
                for (std::size_t i = 0; i < kBlock; ++i)
                    ASSERT_NEAR(got[i], want[i], 1e-12) << voices << " voices, voice " << v << " block " << block;
                EXPECT_TRUE(together[v]->getInputPortByName("in")->empty());
                EXPECT_TRUE(together[v]->getInputPortByName("cutoffCV")->empty());
                EXPECT_EQ(together[v]->memory().x1, alone[v]->memory().x1);
            }
        }
    }
}

TEST(Filter, RingsOutWithoutInputAndSendsEveryBlock) {
    FilterModule f;
    // At the default cutoff of 1000 Hz a Q of 5 lets the ringing fall by a factor e about every 5
    // / (pi * 1000) s, some 70 samples. The tail is therefore still strong in its first 64 samples
    // and weak in its last 64.
    f.resonance->value = 5.0;
    auto sink = attachSink(f);
    AudioContext ctx;
    f.process(ctx); // nothing in, zero memory
    auto silent = takeAudio(*sink);
    ASSERT_EQ(silent.size(), 512u);
    for (double v : silent) ASSERT_EQ(v, 0.0);

    feedAudio(f, "in", sine(1000, 44100, 512));
    f.process(ctx);
    takeAudio(*sink);
    f.process(ctx);
    auto tail = takeAudio(*sink);
    ASSERT_EQ(tail.size(), 512u);
    EXPECT_GT(rms(tail, 0, 64), 0.1);
    EXPECT_LT(rms(tail, 448, 512), rms(tail, 0, 64));

    ctx.bufferSize = 0; // an empty block leaves the memory alone
    const auto before = f.memory().y1;
    f.process(ctx);
    EXPECT_EQ(takeAudio(*sink).size(), 0u);
    EXPECT_EQ(f.memory().y1, before);
}

// A NaN in the recursive memory would never leave it, so the same filter goes on with a resonance
// of 1 and must give finite, audible output. The parameter itself is not corrected: 0 or -1 reads
// back as it was set.
TEST(Filter, NonPositiveResonanceStaysFinite) {
    for (double q : {0.0, -1.0}) {
        FilterModule f;
        f.resonance->value = q;
        auto out = renderThrough(f, AudioContext{}, noise(512 * 4));
        for (double v : out) ASSERT_TRUE(std::isfinite(v)) << "resonance " << q;
        EXPECT_EQ(f.resonance->value, q);
        f.resonance->value = 1.0;
        auto after = renderThrough(f, AudioContext{}, noise(512 * 2));
        for (double v : after) ASSERT_TRUE(std::isfinite(v));
        EXPECT_GT(rms(after, 0, after.size()), 0.01);
    }
}

// A low Q follows twoQ = resonance + resonance; only a Q that has no design
// (zero, negative, NaN, below the floor) is held at the floor. The reference
// is the cookbook design with std::sin and std::cos, run in direct form I.
TEST(Filter, LowResonanceFollowsTheFormula) {
    using Engine::Util::Biquad;
    constexpr double kFloor = Biquad::kMinResonance;
    struct Case {
        double resonance, used;
    };
    const Case cases[] = {{1.0, 1.0}, {0.005, 0.005}, {1e-4, 1e-4},   {kFloor, kFloor},
                          {1e-12, kFloor}, {0.0, kFloor}, {-1.0, kFloor},
                          {std::nan(""), kFloor}};
    const auto in = noise(512 * 4);
    for (int type : {0, 1, 2}) {
        for (const Case& c : cases) {
            const double w = 6.283185307179586 * 1000.0 / 44100.0;
            const double s = std::sin(w), k = std::cos(w);
            const double alpha = s / (c.used + c.used);
            const double a0 = 1.0 + alpha;
            const double b0 = (type == 0 ? (1 - k) * 0.5 : type == 1 ? (1 + k) * 0.5 : s * 0.5) / a0;
            const double b1 = (type == 0 ? 1 - k : type == 1 ? -(1 + k) : 0.0) / a0;
            const double b2 = (type == 2 ? -(s * 0.5) : type == 1 ? (1 + k) * 0.5 : (1 - k) * 0.5) / a0;
            const double a1 = -2.0 * k / a0, a2 = (1.0 - alpha) / a0;

            const auto got = Biquad::design(type, 1000.0, 44100.0, Biquad::workingTwoQ(c.resonance));
            const double want[] = {b0, b1, b2, a1, a2};
            const double have[] = {got.b0, got.b1, got.b2, got.a1, got.a2};
            for (int i = 0; i < 5; ++i) {
                ASSERT_TRUE(std::isfinite(have[i]));
                EXPECT_NEAR(have[i], want[i], 1e-12 * std::abs(want[i]))
                    << "type " << type << " resonance " << c.resonance << " coefficient " << i;
            }

            FilterModule f;
            f.setFilterType(static_cast<FilterType>(type));
            f.resonance->value = c.resonance;
            const auto out = renderThrough(f, AudioContext{}, in);
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0, worst = 0, peak = 0;
            for (std::size_t i = 0; i < in.size(); ++i) {
                const double y = b0 * in[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = in[i];
                y2 = y1;
                y1 = y;
                worst = std::max(worst, std::abs(out[i] - y));
                peak = std::max(peak, std::abs(y));
            }
            ASSERT_GT(peak, 0.0);
            EXPECT_LE(worst, 1e-9 * peak) << "type " << type << " resonance " << c.resonance;
        }
    }
}

TEST(Filter, ShortInputBlockReadsAsSilence) {
    FilterModule f;
    auto sink = attachSink(f);
    feedAudio(f, "in", {1.0, 0.5});
    AudioContext ctx;
    f.process(ctx);
    auto out = takeAudio(*sink);
    ASSERT_EQ(out.size(), 512u);

    FilterModule g; // the same two samples followed by explicit zeros
    auto sinkG = attachSink(g);
    std::vector<double> padded(512, 0.0);
    padded[0] = 1.0;
    padded[1] = 0.5;
    feedAudio(g, "in", padded);
    g.process(ctx);
    EXPECT_EQ(out, takeAudio(*sinkG));
}

TEST(Filter, CopyCarriesTheMemory) {
    FilterModule f;
    f.setFilterType(FilterType::BandPass);
    const auto in = noise(1024);
    // This block fills the memory; a clone starting from zero would then differ from the original
    // over the next 512 samples.
    renderThrough(f, AudioContext{}, std::vector<double>(in.begin(), in.begin() + 512));
    auto copy = f.clone();
    const std::vector<double> next(in.begin() + 512, in.end());
    EXPECT_EQ(renderThrough(*copy, AudioContext{}, next), renderThrough(f, AudioContext{}, next));
    f.cutoff->value = 3000;
    EXPECT_EQ(dynamic_cast<FilterModule&>(*copy).cutoff->value, 1000.0);
}

TEST(Filter, ModuleUpdatedMessages) {
    FilterModule f("lp_9");
    f.setId(9);
    f.setParentName("Keys");
    auto msg = [](json parameter, json value) {
        return json{{"instrument", "Keys"}, {"module_name", "lp"}, {"parameter", parameter}, {"value", value}};
    };
    struct Case {
        json value;
        FilterType expected;
    };
    // The cases run in order on one filter, and a value that is not accepted leaves the type from
    // the case before: "notch" keeps HighPass, while 3, -1 and the floating-point 1.0 keep
    // BandPass.
    const std::vector<Case> cases = {{"highpass", FilterType::HighPass}, {"notch", FilterType::HighPass},
                                     {2, FilterType::BandPass},          {3, FilterType::BandPass},
                                     {-1, FilterType::BandPass},         {1.0, FilterType::BandPass},
                                     {"lowpass", FilterType::LowPass},   {json(nullptr), FilterType::LowPass}};
    for (const auto& c : cases) {
        f.handleModuleUpdated(msg("type", c.value));
        EXPECT_EQ(f.getFilterType(), c.expected) << c.value.dump();
    }
    f.handleModuleUpdated(msg("cutoff", 2500));
    f.handleModuleUpdated(msg("resonance", 0.7));
    f.handleModuleUpdated(msg("envamount", -300.5));
    // A value of the wrong JSON type raises and leaves the parameter alone, as the report below
    // shows. An unknown parameter or a missing key is passed over without an error.
    EXPECT_THROW(f.handleModuleUpdated(msg("cutoff", "1200")), json::type_error);
    EXPECT_THROW(f.handleModuleUpdated(msg("resonance", false)), json::type_error);
    f.handleModuleUpdated(msg("drive", 3));
    f.handleModuleUpdated(json{{"instrument", "Keys"}, {"module_name", "lp"}, {"parameter", "cutoff"}});
    f.handleModuleUpdated(json{{"instrument", "Keys"}, {"module_name", "lp"}, {"value", 3}});
    EXPECT_EQ(f.parameterReport(),
              (json{{"filtertype", 0}, {"cutofffrequency", 2500.0}, {"resonance", 0.7}, {"envamount", -300.5}}));
    EXPECT_FLOAT_EQ(f.getResonance(), 0.7f);
}

// Voices that keep their swept designs in one store filter, bit for bit, as
// filters that design every chunk: the same curve from their start (designs
// found), another curve or resonance at the same places (not taken), blocks
// that leave the chunks unaligned, and a curve longer than the store keeps.
TEST(Filter, SharedSweptDesignsGiveTheSameOutput) {
    using Engine::Util::Biquad;
    using Engine::Util::SweptDesigns;
    struct Voice {
        std::vector<double> cv;
        double resonance;
        std::size_t block; // samples per block
    };
    const std::size_t kSamples = SweptDesigns::kChunks * SweptDesigns::kChunk + 3000;
    std::vector<double> course(kSamples), other(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) {
        course[i] = std::exp(-static_cast<double>(i) / 9000.0);
        other[i] = 0.5 + 0.5 * std::sin(static_cast<double>(i) * 0.003);
    }
    // The order matters, since the voices of one type use one store in turn. The first meets it
    // empty and the second repeats the first; the next two differ in curve or resonance, the fifth
    // cuts the first curve into blocks of 100, and the last returns to the first setup after all
    // of these.
    const std::vector<Voice> voices = {{course, 3.0, 512}, {course, 3.0, 512}, {other, 3.0, 512},
                                       {course, 1.5, 512}, {course, 3.0, 100}, {course, 3.0, 512}};
    const auto in = noise(kSamples);
    for (int type : {0, 1, 2}) {
        SweptDesigns designs;
        for (const Voice& v : voices) {
            Biquad shared, own;
            std::vector<double> got(v.block), want(v.block);
            for (std::size_t pos = 0; pos + v.block <= kSamples; pos += v.block) {
                shared.process(in.data() + pos, v.block, got.data(), v.block, type, 200.0, v.resonance, 5000.0,
                               44100, v.cv.data() + pos, v.block, &designs, pos);
                own.process(in.data() + pos, v.block, want.data(), v.block, type, 200.0, v.resonance, 5000.0,
                            44100, v.cv.data() + pos, v.block);
                ASSERT_EQ(got, want) << "type " << type << " resonance " << v.resonance << " at " << pos;
            }
        }
    }
}

// The store holds pages only where chunks were stored: none for a held
// cutoff, the first second's pages for a cutoff that sweeps for a second.
TEST(Filter, SweptDesignsHoldThePagesTheSweepReached) {
    using Engine::Util::Biquad;
    using Engine::Util::SweptDesigns;
    constexpr std::size_t kBlock = 512;
    constexpr std::size_t kSamples = 4 * 44100;
    std::vector<double> ramp(kSamples, 0.0);
    for (std::size_t i = 0; i < 44100; ++i) ramp[i] = 1.0 - static_cast<double>(i) / 44100.0;
    const std::vector<double> held(kSamples, 0.5);
    const auto in = noise(kSamples);
    std::vector<double> out(kBlock);
    const auto pagesAfter = [&](const std::vector<double>& cv) {
        SweptDesigns designs;
        Biquad b;
        for (std::size_t pos = 0; pos + kBlock <= kSamples; pos += kBlock)
            b.process(in.data() + pos, kBlock, out.data(), kBlock, 0, 200.0, 1.0, 5000.0, 44100, cv.data() + pos,
                      kBlock, &designs, pos);
        return designs.pagesHeld();
    };
    EXPECT_EQ(pagesAfter(held), 0u);
    // chunks 0 to 688 move (44100 / 64 = 689.06), 32 to a page
    EXPECT_EQ(pagesAfter(ramp), 22u);
}
