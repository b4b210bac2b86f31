// The block routine against a plain sample-by-sample copy of the string loop,
// bit for bit: very short and very long delays, delays a hair off a whole
// sample, blocks of odd lengths across the buffer's wrap, audio input, re-plucks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/util/Denormals.hpp"
#include "engine/util/PluckedString.hpp"

namespace {

using Engine::Util::PluckedString;
using Engine::Util::PluckedStringBlock;
using Engine::Util::PluckedStringSettings;
using Engine::Util::StringLoop;

// Reads the loop `delay` samples behind the write slot, interpolating linearly between two
// neighbours. With writeIndex 10 and delay 2.25, pos is 7.75, so the result is 0.75 of slot 8 plus
// 0.25 of slot 7.
double referenceRead(const StringLoop& loop, double delay) {
    double pos = static_cast<double>(loop.writeIndex) - delay;
    // One added kSize is enough as long as the delay is no longer than the buffer. A tiny negative
    // pos can round up to kSize itself; the mask below then folds it to slot 0, while frac, taken
    // from the unmasked index, stays 0.
    if (pos < 0.0) pos += static_cast<double>(StringLoop::kSize);
    const std::size_t whole = static_cast<std::size_t>(pos);
    const std::size_t i = whole & StringLoop::kMask;
    const double frac = pos - static_cast<double>(whole);
    return loop.buffer[(i + 1) & StringLoop::kMask] * frac + (1.0 - frac) * loop.buffer[i];
}

// The sample order is the contract: for each loop, both reads come before the write, and the write
// index moves last. Burst count, filter states and indices live in `s`, so a note continues across
// block borders.
void referenceProcess(PluckedString& s, const double* in, std::size_t inCount, double* out, std::size_t n,
                      bool gate, const PluckedStringBlock& b) {
    // Only a rising gate edge loads the burst. D[0] is truncated, so a delay of 100.23 gives 100
    // noise samples.
    if (gate && !s.prevGate) s.burstRemaining = static_cast<std::size_t>(b.D[0]);
    s.prevGate = gate;
    const bool comb = b.strike >= 0.01;
    for (std::size_t i = 0; i < n; ++i) {
        double x = (in && i < inCount) ? in[i] : 0.0;
        if (s.burstRemaining > 0) {
            --s.burstRemaining;
            // Noise is drawn just while the burst runs. An extra draw would shift noiseState and
            // every later pluck.
            x += s.nextNoise() * b.amp;
        }
        s.exciteState = s.exciteState + (x - s.exciteState) * b.c;
        const double e = b.Hc * s.exciteState;
        double acc = 0.0;
        for (int k = 0; k < 2; ++k) {
            StringLoop& loop = s.loops[k];
            const double r = referenceRead(loop, b.D[k]);
            acc += comb ? (r - referenceRead(loop, b.S[k])) * 0.707 : r;
            // prevSample is the raw read of the step before, not the filtered value, so it may be
            // replaced only after u is computed. With L = 0.08 the mix is 0.08 old and 0.92 new.
            const double u = b.L * loop.prevSample + (1.0 - b.L) * r;
            loop.prevSample = r;
            double z = u * b.G[k] + e;
            // Cuts a fading loop to exact zero, so the tail does not linger in minute values.
            if (std::abs(z) < 1e-30) z = 0.0;
            loop.buffer[loop.writeIndex] = z;
            loop.writeIndex = (loop.writeIndex + 1) & StringLoop::kMask;
        }
        out[i] = 0.5 * acc;
    }
}

// Comparing bit patterns tells 0.0 from -0.0 and lets identical NaNs match, which == would not.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// 17 significant digits identify a double uniquely, so hair-off delays stay distinguishable in
// failure messages.
std::string exact(std::initializer_list<double> values) {
    std::ostringstream s;
    s.precision(17);
    for (double v : values) s << v << ' ';
    return s.str();
}

// Renders the same blocks through both and stops at the first differing bit.
void expectSame(const std::string& what, const PluckedStringBlock& b, const std::vector<std::size_t>& sizes,
                int rounds, const std::vector<double>& input = {}) {
    PluckedString fast, slow;
    fast.resetState();
    slow.resetState();
    std::vector<double> a, r;
    std::size_t block = 0;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t n : sizes) {
            // re-pluck every fifth block; input (when given) on the first of each round
            const bool gate = block % 5 != 4;
            const double* in = (!input.empty() && block % sizes.size() == 0) ? input.data() : nullptr;
            // Different fill values make a sample that either side leaves unwritten show up as a
            // mismatch.
            a.assign(n, -1.0);
            r.assign(n, -2.0);
            fast.process(in, input.size(), a.data(), n, gate, b);
            referenceProcess(slow, in, input.size(), r.data(), n, gate, b);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(bits(a[i]), bits(r[i])) << what << ": block " << block << " sample " << i << " " << a[i]
                                                  << " vs " << r[i];
            ++block;
        }
    }
    // Equal output does not prove equal state; a difference here would surface only in a later
    // block.
    EXPECT_EQ(bits(fast.exciteState), bits(slow.exciteState)) << what;
    EXPECT_EQ(fast.burstRemaining, slow.burstRemaining) << what;
    EXPECT_EQ(fast.noiseState, slow.noiseState) << what;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(fast.loops[k].writeIndex, slow.loops[k].writeIndex) << what;
        EXPECT_EQ(bits(fast.loops[k].prevSample), bits(slow.loops[k].prevSample)) << what;
        for (std::size_t i = 0; i < StringLoop::kSize; ++i)
            ASSERT_EQ(bits(fast.loops[k].buffer[i]), bits(slow.loops[k].buffer[i])) << what << " loop " << k << " slot " << i;
    }
}

