// The block loops' own sine and cosine against the C library, densely over
// the whole range the filter designs use, with its edges.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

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

TEST(FastMath, SineOfAWholeTurnMatchesTheLibrary) {
    constexpr int kSteps = 2000000;
    double worst = 0.0;
    auto check = [&](double p) { worst = std::max(worst, std::abs(FastMath::sinTurn(p) - std::sin(p * 6.283185307179586))); };
    for (int i = 0; i < kSteps; ++i) check(static_cast<double>(i) / kSteps);
    for (double p : {0.0, 1e-300, 0.25, std::nextafter(0.5, 0.0), 0.5, 0.75, std::nextafter(1.0, 0.0)}) check(p);
    // the library's own argument p * 2 pi is rounded in the second half turn
    // (ours, p - 0.5, is exact), so the two may part by a few units more
    EXPECT_LE(worst, 1e-15);
    std::printf("worst whole-turn sine error %.3g\n", worst);
}

TEST(FastMath, TanhMatchesTheLibraryEverywhere) {
    double worst = 0.0, worstRelative = 0.0;
    auto check = [&](double x) {
        const double t = FastMath::tanh(x);
        const double ref = std::tanh(x);
        worst = std::max(worst, std::abs(t - ref));
        if (ref != 0.0) worstRelative = std::max(worstRelative, std::abs(t - ref) / std::abs(ref));
    };
    for (int i = -3000000; i <= 3000000; ++i) check(i * 1e-5);
    for (double x : {0.0, -0.0, 1e-300, -1e-300, 1e-8, 0.3466, 0.3467, 19.999, 20.0, 20.001, 40.0, 1e300, -1e300})
        check(x);
    EXPECT_LE(worst, 4e-16);
    EXPECT_LE(worstRelative, 1e-15);
    std::printf("worst tanh error %.3g, relative %.3g\n", worst, worstRelative);

    EXPECT_EQ(FastMath::tanh(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(FastMath::tanh(-std::numeric_limits<double>::infinity()), -1.0);
    EXPECT_TRUE(std::isnan(FastMath::tanh(std::nan(""))));

    // the block form gives the same values
    std::vector<double> block;
    for (int i = -700; i < 700; ++i) block.push_back(i * 0.031);
    std::vector<double> expected;
    for (double v : block) expected.push_back(FastMath::tanh(v));
    FastMath::tanhInPlace(block.data(), block.size());
    EXPECT_EQ(block, expected);
}

TEST(FastMath, EveryInstructionSetGivesTheScalarTanhBits) {
    using Engine::Util::VectorIsa;
    std::vector<double> values = {0.0, -0.0, 1e-300, -5e-324, 19.999, 20.0, 20.001, -1e300,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::nan("")};
    for (int i = -1500; i < 1500; ++i) values.push_back(i * 0.0173);
    for (VectorIsa isa : {VectorIsa::Portable, VectorIsa::Avx2, VectorIsa::Avx512}) {
        if (!Engine::Util::machineRuns(isa)) continue;
        // every length up to a few vectors, so each tail form runs
        for (std::size_t n : {values.size(), std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{13}}) {
            std::vector<double> got(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
            FastMath::tanhInPlace(got.data(), n, isa);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(FastMath::tanh(values[i])))
                    << "set " << static_cast<int>(isa) << ", value " << values[i];
        }
    }
}

} // namespace
