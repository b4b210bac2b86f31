/*
 * Runs tanh over a buffer in place through one shared loop, compiled once per instruction set; one
 * overload picks the version by the machine, the other by its argument.
 */
#include "engine/util/FastMath.hpp"

namespace Engine::Util::FastMath {

namespace {

// Forced inline so that each wrapper below compiles the loop for its own target instead of calling
// one common copy.
__attribute__((always_inline)) inline void tanhLoop(double* __restrict values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) values[i] = tanh(values[i]);
}

__attribute__((target("avx2"))) void tanhAvx2(double* values, std::size_t n) { tanhLoop(values, n); }

__attribute__((target("avx512f"))) void tanhAvx512(double* values, std::size_t n) { tanhLoop(values, n); }

void tanhPortable(double* values, std::size_t n) { tanhLoop(values, n); }

} // namespace

void tanhInPlace(double* values, std::size_t n) {
    // Picked on the first call and kept for later ones.
    static void (*const chosen)(double*, std::size_t) = [] {
        switch (machineVectorIsa()) {
            case VectorIsa::Avx512: return &tanhAvx512;
            case VectorIsa::Avx2: return &tanhAvx2;
            default: return &tanhPortable;
        }
    }();
    chosen(values, n);
}

void tanhInPlace(double* values, std::size_t n, VectorIsa isa) {
    switch (isa) {
        case VectorIsa::Avx512: tanhAvx512(values, n); break;
        case VectorIsa::Avx2: tanhAvx2(values, n); break;
        default: tanhPortable(values, n); break;
    }
}

} // namespace Engine::Util::FastMath
