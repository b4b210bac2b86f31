#pragma once
// Euclidean rhythms and the merged trigger timeline of the polyrhythm
// generator. Pure functions without state; callable from any thread. They
// allocate, so call them when shapes change, not per block.

#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Module {

// One even division of the cycle.
struct RhythmShape {
    std::uint32_t steps = 0; // 0: contributes nothing
    double offset = 0.0;     // rotation in cycles; any value
    std::string label;
    int pulses = 0;          // 0 (or >= steps, or negative): every step triggers
};

// One trigger point of the merged timeline.
struct TimelinePoint {
    double position = 0.0; // fraction of the cycle
    int shape = 0;         // index of the producing shape
    int step = 0;          // step within that shape
};

// k pulses spread over n steps by pairing groups; step 0 first.
std::vector<bool> bjorklund(unsigned pulses, unsigned steps);

// Trigger points of every shape, ascending by position; points closer than
// epsilon to the last kept point are dropped. A non-finite offset counts as 0.
std::vector<TimelinePoint> buildTimeline(const std::vector<RhythmShape>& shapes, double epsilon);

unsigned polyGcd(unsigned a, unsigned b);
// 0 when either is 0; wraps modulo 2^32 on overflow.
unsigned polyLcm(unsigned a, unsigned b);

} // namespace Engine::Module
