// The noise oscillator's generator gives the C library's rand() sequence,
// seeded or not, so noise sounds as it did when it drew from rand().
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "engine/util/NoiseGenerator.hpp"

namespace {

TEST(NoiseGenerator, GivesTheLibrarySequenceForEverySeed) {
    for (unsigned seed : {1u, 0u, 12345u, 2147483647u, 4000000000u}) {
        std::srand(seed);
        Engine::Util::NoiseGenerator g(seed);
        int differing = 0;
        for (int i = 0; i < 200000; ++i) differing += std::rand() != g.next() ? 1 : 0;
        EXPECT_EQ(differing, 0) << "seed " << seed;
    }
}

TEST(NoiseGenerator, UnseededIsAnUnseededRand) {
    Engine::Util::NoiseGenerator g;
    std::srand(1); // rand()'s state before any seeding
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(g.next(), std::rand()) << i;
    // reseeding starts over
    g.seed(7);
    const int first = g.next();
    g.seed(7);
    EXPECT_EQ(g.next(), first);
}

TEST(NoiseGenerator, BlockDrawsGiveTheSequenceNextGives) {
    Engine::Util::NoiseGenerator block(99), single(99);
    std::vector<double> out;
    for (std::size_t n : {0u, 1u, 5u, 255u, 256u, 257u, 1000u, 31u, 3u}) {
        out.assign(n, -1.0);
        block.draw(out.data(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], static_cast<double>(single.next())) << n << ", " << i;
        // single draws go on from where a block ended
        ASSERT_EQ(block.next(), single.next()) << "after " << n;
    }
}

} // namespace
