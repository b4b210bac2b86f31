// The instrument audio-out module and the instrument's per-block playing.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "InstrumentTestSupport.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/module/FilterModule.hpp"
#include "engine/module/OscillatorModule.hpp"

using namespace InstrumentTest;
using Engine::Core::AudioContext;
using Engine::Module::Instrument;
using Engine::Module::InstrumentAudioOutModule;
using Engine::Signal::AudioSignal;

// ---- instrument audio-out ----

namespace {

// One velocity and what the audio-out module must do with it. The factor is the square of the
// velocity after limiting it to 0..1, so 0.5 gives 0.25 and 1.7 gives 1.0.
struct GainCase {
    double velocity;
    double factor;   // expected sample = input * factor
    bool sameObject; // passed through untouched
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// GainCase; a failing case then shows its velocity.
void PrintTo(const GainCase& c, std::ostream* os) { *os << "velocity " << c.velocity; }

class AudioOutGain : public ::testing::TestWithParam<GainCase> {};

} // namespace

TEST_P(AudioOutGain, AppliesSquaredVelocity) {
    const auto& c = GetParam();
    InstrumentAudioOutModule out;
    auto input = std::make_shared<AudioSignal>(std::vector<double>{0.8, -0.4, 0.2}, 3);
    out.getInputPortByName("in")->receive(input);
    AudioContext ctx;
    ctx.velocity = c.velocity;
    out.process(ctx);
    auto sent = out.getOutputPortByName("out")->getLastAudioSignal();
    ASSERT_TRUE(sent);
    // Compares pointers, not samples. At full gain the received block itself is forwarded; at any
    // lower gain a new block must be made. Scaling in place would fail here, and would also spoil
    // the input that the loop below uses as its reference.
    EXPECT_EQ(sent == input, c.sameObject);
    ASSERT_EQ(sent->peekBuffer().size(), 3u);
    EXPECT_EQ(sent->getBufferSize(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(sent->peekBuffer()[i], input->peekBuffer()[i] * c.factor);
}

// The cases outside 0..1 pin the limits: without them 1.7 would amplify by 2.89, and -0.2 would
// square to a positive 0.04. Zero velocity still sends a block, filled with zeros, rather than
// sending nothing.
INSTANTIATE_TEST_SUITE_P(Velocities, AudioOutGain,
                         ::testing::Values(GainCase{0.5, 0.25, false}, GainCase{1.0, 1.0, true},
                                           GainCase{1.7, 1.0, true}, GainCase{-0.2, 0.0, false},
                                           GainCase{0.0, 0.0, false}));

TEST(InstrumentAudioOut, NoInputSendsNothingAndKeepsTheOldBlock) {
    InstrumentAudioOutModule out;
    AudioContext ctx;
    out.process(ctx);
    EXPECT_FALSE(out.getOutputPortByName("out")->getLastSignal());
    auto input = std::make_shared<AudioSignal>(std::vector<double>(4, 0.5), 4);
    out.getInputPortByName("in")->receive(input);
    out.process(ctx);
    // The first pass used up the received block, so the next one has no input. The output port
    // still holds the old block at that point, which means the port alone can't tell whether a
    // pass sent anything; only the unchanged counter shows it.
    const auto sentBefore = out.blocksSent();
    out.process(ctx);
    EXPECT_EQ(out.blocksSent(), sentBefore);
    EXPECT_EQ(out.getOutputPortByName("out")->getLastSignal(), input);
}

TEST(InstrumentAudioOut, RegisteredWithTheFactory) {
    auto m = Engine::Module::ModuleFactory::instance().create("instrument_audio_out");
    ASSERT_TRUE(dynamic_cast<InstrumentAudioOutModule*>(m.get()));
    EXPECT_TRUE(m->getInputPortByName("in"));
    EXPECT_TRUE(m->getOutputPortByName("out"));
    auto copy = m->clone();
    EXPECT_EQ(copy->getName(), m->getName());
    // A clone keeps the name but owns its ports. With shared ports, voices cloned from one
    // template would write into each other's connections.
    EXPECT_NE(copy->getInputPortByName("in"), m->getInputPortByName("in"));
}

// ---- instrument ----

TEST(Instrument, PortsNamesAndCopies) {
    Instrument inst;
    EXPECT_EQ(inst.getName(), "InstrumentModule");
    ASSERT_EQ(inst.getInputPorts().size(), 2u);
    EXPECT_EQ(inst.getInputPorts()[0]->getName(), "Instrument Event Input");
    EXPECT_EQ(inst.getInputPorts()[1]->getName(), "Instrument Audio Input");
    EXPECT_EQ(inst.getOutputPorts()[0]->getName(), "Instrument Audio Output");
    // audioInput is a shortcut to the second input port, so the port order checked above matters
    // to code that uses either way in.
    EXPECT_EQ(inst.audioInput, inst.getInputPorts()[1]);
    EXPECT_EQ(inst.slot, -1);
    EXPECT_EQ(inst.getVoiceManager().getMaxVoices(), 16u);

    auto log = std::make_shared<ProbeLog>();
    buildProbeTemplate(inst, log, 0.5);
    inst.slot = 3;
    AudioContext ctx;
    queue(inst, noteOn(60, 100));
    // Starts a voice before cloning; otherwise the check for an empty voice list in the copy would
    // pass without proving anything.
    inst.process(ctx);
    auto copy = inst.clone();
    auto* c = dynamic_cast<Instrument*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->slot, 3);
    EXPECT_EQ(c->getAudioGraph().getModules().size(), 2u);
    EXPECT_TRUE(c->getVoiceManager().getActiveVoices().empty()) << "voices are not copied";
    // The shortcut must be set again for the copy. Copying the member as it is would leave it
    // pointing at the port of the original instrument.
    EXPECT_EQ(c->audioInput, c->getInputPortByName("Instrument Audio Input"));
    EXPECT_NE(c->audioInput, inst.audioInput);
}

TEST(Instrument, NoVoicesGiveABlockOfZeros) {
    Instrument inst;
    AudioContext ctx;
    auto block = renderBlock(inst, ctx);
    ASSERT_EQ(block.size(), 512u);
    EXPECT_EQ(peakOf(block), 0.0);
    // An empty template plays silence too.
    queue(inst, noteOn(60, 127));
    // This time a voice exists but its graph has no modules. The result must still be a full block
    // of 512 zeros, not an empty one.
    block = renderBlock(inst, ctx);
    ASSERT_EQ(block.size(), 512u);
    EXPECT_EQ(peakOf(block), 0.0);
}

TEST(Instrument, VoiceContextCarriesPitchVelocityAndGate) {
    struct Case {
        int note;
        int velocityByte;
        double frequency;
        double velocity;
    };
    // Pitch is equal temperament around note 69 = 440 Hz, so 12 notes up doubles it to 880 and 12
    // down halves it to 220. Velocity is the byte divided by 127 and rounded to float, hence the
    // double cast; the unrounded double would miss the tight comparison. A note-on with velocity 0
    // still opens a voice with its gate on and is not taken as a note-off.
    const Case cases[] = {
        {69, 127, 440.0, 1.0},
        {81, 64, 880.0, static_cast<double>(static_cast<float>(64 / 127.0))},
        {57, 1, 220.0, static_cast<double>(static_cast<float>(1 / 127.0))},
        {60, 0, 261.6255653005986, 0.0},
    };
    for (const auto& c : cases) {
        // A fresh instrument for each case keeps earlier voices out of the log, so exactly one
        // block is recorded.
        Instrument inst;
        auto log = std::make_shared<ProbeLog>();
        buildProbeTemplate(inst, log, 0.5);
        AudioContext ctx;
        queue(inst, noteOn(c.note, c.velocityByte));
        inst.process(ctx);
        ASSERT_EQ(log->blocks.size(), 1u) << c.note;
        EXPECT_NEAR(log->blocks[0].frequency, c.frequency, 1e-9) << c.note;
        EXPECT_DOUBLE_EQ(log->blocks[0].velocity, c.velocity) << c.note;
        EXPECT_TRUE(log->blocks[0].gate);
        // The outer context is written too.
        EXPECT_NEAR(ctx.frequency, c.frequency, 1e-9);
    }
    EXPECT_NEAR(static_cast<float>(64 / 127.0), 0.503937f, 1e-6);
}

TEST(Instrument, VelocityGainReachesTheMix) {
    Instrument inst;
    auto log = std::make_shared<ProbeLog>();
    buildProbeTemplate(inst, log, 0.5);
    AudioContext ctx;
    queue(inst, noteOn(60, 64));
    auto block = renderBlock(inst, ctx);
    const double v = static_cast<float>(64 / 127.0);
    ASSERT_EQ(block.size(), 512u);
    // The squared velocity comes from the audio-out module, the 0.9 and the tanh from the final
    // mix. Here v is about 0.504, so the argument is 0.9 * 0.5 * 0.254 = 0.114 and the sample
    // about 0.1138. A second velocity gain elsewhere in the voice would show up as a smaller
    // value.
    EXPECT_NEAR(block[0], std::tanh(0.9 * 0.5 * v * v), 1e-12);
    // Zero tolerance: the gain is constant over the whole block, with no ramp.
    EXPECT_NEAR(block[511], block[0], 0.0);
}

TEST(Instrument, RendersAnOscillatorAtTheNotePitch) {
    Instrument inst;
    auto& graph = inst.getAudioGraph();
    auto osc = std::make_unique<Engine::Module::OscillatorModule>("osc");
    auto out = std::make_unique<InstrumentAudioOutModule>("instrument_audio_out");
    // The ports are fetched before the modules are moved into the graph, because the unique_ptrs
    // are null afterwards. The port handles stay usable since moving a unique_ptr doesn't relocate
    // the module.
    auto from = osc->getOutputPortByName("out");
    auto to = out->getInputPortByName("in");
    graph.addModule(std::move(osc));
    graph.addModule(std::move(out));
    graph.connect(from, to);

    AudioContext ctx;
    queue(inst, noteOn(69, 127));
    std::vector<double> signal;
    // Integer division gives 86 blocks, or 44032 samples, slightly under one second. The rate
    // below is therefore computed from the real length and not from an assumed second.
    for (int b = 0; b < 44100 / 512; ++b) {
        auto block = renderBlock(inst, ctx);
        signal.insert(signal.end(), block.begin(), block.end());
    }
    int rising = 0;
    for (std::size_t i = 1; i < signal.size(); ++i)
        if (signal[i - 1] < 0.0 && signal[i] >= 0.0) ++rising;
    const double seconds = static_cast<double>(signal.size()) / 44100.0;
    // Only whole cycles are counted, so the result can be off by about one crossing; the tolerance
    // of 2 Hz covers that.
    EXPECT_NEAR(rising / seconds, 440.0, 2.0);
    EXPECT_NEAR(peakOf(signal), std::tanh(0.9), 1e-3);
}

TEST(Instrument, NoteOffInTheSameBlockIsAppliedOneBlockLater) {
    Instrument inst;
    auto log = std::make_shared<ProbeLog>();
    buildProbeTemplate(inst, log, 0.5);
    AudioContext ctx;
    queue(inst, noteOn(60, 127));
    // Both events are waiting before the first pass. Applying the release at once would close the
    // gate before the note had sounded, so even the shortest note gets one block with the gate on.
    queue(inst, noteOff(60));
    auto first = renderBlock(inst, ctx);
    ASSERT_EQ(log->blocks.size(), 1u);
    EXPECT_TRUE(log->blocks[0].gate);
    EXPECT_GT(peakOf(first), 0.1);
    inst.process(ctx);
    ASSERT_EQ(log->blocks.size(), 2u);
    EXPECT_FALSE(log->blocks[1].gate);
    // A released voice remains in the active list so that it can play its tail.
    EXPECT_TRUE(inst.getVoiceManager().getActiveVoices().front()->isReleased());
}

TEST(Instrument, ReleasedVoiceIsFreedAfterFiveSilentBlocks) {
    Instrument inst;
    auto log = std::make_shared<ProbeLog>();
    // Level 0.0 makes each block silent, so the voice becomes inactive as soon as enough released
    // blocks have passed.
    buildProbeTemplate(inst, log, 0.0);
    AudioContext ctx;
    queue(inst, noteOn(60, 127));
    inst.process(ctx);
    queue(inst, noteOff(60));
    for (int b = 0; b < 5; ++b) inst.process(ctx);
    const auto& voices = inst.getVoiceManager().getActiveVoices();
    // Being inactive and being removed are separate steps: after five passes the voice is marked
    // but still listed, and the sixth pass drops it.
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0]->isInactive());
    inst.process(ctx); // removed at the start of the next block
    EXPECT_TRUE(inst.getVoiceManager().getActiveVoices().empty());
}

