/*
 * Checks a linear envelope that is driven by the gate in the audio context and sends its level as
 * a control signal. The rig runs one module block by block, keeping its stage and level between
 * calls, so a test usually holds the gate for a while, releases it and inspects the samples. The
 * module also writes to the context: it can clear the gate when a release ends, which the rig
 * records after each block. Many expected values are exact, because a stage ends on its target
 * rather than near it.
 */
#include <gtest/gtest.h>

#include "DspTestSupport.hpp"
#include "engine/module/EnvelopeModule.hpp"

using namespace DspTest;
using Engine::Module::EnvelopeModule;
using Engine::Module::EnvelopeStage;
using nlohmann::json;

namespace {

// One sample's time at 44100 Hz, the step by which a stage advances.
constexpr double dt = 1.0 / 44100.0;

struct Rig {
    EnvelopeModule env;
    std::shared_ptr<Engine::Port::InputPort> sink = attachSink(env, "out", SignalType::Control);
    bool gateAfter = false;

    std::vector<double> block(bool gate, int n = 512) {
        AudioContext ctx;
        ctx.bufferSize = n;
        ctx.gate = gate;
        env.process(ctx);
        // The context lives only for this call, so the gate as process left it has to be saved
        // here.
        gateAfter = ctx.gate;
        return takeControl(*sink);
    }
    std::vector<double> run(bool gate, int samples) {
        std::vector<double> all;
        while (static_cast<int>(all.size()) < samples) {
            // The last block is cut to fit, so 1000 samples run as 512 + 488 and the envelope
            // stops exactly where the test wants it.
            auto b = block(gate, std::min(512, samples - static_cast<int>(all.size())));
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    }
};

} // namespace

TEST(Envelope, StageLengthsAndLevels) {
    Rig r;
    r.env.attack->value = 0.01;
    r.env.decay->value = 0.02;
    r.env.sustain->value = 0.25;
    auto v = r.run(true, 2000);
    // The first sample is already one step up the ramp, not zero.
    EXPECT_DOUBLE_EQ(v[0], dt / 0.01);
    // attack ramps for 0.01 s (441 samples), the decay for 0.02 s (882)
    std::size_t top = 0;
    while (v[top] != 1.0) ++top;
    // Since sample 0 is one step in, 441 steps end near index 440; the slack of one sample also
    // covers rounding in the summed time.
    EXPECT_NEAR(static_cast<double>(top), 441.0, 1.0);
    std::size_t sus = top;
    while (v[sus] != 0.25) ++sus;
    EXPECT_NEAR(static_cast<double>(sus - top), 882.0, 1.0);
    // The decay covers 1 - 0.25 = 0.75 in 0.02 s, and its first sample is likewise one step down.
    EXPECT_DOUBLE_EQ(v[top + 1], 1.0 - (dt / 0.02) * 0.75);
    for (std::size_t i = sus; i < v.size(); ++i) ASSERT_EQ(v[i], 0.25);
    EXPECT_EQ(r.env.getStage(), EnvelopeStage::Sustain);
}

TEST(Envelope, ZeroTimesJumpStraightToTheirTargets) {
    Rig r; // attack 0, decay 0
    r.env.decay->value = 0.0;
    r.env.sustain->value = 0.6;
    auto v = r.block(true, 4);
    EXPECT_EQ(v[0], 1.0);
    // Each jump still takes a sample of its own: the peak at index 0, then the sustain level at
    // index 1.
    EXPECT_EQ(v[1], 0.6);
    EXPECT_EQ(v[3], 0.6);

    Rig s; // sustain 1 ends the decay on its first sample
    s.env.sustain->value = 1.0;
    auto w = s.block(true, 3);
    EXPECT_EQ(w[1], 1.0);
    EXPECT_EQ(s.env.getStage(), EnvelopeStage::Sustain);
}

TEST(Envelope, ReleaseFromMidAttackEndsMidBlockAndClearsGate) {
    Rig r;
    r.env.attack->value = 0.1;
    r.env.release->value = 0.005; // 220.5 samples
    r.run(true, 1000);
    // After 1000 of 4410 attack samples the level is about 0.227, and the release must fall from
    // there, not from 1.
    const double L = r.env.getLevel();
    auto v = r.block(false);
    EXPECT_DOUBLE_EQ(v[0], (1.0 - dt / 0.005) * L);
    std::size_t end = 0;
    while (v[end] != 0.0) ++end;
    // Step 221 is the first past 220.5, and it is written at index 220.
    EXPECT_NEAR(static_cast<double>(end), 220.0, 1.0);
    for (std::size_t i = end; i < v.size(); ++i) ASSERT_EQ(v[i], 0.0);
    EXPECT_FALSE(r.gateAfter);
    EXPECT_EQ(r.env.getStage(), EnvelopeStage::Idle);
}

TEST(Envelope, ZeroReleaseSilencesTheWholeBlock) {
    Rig r;
    r.env.sustain->value = 0.5;
    r.run(true, 600);
    for (double x : r.block(false)) ASSERT_EQ(x, 0.0);
    EXPECT_FALSE(r.gateAfter);
    EXPECT_EQ(r.env.getStage(), EnvelopeStage::Idle);
}

TEST(Envelope, GateReturningDuringReleaseWaitsForTheNextBlockStart) {
    Rig r;
    r.env.sustain->value = 1.0;
    // The first release block covers 512 samples, so the end falls about 150 samples into the
    // second.
    r.env.release->value = 0.015; // 661.5 samples: ends in the second block
    r.run(true, 100);
    r.block(false);
    auto during = r.block(true); // release ends in here; no restart within the block
    // The gate went in as true, so this shows that the module itself cleared it.
    EXPECT_FALSE(r.gateAfter);
    EXPECT_EQ(during.back(), 0.0);
    auto after = r.block(true);
    EXPECT_EQ(after[0], 1.0); // attack 0
    EXPECT_TRUE(r.gateAfter);
}

// The times of a stage are the running sums of the sample time, bit for bit,
// across block and binade edges, at rates whose sample time rounds differently:
// a decay of one second, then half a second of release.
TEST(Envelope, StageTimesAreTheRunningSumsOfTheSampleTime) {
    for (int rate : {44100, 48000, 22050, 96000}) {
        const double step = 1.0 / static_cast<double>(rate);
        Rig r; // attack 0: the decay starts on the second sample
        r.env.decay->value = 3.0;
        r.env.sustain->value = 0.1;
        r.env.release->value = 4.0;
        std::vector<double> held, released;
        double from = 0.0;
        for (int b = 0; b * 333 < rate * 3 / 2; ++b) {
            AudioContext ctx;
            ctx.bufferSize = 333;
            ctx.sampleRate = rate;
            // The gate is chosen per block by its start: at 44100 Hz it stays on for 133 blocks,
            // or 44289 samples, a little over a second.
            ctx.gate = b * 333 < rate;
            if (ctx.gate) from = r.env.getLevel();
            r.env.process(ctx);
            auto block = takeControl(*r.sink);
            auto& into = ctx.gate ? held : released;
            into.insert(into.end(), block.begin(), block.end());
        }
        ASSERT_EQ(held[0], 1.0);
        double t = 0.0;
        // Index 0 belongs to the attack, so the decay's time starts counting at index 1.
        for (std::size_t i = 1; i < held.size(); ++i) {
            t += step;
            // Equality is exact, so the time must be summed step by step, as i * step would round
            // differently, and the formula must keep this order of operations.
            ASSERT_EQ(held[i], 1.0 - (t / 3.0) * (1.0 - 0.1)) << rate << " decay " << i;
        }
        // The release starts from the last held sample, with its time counted from zero again.
        from = held.back();
        t = 0.0;
        for (std::size_t i = 0; i < released.size(); ++i) {
            t += step;
            ASSERT_EQ(released[i], (1.0 - t / 4.0) * from) << rate << " release " << i;
        }
    }
}

TEST(Envelope, EmptyBlockAppliesGateEdges) {
    Rig r;
    auto v = r.block(true, 0);
    EXPECT_TRUE(v.empty());
    // The gate edge is handled even with no samples to write, unlike in the ADSR module, where an
    // empty block changes nothing.
    EXPECT_EQ(r.env.getStage(), EnvelopeStage::Attack);
}

TEST(Envelope, CopyContinuesTheDecayAndKeepsItsOwnParameters) {
    Rig r;
    r.env.decay->value = 0.1;
    // 1000 samples lie well inside the 4410-sample decay, so the copy must take over the position
    // within the stage as well as the level.
    r.run(true, 1000);
    ASSERT_EQ(r.env.getStage(), EnvelopeStage::Decay);
    auto copy = r.env.clone();
    auto sink = attachSink(*copy, "out", SignalType::Control);
    AudioContext ctx;
    ctx.gate = true;
    copy->process(ctx);
    // Both envelopes now render the same next block, each into its own sink.
    EXPECT_EQ(takeControl(*sink), r.block(true));
    r.env.decay->value = 3.0;
    EXPECT_EQ(dynamic_cast<EnvelopeModule&>(*copy).decay->value, 0.1);
}

TEST(Envelope, ModuleUpdatedMessages) {
    EnvelopeModule env("fenv_5");
    env.setId(5);
    env.setParentName("Bass");
    env.trackIndex = 2;
    auto msg = [](json value, json track = 2) {
        return json{{"instrument", "Bass"}, {"module_name", "fenv_5"}, {"track", track}, {"value", value}};
    };
    env.handleModuleUpdated(msg({{"attack", 0.2}, {"bogus", 1}}));
    EXPECT_EQ(env.attack->value, 0.2);
    env.handleModuleUpdated(msg({{"attack", 0.7}}, 3)); // other track
    EXPECT_EQ(env.attack->value, 0.2);
    // JSON objects are walked in key order, so attack comes before the bad decay; it must still
    // keep 0.2, which means nothing is applied until the whole message has been read.
    EXPECT_THROW(env.handleModuleUpdated(msg({{"attack", 1}, {"decay", "s"}, {"sustain", 0.3}})), json::type_error);
    EXPECT_EQ(env.attack->value, 0.2);
    EXPECT_EQ(env.sustain->value, 0.0);
    env.handleModuleUpdated(msg({{"attack", 1}}));
    // A value that is not an object, here a number and then an array, is ignored without an
    // exception.
    env.handleModuleUpdated(msg(0.5));
    env.handleModuleUpdated(msg(json::array({1, 2})));
    env.handleModuleUpdated(json{{"instrument", "Bass"}, {"module_name", "fenv"}});
    // The integer 1 sent for attack is stored as a double, and the other three still have their
    // defaults.
    EXPECT_EQ(env.parameterReport(), (json{{"attack", 1.0}, {"decay", 1.0}, {"sustain", 0.0}, {"release", 0.0}}));
}
