// The noise oscillator's generator gives the C library's rand() sequence,
// seeded or not, so noise sounds as it did when it drew from rand().
#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace
