#include "engine/util/WaveOscillator.hpp"

namespace Engine::Util {

namespace {

// The sequential part: each sample's phase (for noise its drawn integer) into
// out, the phase after the block returned.
template <bool HasCv, bool Draws>
double phaseChain(double* out, std::size_t n, double p, double f, double sr, const double* cv,
                  std::size_t cvCount) {
    double inc = f / sr;
    double lastCv = 0.0;
    // a local copy keeps the generator's state in registers; it is stored back after the block
    auto noise = [] {
        if constexpr (Draws) return NoiseGenerator::shared();
        else return nullptr;
    }();
    for (std::size_t i = 0; i < n; ++i) {
        if constexpr (HasCv) {
            // one power per new control value; a held value keeps its increment
            const double c = i < cvCount ? cv[i] : 0.0;
            if (i == 0 || !(c == lastCv)) {
                inc = std::pow(2.0, (c - 1.0) * 24.0 / 12.0) * f / sr;
                lastCv = c;
            }
        }
        if constexpr (Draws) out[i] = static_cast<double>(noise.next());
        else out[i] = p;
        p += inc;
        // floor keeps the phase in [0, 1) even for increments of 1 or more (or negative
        // ones); an infinite increment would leave NaN, so restart the cycle instead
        if (!(p < 1.0 && p >= 0.0)) {
            p -= std::floor(p);
            if (!(p < 1.0 && p >= 0.0)) p = 0.0;
        }
    }
    if constexpr (Draws) NoiseGenerator::shared() = noise;
    return p;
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

void WaveOscillator::render(double* out, std::size_t n, int waveform, double f, double sr, const double* cv,
                            std::size_t cvCount) {
    if (n == 0) return;
    const double first = phase;
    const bool draws = waveform == 4;
    if (cv) phase = draws ? phaseChain<true, true>(out, n, phase, f, sr, cv, cvCount)
                          : phaseChain<true, false>(out, n, phase, f, sr, cv, cvCount);
    else phase = draws ? phaseChain<false, true>(out, n, phase, f, sr, cv, cvCount)
                       : phaseChain<false, false>(out, n, phase, f, sr, cv, cvCount);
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
