#pragma once
// The noise oscillator's random numbers: the C library's rand() sequence
// (additive feedback, 31 words, taps 3 apart, seeded through the minimal
// standard generator and run 310 steps in), kept here so that drawing takes
// no lock. Unseeded, it gives what an unseeded rand() gives.
// Engine thread only: the engine's one generator is shared by every voice.

#include <cstdint>

namespace Engine::Util {

class NoiseGenerator {
public:
    explicit NoiseGenerator(std::uint32_t value = 1) { seed(value); }

    // Starts the sequence srand(value) starts.
    void seed(std::uint32_t value) {
        std::int32_t word = value == 0 ? 1 : static_cast<std::int32_t>(value);
        state[0] = word;
        for (int i = 1; i < kWords; ++i) {
            const std::int32_t hi = word / 127773;
            const std::int32_t lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0) word += 2147483647;
            state[i] = word;
        }
        front = kSeparation;
        rear = 0;
        for (int i = 0; i < kWords * 10; ++i) next();
    }

    // A value in [0, 2^31 - 1], as rand() returns it.
    std::int32_t next() {
        const std::uint32_t v = static_cast<std::uint32_t>(state[front]) + static_cast<std::uint32_t>(state[rear]);
        state[front] = static_cast<std::int32_t>(v);
        if (++front >= kWords) front = 0;
        if (++rear >= kWords) rear = 0;
        return static_cast<std::int32_t>(v >> 1);
    }

    // The engine's generator.
    static NoiseGenerator& shared() {
        static NoiseGenerator generator;
        return generator;
    }

private:
    static constexpr int kWords = 31;
    static constexpr int kSeparation = 3;
    std::int32_t state[kWords];
    int front;
    int rear;
};

} // namespace Engine::Util
