/*
 * Checks the pulse patterns from bjorklund, the merged step positions from buildTimeline and the
 * integer helpers polyGcd and polyLcm against values worked out by hand. A timeline shape is
 * written as step count, offset in cycles, a string and pulse count, and the last argument of
 * buildTimeline is the distance within which points merge. Small helpers turn patterns into text
 * and points into positions so that failures are readable. The tests share no state and can run in
 * any order.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/util/Euclidean.hpp"

using namespace Engine::Module;

namespace {

// One character per step, so a mismatch shows both rhythms side by side: 3 pulses in 8 steps read
// "x--x--x-".
std::string show(const std::vector<bool>& pattern) {
    std::string s;
    for (bool b : pattern) s += b ? 'x' : '-';
    return s;
}

std::vector<double> positions(const std::vector<TimelinePoint>& points) {
    std::vector<double> out;
    for (const auto& p : points) out.push_back(p.position);
    return out;
}

// The size assertion protects the indexing below, but it returns from this helper only, and the
// calling test continues.
void expectPositions(const std::vector<TimelinePoint>& points, const std::vector<double>& expected) {
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(points[i].position, expected[i], 1e-12) << i;
}

} // namespace

TEST(Bjorklund, PatternTable) {
    struct Row {
        unsigned k, n;
        const char* pattern;
    };
    // Besides ordinary rhythms the table fixes the edges: no pulses gives only rests, as many
    // pulses as steps or more fills every step, and zero steps gives an empty pattern whatever the
    // pulse count.
    const Row rows[] = {
        {1, 4, "x---"},       {2, 3, "xx-"},          {2, 5, "x-x--"},        {3, 4, "xxx-"},
        {3, 5, "x-x-x"},      {3, 7, "x-x-x--"},      {3, 8, "x--x--x-"},     {4, 9, "x-x-x-x--"},
        {4, 12, "x--x--x--x--"}, {5, 8, "x-xx-xx-"},  {5, 12, "x--x-x--x-x-"}, {5, 16, "x--x--x--x--x---"},
        {6, 8, "x-xxx-xx"},   {7, 16, "x--x-x-x--x-x-x-"}, {0, 4, "----"},   {4, 4, "xxxx"},
        {9, 4, "xxxx"},       {0, 0, ""},             {5, 0, ""},             {8, 8, "xxxxxxxx"},
        {100, 8, "xxxxxxxx"}, {0, 8, "--------"},
    };
    for (const auto& r : rows) EXPECT_EQ(show(bjorklund(r.k, r.n)), r.pattern) << r.k << "," << r.n;
}

TEST(Bjorklund, EveryPatternHasExactPulseCountAndStartsOnPulse) {
    for (unsigned n = 1; n <= 32; ++n) {
        // k stays between 1 and n - 1, since the first-step check would not hold for k = 0. For n
        // = 1 the loop body does not run.
        for (unsigned k = 1; k < n; ++k) {
            const auto p = bjorklund(k, n);
            ASSERT_EQ(p.size(), n);
            unsigned count = 0;
            for (bool b : p) count += b;
            EXPECT_EQ(count, k) << k << "," << n;
            EXPECT_TRUE(p[0]) << k << "," << n;
        }
    }
}

TEST(Timeline, MergesShapesAndSharedPositions) {
    // 3 and 4 steps share position 0: six points.
    const auto t = buildTimeline({{3, 0.0, "a", 0}, {4, 0.0, "b", 0}}, 1e-9);
    // Three steps and four steps make seven points, less the shared one at 0. Index 1 is 1/4 from
    // the second shape and index 2 is 1/3 from the first.
    expectPositions(t, {0.0, 0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75});
    // The non-shared points name their shape and step.
    EXPECT_EQ(t[1].shape, 1);
    EXPECT_EQ(t[1].step, 1);
    EXPECT_EQ(t[2].shape, 0);
    EXPECT_EQ(t[2].step, 1);

    expectPositions(buildTimeline({{4, -0.25, "", 0}}, 1e-9), {0.0, 0.25, 0.5, 0.75});
    // Three pulses over eight steps fall on steps 0, 3 and 6, which gives 0, 3/8 and 6/8.
    expectPositions(buildTimeline({{8, 0.0, "", 3}}, 1e-9), {0.0, 0.375, 0.75});
    // A negative pulse count plays every step, like 0.
    expectPositions(buildTimeline({{4, 0.0, "", -1}}, 1e-9), {0.0, 0.25, 0.5, 0.75});
    // Identical shapes collapse into one set.
    expectPositions(buildTimeline({{4, 0.0, "", 0}, {4, 0.0, "", 0}}, 1e-9), {0.0, 0.25, 0.5, 0.75});
}

TEST(Timeline, OffsetsWrapIntoTheCycle) {
    // All three offsets equal 0.25 modulo one cycle, so they must give the same points. Step 3
    // lands on 0.75 + 0.25 = 1.0, which wraps to 0 and sorts first.
    for (double offset : {0.25, 1.25, -0.75}) {
        const auto t = buildTimeline({{4, offset, "", 0}}, 1e-9);
        expectPositions(t, {0.0, 0.25, 0.5, 0.75});
        EXPECT_EQ(t[0].step, 3) << offset; // step 3 wrapped to 0
    }
    const auto t = buildTimeline({{4, -0.25, "", 0}}, 1e-9);
    EXPECT_EQ(t[3].step, 0); // step 0 at 0.75
}

TEST(Timeline, EmptyAndZeroStepShapesGiveNothing) {
    EXPECT_TRUE(buildTimeline({}, 1e-9).empty());
    EXPECT_TRUE(buildTimeline({{0, 0.3, "", 2}, {0, -1.0, "", 0}}, 1e-9).empty());
    // A shape without steps adds nothing, and its offset of 0.5 leaves the other shape's points
    // alone.
    expectPositions(buildTimeline({{0, 0.5, "", 0}, {2, 0.0, "", 0}}, 1e-9), {0.0, 0.5});
}

TEST(Timeline, ThinningComparesWithLastKeptPoint) {
    // 5e-10 apart merge, 2e-9 apart stay.
    EXPECT_EQ(buildTimeline({{1, 0.5, "", 0}, {1, 0.5 + 5e-10, "", 0}}, 1e-9).size(), 1u);
    // The gap of 2e-9 is larger than the epsilon of 1e-9, so both points are kept.
    EXPECT_EQ(buildTimeline({{1, 0.5, "", 0}, {1, 0.5 + 2e-9, "", 0}}, 1e-9).size(), 2u);
    // A run 0.6e-9 apart: the middle point is within epsilon of 0.5 and goes,
    // the third is measured from 0.5, not from the dropped middle, and stays.
    const auto t = buildTimeline({{1, 0.5, "", 0}, {1, 0.5 + 0.6e-9, "", 0}, {1, 0.5 + 1.2e-9, "", 0}}, 1e-9);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_DOUBLE_EQ(t[1].position, 0.5 + 1.2e-9);
}

// Wrapping -1e-17 means adding 1, and the sum rounds to exactly 1.0 because doubles just below 1
// are about 1.1e-16 apart. The point therefore sits at the end and does not merge with the one at
// 0, leaving 0, 0.5 and 1.0.
TEST(Timeline, TinyNegativeRemainderSortsLastAtOne) {
    const auto t = buildTimeline({{1, -1e-17, "", 0}, {2, 0.0, "", 0}}, 1e-9);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.back().position, 1.0);
}

// With the bad offset taken as 0, the four steps fall on quarters and the three steps start at
// 0.1. None coincide, so all seven points remain. A NaN position would fail the range check, as
// its comparisons are false.
TEST(Timeline, NonFiniteOffsetCountsAsZero) {
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        const auto t = buildTimeline({{4, bad, "", 0}, {3, 0.1, "", 0}}, 1e-9);
        for (double p : positions(t)) EXPECT_TRUE(p >= 0.0 && p < 1.0);
        EXPECT_EQ(t.size(), 7u);
    }
}

// Zero is neutral for the gcd and makes the lcm zero. In the wrapping case the inputs share no
// factor, so the product 2^32 + 65536 is reduced to 65536.
TEST(PolyMath, GcdAndLcm) {
    EXPECT_EQ(polyGcd(12, 18), 6u);
    EXPECT_EQ(polyGcd(7, 0), 7u);
    EXPECT_EQ(polyGcd(0, 9), 9u);
    EXPECT_EQ(polyGcd(0, 0), 0u);
    EXPECT_EQ(polyLcm(4, 6), 12u);
    EXPECT_EQ(polyLcm(0, 5), 0u);
    EXPECT_EQ(polyLcm(5, 0), 0u);
    // Wraps modulo 2^32.
    EXPECT_EQ(polyLcm(65536u, 65537u), static_cast<unsigned>(65536ull * 65537ull));
}
