#pragma once
// Branch-free sine, cosine and hyperbolic tangent for block loops: plain
// multiplies, adds, divisions and selects, so a loop over them vectorises.
// Accuracy against the C library (see test_dsp_fast_math): sine and cosine
// within 4e-16 on [0, pi] (1e-15 for a whole turn), tanh within 4e-16 everywhere.
// Pure functions, callable from any thread.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/util/VectorIsa.hpp"

namespace Engine::Util::FastMath {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;

// Taylor series to x^21 (sine) and x^20 (cosine): for |x| <= pi/2 the first
// term left out is below 2e-18.
inline double sinPoly(double x) {
    const double z = x * x;
    double p = -1.9572941063391263e-20; // -1/21!
    p = p * z + 8.22063524662433e-18; // 1/19!
    p = p * z - 2.8114572543455206e-15; // -1/17!
    p = p * z + 7.647163731819816e-13; // 1/15!
    p = p * z - 1.6059043836821613e-10; // -1/13!
    p = p * z + 2.505210838544172e-08; // 1/11!
    p = p * z - 2.7557319223985893e-06; // -1/9!
    p = p * z + 0.0001984126984126984; // 1/7!
    p = p * z - 0.008333333333333333; // -1/5!
    p = p * z + 0.16666666666666666; // 1/3!
    return x - (x * z) * p;
}

inline double cosPoly(double x) {
    const double z = x * x;
    double p = 4.110317623312165e-19; // 1/20!
    p = p * z - 1.5619206968586225e-16; // -1/18!
    p = p * z + 4.779477332387385e-14; // 1/16!
    p = p * z - 1.1470745597729725e-11; // -1/14!
    p = p * z + 2.08767569878681e-09; // 1/12!
    p = p * z - 2.755731922398589e-07; // -1/10!
    p = p * z + 2.48015873015873e-05; // 1/8!
    p = p * z - 0.001388888888888889; // -1/6!
    p = p * z + 0.041666666666666664; // 1/4!
    p = p * z - 0.5; // -1/2!
    return 1.0 + z * p;
}

// Sine and cosine of w in [0, pi]; outside it the results are meaningless.
inline void sinCosHalfTurn(double w, double& s, double& c) {
    // past a quarter turn: sin(w) = sin(pi - w), cos(w) = -cos(pi - w)
    const double mirrored = kPi - w;
    const bool upper = w > kHalfPi;
    const double x = upper ? mirrored : w;
    const double sign = upper ? -1.0 : 1.0;
    s = sinPoly(x);
    c = sign * cosPoly(x);
}


// sin(2 pi p) for p in [0, 1); outside it the result is meaningless.
inline double sinTurn(double p) {
    // the second half turn is the first one negated
    const bool second = p >= 0.5;
    const double w = (second ? p - 0.5 : p) * 6.283185307179586;
    const double x = w > kHalfPi ? kPi - w : w;
    const double s = sinPoly(x);
    return second ? -s : s;
}

// e^y - 1 for y in [-40, 0], accurate relative to its size: y = k ln2 + r
// with |r| <= ln2 / 2, e^r - 1 from its Taylor series to r^14 (the first
// term left out is below 3e-19 of it), then 2^k (e^r - 1) + (2^k - 1).
inline double expm1NonPositive(double y) {
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hi = 6.93147180369123816490e-01; // ln2, low 21 bits zero: k * kLn2Hi is exact
    constexpr double kLn2Lo = 1.90821492927058770002e-10; // ln2 - kLn2Hi
    constexpr double kShift = 6755399441055744.0;          // 1.5 * 2^52: adding it rounds to an integer
    const double shifted = y * kLog2e + kShift;
    const double kd = shifted - kShift;
    const double r = (y - kd * kLn2Hi) - kd * kLn2Lo;
    double p = 1.1470745597729725e-11; // 1/14!
    p = p * r + 1.6059043836821613e-10; // 1/13!
    p = p * r + 2.08767569878681e-09; // 1/12!
    p = p * r + 2.505210838544172e-08; // 1/11!
    p = p * r + 2.755731922398589e-07; // 1/10!
    p = p * r + 2.7557319223985893e-06; // 1/9!
    p = p * r + 2.48015873015873e-05; // 1/8!
    p = p * r + 0.0001984126984126984; // 1/7!
    p = p * r + 0.001388888888888889; // 1/6!
    p = p * r + 0.008333333333333333; // 1/5!
    p = p * r + 0.041666666666666664; // 1/4!
    p = p * r + 0.16666666666666666; // 1/3!
    p = p * r + 0.5; // 1/2!
    const double em1r = r + (r * r) * p;
    // the integer k sits in the low bits of shifted; 2^k is built from it
    const std::uint64_t bits = (std::bit_cast<std::uint64_t>(shifted) + 1023u) << 52;
    const double twoK = std::bit_cast<double>(bits);
    return twoK * em1r + (twoK - 1.0);
}

// tanh(x) = -(e^(-2|x|) - 1) / (e^(-2|x|) + 1) with the sign of x; from
// |x| = 20 on, tanh rounds to 1.
inline double tanh(double x) {
    const double a0 = x < 0.0 ? -x : x;
    const double a = a0 > 20.0 ? 20.0 : a0;
    const double e = expm1NonPositive(-2.0 * a);
    const double t = -e / (2.0 + e);
    return x < 0.0 ? -t : t;
}

// tanh of every value in place, at the machine's vector width.
void tanhInPlace(double* values, std::size_t n);
// The same with the given instruction set, which the machine must run.
void tanhInPlace(double* values, std::size_t n, VectorIsa isa);

} // namespace Engine::Util::FastMath
