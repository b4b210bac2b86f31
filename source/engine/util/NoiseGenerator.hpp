#pragma once
// The noise oscillator's random numbers: the C library's rand() sequence
// (additive feedback, 31 words, taps 3 apart, seeded through the minimal
// standard generator and run 310 steps in), kept here so that drawing takes
// no lock. Unseeded, it gives what an unseeded rand() gives.
// Engine thread only: the engine's one generator is shared by every voice.

#include <cstddef>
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

    // The next n values, as next() gives them one by one, as doubles into out.
    void draw(double* out, std::size_t n) {
        // The sequence is v[t] = v[t - 31] + v[t - 3]: the ring laid out oldest
        // first, each chunk runs on a flat history without index wraps.
        constexpr std::size_t kChunk = 256;
        std::uint32_t history[kWords + kChunk];
        for (int j = 0; j < kWords; ++j) history[j] = static_cast<std::uint32_t>(state[(front + j) % kWords]);
        for (std::size_t done = 0; done < n;) {
            const std::size_t m = n - done < kChunk ? n - done : kChunk;
            for (std::size_t t = 0; t < m; ++t) {
                const std::uint32_t v = history[t] + history[t + kWords - kSeparation];
                history[t + kWords] = v;
                out[done + t] = static_cast<double>(static_cast<std::int32_t>(v >> 1));
            }
            for (int j = 0; j < kWords; ++j) history[j] = history[m + static_cast<std::size_t>(j)];
            done += m;
        }
        for (int j = 0; j < kWords; ++j) state[j] = static_cast<std::int32_t>(history[j]);
        front = 0;
        rear = kWords - kSeparation;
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
