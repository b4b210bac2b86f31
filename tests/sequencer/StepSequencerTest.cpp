/*
 * Pins down the step sequencer's timing, output and handling of odd settings by running it one
 * audio block at a time. A test attaches an EventSink, writes the parameter values, calls process
 * through onBlocks or directly, then compares the collected events with the public stepDuration
 * and currentStep. A step lasts sampleRate * 60 / bpm / 4 samples, so 44100 Hz at 60 BPM gives
 * 11025. The sink has to be connected before the first process call, because that call already
 * plays step 0.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ModuleFactory.hpp"
#include "engine/module/StepSequencerModule.hpp"
#include "sequencer/SequencerTestSupport.hpp"

using namespace Engine::Module;
using SeqTest::EventSink;
using SeqTest::Seen;

namespace {

SequencerTrack everyStep(int note, int velocity = 100, std::size_t count = 16) {
    return {note, velocity, std::vector<bool>(count, true)};
}

// Note-on blocks over `blocks` calls.
std::vector<int> onBlocks(StepSequencerModule& seq, EventSink& sink, int blocks, Engine::Core::AudioContext ctx = {}) {
    // The sink is emptied after each call, so a note's block number is the index of the process
    // call that sent it.
    for (int b = 0; b < blocks; ++b) {
        seq.process(ctx);
        sink.collect(b);
    }
    std::vector<int> out;
    for (const auto& e : sink.ons()) out.push_back(e.block);
    return out;
}

} // namespace

TEST(StepSequencer, StepsFollowTheBlockCounter) {
    StepSequencerModule seq("step_sequencer_1");
    EventSink sink(seq);
    // With 512-sample blocks the counter reaches 22 * 512 = 11264 in block 21, passes 11025 and
    // returns to 0, so steps come 22 blocks apart. Carrying over the excess of 239 would bring the
    // fourth note forward to block 64, so the run has to reach that far to tell the two apart.
    seq.tracks->value = {everyStep(60)};
    // 11025 samples per step; the counter resets on a step, dropping the excess.
    EXPECT_EQ(onBlocks(seq, sink, 70), (std::vector<int>{0, 21, 43, 65}));
    EXPECT_EQ(seq.stepDuration, 11025u);
    EXPECT_EQ(seq.currentStep, 3u);
    ASSERT_GE(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0], (Seen{0, true, 0, 60, 100}));
    EXPECT_EQ(sink.events[1], (Seen{0, false, 128, 60, 0}));
}

TEST(StepSequencer, StepDurationAndOffsets) {
    struct Row {
        float bpm;
        int sampleRate, bufferSize;
        std::uint64_t duration;
        std::uint32_t offOffset;
    };
    // The note-off falls a quarter of the buffer after the note-on, in whole samples: 512 / 4 =
    // 128, 64 / 4 = 16, and 2 / 4 truncates to 0.
    const Row rows[] = {
        {60.0f, 44100, 512, 11025, 128},
        {120.0f, 44100, 512, 5512, 128}, // truncated, not rounded
        {60.0f, 44100, 2, 11025, 0},     // note-off in the note-on's block
        {125.0f, 48000, 64, 5760, 16},
    };
    for (const auto& r : rows) {
        StepSequencerModule seq("s");
        EventSink sink(seq);
        seq.bpm->value = r.bpm;
        seq.tracks->value = {everyStep(60)};
        Engine::Core::AudioContext ctx{};
        ctx.sampleRate = r.sampleRate;
        ctx.bufferSize = r.bufferSize;
        seq.process(ctx);
        sink.collect(0);
        EXPECT_EQ(seq.stepDuration, r.duration) << r.bpm;
        ASSERT_EQ(sink.events.size(), 2u);
        EXPECT_EQ(sink.events[1].offset, r.offOffset) << r.bpm;
    }
}

TEST(StepSequencer, AtMostOneStepPerBlock) {
    StepSequencerModule seq("s");
    EventSink sink(seq);
    seq.bpm->value = 6000.0f; // 110 samples per step
    seq.stepCount->value = 4;
    // Note 300 goes out as its low byte, 300 - 256 = 44. After block 0 has played steps 0 and 1,
    // blocks 1 to 4 play steps 2, 3, 0 and 1, although 512 samples would cover four steps of 110.
    seq.tracks->value = {{60, 100, {true, false, true, true}}, {300, 7, {false, true, false, true}}};
    onBlocks(seq, sink, 5);
    std::vector<int> notesPerBlock(5, 0);
    std::vector<int> notes;
    for (const auto& e : sink.ons()) {
        ++notesPerBlock[e.block];
        notes.push_back(e.note);
    }
    // Block 0 sends step 0 twice over (first step, then step 1); later blocks one step each.
    EXPECT_EQ(notes, (std::vector<int>{60, 44, 60, 60, 44, 60, 44}));
    EXPECT_EQ(seq.currentStep, 1u);
}

TEST(StepSequencer, NoTracksStillAdvances) {
    StepSequencerModule seq("s");
    EventSink sink(seq);
    // Twenty-two blocks are the fewest that reach 11025 samples, so exactly one advance has
    // happened.
    onBlocks(seq, sink, 22);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(seq.currentStep, 1u);
}

TEST(StepSequencer, ClonesShareGridAndKeepFirstStepState) {
    StepSequencerModule seq("s");
    seq.tracks->value = {everyStep(60)};
    auto fresh = seq.clone();
    Engine::Core::AudioContext ctx{};
    seq.process(ctx);
    // Taken after the first step was played, this copy does not play it again, and two blocks of
    // 512 samples are far from the next step.
    auto running = seq.clone();
    EventSink freshSink(*fresh), runningSink(*running);
    fresh->process(ctx);
    running->process(ctx);
    freshSink.collect(0);
    runningSink.collect(0);
    EXPECT_EQ(freshSink.ons().size(), 1u);
    EXPECT_TRUE(runningSink.events.empty());
    auto* c = dynamic_cast<StepSequencerModule*>(running.get());
    // Clones hold the same parameter objects as their source, so a tempo written through one is
    // read by the other.
    c->bpm->value = 90.0f;
    EXPECT_EQ(seq.bpm->value, 90.0f);
}

TEST(StepSequencer, ParameterNamesDependOnConstructor) {
    StepSequencerModule named("x");
    StepSequencerModule plain;
    ASSERT_EQ(named.getParameters().size(), 3u);
    EXPECT_EQ(named.getParameters()[0]->getName(), "Step Count");
    EXPECT_EQ(named.getParameters()[1]->getName(), "BPM");
    EXPECT_EQ(named.getParameters()[2]->getName(), "Tracks");
    EXPECT_EQ(plain.getParam<unsigned long>("stepcount"), plain.stepCount);
    EXPECT_EQ(plain.getParam<float>("bpm"), plain.bpm);
    EXPECT_EQ(plain.getParam<std::vector<SequencerTrack>>("tracks"), plain.tracks);
    EXPECT_EQ(plain.getName(), "StepSequencerModule");

    // The startup line is written during create, so the capture has to begin before it.
    testing::internal::CaptureStderr();
    auto made = ModuleFactory::instance().create("step_sequencer");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "StepSequencerModule initialized with 16 steps at 60 BPM\n");
    EXPECT_EQ(made->getType(), "step_sequencer");
    EXPECT_EQ(made->getName(), "step_sequencer_" + std::to_string(made->getId()));
}

TEST(StepSequencer, GuardsHoldOrSkip) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        float bpm;
        unsigned long steps;
        int sampleRate;
        std::size_t flags;
        std::size_t expectedOns;
    };
    const Row rows[] = {
        {"tempo 0 holds", 0.0f, 16, 44100, 16, 0},
        {"negative tempo holds", -60.0f, 16, 44100, 16, 0},
        {"NaN tempo holds", nan, 16, 44100, 16, 0},
        {"tiny tempo: first step only", 1e-30f, 16, 44100, 16, 1},
        {"sample rate 0 holds", 60.0f, 16, 0, 16, 0},
        {"step count 0 plays nothing", 60.0f, 0, 44100, 16, 0},
        {"short flag lists: missing steps are off", 6000.0f, 16, 44100, 2, 4}, // steps 0, 1 twice in 20 blocks
    };
    // In the last row block 0 plays steps 0 and 1, and block b then plays step (b + 1) % 16. Steps
    // 0 and 1 come round again in blocks 15 and 16, which makes four notes from a two-flag list.
    for (const auto& r : rows) {
        StepSequencerModule seq("s");
        EventSink sink(seq);
        seq.bpm->value = r.bpm;
        seq.stepCount->value = r.steps;
        seq.tracks->value = {everyStep(60, 100, r.flags)};
        Engine::Core::AudioContext ctx{};
        ctx.sampleRate = r.sampleRate;
        onBlocks(seq, sink, 20, ctx);
        EXPECT_EQ(sink.ons().size(), r.expectedOns) << r.what;
        // A step count of 0 turns the limit into 1, so currentStep has to stay at 0 there.
        EXPECT_LT(seq.currentStep, std::max<unsigned long>(r.steps, 1)) << r.what;
    }
}
