#include "engine/util/WaveOscillator.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace Engine::Util {

namespace {

// One step of the phase: floor keeps it in [0, 1) even for increments of 1 or
// more (or negative ones); an infinite increment would leave NaN, so the cycle
// restarts instead.
inline double step(double p, double inc) {
    p += inc;
    if (!(p < 1.0 && p >= 0.0)) {
        p -= std::floor(p);
        if (!(p < 1.0 && p >= 0.0)) p = 0.0;
    }
    return p;
}

// The phase chain with a control input: each sample's phase into out, the
// phase after the block returned.
double phaseChain(double* out, std::size_t n, double p, double f, double sr, const double* cv, std::size_t cvCount) {
    double inc = f / sr;
    double lastCv = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // one power per new control value; a held value keeps its increment
        const double c = i < cvCount ? cv[i] : 0.0;
        if (i == 0 || !(c == lastCv)) {
            inc = std::pow(2.0, (c - 1.0) * 24.0 / 12.0) * f / sr;
            lastCv = c;
        }
        out[i] = p;
        p = step(p, inc);
    }
    return p;
}

// A steady increment's phases in runs: a run guesses p + k d (d the first
// step) for all its samples at once and checks each against the scalar step
// from the one before (the same addition, and no wrap); induction from the
// known first phase makes a run that passes every check the scalar chain's own
// bits. A run that fails (a wrap, or a step whose rounding changes as the
// phase crosses a power of two) is taken sample by sample.
constexpr std::size_t kRun = 16;
// above this increment nearly every run would hold a wrap
constexpr double kGuessBelow = 1.0 / 64.0;
constexpr double kMinNormal = 2.2250738585072014e-308;

constexpr auto kSteps = [] {
    std::array<double, kRun + 1> k{};
    for (std::size_t i = 0; i <= kRun; ++i) k[i] = static_cast<double>(i);
    return k;
}();

// Guesses v[k] = p + k d for a run and returns how many of its steps hold: k
// steps hold when for each j < k the scalar step from v[j] (the same addition,
// no wrap) gives v[j + 1]. p is +0 or normal and d finite, so v[0] is p itself.
// A step must land on a normal number: with denormals flushed, a comparison
// could take a tiny step for zero.
__attribute__((always_inline)) inline std::size_t guessRun(double* __restrict v, double p, double d, double inc) {
    alignas(64) std::int64_t fails[kRun];
    std::int64_t any = 0;
    for (std::size_t k = 0; k < kRun; ++k) {
        const double c = p + kSteps[k] * d;
        const double guessed = p + kSteps[k + 1] * d;
        const double stepped = c + inc;
        v[k] = c;
        const std::int64_t fail = !(stepped == guessed && stepped < 1.0 && stepped >= kMinNormal);
        fails[k] = fail;
        any |= fail;
    }
    if (any == 0) return kRun;
    std::size_t held = 0;
    while (!fails[held]) ++held;
    return held;
}

__attribute__((always_inline)) inline double steadyLoop(double* __restrict out, std::size_t n, double p, double inc) {
    std::size_t i = 0;
    if (std::abs(inc) < kGuessBelow) {
        while (i + kRun <= n) {
            // +0 by its bits: with denormals flushed a tiny p compares equal to zero
            if (!((p >= kMinNormal && p < 1.0) || std::bit_cast<std::uint64_t>(p) == 0)) {
                out[i++] = p;
                p = step(p, inc);
                continue;
            }
            const double d = (p + inc) - p;
            const std::size_t held = guessRun(out + i, p, d, inc);
            if (held == kRun) {
                p = p + kSteps[kRun] * d; // the last check's guess
                i += kRun;
                continue;
            }
            // out[i .. i + held] are the chain's; the step after the last one is taken as is
            i += held;
            p = step(out[i], inc);
            ++i;
        }
    }
    for (; i < n; ++i) {
        out[i] = p;
        p = step(p, inc);
    }
    return p;
}

__attribute__((target("avx2"))) double steadyAvx2(double* out, std::size_t n, double p, double inc) {
    return steadyLoop(out, n, p, inc);
}

__attribute__((target("avx512f"))) double steadyAvx512(double* out, std::size_t n, double p, double inc) {
    return steadyLoop(out, n, p, inc);
}

