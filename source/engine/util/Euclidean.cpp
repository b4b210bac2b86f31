/*
 * Spreads pulses evenly over steps and merges several such rhythms into one sorted list of trigger
 * positions. buildTimeline takes each shape's pattern from bjorklund, turns its hits into rotated
 * fractions of the cycle, then sorts and thins them. The gcd and lcm helpers stand apart from that
 * path.
 */
#include "engine/util/Euclidean.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Engine::Module {

std::vector<bool> bjorklund(unsigned pulses, unsigned steps) {
    if (steps == 0) return {};
    if (pulses >= steps) return std::vector<bool>(steps, true);
    if (pulses == 0) return std::vector<bool>(steps, false);

    using Group = std::vector<bool>;
    std::vector<Group> groups;
    groups.reserve(steps);
    for (unsigned i = 0; i < steps; ++i) groups.push_back(Group{i < pulses});

    // Each round appends one trailing group to each leading one as far as they pair up, until all
    // are equal or a single one is left over. 3 pulses in 8 steps: 1 1 1 0 0 0 0 0, then 10 10 10
    // 0 0, then 100 100 10, joined as 10010010.
    while (groups.size() > 1) {
        std::size_t leading = 1;
        while (leading < groups.size() && groups[leading] == groups[0]) ++leading;
        if (leading == groups.size()) break;
        const std::size_t rest = groups.size() - leading;
        if (rest == 1) break;
        const std::size_t pairs = std::min(leading, rest);

        std::vector<Group> next;
        next.reserve(groups.size() - pairs);
        for (std::size_t j = 0; j < pairs; ++j) {
            Group g = groups[j];
            g.insert(g.end(), groups[leading + j].begin(), groups[leading + j].end());
            next.push_back(std::move(g));
        }
        for (std::size_t j = pairs; j < leading; ++j) next.push_back(std::move(groups[j]));
        for (std::size_t j = leading + pairs; j < groups.size(); ++j) next.push_back(std::move(groups[j]));
        groups = std::move(next);
    }

    std::vector<bool> pattern;
    pattern.reserve(steps);
    for (const auto& g : groups) pattern.insert(pattern.end(), g.begin(), g.end());
    return pattern;
}

std::vector<TimelinePoint> buildTimeline(const std::vector<RhythmShape>& shapes, double epsilon) {
    std::vector<TimelinePoint> points;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const RhythmShape& shape = shapes[i];
        if (shape.steps == 0) continue;
        std::vector<bool> pattern;
        // bjorklund would return only rests for 0, so that case skips it; a negative count casts
        // to a huge one and fills every step.
        if (shape.pulses != 0) pattern = bjorklund(static_cast<unsigned>(shape.pulses), shape.steps);
        const double offset = std::isfinite(shape.offset) ? shape.offset : 0.0;
        for (std::uint32_t j = 0; j < shape.steps; ++j) {
            if (shape.pulses != 0 && !pattern[j]) continue;
            const double x = static_cast<double>(j) / static_cast<double>(shape.steps) + offset;
            double p = std::fmod(x, 1.0);
            // fmod keeps the sign of x, so -0.25 becomes 0.75 here.
            if (p < 0) p += 1.0;
            points.push_back({p, static_cast<int>(i), static_cast<int>(j)});
        }
    }

    std::sort(points.begin(), points.end(),
              [](const TimelinePoint& a, const TimelinePoint& b) { return a.position < b.position; });

    if (points.size() > 1) {
        std::size_t kept = 1;
        for (std::size_t i = 1; i < points.size(); ++i) {
            // Measured from the last kept point, not the previous one: with epsilon 0.01, of 0,
            // 0.008 and 0.016 only 0.008 goes.
            if (points[i].position - points[kept - 1].position > epsilon) points[kept++] = points[i];
        }
        points.resize(kept);
    }
    return points;
}

unsigned polyGcd(unsigned a, unsigned b) {
    while (b != 0) {
        const unsigned r = a % b;
        a = b;
        b = r;
    }
    return a;
}

unsigned polyLcm(unsigned a, unsigned b) {
    if (a == 0 || b == 0) return 0;
    // Dividing first keeps the intermediate small: 4 / 2 * 6 = 12.
    return (a / polyGcd(a, b)) * b;
}

} // namespace Engine::Module