TEST(Instrument, OnlyBlocksSentThisPassAreMixed) {
    Instrument inst;
    auto log = std::make_shared<ProbeLog>();
    buildProbeTemplate(inst, log, 0.5, /*sendLimit=*/1);
    AudioContext ctx;
    queue(inst, noteOn(60, 127));
    EXPECT_GT(peakOf(renderBlock(inst, ctx)), 0.1);
    // The probe has reached its limit and sends nothing, yet the output port of the voice still
    // holds the first block. The mix must look at whether something was sent in this pass, not at
    // what the port holds.
    auto second = renderBlock(inst, ctx);
    ASSERT_EQ(second.size(), 512u);
    EXPECT_EQ(peakOf(second), 0.0) << "the previous block must not be played again";
    // A voice that sends nothing counts as silent and is freed after release.
    queue(inst, noteOff(60));
    // Five silent passes make the voice inactive and the sixth removes it.
    for (int b = 0; b < 6; ++b) inst.process(ctx);
    EXPECT_TRUE(inst.getVoiceManager().getActiveVoices().empty());
}

TEST(Instrument, SeventeenthHeldNoteIsDroppedWithoutACloneAndStealsReleased) {
    Instrument inst;
    auto log = std::make_shared<ProbeLog>();
    buildProbeTemplate(inst, log, 0.25);
    AudioContext ctx;
    for (int i = 0; i < 17; ++i) queue(inst, noteOn(40 + i, 127));
    inst.process(ctx);
    // The notes are 40 to 56 and the limit is 16 voices, so 56 is the one refused. The count shows
    // that the refusal comes before the template is cloned, which spares the cost of copying a
    // graph for a note that won't play.
    EXPECT_EQ(log->clones, 16);
    const auto& active = inst.getVoiceManager().getActiveVoices();
    ASSERT_EQ(active.size(), 16u);
    for (const auto& v : active) EXPECT_NE(v->noteNumber, 56);
    EXPECT_EQ(log->blocks.size(), 16u);

    queue(inst, noteOff(45));
    // This pass applies the release, so that note 45 is a voice that can be stolen when note 70
    // arrives. Held notes are not stolen, as the dropped 56 shows.
    inst.process(ctx);
    queue(inst, noteOn(70, 127));
    inst.process(ctx);
    EXPECT_EQ(log->clones, 17);
    bool found = false;
    for (const auto& v : inst.getVoiceManager().getActiveVoices()) found |= (v->noteNumber == 70 && v->isActive());
    EXPECT_TRUE(found);
}

