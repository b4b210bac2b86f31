/*
 * Checks how PolyRhythmModule turns shapes and tracks into note events: shapes place points on a
 * cycle of phase 0 to 1, and a track's pattern says at which of them it plays. Tests set the phase
 * by hand or let process() advance it, then compare what EventSink collected. The expected numbers
 * rest on 44100 Hz, 512-sample blocks, 120 BPM and four beats, which make a cycle of 88200
 * samples. Further tests cover edits and the text they log, cloning and creation through the
 * factory.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ModuleFactory.hpp"
#include "engine/module/PolyRhythmModule.hpp"
#include "sequencer/SequencerTestSupport.hpp"

using namespace Engine::Module;
using SeqTest::EventSink;
using SeqTest::Seen;

namespace {

std::string show(const std::vector<bool>& pattern) {
    std::string s;
    for (bool b : pattern) s += b ? 'x' : '-';
    return s;
}

std::vector<bool> bits(const std::string& s) {
    std::vector<bool> out;
    for (char c : s) out.push_back(c == 'x');
    return out;
}

// A module with one shape and one track on every point.
struct Generator {
    PolyRhythmModule mod{"poly"};
    // Declared after mod, since members are initialised in declaration order and the sink is built
    // on mod.
    EventSink sink{mod};
    Engine::Core::AudioContext ctx{};
    int block = 0;

    explicit Generator(RhythmShape shape = {4, 0.0, "", 0}, int note = 60, int velocity = 100) {
        mod.addShape(shape);
        // The pattern length is read from the timeline, so the shape has to be added first; the
        // other way round the pattern would start empty.
        mod.setTracks({{note, velocity, std::vector<bool>(mod.getTimelineSize(), true), "t"}});
    }
    void run(int blocks) {
        for (int i = 0; i < blocks; ++i) {
            mod.process(ctx);
            sink.collect(block++);
        }
    }
};

} // namespace

TEST(PolyRhythm, FourPointsAtDefaultTempo) {
    // A quarter cycle is 22050 samples, or 43 blocks and 34 samples, so the second point falls in
    // block 43; truncation makes its offset 33. Likewise 67, 101 and 135 are one below 68, 102 and
    // 136. 175 blocks run past the wrap at sample 88200, which gives the fifth note.
    Generator g;
    g.run(175);
    const std::vector<Seen> ons = g.sink.ons(), offs = g.sink.offs();
    ASSERT_EQ(ons.size(), 5u);
    ASSERT_EQ(offs.size(), 5u);
    const int blocks[] = {0, 43, 86, 129, 172};
    const std::uint32_t offsets[] = {0, 33, 67, 101, 135};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ons[i], (Seen{blocks[i], true, offsets[i], 60, 100})) << i;
        EXPECT_EQ(offs[i], (Seen{blocks[i], false, offsets[i] + 128, 60, 0})) << i;
    }
    // Each note-on is followed at once by its note-off.
    EXPECT_FALSE(g.sink.events[0].on == g.sink.events[1].on);
}

TEST(PolyRhythm, NothingToPlayOrNoTempo) {
    struct Row {
        const char* what;
        bool shape, track;
        float bpm;
        int sampleRate;
    };
    const Row rows[] = {
        {"fresh module", false, false, 120.0f, 44100},
        {"shapes, no tracks", true, false, 120.0f, 44100},
        {"tracks, no timeline", false, true, 120.0f, 44100},
        {"BPM 0", true, true, 0.0f, 44100},
        {"negative BPM", true, true, -120.0f, 44100},
        {"sample rate 0", true, true, 120.0f, 0},
    };
    for (const auto& r : rows) {
        PolyRhythmModule mod("p");
        EventSink sink(mod);
        // Points off 0 so that only a moving window could reach them.
        if (r.shape) mod.addShape({4, 0.1, "", 0});
        if (r.track) mod.setTracks({{60, 100, {true, true, true, true}, ""}});
        mod.getParam<float>("BPM")->value = r.bpm;
        Engine::Core::AudioContext ctx{};
        ctx.sampleRate = r.sampleRate;
        // 300 blocks are 153600 samples, more than a whole cycle, so a phase that moved would have
        // passed the points.
        for (int i = 0; i < 300; ++i) mod.process(ctx);
        sink.collect(0);
        EXPECT_TRUE(sink.events.empty()) << r.what;
        EXPECT_EQ(mod.phase, 0.0) << r.what;
    }
}

TEST(PolyRhythm, BeatsPerCycleZeroCountsAsFour) {
    // Four beats at 120 BPM take 2 s, or 88200 samples, hence 1/88200 per sample. Eight beats
    // double the cycle and halve the increment.
    PolyRhythmModule mod("p");
    const double four = mod.computePhaseIncrement(44100.0);
    mod.getParam<unsigned int>("BeatsPerCycle")->value = 0;
    EXPECT_EQ(mod.computePhaseIncrement(44100.0), four);
    mod.getParam<unsigned int>("BeatsPerCycle")->value = 8;
    EXPECT_DOUBLE_EQ(mod.computePhaseIncrement(44100.0), four / 2);
    EXPECT_DOUBLE_EQ(four, 1.0 / 88200.0);
}

TEST(PolyRhythm, BlockWindowIsHalfOpen) {
    // A point on the border between two blocks belongs to the later one, so it is neither lost nor
    // sent twice.
    Generator g({2, 0.0, "", 0}); // points 0 and 0.5
    const double inc = g.mod.computePhaseIncrement(44100.0);
    g.mod.phase = 0.5; // exactly at a point: due now
    g.run(1);
    ASSERT_EQ(g.sink.ons().size(), 1u);
    EXPECT_EQ(g.sink.ons()[0].offset, 0u);
    g.mod.phase = 0.5 - 512 * inc; // the point sits exactly at the new phase: next block
    g.sink.events.clear();
    g.run(1);
    EXPECT_TRUE(g.sink.events.empty());
}

TEST(PolyRhythm, WrapSendsInTimelineOrderWithWrapOffsets) {
    PolyRhythmModule mod("p");
    EventSink sink(mod);
    mod.addShape({1, 0.0, "", 0});   // point 0
    mod.addShape({1, 0.999, "", 0}); // point 0.999
    // Note 300 comes out as 44, which is 300 - 256, while velocity 200 passes unchanged. The first
    // track plays at both points and the second only at 0.999, which makes three on/off pairs.
    mod.setTracks({{300, 200, {true, true}, ""}, {70, 1, {false, true}, ""}});
    // The block covers 512 / 88200 = 0.0058 of a cycle. Point 0.999 is 0.001 away, 88.2 samples,
    // truncated to 88; point 0 is 0.002 away, 176.4 samples, truncated to 176.
    mod.phase = 0.998;
    Engine::Core::AudioContext ctx{};
    mod.process(ctx);
    sink.collect(0);
    ASSERT_EQ(sink.events.size(), 6u);
    // Point 0 (after the wrap, larger offset) first, then point 0.999.
    EXPECT_EQ(sink.events[0], (Seen{0, true, 176, 44, 200}));
    EXPECT_EQ(sink.events[1], (Seen{0, false, 304, 44, 0}));
    EXPECT_EQ(sink.events[2].note, 44);
    EXPECT_EQ(sink.events[2].offset, 88u);
    EXPECT_EQ(sink.events[4], (Seen{0, true, 88, 70, 1}));
    EXPECT_NEAR(mod.phase, 0.998 + 512 / 88200.0 - 1.0, 1e-12);
}

TEST(PolyRhythm, PointAtOneFiresOnlyOnTheWrap) {
    // Adding 1 to -1e-17 rounds to exactly 1.0 in a double, so the point ends up at the end of the
    // range instead of just below it.
    Generator g({1, -1e-17, "", 0});
    ASSERT_EQ(g.mod.getTimeline()[0].position, 1.0);
    g.run(172); // below 1 throughout
    EXPECT_TRUE(g.sink.events.empty());
    g.run(1);
    ASSERT_EQ(g.sink.ons().size(), 1u);
    EXPECT_EQ(g.sink.ons()[0].block, 172);
    EXPECT_EQ(g.sink.ons()[0].offset, 88200u - 172u * 512u - 1u); // truncation lands one below
}

TEST(PolyRhythm, TrackEdits) {
    PolyRhythmModule mod("p");
    mod.addShape({8, 0.0, "", 0});
    mod.setTracks({{60, 100, bits("x--x--x-"), "a"}, {62, 100, bits("xx"), "b"}});
    EXPECT_EQ(show(mod.getTracks()[1].pattern), "xx------"); // resized to the timeline

    struct Row {
        int amount;
        const char* expected;
    };
    // Positive amounts turn the pattern left: by 1, the leading x moves to the end. 8 is a full
    // turn, and -9 gives the same as -1.
    for (const Row r : {Row{1, "--x--x-x"}, Row{-1, "-x--x--x"}, Row{8, "x--x--x-"}, Row{0, "x--x--x-"}, Row{-9, "-x--x--x"}}) {
        mod.setTracks({{60, 100, bits("x--x--x-"), "a"}});
        mod.rotateTrack(0, r.amount);
        EXPECT_EQ(show(mod.getTracks()[0].pattern), r.expected) << r.amount;
    }

    // 0 hits clear the pattern, and 12 are capped at the eight points there are.
    mod.applyEuclidean(0, 3);
    EXPECT_EQ(show(mod.getTracks()[0].pattern), "x--x--x-");
    mod.applyEuclidean(0, 0);
    EXPECT_EQ(show(mod.getTracks()[0].pattern), "--------");
    mod.applyEuclidean(0, 12);
    EXPECT_EQ(show(mod.getTracks()[0].pattern), "xxxxxxxx");
    mod.togglePoint(0, 2);
    EXPECT_EQ(show(mod.getTracks()[0].pattern), "xx-xxxxx");

    // Out of range: nothing changes.
    mod.togglePoint(0, 8);
    mod.togglePoint(1, 0);
    mod.rotateTrack(1, 1);
    mod.applyEuclidean(1, 3);
    mod.removeShape(1);
    mod.updateShape(1, {3, 0.0, "", 0});
    EXPECT_EQ(show(mod.getTracks()[0].pattern), "xx-xxxxx");
    EXPECT_EQ(mod.getTimelineSize(), 8u);
}

TEST(PolyRhythm, ShapeEditsRebuildAndLog) {
    PolyRhythmModule mod("p");
    mod.setTracks({{60, 100, {}, ""}});
    testing::internal::CaptureStderr();
    mod.addShape({4, 0.0, "", 0});
    mod.addShape({0, 0.5, "", 0});
    mod.addShape({3, 0.25, "", 0});
    mod.updateShape(2, {4, 0.125, "", 0});
    mod.removeShape(0);
    mod.removeShape(0);
    mod.removeShape(0);
    // A rebuild line appears only when the number of points changes, so the shape with n=0 causes
    // none when added or removed. The update swaps three points, one of them shared, for four new
    // ones at 0.125, 0.375, 0.625 and 0.875, giving 8; updateShape adds no line of its own.
    const std::string expected =
        "[PolyRhythmModule] rebuildTimeline: 0 \u2192 4 points\n"
        "[PolyRhythmModule] addShape: n=4 offset=0 \u2192 timeline has 4 points\n"
        "[PolyRhythmModule] addShape: n=0 offset=0.5 \u2192 timeline has 4 points\n"
        "[PolyRhythmModule] rebuildTimeline: 4 \u2192 6 points\n" // 0.25 is shared
        "[PolyRhythmModule] addShape: n=3 offset=0.25 \u2192 timeline has 6 points\n"
        "[PolyRhythmModule] rebuildTimeline: 6 \u2192 8 points\n"
        "[PolyRhythmModule] rebuildTimeline: 8 \u2192 4 points\n"
        "[PolyRhythmModule] removeShape[0] \u2192 timeline has 4 points\n"
        "[PolyRhythmModule] removeShape[0] \u2192 timeline has 4 points\n"
        "[PolyRhythmModule] rebuildTimeline: 4 \u2192 0 points\n"
        "[PolyRhythmModule] removeShape[0] \u2192 timeline has 0 points\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_TRUE(mod.getShapes().empty());
    EXPECT_TRUE(mod.getTracks()[0].pattern.empty());
}

TEST(PolyRhythm, CloneCopiesRhythmAndSharesTempo) {
    Generator g;
    // 50 blocks end at sample 25600 and the next 50 at 51200, so both modules still have the point
    // at 44100 to play.
    g.run(50);
    auto copy = g.mod.clone();
    auto& c = dynamic_cast<PolyRhythmModule&>(*copy);
    EXPECT_EQ(c.phase, g.mod.phase);
    EventSink sink(c);
    // Both play the same next events.
    g.sink.events.clear();
    for (int i = 0; i < 50; ++i) {
        c.process(g.ctx);
        sink.collect(i);
    }
    // Seen compares block numbers too, so the original has to count from 0 again like the clone's
    // loop.
    g.block = 0;
    g.run(50);
    EXPECT_EQ(sink.events, g.sink.events);
    EXPECT_FALSE(sink.events.empty());
    c.removeShape(0);
    c.setTracks({});
    EXPECT_EQ(g.mod.getTimelineSize(), 4u);
    EXPECT_EQ(g.mod.getTracks().size(), 1u);
    c.getParam<float>("BPM")->value = 60.0f;
    EXPECT_EQ(g.mod.getParam<float>("BPM")->value, 60.0f);
}

TEST(PolyRhythm, FactoryNameAndType) {
    // The creation line is part of the test, but its text holds the module's id, so the expected
    // string can only be built afterwards.
    testing::internal::CaptureStderr();
    auto made = ModuleFactory::instance().create("poly_rhythm");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(made->getType(), "poly_rhythm");
    const std::string name = "poly_rhythm_" + std::to_string(made->getId());
    EXPECT_EQ(made->getName(), name);
    EXPECT_EQ(err, "[PolyRhythmModule] Created '" + name + "' \u2014 120 BPM, 4 beats/cycle\n");
    auto& p = dynamic_cast<PolyRhythmModule&>(*made);
    EXPECT_EQ(p.getParameters()[0]->getName(), "BPM");
    EXPECT_EQ(p.getParameters()[1]->getName(), "BeatsPerCycle");
    EXPECT_EQ(made->getOutputPorts()[0]->getName(), "PolyRhythm Event Output");
}
