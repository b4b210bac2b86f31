#pragma once
// Direct-form-I biquad (low-pass, high-pass, constant-skirt band-pass) whose cutoff
// can follow a control curve sample by sample.
// Pure block routine; called from the engine thread inside graph processing.

#include <cmath>
#include <cstddef>

#include "engine/util/FastMath.hpp"
#include "engine/util/SweptDesigns.hpp"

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
    double s, k;
    if (w >= 0.0 && w <= FastMath::kPi) {
      FastMath::sinCosHalfTurn(w, s, k);
    } else {
      s = std::sin(w);
      k = std::cos(w);
    }
    const double alpha = s / twoQ;
    const double a0 = 1.0 + alpha;
    const double b0 = numeratorB0(type, s, k) / a0;
    return withB1B2(type, b0, a0, (-2.0 * k) / a0, (1.0 - alpha) / a0);
  }

  // fcs[j] = limitCutoff(envAmount * cv[j] + cutoff) for j < n, in a vector
  // loop. Returns how many differ from the one before them (the first from
  // `before`, or always when `first`); inRange tells whether all lie in [0, top].
  static std::size_t cutoffsOf(const double* cv, std::size_t n, double envAmount, double cutoff, int sampleRate,
                               double before, bool first, double top, double* fcs, bool& inRange);

  // b0, a1 and a2 of design() for n cutoffs in [0, sr/2], in a loop at the
  // machine's vector width; the same values as design().
  static void designMany(int type, const double* fc, std::size_t n, double sr, double twoQ, double* b0,
                         double* a1, double* a2);

  // Cutoff limited to [20, sr/2 - 100] (integer half of the rate).
  static double limitCutoff(double f, int sampleRate) {
    const double fmax = static_cast<double>(sampleRate / 2) - 100.0;
    double fc = 20.0 > f ? 20.0 : f;
    return fmax < fc ? fmax : fc;
  }

  // The lowest Q used. Zero, a negative Q or NaN has no design, and below this
  // one a2 = (1 - alpha) / (1 + alpha) comes within rounding of -1, which puts
  // a pole on the unit circle; such a Q is held here. Any Q from it up is used
  // as given.
  static constexpr double kMinResonance = 1e-9;

  static double workingTwoQ(double resonance) {
    const double q = resonance >= kMinResonance ? resonance : kMinResonance;
    return q + q;
  }

  double step(const Coefs& c, double x) {
    const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a2 * y2 - c.a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  // The cutoff (before limitCutoff) of a block of n samples whose cutoff
  // holds, as process() takes it: cutoff without a curve, envAmount * cv[0]
  // + cutoff with a curve of another length than n or one that holds; false
  // when the curve moves.
  static bool heldCutoff(double cutoff, double envAmount, const double* cv, std::size_t cvCount, std::size_t n,
                         double& f) {
    if (cv && cvCount == n && !holds(cv, n)) return false;
    f = cv && cvCount > 0 ? envAmount * cv[0] + cutoff : cutoff;
    return true;
  }

  // runWith over [0, n) on this filter's memory; out may be in itself.
  void run(const Coefs& c, const double* in, std::size_t inEnd, double* out, std::size_t n) {
    Biquad m = *this;
    runWith(m, c, in, inEnd, out, 0, n);
    *this = m;
  }

  // Filters n samples; input past inCount reads as 0. With cv (cvCount > 0) the
  // cutoff of sample i is envAmount * v + cutoff, v = cv[i] when cvCount == n, else cv[0].
  // With designs, a swept chunk at a multiple of its length from the voice's
  // start (position: the samples the voice filtered before this block) takes
  // a design stored there for the same cutoffs, and stores the ones it makes.
  void process(const double* in, std::size_t inCount, double* out, std::size_t n, int type,
               double cutoff, double resonance, double envAmount, int sampleRate,
               const double* cv, std::size_t cvCount, SweptDesigns* designs = nullptr,
               std::size_t position = 0) {
    if (n == 0) return;
    const double sr = static_cast<double>(sampleRate);
    const double twoQ = workingTwoQ(resonance);
    const std::size_t inEnd = inCount < n ? inCount : n;
    // No curve, or one that holds for the whole block (a settled envelope):
    // one design, one run.
    double held = 0.0;
    if (heldCutoff(cutoff, envAmount, cv, cvCount, n, held)) {
      run(design(type, limitCutoff(held, sampleRate), sr, twoQ), in, inEnd, out, n);
      return;
    }
    // a local copy keeps the memory in registers (out could alias the members)
    Biquad m = *this;
    // A cutoff per sample, in chunks: the cutoffs of a chunk first. A chunk
    // whose cutoff moves on most samples gets its coefficients designed in one
    // vector loop, then the recursion; otherwise the recursion runs over runs
    // of equal cutoff, each run's coefficients held in registers (a run that
    // goes on from the chunk before keeps its design).
    constexpr std::size_t kChunk = 64;
    double fcs[kChunk];
    double cb0[kChunk], ca1[kChunk], ca2[kChunk];
    double xs[kChunk + 2];
    const double fcTop = sr * 0.5;
    Coefs c{};
    double lastFc = 0.0;
    for (std::size_t base = 0; base < n; base += kChunk) {
      const std::size_t len = n - base < kChunk ? n - base : kChunk;
      bool inRange = true;
      const std::size_t fresh = cutoffsOf(cv + base, len, envAmount, cutoff, sampleRate, lastFc, base == 0, fcTop,
                                          fcs, inRange);
      if (inRange && fresh * 4 >= len) {
        const double* b0 = cb0;
        const double* a1 = ca1;
        const double* a2 = ca2;
        const bool kept = designs && len == SweptDesigns::kChunk && (position + base) % SweptDesigns::kChunk == 0;
        const std::size_t index = (position + base) / SweptDesigns::kChunk;
        const SweptDesigns::Design* found = kept ? designs->find(index, type, sr, twoQ, fcs) : nullptr;
        if (found) {
          b0 = found->b0;
          a1 = found->a1;
          a2 = found->a2;
        } else {
          designMany(type, fcs, len, sr, twoQ, cb0, ca1, ca2);
          if (kept) designs->store(index, type, sr, twoQ, fcs, cb0, ca1, ca2);
        }
        // the feed-forward sums in a vector loop, then only the feedback sample by sample
        inputOf(m, in, inEnd, base, len, xs);
        feedForwardSwept(type, b0, xs, len, out + base);
        feedbackSwept(m, a1, a2, out + base, len);
        m.x2 = xs[len];
        m.x1 = xs[len + 1];
        c = withB1B2(type, b0[len - 1], 1.0, a1[len - 1], a2[len - 1]);
        lastFc = fcs[len - 1];
        continue;
      }
      std::size_t j = 0;
      while (j < len) {
        if (base + j == 0 || !(fcs[j] == lastFc)) {
          c = design(type, fcs[j], sr, twoQ);
          lastFc = fcs[j];
        }
        std::size_t runEnd = j + 1;
        while (runEnd < len && fcs[runEnd] == lastFc) ++runEnd;
        runWith(m, c, in, inEnd, out, base + j, base + runEnd);
        j = runEnd;
      }
    }
    *this = m;
  }

  // b1 is exactly -2 b0 (high-pass), 0 (band-pass) or 2 b0 (low-pass), and b2 is b0
  // or -b0, so their quotients follow from b0's without another rounding.
  static Coefs withB1B2(int type, double b0, double a0, double a1, double a2) {
    if (type == 1) return {b0, -(b0 + b0), b0, a1, a2};
    if (type == 2) return {b0, 0.0 / a0, -b0, a1, a2};
    return {b0, b0 + b0, b0, a1, a2};
  }

  // Whether the n values of cv (n > 0) are all equal to the first.
  static bool holds(const double* cv, std::size_t n);

  // Up to kLanes filters that each hold one set of coefficients for n
  // samples, run side by side: lane l filters in[l][0, n) into out[l] with
  // coefs[l], going on from memory[l]. Each lane computes step()'s sum in
  // step()'s order, so every output is bit for bit what step() gives. A
  // lane past count filters silence in place, in scratch shared by all such
  // lanes and calls: engine thread only. in and out of one lane are the same
  // samples or do not overlap, nor do the lanes' outputs each other.
  static constexpr std::size_t kLanes = 8;
  static void runLanes(const Coefs* coefs, Biquad* memory, const double* const* in, double* const* out,
                       std::size_t count, std::size_t n);

  // ff[j] = k.b0 * x + k.b1 * x1 + k.b2 * x2, k = withB1B2(type, b0[j], 1, ...),
  // x = xs[j + 2], x1 = xs[j + 1], x2 = xs[j], for j < len: the part of the
  // recursion that does not wait for the outputs, in a vector loop.
  static void feedForwardSwept(int type, const double* b0, const double* xs, std::size_t len, double* ff);

  // Held coefficients over at least this many samples take the blocked
  // recursion (runLong).
  static constexpr std::size_t kLongRun = 32;

private:
  // xs[0], xs[1] = the memory's x2, x1; xs[2 + j] = the input of sample
  // base + j (0 past inEnd), j < len.
  static void inputOf(const Biquad& m, const double* in, std::size_t inEnd, std::size_t base, std::size_t len,
                      double* xs) {
    xs[0] = m.x2;
    xs[1] = m.x1;
    const std::size_t given = inEnd > base ? (inEnd - base < len ? inEnd - base : len) : 0;
    for (std::size_t j = 0; j < given; ++j) xs[2 + j] = in[base + j];
    for (std::size_t j = given; j < len; ++j) xs[2 + j] = 0.0;
  }

  static void feedbackSwept(Biquad& m, const double* a1, const double* a2, double* v, std::size_t len) {
    double y1 = m.y1, y2 = m.y2;
    for (std::size_t j = 0; j < len; ++j) {
      const double y = v[j] - a2[j] * y2 - a1[j] * y1;
      y2 = y1;
      y1 = y;
      v[j] = y;
    }
    m.y1 = y1;
    m.y2 = y2;
  }

  // runWith's recursion in blocks of eight samples: each block's outputs come
  // from its feed-forward sums and the two outputs before it, so only those
  // two wait on the block before. The same values at every vector width;
  // they differ from the sample-by-sample loop by rounding only.
  static void runLong(Biquad& m, const Coefs& c, const double* in, std::size_t inEnd, double* out,
                      std::size_t from, std::size_t to);

  // The recursion over samples [from, to) with one set of coefficients held in
  // registers; the feedback of the last output comes last, which keeps the
  // dependency chain short. Its feed-forward part runs in the shadow of that
  // chain, so it stays in the same loop.
  static void runWith(Biquad& m, const Coefs& c, const double* in, std::size_t inEnd, double* out,
                      std::size_t from, std::size_t to) {
    if (to - from >= kLongRun) {
      runLong(m, c, in, inEnd, out, from, to);
      return;
    }
    const Coefs k = c;
    double x1 = m.x1, x2 = m.x2, y1 = m.y1, y2 = m.y2;
    for (std::size_t i = from; i < to; ++i) {
      const double x = i < inEnd ? in[i] : 0.0;
      const double y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a2 * y2 - k.a1 * y1;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      out[i] = y;
    }
    m.x1 = x1;
    m.x2 = x2;
    m.y1 = y1;
    m.y2 = y2;
  }

  static double numeratorB0(int type, double s, double k) {
    if (type == 1) return (1.0 + k) * 0.5;
    if (type == 2) return s * 0.5;
    return (1.0 - k) * 0.5;
  }
};

} // namespace Engine::Util
