/*
 * Feeds a polyrhythmic sequencer bar positions block by block and compares the note events it
 * sends with blocks, offsets and step numbers worked out by hand. Most tests set the circles,
 * place the phase, call process() and let an EventSink collect what came out; others call the
 * static duration and offset rules directly or fill the note lists themselves. A step seen in one
 * block sounds in the next, so many tests run an extra block or look one block back. With the
 * default context of 44100 Hz and 512 samples, and 30 cycles a minute, a bar lasts 88200 samples.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/module/PolyrhythmicSequencerModule.hpp"
#include "sequencer/SequencerTestSupport.hpp"

using namespace Engine::Module;
using SeqTest::EventSink;
using SeqTest::Seen;

namespace {

// Velocity 100 and no rotation, so the expected events below can carry fixed velocities and start
// at offset 0.
PolyrhythmicNote playing(int note = 60, int durationMode = 4) { return {note, 100, true, durationMode, 0.0}; }

// A negative subdivision means one step per note. Passing another count separates the two, as for
// a single note over four steps.
PolyrhythmicDivision division(std::vector<PolyrhythmicNote> notes, int subdivision = -1) {
    // Taken before the notes are moved into the division, when size() still tells their number.
    const int count = subdivision < 0 ? static_cast<int>(notes.size()) : subdivision;
    return PolyrhythmicDivision(count, std::move(notes), 0.0);
}

// Drives a sequencer the way the engine loop does: bar position advanced
// by the engine's formula, written into phase with holdPhase set, then one
// graph pass.
struct EngineDriver {
    // Declared before sink, which is built from it: members are initialised in declaration order.
    PolyrhythmicSequencerModule seq{"polyrhythmic_sequencer_1"};
    EventSink sink{seq};
    Engine::Core::AudioContext ctx{};
    unsigned bpm = 120;
    double bar = 0.0;
    int block = 0;

    // Per block: bars completed and the bar position handed to the sequencer.
    std::vector<int> barOf;
    // Indexed by block number like barOf, so a test can work out the steps without asking the
    // sequencer.
    std::vector<double> phaseOf;

    EngineDriver() { seq.cpm->value = static_cast<float>(bpm / 4.0); }

    // What "set_bpm" does between two blocks.
    void setBpm(unsigned value) {
        bpm = value;
        seq.cpm->value = static_cast<float>(bpm / 4.0);
    }

    void run(int blocks) {
        for (int i = 0; i < blocks; ++i, ++block) {
            // Cast to float like the value stored in cpm, so the bar position and the sequencer's
            // tempo share the same rounding.
            const double perCycle = static_cast<float>(bpm / 4.0);
            // The position moves before the sequencer runs, so block i sees (i + 1) * 512 / 88200
            // at 120 bpm, and the first block is already one block into the bar.
            const double next = bar + perCycle / (ctx.sampleRate * 60.0) * ctx.bufferSize;
            // Adds at most one bar per block, which is enough here: a block is about 0.006 of a
            // bar at 120 bpm.
            const int bars = (barOf.empty() ? 0 : barOf.back()) + (next >= 1.0 ? 1 : 0);
            bar = std::fmod(next, 1.0);
            if (bar < 0) bar += 1.0;
            barOf.push_back(bars);
            phaseOf.push_back(bar);
            // Needed for every block, since process() clears the flag; without it the sequencer
            // would advance the phase a second time.
            seq.holdPhase = true;
            seq.phase = bar;
            seq.process(ctx);
            sink.collect(block);
        }
    }
};

// Plays with the phase held at given values, one block each.
void playAt(PolyrhythmicSequencerModule& seq, EventSink& sink, const std::vector<double>& phases,
            Engine::Core::AudioContext ctx = {}) {
    // Counts from 0 on each call, so the block numbers in the events are indices into phases.
    int block = 0;
    for (double p : phases) {
        seq.holdPhase = true;
        seq.phase = p;
        seq.process(ctx);
        sink.collect(block++);
    }
}

} // namespace

TEST(PolyrhythmicPlayback, FourStepsAtEngineTempo) {
    EngineDriver d;
    d.seq.circles->value = {PolyrhythmicSequencerCircle{{division({playing(60), playing(62), playing(64), playing(65)})}}};
    d.run(190);

    const std::vector<Seen> ons = d.sink.ons();
    const std::vector<Seen> offs = d.sink.offs();
    ASSERT_GE(ons.size(), 5u);
    ASSERT_GE(offs.size(), 5u);
    // A step is 22050 samples, or 43.07 blocks. Block 43 is the first past it (44 * 512 = 22528),
    // and its note goes out in block 44.
    const int onBlocks[] = {1, 44, 87, 130, 173};
    const int notes[] = {60, 62, 64, 65, 60};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ons[i], (Seen{onBlocks[i], true, 0, notes[i], 100})) << i;
        // Mode 4 lasts a quarter step, 22050 / 4 = 5512 samples. That is 10 * 512 + 392, so the
        // note-off falls ten blocks later at offset 392.
        EXPECT_EQ(offs[i], (Seen{onBlocks[i] + 10, false, 392, notes[i], 0})) << i;
    }
}

// A tempo change must neither repeat nor drop a step. Each row is checked twice: the number of
// onsets per bar against the driver's own positions, and the distance between neighbouring onsets.
TEST(PolyrhythmicPlayback, TempoChangesKeepTheStepsOfTheBar) {
    // At 120 bpm the block of index 43 enters step 1 of a 4-step bar.
    const int boundary = 43;
    struct Change {
        int block;
        unsigned bpm;
    };
    struct Row {
        const char* what;
        PolyrhythmicDivision div;
        std::vector<Change> changes;
    };
    const auto four = division({playing(60), playing(62), playing(64), playing(65)});
    // One note over four steps must sound on each step although its note index never changes, so
    // it gets rows of its own.
    const auto one = division({playing(70)}, 4);
    std::vector<Change> drag; // 120 to 236 in 12 moves over 1.3 s
    // Moves every 9 blocks, from 129 bpm at block 29 to 236 bpm at block 128.
    for (int k = 1; k <= 12; ++k) drag.push_back({20 + 9 * k, 120u + static_cast<unsigned>(116 * k / 12)});
    const Row rows[] = {
        {"one raise in mid-step", four, {{20, 179}}},
        {"one fall in mid-step", four, {{20, 60}}},
        {"several raises within one step", four, {{10, 130}, {12, 150}, {14, 170}, {16, 190}, {18, 236}}},
        {"a raise landing on a step boundary", four, {{boundary, 179}}},
        {"a tempo drag", four, drag},
        {"one note: raises in mid-step", one, {{10, 130}, {12, 150}, {20, 179}, {60, 90}}},
        {"one note: a raise on its step boundary", one, {{boundary, 179}}},
        {"one note: a tempo drag", one, drag},
    };
    const int blocks = 400;
    for (const auto& r : rows) {
        EngineDriver d;
        d.seq.circles->value = {PolyrhythmicSequencerCircle{{r.div}}};
        std::vector<unsigned> bpmOf;
        std::size_t next = 0;
        while (d.block < blocks) {
            // Applied before the block runs, so bpmOf holds the tempo that block was played at.
            // Takes one change per block, which needs the rows sorted by block without repeats.
            if (next < r.changes.size() && r.changes[next].block == d.block) d.setBpm(r.changes[next++].bpm);
            bpmOf.push_back(d.bpm);
            d.run(1);
        }
        // Steps entered, by bar, from the bar positions alone; a note-on goes
        // out one block after the block that saw its step.
        std::vector<int> expected(static_cast<std::size_t>(d.barOf.back()) + 1, 0);
        // Stops one block early, because a step entered in the last block would send its note-on
        // in a block that is not run.
        for (int b = 0; b + 1 < blocks; ++b) {
            const int step = static_cast<int>(d.phaseOf[b] * 4);
            // A step counts as entered in the first block, when the bar changes or when the step
            // number changes. The bar test matters if a position ever comes back to the same step
            // number in a new bar.
            if (b == 0 || d.barOf[b] != d.barOf[b - 1] || step != static_cast<int>(d.phaseOf[b - 1] * 4))
                ++expected[static_cast<std::size_t>(d.barOf[b])];
        }
        std::vector<int> seen(expected.size(), 0);
        const auto ons = d.sink.ons();
        // Credits the onset to the bar of the block before it, where its step was seen; otherwise
        // a step entered in the last block of a bar would count for the next one.
        for (const Seen& e : ons) ++seen[static_cast<std::size_t>(d.barOf[static_cast<std::size_t>(e.block - 1)])];
        EXPECT_EQ(seen, expected) << r.what;
        // Checks the expectation itself. The last bar is left out because the run may end in the
        // middle of it.
        for (std::size_t bar = 0; bar + 1 < expected.size(); ++bar) EXPECT_EQ(expected[bar], 4) << r.what;
        // Onsets are quantised to blocks, so a gap may fall one block short.
        const double B = d.ctx.bufferSize;
        for (std::size_t i = 1; i < ons.size(); ++i) {
            // Step length in samples at the tempo of the block that scheduled the onset: 22050 at
            // 120 bpm, about 14782 at 179.
            auto stepLength = [&](const Seen& e) { return 60.0 / bpmOf[static_cast<std::size_t>(e.block - 1)] * 44100.0; };
            const double gap = (ons[i].block - ons[i - 1].block) * B;
            // The tempo may change between two onsets, so the shorter of their two step lengths is
            // the limit. At a steady 120 bpm a gap of 43 blocks is 22016 samples, 34 short of a
            // step and within the one block allowed.
            EXPECT_GE(gap, std::min(stepLength(ons[i - 1]), stepLength(ons[i])) - B)
                << r.what << ": onsets at blocks " << ons[i - 1].block << " and " << ons[i].block;
        }
    }
}

TEST(PolyrhythmicPlayback, ReplacedDivisionTriggersItsStepAlsoAtANewTempo) {
    EngineDriver d;
    d.seq.circles->value = {PolyrhythmicSequencerCircle{{division({playing(60), playing(62), playing(64), playing(65)})}}};
    d.run(20);
    // The first step has sounded in block 1, and 20 blocks reach only 10240 of its 22050 samples,
    // so a second onset must come from the replacement.
    ASSERT_EQ(d.sink.ons().size(), 1u);
    d.setBpm(179);
    const nlohmann::json n = {{"value", 72}, {"velocity", 100}, {"active", true}};
    // New divisions start without a memory of the step being played, so the current step triggers
    // again in block 20 although it was already under way. The four notes are equal, so the result
    // does not depend on which step that is.
    d.seq.onCircleUpdated({{"circle_idx", 0}, {"circles", {{{"subdivisions", {{{"notes", {n, n, n, n}}}}}}}}});
    d.run(2);
    ASSERT_EQ(d.sink.ons().size(), 2u);
    EXPECT_EQ(d.sink.ons()[1], (Seen{21, true, 0, 72, 100}));
}

// Mode 1 holds a note until the next playing step, looking round the ring; a note that is inactive
// or has a negative value does not end it. Other modes divide the step: below 2 counts as 2, above
// 16 as 16, with the fraction cut off, so 22050 / 4 gives 5512.
TEST(PolyrhythmicPlayback, DurationRule) {
    const std::uint64_t P = 22050;
    const PolyrhythmicNote rest{0, 0, false, 4, 0.0};
    struct Row {
        std::vector<PolyrhythmicNote> notes;
        std::uint64_t step, samplesPerStep, expected;
    };
    const Row rows[] = {
        {{playing(60, 1), rest, rest, rest}, 0, P, 4 * P},            // only playing step: whole division
        {{playing(60, 1), rest, playing(62), rest}, 0, P, 2 * P},     // next playing step two ahead
        {{rest, playing(61), playing(60, 1), rest}, 2, P, 3 * P},     // wraps round to step 1
        {{playing(60, 1), {64, 100, false, 4, 0.0}, {-5, 100, true, 4, 0.0}, playing(67)}, 0, P, 3 * P},
        {{playing(60, 1)}, 0, P, P},                                  // single note: one step
        {{playing(60, 0)}, 0, P, P / 2},
        {{playing(60, -3)}, 0, P, P / 2},
        {{playing(60, 2)}, 0, P, P / 2},
        {{playing(60, 4)}, 0, P, 5512},
        {{playing(60, 16)}, 0, P, P / 16},
        {{playing(60, 17)}, 0, P, P / 16},
        {{playing(60, 40)}, 0, P, P / 16},
        {{playing(60, 16)}, 0, 10, 1},                                // never 0
    };
    for (const auto& r : rows) {
        const auto div = division(r.notes);
        EXPECT_EQ(PolyrhythmicSequencerModule::noteDuration(div, r.step, r.samplesPerStep), r.expected)
            << "mode " << r.notes[r.step].durationMode << " step " << r.step;
    }
}

// Both rotations are in degrees but on different scales: 360 is one step for a note and the whole
// ring for a division. The fractions of a step are added and wrapped into one step.
TEST(PolyrhythmicPlayback, StartOffsetFromRotations) {
    auto div = division({playing()});
    // Set after construction, since a division built from one note gets one step; with four steps,
    // 90 degrees of the ring make one step.
    div.subdivision = 4;
    auto note = playing();
    EXPECT_EQ(PolyrhythmicSequencerModule::startOffset(div, note, 1000), 0u);
    note.offset = 180.0; // half a step
    EXPECT_EQ(PolyrhythmicSequencerModule::startOffset(div, note, 1000), 500u);
    note.offset = -90.0; // three quarters
    EXPECT_EQ(PolyrhythmicSequencerModule::startOffset(div, note, 1000), 750u);
    div.offset = 45.0; // half a step of a 4-step ring, plus the note's 3/4, wraps to 1/4
    EXPECT_EQ(PolyrhythmicSequencerModule::startOffset(div, note, 1000), 250u);
    // A rotation that is not finite must count as no rotation, not reach the conversion to a
    // sample count.
    for (double bad : {std::nan(""), double(INFINITY)}) {
        div.offset = bad;
        note.offset = bad;
        EXPECT_EQ(PolyrhythmicSequencerModule::startOffset(div, note, 1000), 0u);
    }
}

// Several notes trigger when the step number changes, while a single note triggers when the
// position inside the step falls back. In the single-note row the last phase, 0.99, is sample
// 21168 of its step after sample 882, so it gives no onset although the step number has moved on.
TEST(PolyrhythmicPlayback, TriggersFollowStepsAndMemory) {
    // S = 88200; subdivision 4 -> P = 22050.
    const double P = 22050.0 / 88200.0;
    struct Row {
        const char* what;
        PolyrhythmicDivision div;
        std::vector<double> phases;
        std::vector<int> noteOnBlocks; // note-ons appear one block after scheduling
        std::vector<int> notes;
    };
    const Row rows[] = {
        {"new division triggers its current step at once", division({playing(60), playing(62), playing(64), playing(65)}),
         {0.6, 0.61}, {1}, {64}},
        {"single note retriggers every step length", division({playing(70)}, 4),
         {0.0, 0.1, P + 0.01, P + 0.1, 2 * P + 0.01, 0.99}, {1, 3, 5}, {70, 70, 70}},
        {"two notes over four steps alternate", division({playing(60), playing(62)}, 4),
         {0.0, P, 2 * P, 3 * P, 0.999}, {1, 2, 3, 4}, {60, 62, 60, 62}},
        {"eight notes over four steps: only the first four", division({playing(1), playing(2), playing(3), playing(4), playing(5), playing(6), playing(7), playing(8)}, 4),
         {0.0, P, 2 * P, 3 * P, 0.999}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"rests and inactive steps play nothing", division({{0, 100, true, 4, 0.0}, {60, 100, false, 4, 0.0}, playing(64), {-1, 9, true, 4, 0.0}}),
         {0.0, P, 2 * P, 3 * P, 0.999}, {3}, {64}},
    };
    for (const auto& r : rows) {
        PolyrhythmicSequencerModule seq("s");
        EventSink sink(seq);
        seq.circles->value = {PolyrhythmicSequencerCircle{{r.div}}};
        auto phases = r.phases;
        // Repeats the last phase, which enters no new step but lets a note scheduled in the block
        // before come out.
        phases.push_back(phases.back()); // one more block to see the last note-on
        playAt(seq, sink, phases);
        std::vector<int> blocks, notes;
        for (const auto& e : sink.ons()) {
            blocks.push_back(e.block);
            notes.push_back(e.note);
        }
        EXPECT_EQ(blocks, r.noteOnBlocks) << r.what;
        EXPECT_EQ(notes, r.notes) << r.what;
    }
}

// 88200 / 16 is cut to 5512, so sixteen steps cover 88192 samples and sample 88196 falls past
// them. It must wrap to step 0 instead of reading a seventeenth note.
TEST(PolyrhythmicPlayback, TailOfCycleBelongsToStepZero) {
    // S 88200, 16 steps: P 5512, last 8 samples give step index 16 mod 16 = 0.
    PolyrhythmicSequencerModule seq("s");
    EventSink sink(seq);
    std::vector<PolyrhythmicNote> notes(16, PolyrhythmicNote{});
    notes[0] = playing(36);
    notes[15] = playing(51);
    seq.circles->value = {PolyrhythmicSequencerCircle{{division(notes)}}};
    // The first phase is the middle of step 15, the second lies in the tail and the third repeats
    // it so that the second note-on comes out.
    playAt(seq, sink, {15.5 * 5512 / 88200.0, 88196 / 88200.0, 88196 / 88200.0});
    ASSERT_EQ(sink.ons().size(), 2u);
    EXPECT_EQ(sink.ons()[0].note, 51);
    EXPECT_EQ(sink.ons()[1].note, 36);
}

TEST(PolyrhythmicPlayback, MuteSkipsNotesAndMemory) {
    PolyrhythmicSequencerModule seq("s");
    EventSink sink(seq);
    auto muted = division({playing(60), playing(62)});
    muted.mode = DivisionMode::Mute;
    auto solo = division({playing(70)});
    solo.mode = DivisionMode::Solo;
    seq.circles->value = {PolyrhythmicSequencerCircle{{muted, solo}}};
    playAt(seq, sink, {0.7, 0.7});
    const auto& divs = seq.circles->value[0].divisions;
    // A muted division keeps the values of one that has never played: no step and position 0.
    EXPECT_EQ(divs[0].lastStep, -1);
    EXPECT_EQ(divs[0].lastPosInStep, 0u);
    EXPECT_EQ(divs[1].lastStep, 0);
    ASSERT_EQ(sink.ons().size(), 1u);
    EXPECT_EQ(sink.ons()[0].note, 70); // solo plays like normal
}

// Pending notes are handled before sounding ones, and a started note joins the end of the sounding
// list. That is why note 41 starts first but ends after note 42 in the event order.
TEST(PolyrhythmicPlayback, NoteListsCountDownAcrossBlocks) {
    PolyrhythmicSequencerModule seq("s");
    EventSink sink(seq);
    Engine::Core::AudioContext ctx{};
    seq.cpm->value = 0.0f; // no scheduling: only the lists play
    seq.pendingNotes.push_back({600, 512, playing(40)});
    seq.pendingNotes.push_back({0, 100, playing(41)});
    seq.activeNotes.push_back({playing(42), 512});
    seq.process(ctx);
    sink.collect(0);
    ASSERT_EQ(seq.pendingNotes.size(), 1u);
    // 600 samples do not fit in a block of 512, so the note waits with 88 left. In the next block
    // it starts at offset 0, not 88: note-ons fall on block starts.
    EXPECT_EQ(seq.pendingNotes[0].samplesUntilStart, 88u);
    seq.process(ctx);
    sink.collect(1);
    const std::vector<Seen> expected = {
        {0, true, 0, 41, 100},   // started, then ended in its own block
        {0, false, 512, 42, 0},  // samplesLeft == B: offset one past the block
        {0, false, 100, 41, 0},
        {1, true, 0, 40, 100},   // counted down from 600 to 88
        {1, false, 512, 40, 0},  // a duration of one block ends in the block it starts
    };
    EXPECT_EQ(sink.events, expected);
    EXPECT_TRUE(seq.activeNotes.empty());
}

TEST(PolyrhythmicPlayback, PhaseAdvancesUnlessHeld) {
    PolyrhythmicSequencerModule seq("s");
    Engine::Core::AudioContext ctx{};
    seq.phase = 0.5;
    // Holds for a single block: process() leaves the phase alone and clears the flag, so the next
    // call advances again.
    seq.holdPhase = true;
    seq.process(ctx);
    EXPECT_EQ(seq.phase, 0.5);
    EXPECT_FALSE(seq.holdPhase);
    seq.process(ctx);
    EXPECT_DOUBLE_EQ(seq.phase, std::fmod(0.5 + (30.0 / (44100 * 60.0)) * 512, 1.0));
    seq.phase = 0.999;
    seq.process(ctx);
    // 0.999 plus one block (about 0.0058) passes the end of the cycle and must wrap to about
    // 0.0048, not restart at 0.
    EXPECT_NEAR(seq.phase, 0.999 + 512 / 88200.0 - 1.0, 1e-12);
}

// Unusable tempo, sample rate or step count must give no notes and leave the division's step
// memory at -1. Where expectPhaseKept is false the phase is simply not checked.
TEST(PolyrhythmicPlayback, GuardsNeverPlayOrBreak) {
    struct Row {
        const char* what;
        float cpm;
        int sampleRate;
        int bufferSize;
        int subdivision;
        double phase;
        bool expectPhaseKept;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {"tempo 0", 0.0f, 44100, 512, 4, 0.3, true},
        {"negative tempo", -30.0f, 44100, 512, 4, 0.3, true},
        {"NaN tempo", nan, 44100, 512, 4, 0.3, true},
        {"infinite tempo", inf, 44100, 512, 4, 0.3, true},
        {"tiny tempo", 1e-30f, 44100, 512, 4, 0.3, false},
        {"sample rate 0", 30.0f, 0, 512, 4, 0.3, true},
        {"negative sample rate", 30.0f, -44100, 512, 4, 0.3, true},
        {"step count 0", 30.0f, 44100, 512, 0, 0.3, false},
        {"negative step count", 30.0f, 44100, 512, -3, 0.3, false},
        {"cycle shorter than the steps", 60.0f, 10, 512, 16, 0.3, false},
    };
    for (const auto& r : rows) {
        PolyrhythmicSequencerModule seq("s");
        EventSink sink(seq);
        seq.cpm->value = r.cpm;
        auto div = division({playing(60), playing(62), playing(64), playing(65)});
        // Set after construction, because division() would turn a negative count into the number
        // of notes.
        div.subdivision = r.subdivision;
        seq.circles->value = {PolyrhythmicSequencerCircle{{div}}};
        Engine::Core::AudioContext ctx{};
        ctx.sampleRate = r.sampleRate;
        ctx.bufferSize = r.bufferSize;
        for (int i = 0; i < 3; ++i) {
            // Put back before each block, so all three start from the same position even where the
            // phase advances.
            seq.phase = r.phase;
            seq.process(ctx);
            if (r.expectPhaseKept) {
                EXPECT_EQ(seq.phase, r.phase) << r.what;
            }
        }
        sink.collect(0);
        EXPECT_TRUE(sink.events.empty()) << r.what;
        EXPECT_EQ(seq.circles->value[0].divisions[0].lastStep, -1) << r.what;
    }
    // Sounding notes still end while nothing new is scheduled.
    PolyrhythmicSequencerModule seq("s");
    EventSink sink(seq);
    seq.cpm->value = 0.0f;
    seq.activeNotes.push_back({playing(50), 700});
    Engine::Core::AudioContext ctx{};
    seq.process(ctx);
    seq.process(ctx);
    sink.collect(0);
    // 700 samples take one full block and 188 samples of the next. The block number is 0 because
    // both blocks are collected in one go.
    EXPECT_EQ(sink.events, (std::vector<Seen>{{0, false, 188, 50, 0}}));
}

TEST(PolyrhythmicPlayback, OutOfRangePhaseIsWrapped) {
    for (double p : {std::nan(""), 1.0, 1.25, -0.25, double(INFINITY)}) {
        PolyrhythmicSequencerModule seq("s");
        EventSink sink(seq);
        seq.circles->value = {PolyrhythmicSequencerCircle{{division({playing(60), playing(62), playing(64), playing(65)})}}};
        // The same value twice must wrap to the same place, so the division triggers once; the
        // second block brings out its note-on.
        playAt(seq, sink, {p, p});
        EXPECT_GE(seq.phase, 0.0) << p;
        EXPECT_LT(seq.phase, 1.0) << p;
        EXPECT_EQ(sink.ons().size(), 1u) << p;
    }
}

// A clone has its own output port, phase and hold flag but the same parameter objects. The step
// memory lives in the shared divisions, so processing either one changes what the other triggers
// next.
TEST(PolyrhythmicPlayback, CloneSharesRhythmAndTempo) {
    PolyrhythmicSequencerModule seq("s");
    seq.sequencerTrackIndex = 3;
    seq.circles->value = {PolyrhythmicSequencerCircle{{division({playing(60), playing(62)})}}};
    auto copy = seq.clone();
    auto* c = dynamic_cast<PolyrhythmicSequencerModule*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sequencerTrackIndex, 3);
    EXPECT_EQ(c->getOutputPorts().size(), 1u);
    EXPECT_NE(c->getOutputPorts()[0], seq.getOutputPorts()[0]);
    EXPECT_EQ(c->getOutputPorts()[0]->getName(), "PolyrhythmicSequencer Event Output");
    c->holdPhase = true;
    c->phase = 0.6;
    Engine::Core::AudioContext ctx{};
    c->process(ctx);
    // Phase 0.6 of a two-step ring is step 1.
    EXPECT_EQ(seq.circles->value[0].divisions[0].lastStep, 1); // memory written by the clone
    c->cpm->value = 90.0f;
    EXPECT_EQ(seq.cpm->value, 90.0f);
    EXPECT_EQ(seq.getParameterByName("CPM"), seq.getParameters()[0]);
    EXPECT_EQ(seq.getParameterByName("Circles"), seq.getParameters()[1]);
}

// Note events come from a pool: an input that keeps them queued for many
// blocks (more than the pool holds) still finds each as it was sent, the
// same events as an input drained every block.
TEST(PolyrhythmicPlayback, EventsQueuedAcrossBlocksKeepTheirValues) {
    EngineDriver d;
    // Fed by the same sequencer as d.sink but not read until the end, so its events stay queued
    // through all 1500 blocks.
    EventSink held{d.seq};
    PolyrhythmicSequencerCircle circle;
    for (int steps : {16, 12, 8, 6}) {
        std::vector<PolyrhythmicNote> notes;
        // Pitch and velocity vary with the step, so an event overwritten by a later one would show
        // up as a different value.
        for (int s = 0; s < steps; ++s) notes.push_back({36 + (s * 7 + steps) % 48, 20 + s, true, 1, 0.0});
        circle.divisions.push_back(division(notes));
    }
    d.seq.circles->value = {circle};
    d.run(1500);
    held.collect(0);

    // Makes sure the run is long enough to matter: 42 steps a bar over about 8.7 bars, each with a
    // note-on and a note-off. With fewer events than the pool holds, nothing would need reusing.
    ASSERT_GT(d.sink.events.size(), Engine::Signal::EventSignalPool::kMaxSize);
    ASSERT_EQ(held.events.size(), d.sink.events.size());
    for (std::size_t i = 0; i < held.events.size(); ++i) {
        Seen expected = d.sink.events[i];
        // Everything in held was collected as block 0, so the block number is left out of the
        // comparison; offsets, notes and velocities must still match in order.
        expected.block = 0;
        ASSERT_EQ(held.events[i], expected) << i;
    }
}