TEST(Instrument, OtherSignalsEndTheEventQueue) {
    Instrument inst;
    auto log = std::make_shared<ProbeLog>();
    buildProbeTemplate(inst, log, 0.5);
    AudioContext ctx;
    queue(inst, noteOn(60, 127));
    queue(inst, std::make_shared<AudioSignal>(std::vector<double>(4, 0.0), 4));
    queue(inst, noteOn(62, 127));
    inst.process(ctx);
    // The audio signal stops the reading of events for this pass and is itself used up; otherwise
    // it would block note 62 in the next pass too.
    ASSERT_EQ(inst.getVoiceManager().getActiveVoices().size(), 1u);
    inst.process(ctx); // the later note waited in the queue
    EXPECT_EQ(inst.getVoiceManager().getActiveVoices().size(), 2u);
}

TEST(Instrument, RegisteredWithTheFactory) {
    auto m = Engine::Module::ModuleFactory::instance().create("instrument");
    EXPECT_TRUE(dynamic_cast<Instrument*>(m.get()));
    EXPECT_EQ(m->getType(), "instrument");
}

// The output module is looked up once per template; a changed template is
// looked up again, so a voice of the new one is heard from its own output.
TEST(Instrument, FindsTheOutputAgainWhenTheTemplateChanges) {
    Instrument inst;
    auto log = std::make_shared<ProbeLog>();
    buildProbeTemplate(inst, log, 0.5, 1); // one block per voice, then silence
    AudioContext ctx;
    queue(inst, noteOn(60, 127));
    EXPECT_NEAR(renderBlock(inst, ctx)[0], std::tanh(0.9 * 0.5), 1e-12);

    // The output module now comes first, the source after it.
    Engine::AudioGraph swapped;
    // Both the position and the name of the output differ from the first template, so a remembered
    // index or name would lead to the wrong module. Sound in the very first block also shows that
    // processing follows the connections and not the order of adding.
    auto out = std::make_unique<InstrumentAudioOutModule>("instrument_audio_out_2");
    auto probe = std::make_unique<ProbeSource>(log, 0.25, 1);
    auto from = probe->getOutputPortByName("out");
    auto to = out->getInputPortByName("in");
    swapped.addModule(std::move(out));
    swapped.addModule(std::move(probe));
    swapped.connect(from, to);
    inst.setAudioGraph(std::move(swapped));
    queue(inst, noteOn(62, 127));
    // Note 60 is still held but sends nothing now, and it must not count in the voice scaling. One
    // voice gives tanh(0.225) = 0.221; dividing by the square root of 2 would give about 0.158.
    EXPECT_NEAR(renderBlock(inst, ctx)[0], std::tanh(0.9 * 0.25), 1e-12);

    // No output module at all: the voice stays silent.
    Engine::AudioGraph none;
    // This probe has no send limit and keeps producing blocks, but without an output module none
    // of them reaches the mix.
    none.addModule(std::make_unique<ProbeSource>(log, 0.75));
    inst.setAudioGraph(std::move(none));
    queue(inst, noteOn(64, 127));
    EXPECT_EQ(peakOf(renderBlock(inst, ctx)), 0.0);
}

