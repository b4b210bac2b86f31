/*
 * Holds the vector loops that Biquad::process uses when a control curve sets the cutoff. Each loop
 * body is written once, inlined into an AVX2 and a portable wrapper, and the public method picks
 * one of them at its first call. process asks holds first; for a moving curve cutoffsOf then gives
 * the cutoffs of a chunk, and its count and range flag decide whether designMany and
 * feedForwardSwept are used. The loops keep no filter memory: the caller passes earlier inputs in
 * through xs and runs the feedback itself.
 */
#include "engine/util/Biquad.hpp"

#include "engine/util/VectorIsa.hpp"

namespace Engine::Util {

namespace {

// design() element by element; the same operations in the same order, so the
// values match whatever the vector width.
template <int Type>
__attribute__((always_inline)) inline void designLoop(const double* __restrict fc, std::size_t n, double sr,
                                                      double twoQ, double* __restrict b0, double* __restrict a1,
                                                      double* __restrict a2) {
  // Unlike design() there is no fallback to std::sin, so fc must lie in [0, sr/2], which keeps w
  // within half a turn. Example, low-pass with fc = sr/4 and twoQ = 2: s is 1 and k is 0, alpha
  // 0.5, a0 1.5, so b0 and a2 are both about 0.333 and a1 is 0.
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 6.283185307179586 * fc[i] / sr;
    double s, k;
    FastMath::sinCosHalfTurn(w, s, k);
    const double alpha = s / twoQ;
    const double a0 = 1.0 + alpha;
    const double num = Type == 1 ? (1.0 + k) * 0.5 : Type == 2 ? s * 0.5 : (1.0 - k) * 0.5;
    b0[i] = num / a0;
    a1[i] = (-2.0 * k) / a0;
    a2[i] = (1.0 - alpha) / a0;
  }
}

// The avx2 target alone does not enable fused multiply-add, whose single rounding could make
// results differ from the portable build of the loop.
template <int Type>
__attribute__((target("avx2"))) void designAvx2(const double* fc, std::size_t n, double sr, double twoQ, double* b0,
                                                double* a1, double* a2) {
  designLoop<Type>(fc, n, sr, twoQ, b0, a1, a2);
}

template <int Type>
void designPortable(const double* fc, std::size_t n, double sr, double twoQ, double* b0, double* a1, double* a2) {
  designLoop<Type>(fc, n, sr, twoQ, b0, a1, a2);
}

__attribute__((always_inline)) inline std::size_t cutoffLoop(const double* __restrict cv, std::size_t n,
                                                              double envAmount, double cutoff, int sampleRate,
                                                              double before, bool first, double top,
                                                              double* __restrict fcs, bool& inRange) {
  for (std::size_t j = 0; j < n; ++j) fcs[j] = Biquad::limitCutoff(envAmount * cv[j] + cutoff, sampleRate);
  // The first cutoff is compared with the last one of the chunk before. With before = 500 and
  // cutoffs 500, 500, 510, 520 the count is 2, and 2 * 4 >= 4 sends process down the vector path.
  std::size_t fresh = n > 0 && (first || !(fcs[0] == before)) ? 1 : 0;
  std::size_t outside = 0;
  for (std::size_t j = 1; j < n; ++j) fresh += fcs[j] == fcs[j - 1] ? 0 : 1;
  // Written so that NaN counts as outside. A sample rate under 200 also lands here, as its upper
  // limit is negative; process then falls back to design(), which accepts such values.
  for (std::size_t j = 0; j < n; ++j) outside += fcs[j] >= 0.0 && fcs[j] <= top ? 0 : 1;
  inRange = outside == 0;
  return fresh;
}

__attribute__((target("avx2"))) std::size_t cutoffsAvx2(const double* cv, std::size_t n, double envAmount,
                                                        double cutoff, int sampleRate, double before, bool first,
                                                        double top, double* fcs, bool& inRange) {
  return cutoffLoop(cv, n, envAmount, cutoff, sampleRate, before, first, top, fcs, inRange);
}

std::size_t cutoffsPortable(const double* cv, std::size_t n, double envAmount, double cutoff, int sampleRate,
                            double before, bool first, double top, double* fcs, bool& inRange) {
  return cutoffLoop(cv, n, envAmount, cutoff, sampleRate, before, first, top, fcs, inRange);
}

template <int Type>
__attribute__((always_inline)) inline void feedForwardSweptLoop(const double* __restrict b0, const double* __restrict xs,
                                                                std::size_t len, double* __restrict ff) {
  for (std::size_t j = 0; j < len; ++j) {
    // b0 is already divided by a0, hence the 1.0; the feedback terms are not used here and are
    // passed as 0. xs runs two samples ahead of ff, so it needs len + 2 entries.
    const Biquad::Coefs k = Biquad::withB1B2(Type, b0[j], 1.0, 0.0, 0.0);
    ff[j] = k.b0 * xs[j + 2] + k.b1 * xs[j + 1] + k.b2 * xs[j];
  }
}

__attribute__((always_inline)) inline bool holdsLoop(const double* __restrict cv, std::size_t n) {
  const double v0 = cv[0];
  // Counts matches instead of leaving at the first mismatch, which keeps the loop free of early
  // exits and open to vectorizing. A NaN in the curve makes the count fall short.
  std::size_t same = 0;
  for (std::size_t i = 0; i < n; ++i) same += cv[i] == v0 ? 1 : 0;
  return same == n;
}

template <int Type>
__attribute__((target("avx2"))) void feedForwardSweptAvx2(const double* b0, const double* xs, std::size_t len,
                                                          double* ff) {
  feedForwardSweptLoop<Type>(b0, xs, len, ff);
}

template <int Type>
void feedForwardSweptPortable(const double* b0, const double* xs, std::size_t len, double* ff) {
  feedForwardSweptLoop<Type>(b0, xs, len, ff);
}

__attribute__((target("avx2"))) bool holdsAvx2(const double* cv, std::size_t n) { return holdsLoop(cv, n); }

bool holdsPortable(const double* cv, std::size_t n) { return holdsLoop(cv, n); }

using SweptFn = void (*)(const double*, const double*, std::size_t, double*);

template <int Type>
SweptFn chooseSwept() {
  // The AVX2 version may be called only where the processor has those instructions, so the choice
  // is made at run time.
  return machineRuns(VectorIsa::Avx2) ? &feedForwardSweptAvx2<Type> : &feedForwardSweptPortable<Type>;
}

using DesignFn = void (*)(const double*, std::size_t, double, double, double*, double*, double*);

template <int Type>
DesignFn chooseDesign() {
  return machineRuns(VectorIsa::Avx2) ? &designAvx2<Type> : &designPortable<Type>;
}

} // namespace

