#include "engine/util/FastMath.hpp"

namespace Engine::Util::FastMath {

namespace {

__attribute__((always_inline)) inline void tanhLoop(double* __restrict values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) values[i] = tanh(values[i]);
}

__attribute__((target("avx2"))) void tanhAvx2(double* values, std::size_t n) { tanhLoop(values, n); }

void tanhPortable(double* values, std::size_t n) { tanhLoop(values, n); }

} // namespace

void tanhInPlace(double* values, std::size_t n) {
    static void (*const chosen)(double*, std::size_t) = __builtin_cpu_supports("avx2") ? &tanhAvx2 : &tanhPortable;
    chosen(values, n);
}

} // namespace Engine::Util::FastMath