// without wide vectors the guesses cost more than the chain
double steadyPortable(double* out, std::size_t n, double p, double inc) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = p;
        p = step(p, inc);
    }
    return p;
}

using SteadyFn = double (*)(double*, std::size_t, double, double);

SteadyFn steadyFor(VectorIsa isa) {
    switch (isa) {
        case VectorIsa::Avx512: return &steadyAvx512;
        case VectorIsa::Avx2: return &steadyAvx2;
        default: return &steadyPortable;
    }
}

template <int W>
__attribute__((always_inline)) inline double shapeLane(double p) {
    if constexpr (W == 0) return FastMath::sinTurn(p); // the range check is the caller's
    else if constexpr (W == 4) return WaveOscillator::noise(p);
    else return WaveOscillator::shape<W>(p);
}

template <int W>
__attribute__((always_inline)) inline void shapeLoop(double* __restrict values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) values[i] = shapeLane<W>(values[i]);
}

template <int W>
__attribute__((target("avx2"))) void shapeAvx2(double* values, std::size_t n) { shapeLoop<W>(values, n); }

template <int W>
__attribute__((target("avx512f"))) void shapeAvx512(double* values, std::size_t n) { shapeLoop<W>(values, n); }

template <int W>
void shapePortable(double* values, std::size_t n) { shapeLoop<W>(values, n); }

using ShapeFn = void (*)(double*, std::size_t);
using ShapeTable = ShapeFn[5];
constexpr ShapeTable kAvx512 = {&shapeAvx512<0>, &shapeAvx512<1>, &shapeAvx512<2>, &shapeAvx512<3>, &shapeAvx512<4>};
constexpr ShapeTable kAvx2 = {&shapeAvx2<0>, &shapeAvx2<1>, &shapeAvx2<2>, &shapeAvx2<3>, &shapeAvx2<4>};
constexpr ShapeTable kPortable = {&shapePortable<0>, &shapePortable<1>, &shapePortable<2>, &shapePortable<3>,
                                  &shapePortable<4>};

const ShapeTable& tableFor(VectorIsa isa) {
    switch (isa) {
        case VectorIsa::Avx512: return kAvx512;
        case VectorIsa::Avx2: return kAvx2;
        default: return kPortable;
    }
}

void shapeWith(const ShapeTable& table, int waveform, double* values, std::size_t n) {
    if (waveform < 0 || waveform > 4) {
        for (std::size_t i = 0; i < n; ++i) values[i] = 0.0;
        return;
    }
    table[waveform](values, n);
}

} // namespace

void WaveOscillator::shapeInPlace(int waveform, double* values, std::size_t n) {
    static const ShapeTable& table = tableFor(machineVectorIsa());
    shapeWith(table, waveform, values, n);
}

void WaveOscillator::shapeInPlace(int waveform, double* values, std::size_t n, VectorIsa isa) {
    shapeWith(tableFor(isa), waveform, values, n);
}

double WaveOscillator::phases(double* out, std::size_t n, double p, double inc) {
    static const SteadyFn chosen = steadyFor(machineVectorIsa());
    return chosen(out, n, p, inc);
}

double WaveOscillator::phases(double* out, std::size_t n, double p, double inc, VectorIsa isa) {
    return steadyFor(isa)(out, n, p, inc);
}

void WaveOscillator::render(double* out, std::size_t n, int waveform, double f, double sr, const double* cv,
                            std::size_t cvCount) {
    if (n == 0) return;
    const double first = phase;
    phase = cv ? phaseChain(out, n, phase, f, sr, cv, cvCount) : phases(out, n, phase, f / sr);
    // noise keeps the phase moving but sounds the engine's generator
    if (waveform == 4) NoiseGenerator::shared().draw(out, n);
    // Every phase after a step lies in [0, 1); only a starting phase set from
    // outside can leave it, and the sine takes the library's value there.
    if (waveform == 0 && !(first >= 0.0 && first < 1.0)) {
        out[0] = shape<0>(first);
        shapeInPlace(0, out + 1, n - 1);
        return;
    }
    shapeInPlace(waveform, out, n);
}

} // namespace Engine::Util