// Voices cloned from two templates of different lengths play side by side
// (a template edited while a note sounds): the mix is what each voice gives
// alone, mixed. Each block here is tanh(0.9 / sqrt(voices) * sum of voices).
TEST(Instrument, VoicesOfDifferentTemplatesPlayTogether) {
    auto log = std::make_shared<ProbeLog>();
    // probe -> `filters` low-pass filters -> output
    const auto chain = [&](double level, int filters) {
        Engine::AudioGraph g;
        auto probe = std::make_unique<ProbeSource>(log, level);
        auto from = probe->getOutputPortByName("out");
        g.addModule(std::move(probe));
        for (int i = 0; i < filters; ++i) {
            auto f = std::make_unique<Engine::Module::FilterModule>("filter_" + std::to_string(i));
            // The cutoffs are 300 and 700 Hz, so the two chains differ in sound as well as in
            // length.
            f->setCutoffFrequency(300.0 + 400.0 * i);
            auto in = f->getInputPortByName("in");
            auto next = f->getOutputPortByName("out");
            g.addModule(std::move(f));
            g.connect(from, in);
            // Moves the end of the chain forward, so the next filter, or finally the output,
            // connects to the filter just added.
            from = next;
        }
        auto out = std::make_unique<InstrumentAudioOutModule>("instrument_audio_out");
        auto to = out->getInputPortByName("in");
        g.addModule(std::move(out));
        g.connect(from, to);
        return g;
    };
    constexpr int kBlocks = 4;
    // Plays one voice alone from its first block as the reference. The blocks are taken in order
    // from a new instrument because filters carry state from one block to the next.
    const auto solo = [&](double level, int filters, int note) {
        Instrument inst;
        inst.setAudioGraph(chain(level, filters));
        AudioContext ctx;
        queue(inst, noteOn(note, 127));
        std::vector<std::vector<double>> blocks;
        for (int b = 0; b < kBlocks; ++b) blocks.push_back(renderBlock(inst, ctx));
        return blocks;
    };
    const auto a = solo(0.5, 1, 60);
    const auto b = solo(0.25, 2, 64);

    Instrument inst;
    inst.setAudioGraph(chain(0.5, 1));
    AudioContext ctx;
    queue(inst, noteOn(60, 127));
    const auto first = renderBlock(inst, ctx);
    ASSERT_EQ(first.size(), a[0].size());
    for (std::size_t i = 0; i < first.size(); ++i) ASSERT_NEAR(first[i], a[0][i], 1e-12);
    // Replaces the template while note 60 sounds. That voice must go on with the graph it was
    // cloned from; only note 64 uses the longer chain.
    inst.setAudioGraph(chain(0.25, 2));
    queue(inst, noteOn(64, 127));
    // The second voice starts one block later, so block k of the first is paired with block k - 1
    // of the second.
    for (int k = 1; k < kBlocks; ++k) {
        const auto both = renderBlock(inst, ctx);
        ASSERT_EQ(both.size(), a[k].size());
        for (std::size_t i = 0; i < both.size(); ++i) {
            // Undoes the solo mix, where one voice means a divisor of 1, to recover the raw
            // samples. For raw values 0.5 and 0.25 the sum is 0.75, and the joint mix is tanh(0.9
            // / 1.414 * 0.75), about 0.444. Adding the solo outputs directly would be wrong
            // because tanh is not linear.
            const double sum = std::atanh(a[k][i]) / 0.9 + std::atanh(b[k - 1][i]) / 0.9;
            ASSERT_NEAR(both[i], std::tanh(0.9 / std::sqrt(2.0) * sum), 1e-9) << "block " << k << " sample " << i;
        }
    }
}
