#pragma once
// One constant 0 dB peak-gain band-pass section (direct form I) for the body resonator,
// and the block routine that runs three of them in parallel.
// Called from the engine thread inside graph processing.

#include <array>
#include <cmath>
#include <cstddef>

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

  // out[i] = (((y0 + y1) + y2) / 3) * wet + dry * x[i], y the three sections'
  // process(x[i]), for i < n; x past xCount reads as 0. The same values as
  // the per-sample form: the feed-forward terms and the mix run in vector
  // loops, only the feedback recursion sample by sample.
  static void processThree(std::array<Resonance, 3>& sections, const double* x, std::size_t xCount, double* out,
                           std::size_t n, double wet, double dry);
  // processThree without vector instructions (what runs where AVX2 is missing).
  static void processThreePortable(std::array<Resonance, 3>& sections, const double* x, std::size_t xCount,
                                   double* out, std::size_t n, double wet, double dry);
};

} // namespace Engine::Util