std::size_t Biquad::cutoffsOf(const double* cv, std::size_t n, double envAmount, double cutoff, int sampleRate,
                              double before, bool first, double top, double* fcs, bool& inRange) {
  static const auto chosen = machineRuns(VectorIsa::Avx2) ? &cutoffsAvx2 : &cutoffsPortable;
  return chosen(cv, n, envAmount, cutoff, sampleRate, before, first, top, fcs, inRange);
}

void Biquad::designMany(int type, const double* fc, std::size_t n, double sr, double twoQ, double* b0, double* a1,
                        double* a2) {
  // The three choices are made together at the first call and kept. A type other than 1 or 2 runs
  // as low-pass, as in design().
  static const DesignFn lowPass = chooseDesign<0>();
  static const DesignFn highPass = chooseDesign<1>();
  static const DesignFn bandPass = chooseDesign<2>();
  (type == 1 ? highPass : type == 2 ? bandPass : lowPass)(fc, n, sr, twoQ, b0, a1, a2);
}

// n must be at least 1, since cv[n - 1] is read at once. Equal ends alone prove nothing: 0.2, 0.5,
// 0.2 passes the first test and is turned down by the full count.
bool Biquad::holds(const double* cv, std::size_t n) {
  // a moving curve mostly shows it at one end
  if (!(cv[n - 1] == cv[0])) return false;
  static const auto chosen = machineRuns(VectorIsa::Avx2) ? &holdsAvx2 : &holdsPortable;
  return chosen(cv, n);
}

// xs is the caller's copy of the input, so ff may be the block being filtered in place; ff and xs
// themselves must not overlap.
void Biquad::feedForwardSwept(int type, const double* b0, const double* xs, std::size_t len, double* ff) {
  static const SweptFn lowPass = chooseSwept<0>();
  static const SweptFn highPass = chooseSwept<1>();
  static const SweptFn bandPass = chooseSwept<2>();
  (type == 1 ? highPass : type == 2 ? bandPass : lowPass)(b0, xs, len, ff);
}

} // namespace Engine::Util