// Seven sizes against a gate cycle of five blocks: the gate-off block lands on 1000, then 7, then
// 512 samples, so re-plucks meet different block lengths.
const std::vector<std::size_t> kSizes{512, 1, 7, 127, 1000, 64, 333};

TEST(PluckedString, BlocksMatchTheSampleBySampleLoopOverTheRangeOfNotes) {
    for (bool flush : {false, true}) {
        if (flush) Engine::Util::enableDenormalFlush();
        for (double f : {22050.0, 15000.0, 9000.0, 4186.0, 1000.0, 440.0, 220.0, 55.0, 30.0, 20.0}) {
            for (double strike : {0.0, 0.14, 0.5}) {
                PluckedStringSettings p;
                p.strikePosition = strike;
                p.detune = 4.0;
                const PluckedStringBlock b = PluckedString::derive(p, 44100.0, f, 0.7);
                expectSame("f, strike " + exact({f, strike}) + (flush ? "flushed" : ""), b, kSizes, 4);
            }
        }
        Engine::Util::disableDenormalFlush();
    }
}

TEST(PluckedString, DelaysOnAndAHairOffWholeSamplesMatch) {
    PluckedStringSettings p;
    const PluckedStringBlock base = PluckedString::derive(p, 44100.0, 440.0, 1.0);
    // whole delays, delays whose read positions round onto a whole slot for some write
    // positions only, the shortest and longest delays
    const double cases[][4] = {
        {2.0, 2.0, 2.0, 2.0},
        {2.0, 3.0, 2.0, 2.5},
        {100.0, 37.0, 101.0, 38.0},
        {std::nextafter(100.0, 200.0), std::nextafter(37.0, 0.0), 100.0 + 1e-13, 37.0 - 1e-13},
        {5.0 + 1e-14, 3.0 - 1e-14, 2046.0 - 1e-13, 2.0 + 1e-15},
        {2046.0, 2046.0, 2046.0, 2045.5},
        {1500.25, 700.75, 1024.0 - 1e-13, 1024.0 + 1e-13},
    };
    for (const auto& d : cases) {
        PluckedStringBlock b = base;
        b.D[0] = d[0];
        b.S[0] = d[1];
        b.D[1] = d[2];
        b.S[1] = d[3];
        // Strike 0 takes the plain read and ignores S; 0.2 turns on the comb with the same delays.
        for (double strike : {0.0, 0.2}) {
            b.strike = strike;
            expectSame("delays " + exact({d[0], d[1], d[2], d[3], strike}), b, kSizes, 3);
        }
    }
}

TEST(PluckedString, AudioInputMatches) {
    std::vector<double> input(300);
    // The 300 samples go to the 512-sample block that opens each round, so the last 212 samples
    // run on padding zeros.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.05 * static_cast<double>(i)) * 0.5;
    PluckedStringSettings p;
    p.noise = 0.0; // the input alone excites
    for (double f : {3000.0, 196.0})
        expectSame("input at " + exact({f}), PluckedString::derive(p, 48000.0, f, 0.4), kSizes, 3, input);
}

} // namespace
