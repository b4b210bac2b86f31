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
    const double a0 = 1.0 + alpha;
    const double b0 = numeratorB0(type, s, k) / a0;
    return withB1B2(type, b0, a0, (-2.0 * k) / a0, (1.0 - alpha) / a0);
  }

  // design() for two cutoffs at once, the divisions done pairwise; the same values.
  static void design2(int type, double fcA, double fcB, double sr, double twoQ, Coefs& a, Coefs& b) {
    const Pair w = Pair{6.283185307179586 * fcA, 6.283185307179586 * fcB} / sr;
    const Pair s = {std::sin(w[0]), std::sin(w[1])};
    const Pair k = {std::cos(w[0]), std::cos(w[1])};
    const Pair alpha = s / twoQ;
    const Pair a0 = 1.0 + alpha;
    const Pair b0 = Pair{numeratorB0(type, s[0], k[0]), numeratorB0(type, s[1], k[1])} / a0;
    const Pair a1 = (-2.0 * k) / a0;
    const Pair a2 = (1.0 - alpha) / a0;
    a = withB1B2(type, b0[0], a0[0], a1[0], a2[0]);
    b = withB1B2(type, b0[1], a0[1], a1[1], a2[1]);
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
    const std::size_t inEnd = inCount < n ? inCount : n;
    // a local copy keeps the memory in registers (out could alias the members)
    Biquad m = *this;
    if (!cv || cvCount != n) {
      const double f = cv && cvCount > 0 ? envAmount * cv[0] + cutoff : cutoff;
      const Coefs c = design(type, limitCutoff(f, sampleRate), sr, twoQ);
      for (std::size_t i = 0; i < inEnd; ++i) out[i] = m.step(c, in[i]);
      for (std::size_t i = inEnd; i < n; ++i) out[i] = m.step(c, 0.0);
      *this = m;
      return;
    }
    // A cutoff per sample, in chunks: the coefficients of a chunk first (a held
    // cutoff keeps the ones before it), then the recursion over it.
    constexpr std::size_t kChunk = 64;
    Coefs cs[kChunk];
    double fcs[kChunk];
    std::size_t fresh[kChunk];
    Coefs held{};
    double lastFc = 0.0;
    for (std::size_t base = 0; base < n; base += kChunk) {
      const std::size_t len = n - base < kChunk ? n - base : kChunk;
      std::size_t freshCount = 0;
      for (std::size_t j = 0; j < len; ++j) {
        const double fc = limitCutoff(envAmount * cv[base + j] + cutoff, sampleRate);
        fcs[j] = fc;
        if (base + j == 0 || !(fc == lastFc)) fresh[freshCount++] = j;
        lastFc = fc;
      }
      std::size_t p = 0;
      for (; p + 1 < freshCount; p += 2)
        design2(type, fcs[fresh[p]], fcs[fresh[p + 1]], sr, twoQ, cs[fresh[p]], cs[fresh[p + 1]]);
      if (p < freshCount) cs[fresh[p]] = design(type, fcs[fresh[p]], sr, twoQ);
      // fill the held samples from the last fresh one before them
      std::size_t next = 0;
      for (std::size_t j = 0; j < len; ++j) {
        if (next < freshCount && fresh[next] == j) {
          held = cs[j];
          ++next;
        } else {
          cs[j] = held;
        }
      }
      for (std::size_t j = 0; j < len; ++j) {
        const std::size_t i = base + j;
        out[i] = m.step(cs[j], i < inEnd ? in[i] : 0.0);
      }
    }
    *this = m;
  }

private:
  using Pair = double __attribute__((vector_size(16)));

  static double numeratorB0(int type, double s, double k) {
    if (type == 1) return (1.0 + k) * 0.5;
    if (type == 2) return s * 0.5;
    return (1.0 - k) * 0.5;
  }

  // b1 is exactly -2 b0 (high-pass), 0 (band-pass) or 2 b0 (low-pass), and b2 is b0
  // or -b0, so their quotients follow from b0's without another rounding.
  static Coefs withB1B2(int type, double b0, double a0, double a1, double a2) {
    if (type == 1) return {b0, -(b0 + b0), b0, a1, a2};
    if (type == 2) return {b0, 0.0 / a0, -b0, a1, a2};
    return {b0, b0 + b0, b0, a1, a2};
  }
};

} // namespace Engine::Util
