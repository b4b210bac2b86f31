// The block loops' own sine and cosine against the C library, densely over
// the whole range the filter designs use, with its edges.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/util/FastMath.hpp"

namespace {

using namespace Engine::Util;

TEST(FastMath, SineAndCosineMatchTheLibraryOnAHalfTurn) {
    constexpr int kSteps = 2000000;
    double worstSin = 0.0, worstCos = 0.0;
    auto check = [&](double w) {
        double s = 0.0, c = 0.0;
        FastMath::sinCosHalfTurn(w, s, c);
        worstSin = std::max(worstSin, std::abs(s - std::sin(w)));
        worstCos = std::max(worstCos, std::abs(c - std::cos(w)));
    };
    for (int i = 0; i <= kSteps; ++i) check(FastMath::kPi * i / kSteps);
    // edges: tiny angles, both sides of a quarter turn, just below a half turn
    for (double w : {0.0, 1e-300, 1e-12, 2.8e-3, std::nextafter(FastMath::kHalfPi, 0.0), FastMath::kHalfPi,
                     std::nextafter(FastMath::kHalfPi, 4.0), 3.127, std::nextafter(FastMath::kPi, 0.0), FastMath::kPi})
        check(w);
    EXPECT_LE(worstSin, 4e-16);
    EXPECT_LE(worstCos, 4e-16);
    RecordProperty("worst_sin", std::to_string(worstSin));
    RecordProperty("worst_cos", std::to_string(worstCos));
    std::printf("worst sine error %.3g, cosine %.3g\n", worstSin, worstCos);
}

} // namespace
