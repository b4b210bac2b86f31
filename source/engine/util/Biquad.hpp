#pragma once
// Direct-form-I biquad (low-pass, high-pass, constant-skirt band-pass) whose cutoff
// can follow a control curve sample by sample.
// Pure block routine; called from the engine thread inside graph processing.

#include <cmath>
#include <cstddef>

namespace Engine::Util {

class Biquad {
public:
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

  struct Coefs {
    double b0, b1, b2, a1, a2; // already divided by a0
  };

  // type: 0 low-pass, 1 high-pass, 2 band-pass. fc in Hz, already limited.
  static Coefs design(int type, double fc, double sr, double twoQ) {
    const double w = 6.283185307179586 * fc / sr;
    const double s = std::sin(w);
    const double k = std::cos(w);
    const double alpha = s / twoQ;
    double b0, b1, b2;
    if (type == 1) {
      b0 = (1.0 + k) * 0.5;
      b1 = -(1.0 + k);
      b2 = (1.0 + k) * 0.5;
    } else if (type == 2) {
      b0 = s * 0.5;
      b1 = 0.0;
      b2 = -(s * 0.5);
    } else {
      b0 = (1.0 - k) * 0.5;
      b1 = 1.0 - k;
      b2 = (1.0 - k) * 0.5;
    }
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * k;
    const double a2 = 1.0 - alpha;
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
  }

  // Cutoff limited to [20, sr/2 - 100] (integer half of the rate).
  static double limitCutoff(double f, int sampleRate) {
    const double fmax = static_cast<double>(sampleRate / 2) - 100.0;
    double fc = 20.0 > f ? 20.0 : f;
    return fmax < fc ? fmax : fc;
  }

  // Q below 0.01 (or NaN) would blow up the coefficients; the working Q is held there.
  static double workingTwoQ(double resonance) {
    const double q = resonance > 0.01 ? resonance : 0.01;
    return q + q;
  }

  double step(const Coefs& c, double x) {
    const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  // Filters n samples; input past inCount reads as 0. With cv (cvCount > 0) the
  // cutoff of sample i is envAmount * v + cutoff, v = cv[i] when cvCount == n, else cv[0].
  void process(const double* in, std::size_t inCount, double* out, std::size_t n, int type,
               double cutoff, double resonance, double envAmount, int sampleRate,
               const double* cv, std::size_t cvCount) {
    if (n == 0) return;
    const double sr = static_cast<double>(sampleRate);
    const double twoQ = workingTwoQ(resonance);
    if (!cv || cvCount == 0) {
      const Coefs c = design(type, limitCutoff(cutoff, sampleRate), sr, twoQ);
      for (std::size_t i = 0; i < n; ++i) out[i] = step(c, i < inCount ? in[i] : 0.0);
      return;
    }
    // a held curve value gives the same coefficients: design only when the cutoff moves
    double lastFc = 0.0;
    Coefs c{};
    for (std::size_t i = 0; i < n; ++i) {
      const double v = cvCount == n ? cv[i] : cv[0];
      const double fc = limitCutoff(envAmount * v + cutoff, sampleRate);
      if (i == 0 || !(fc == lastFc)) {
        c = design(type, fc, sr, twoQ);
        lastFc = fc;
      }
      out[i] = step(c, i < inCount ? in[i] : 0.0);
    }
  }
};

} // namespace Engine::Util
