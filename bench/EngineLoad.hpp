#pragma once
// The full engine load of the benchmarks: eight tracks of the shipped
// presets, each with four circles of dense divisions.
#include <nlohmann/json.hpp>

namespace ZvBench {

inline const char* const kPresets[] = {"mallet.json", "noise_hit.json", "plucked_string.json",
                                       "saw_lead.json", "soft_pad.json", "square_bass.json"};

// Four circles, each with divisions of 16, 12, 8 and 6 steps; every note
// holds until the next step, so each division keeps one note sounding.
inline nlohmann::json denseCircles(int track) {
    using nlohmann::json;
    json circles = json::array();
    const int steps[] = {16, 12, 8, 6};
    for (int c = 0; c < 4; ++c) {
        json subdivisions = json::array();
        for (int d = 0; d < 4; ++d) {
            json notes = json::array();
            for (int s = 0; s < steps[d]; ++s)
                notes.push_back({{"active", true}, {"value", 36 + 12 * (d % 3) + (s * 7 + c * 3) % 12},
                                 {"velocity", 90}, {"duration", 1}});
            subdivisions.push_back({{"subdivision", steps[d]}, {"mod", "normal"}, {"notes", notes}});
        }
        circles.push_back({{"subdivisions", subdivisions}});
    }
    return {{"track", track}, {"deleted", true}, {"circles", circles}};
}

} // namespace ZvBench
