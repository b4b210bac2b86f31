#include <gtest/gtest.h>

#include "DspTestSupport.hpp"
#include "engine/module/ADSRModule.hpp"

#include <cmath>
#include <memory>

using namespace DspTest;
using Engine::Module::ADSRModule;
using Engine::Module::ADSRState;
using Engine::Util::ExpADSR;
using nlohmann::json;

namespace {

// Feeds blocks of ones so the output is the envelope itself.
struct Rig {
    ADSRModule adsr;
    std::shared_ptr<Engine::Port::InputPort> sink = attachSink(adsr);

    std::vector<double> block(bool gate, int n = 512) {
        feedAudio(adsr, "in", std::vector<double>(static_cast<std::size_t>(n), 1.0));
        AudioContext ctx;
        ctx.bufferSize = n;
        ctx.gate = gate;
        adsr.process(ctx);
        return takeAudio(*sink);
    }
    std::vector<double> run(bool gate, int samples) {
        std::vector<double> all;
        while (static_cast<int>(all.size()) < samples) {
            auto b = block(gate, std::min(512, samples - static_cast<int>(all.size())));
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    }
};

} // namespace

TEST(ADSR, AttackAtDefaultsReachesOneAtSample4411) {
    EXPECT_DOUBLE_EQ(ExpADSR::coefficient(0.1, 44100), 0.9984346154334756);
    Rig r;
    auto env = r.run(true, 4411);
    EXPECT_DOUBLE_EQ(env[0], 0.001566949951090968);
    EXPECT_LT(env[4409], 1.0);
    EXPECT_EQ(env[4410], 1.0);
    EXPECT_EQ(r.adsr.getState(), ADSRState::Decay);
}

TEST(ADSR, DecayFromOneReachesSustainAtSample3969) {
    Rig r;
    r.run(true, 4411);
    auto env = r.run(true, 3969);
    EXPECT_DOUBLE_EQ(env[0], 0.9992157423321713);
    EXPECT_GT(env[3967], 0.5);
    EXPECT_EQ(env[3968], 0.5);
    EXPECT_EQ(r.adsr.getState(), ADSRState::Sustain);
    auto held = r.run(true, 600);
    for (double v : held) ASSERT_EQ(v, 0.5);
}

TEST(ADSR, ZeroTimesAndOddSustain) {
    {
        Rig r; // attack 0: first sample full, the next one decays
        r.adsr.attack->value = 0.0;
        auto env = r.block(true, 3);
        EXPECT_EQ(env[0], 1.0);
        const double cD = ExpADSR::coefficient(0.1, 44100);
        EXPECT_DOUBLE_EQ(env[1], (1.0 - 0.499) * cD + 0.499);
    }
    {
        Rig r; // decay 0: first decay sample is the sustain level
        r.adsr.attack->value = 0.0;
        r.adsr.decay->value = 0.0;
        auto env = r.block(true, 3);
        EXPECT_EQ(env[1], 0.5);
        EXPECT_EQ(r.adsr.getState(), ADSRState::Sustain);
    }
    {
        Rig r; // sustain above 1
        r.adsr.attack->value = 0.0;
        r.adsr.sustain->value = 1.5;
        auto env = r.block(true, 3);
        EXPECT_EQ(env[1], 1.5);
        EXPECT_EQ(r.adsr.getState(), ADSRState::Sustain);
    }
    {
        Rig r; // release 0: silent from the first gate-off sample
        r.adsr.release->value = 0.0;
        r.run(true, 2000);
        for (double v : r.block(false)) ASSERT_EQ(v, 0.0);
        EXPECT_EQ(r.adsr.getState(), ADSRState::Idle);
    }
}

TEST(ADSR, ReleaseFromMidAttackAndGateReturningDuringRelease) {
    ExpADSR env;
    env.state = ADSRState::Attack;
    env.level = 0.4;
    EXPECT_DOUBLE_EQ(ExpADSR::coefficient(0.5, 44100), 0.9996867268680644);
    std::vector<double> ones(512, 1.0), out(512);
    env.process(ones.data(), 512, out.data(), 512, false, 44100, 0.1, 0.1, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(out[0], 0.3998743774740938);
    EXPECT_EQ(env.state, ADSRState::Release);

    // gate back on: the release runs to its end, then the attack starts from 0
    std::vector<double> trace;
    for (int b = 0; b < 100 && trace.size() < 60000; ++b) {
        env.process(ones.data(), 512, out.data(), 512, true, 44100, 0.1, 0.1, 0.5, 0.5);
        trace.insert(trace.end(), out.begin(), out.end());
    }
    std::size_t idle = 0;
    while (idle < trace.size() && trace[idle] != 0.0) {
        if (idle > 0) {
            ASSERT_LT(trace[idle], trace[idle - 1]);
        }
        ++idle;
    }
    ASSERT_LT(idle + 1, trace.size());
    EXPECT_GT(trace[idle - 1], 0.0001);
    EXPECT_DOUBLE_EQ(trace[idle + 1], 0.001566949951090968);
}

TEST(ADSR, NoInputHoldsTheEnvelopeAndSendsNothing) {
    Rig r;
    r.run(true, 1000);
    const double level = r.adsr.getLevel();
    AudioContext ctx;
    ctx.gate = true;
    r.adsr.process(ctx);
    EXPECT_FALSE(r.sink->get());
    EXPECT_EQ(r.adsr.getLevel(), level);
    auto next = r.block(true, 1);
    EXPECT_GT(next[0], level);
}

// An empty block leaves the envelope where it is, also on the shared curve.
TEST(ADSR, EmptyBlockChangesNothing) {
    for (bool gate : {true, false}) {
        Rig r;
        r.run(true, 1000);
        const auto state = r.adsr.getState();
        const double level = r.adsr.getLevel();
        feedAudio(r.adsr, "in", {});
        AudioContext ctx;
        ctx.bufferSize = 0;
        ctx.gate = gate;
        r.adsr.process(ctx);
        EXPECT_EQ(r.adsr.getState(), state) << gate;
        EXPECT_EQ(r.adsr.getLevel(), level) << gate;
    }
}

TEST(ADSR, ShortInputReadsAsSilencePastItsEnd) {
    ADSRModule adsr;
    adsr.attack->value = 0.0;
    auto sink = attachSink(adsr);
    feedAudio(adsr, "in", {1.0, 1.0, 1.0});
    AudioContext ctx;
    ctx.gate = true;
    adsr.process(ctx);
    auto out = takeAudio(*sink);
    ASSERT_EQ(out.size(), 512u);
    EXPECT_EQ(out[0], 1.0);
    for (std::size_t i = 3; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0);
}

TEST(ADSR, ModuleUpdatedSetsMembersInKeyOrder) {
    ADSRModule adsr("amp_2");
    adsr.setId(2);
    adsr.setParentName("Lead");
    auto msg = [](json value) { return json{{"instrument", "Lead"}, {"module_name", "amp"}, {"value", value}}; };

    adsr.handleModuleUpdated(msg({{"attack", 0.2}, {"other", 9}}));
    EXPECT_EQ(adsr.attack->value, 0.2);
    // a bad member raises and the message changes nothing, not even the members before it
    EXPECT_THROW(adsr.handleModuleUpdated(msg({{"attack", 1}, {"decay", "x"}, {"sustain", 0.3}})), json::type_error);
    EXPECT_EQ(adsr.attack->value, 0.2);
    EXPECT_EQ(adsr.decay->value, 0.1);
    EXPECT_EQ(adsr.sustain->value, 0.5);

    adsr.handleModuleUpdated(msg(0.5));
    adsr.handleModuleUpdated(msg(json::array({0.3, 0.3})));
    adsr.handleModuleUpdated(json{{"instrument", "Lead"}, {"module_name", "amp"}});
    EXPECT_EQ(adsr.sustain->value, 0.5);
    adsr.handleModuleUpdated(msg({{"attack", 1}, {"release", 2u}}));
    EXPECT_EQ(adsr.parameterReport(), (json{{"attack", 1.0}, {"decay", 0.1}, {"sustain", 0.5}, {"release", 2.0}}));
}

TEST(ADSR, CloneKeepsStageAndLevel) {
    Rig r;
    r.run(true, 5000);
    auto copy = r.adsr.clone();
    auto* c = dynamic_cast<ADSRModule*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getState(), r.adsr.getState());
    EXPECT_EQ(c->getLevel(), r.adsr.getLevel());
    r.adsr.sustain->value = 0.9;
    EXPECT_EQ(c->sustain->value, 0.5);
}

// Voices sharing one curve give, bit for bit, what envelopes of their own
// give: notes starting at different times and block lengths, released in the
// attack, the decay or the sustain (the same releases again when the notes
// repeat, and more at once than are kept), retriggered after their release,
// settings changed during a note, and courses longer than the curve keeps.
TEST(ADSR, VoicesOnASharedCurveMatchEnvelopesOfTheirOwn) {
    struct Settings {
        double attack, decay, sustain, release;
    };
    const Settings cases[] = {
        {0.1, 0.1, 0.5, 0.5},  {0.0, 0.45, 0.0, 0.2}, {0.01, 0.3, 0.7, 0.35}, {1.2, 0.8, 0.8, 1.5},
        {0.005, 0.2, 0.65, 0.12}, {0.0, 0.0, 0.5, 0.0}, {0.02, 0.05, 1.5, 0.1},  {13.0, 1.0, 0.5, 0.1},
    };
    for (const Settings& s : cases) {
        SCOPED_TRACE(::testing::Message() << s.attack << " " << s.decay << " " << s.sustain << " " << s.release);
        auto curve = std::make_shared<Engine::Util::ADSRCurve>();
        constexpr int kVoices = 12; // more releases than the curve keeps
        ExpADSR shared[kVoices], own[kVoices];
        for (auto& e : shared) e.curve = curve;
        std::vector<double> in(700), a(700), b(700);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.25 + 0.5 * std::sin(0.01 * static_cast<double>(i));
        for (int block = 0; block < 1500; ++block) {
            for (int v = 0; v < kVoices; ++v) {
                // voice v starts at block 7 v, holds for 20 + 3 v blocks, then starts again
                const int t = block - 7 * v;
                const bool gate = t >= 0 && (t % 400) < 20 + 3 * v;
                const std::size_t n = 1 + static_cast<std::size_t>((block * 37 + v * 101) % 699);
                const double sustain = block > 1200 && v == 1 ? 0.3 : s.sustain; // a knob turned
                shared[v].process(in.data(), 600, a.data(), n, gate, 44100, s.attack, s.decay, sustain, s.release);
                own[v].process(in.data(), 600, b.data(), n, gate, 44100, s.attack, s.decay, sustain, s.release);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(a[i], b[i]) << "voice " << v << " block " << block << " sample " << i;
                ASSERT_EQ(shared[v].state, own[v].state);
                ASSERT_EQ(shared[v].level, own[v].level);
            }
        }
    }
}
