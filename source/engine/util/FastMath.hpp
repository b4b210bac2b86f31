#pragma once
// Branch-free sine and cosine for block loops: plain
// multiplies, adds, divisions and selects, so a loop over them vectorises.
// Accuracy against the C library (see test_dsp_fast_math): sine and cosine
// within 4e-16 on [0, pi].
// Pure functions, callable from any thread.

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

} // namespace Engine::Util::FastMath
