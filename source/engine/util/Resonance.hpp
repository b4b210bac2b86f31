#pragma once
// One constant 0 dB peak-gain band-pass section (direct form I) for the body resonator.
// Called from the engine thread inside graph processing.

#include <cmath>

namespace Engine::Util {

struct Resonance {
  double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

  void design(double fc, double q, double sr) {
    const double w = (fc * 6.283185307179586) / sr;
    const double s = std::sin(w);
    const double k = std::cos(w);
    const double alpha = s / (q + q);
    const double a0 = 1.0 + alpha;
    b0 = alpha / a0;
    b1 = 0.0;
    b2 = -b0;
    a1 = (-2.0 * k) / a0;
    a2 = (1.0 - alpha) / a0;
  }

  double process(double x) {
    // b1 is 0 for this band-pass, so its term is left out; the last output's feedback last
    double y = b0 * x + b2 * x2 - a2 * y2 - a1 * y1;
    if (std::abs(y) < 1e-30) y = 0.0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  void reset() { x1 = x2 = y1 = y2 = 0.0; }
};

} // namespace Engine::Util
