#include "engine/util/Biquad.hpp"

// The header's masked forms leave an operand undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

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


// Eight samples side by side.
typedef double Lanes __attribute__((vector_size(64)));

// What runLong needs of one set of coefficients. With h the impulse response
// of the feedback part (h0 = 1, h1 = -a1, hk = -a1 h(k-1) - a2 h(k-2)), sample
// k of a block is sum(j <= k) h(k-j) v(j) + h(k+1) y1 - a2 h(k) y2, where v
// are the block's feed-forward sums and y1, y2 the two outputs before it.
struct BlockCoefs {
  Lanes column[8]; // column[j][k] = h(k-j), 0 above the diagonal
  Lanes fromY1, fromY2;
};

__attribute__((always_inline)) inline void blockCoefsOf(double a1, double a2, BlockCoefs& bc) {
  double h[9];
  h[0] = 1.0;
  h[1] = -a1;
  for (int k = 2; k < 9; ++k) h[k] = -a1 * h[k - 1] - a2 * h[k - 2];
  for (int j = 0; j < 8; ++j)
    for (int k = 0; k < 8; ++k) bc.column[j][k] = k >= j ? h[k - j] : 0.0;
  for (int k = 0; k < 8; ++k) {
    bc.fromY1[k] = h[k + 1];
    bc.fromY2[k] = -a2 * h[k];
  }
}

__attribute__((always_inline)) inline void runLongLoop(Biquad& m, const Biquad::Coefs& c,
                                                       const double* __restrict in, std::size_t inEnd,
                                                       double* __restrict out, std::size_t from,
                                                       std::size_t to) {
  BlockCoefs bc;
  blockCoefsOf(c.a1, c.a2, bc);
  const double b0 = c.b0, b1 = c.b1, b2 = c.b2;
  const double p7 = bc.fromY1[7], q7 = bc.fromY2[7], p6 = bc.fromY1[6], q6 = bc.fromY2[6];
  constexpr std::size_t kPiece = 64;
  double v[kPiece];
  double x1 = m.x1, x2 = m.x2, y1 = m.y1, y2 = m.y2;
  std::size_t i = from;
  while (to - i >= 8) {
    const std::size_t len = (to - i < kPiece ? to - i : kPiece) & ~std::size_t{7};
    // the feed-forward sums of the piece, from the input in place when it has all of it
    if (i + len <= inEnd) {
      const double* x = in + i;
      v[0] = b0 * x[0] + b1 * x1 + b2 * x2;
      v[1] = b0 * x[1] + b1 * x[0] + b2 * x1;
      for (std::size_t j = 2; j < len; ++j) v[j] = b0 * x[j] + b1 * x[j - 1] + b2 * x[j - 2];
      x1 = x[len - 1];
      x2 = x[len - 2];
    } else {
      double xs[kPiece + 2];
      xs[0] = x2;
      xs[1] = x1;
      for (std::size_t j = 0; j < len; ++j) xs[2 + j] = i + j < inEnd ? in[i + j] : 0.0;
      for (std::size_t j = 0; j < len; ++j) v[j] = b0 * xs[j + 2] + b1 * xs[j + 1] + b2 * xs[j];
      x1 = xs[len + 1];
      x2 = xs[len];
    }
    for (std::size_t at = 0; at < len; at += 8) {
      const double* u = v + at;
      const Lanes w = ((bc.column[0] * u[0] + bc.column[1] * u[1]) + (bc.column[2] * u[2] + bc.column[3] * u[3])) +
                      ((bc.column[4] * u[4] + bc.column[5] * u[5]) + (bc.column[6] * u[6] + bc.column[7] * u[7]));
      // the two outputs the next block waits on, alone, then the block
      const double next1 = w[7] + (p7 * y1 + q7 * y2);
      const double next2 = w[6] + (p6 * y1 + q6 * y2);
      const Lanes y = w + (bc.fromY1 * y1 + bc.fromY2 * y2);
      __builtin_memcpy(out + i + at, &y, sizeof y);
      y1 = next1;
      y2 = next2;
    }
    i += len;
  }
  m.x1 = x1;
  m.x2 = x2;
  m.y1 = y1;
  m.y2 = y2;
  for (; i < to; ++i) out[i] = m.step(c, i < inEnd ? in[i] : 0.0);
}

using LongFn = void (*)(Biquad&, const Biquad::Coefs&, const double*, std::size_t, double*, std::size_t,
                        std::size_t);

__attribute__((target("avx512f"))) void runLongAvx512(Biquad& m, const Biquad::Coefs& c, const double* in,
                                                      std::size_t inEnd, double* out, std::size_t from,
                                                      std::size_t to) {
  runLongLoop(m, c, in, inEnd, out, from, to);
}

__attribute__((target("avx2"))) void runLongAvx2(Biquad& m, const Biquad::Coefs& c, const double* in,
                                                 std::size_t inEnd, double* out, std::size_t from, std::size_t to) {
  runLongLoop(m, c, in, inEnd, out, from, to);
}

void runLongPortable(Biquad& m, const Biquad::Coefs& c, const double* in, std::size_t inEnd, double* out,
                     std::size_t from, std::size_t to) {
  runLongLoop(m, c, in, inEnd, out, from, to);
}


using LanesFn = void (*)(const Biquad::Coefs*, Biquad*, const double* const*, double* const*, std::size_t);

// Four samples from low, then four from high.
__attribute__((target("avx512f"), always_inline)) inline __m512d halves(const double* low, const double* high) {
  return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(low)), _mm256_loadu_pd(high), 1);
}

// The 4 x 4 transpose in each half of four rows: row j of each half becomes
// its column j.
__attribute__((target("avx512f"), always_inline)) inline void transposeHalves(__m512d& r0, __m512d& r1,
                                                                               __m512d& r2, __m512d& r3) {
  const __m512d t0 = _mm512_unpacklo_pd(r0, r1);
  const __m512d t1 = _mm512_unpackhi_pd(r0, r1);
  const __m512d t2 = _mm512_unpacklo_pd(r2, r3);
  const __m512d t3 = _mm512_unpackhi_pd(r2, r3);
  const __m512i even = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
  const __m512i odd = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
  r0 = _mm512_permutex2var_pd(t0, even, t2);
  r1 = _mm512_permutex2var_pd(t1, even, t3);
  r2 = _mm512_permutex2var_pd(t0, odd, t2);
  r3 = _mm512_permutex2var_pd(t1, odd, t3);
}

// A vector of lanes' coefficients and memory. step() across them computes
// step()'s sum in step()'s order, so each lane gives step()'s bits.
// v takes the place of the input it held.
template <typename V>
struct LaneSet {
  V b0, b1, b2, a1, a2, x1, x2, y1, y2;

  __attribute__((always_inline)) void step(V& v) {
    const V x = v;
    v = b0 * x + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = v;
  }
};

typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));

// The eight lanes' coefficients and memory, a row of eight per term, from
// which a kernel takes its vectors and to which it gives the memory back.
struct LaneRows {
  alignas(64) double b0[8], b1[8], b2[8], a1[8], a2[8], x1[8], x2[8], y1[8], y2[8];

  __attribute__((always_inline)) LaneRows(const Biquad::Coefs* coefs, const Biquad* memory) {
    for (std::size_t l = 0; l < Biquad::kLanes; ++l) {
      b0[l] = coefs[l].b0;
      b1[l] = coefs[l].b1;
      b2[l] = coefs[l].b2;
      a1[l] = coefs[l].a1;
      a2[l] = coefs[l].a2;
      x1[l] = memory[l].x1;
      x2[l] = memory[l].x2;
      y1[l] = memory[l].y1;
      y2[l] = memory[l].y2;
    }
  }

  // Lanes at, at + 1, ... as wide as V.
  template <typename V>
  __attribute__((always_inline)) LaneSet<V> set(std::size_t at) const {
    LaneSet<V> s;
    V* const to[] = {&s.b0, &s.b1, &s.b2, &s.a1, &s.a2, &s.x1, &s.x2, &s.y1, &s.y2};
    const double* const from[] = {b0, b1, b2, a1, a2, x1, x2, y1, y2};
    for (std::size_t t = 0; t < 9; ++t) __builtin_memcpy(to[t], from[t] + at, sizeof(V));
    return s;
  }

  template <typename V>
  __attribute__((always_inline)) void keep(const LaneSet<V>& s, std::size_t at) {
    __builtin_memcpy(x1 + at, &s.x1, sizeof(V));
    __builtin_memcpy(x2 + at, &s.x2, sizeof(V));
    __builtin_memcpy(y1 + at, &s.y1, sizeof(V));
    __builtin_memcpy(y2 + at, &s.y2, sizeof(V));
  }

  // Samples from, ..., n - 1 lane by lane through step(); then each lane's
  // memory.
  __attribute__((always_inline)) void finish(const Biquad::Coefs* coefs, Biquad* memory, const double* const* in,
                                             double* const* out, std::size_t from, std::size_t n) const {
    for (std::size_t l = 0; l < Biquad::kLanes; ++l) {
      Biquad m;
      m.x1 = x1[l];
      m.x2 = x2[l];
      m.y1 = y1[l];
      m.y2 = y2[l];
      for (std::size_t j = from; j < n; ++j) out[l][j] = m.step(coefs[l], in[l][j]);
      memory[l] = m;
    }
  }
};

// step() across eight lanes, a row of eight samples at a time: the rows
// are loaded in quarters where they belong and turned into a sample of
// every lane per vector. The last n % 8 samples go sample by sample.
__attribute__((target("avx512f"))) void runLanesAvx512(const Biquad::Coefs* coefs, Biquad* memory,
                                                       const double* const* in, double* const* out, std::size_t n) {
  LaneRows rows(coefs, memory);
  LaneSet<Lanes> lanes = rows.set<Lanes>(0);
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    // r[j] (r[4 + j]): samples i to i + 3 (i + 4 to i + 7) of lanes j and
    // j + 4, then, turned, sample i + j (i + 4 + j) of every lane
    __m512d r[8];
    for (std::size_t l = 0; l < 4; ++l) {
      r[l] = halves(in[l] + i, in[l + 4] + i);
      r[l + 4] = halves(in[l] + i + 4, in[l + 4] + i + 4);
    }
    transposeHalves(r[0], r[1], r[2], r[3]);
    transposeHalves(r[4], r[5], r[6], r[7]);
    for (std::size_t k = 0; k < 8; ++k) lanes.step(r[k]);
    transposeHalves(r[0], r[1], r[2], r[3]);
    transposeHalves(r[4], r[5], r[6], r[7]);
    for (std::size_t l = 0; l < 4; ++l) {
      _mm256_storeu_pd(out[l] + i, _mm512_castpd512_pd256(r[l]));
      _mm256_storeu_pd(out[l + 4] + i, _mm512_extractf64x4_pd(r[l], 1));
      _mm256_storeu_pd(out[l] + i + 4, _mm512_castpd512_pd256(r[l + 4]));
      _mm256_storeu_pd(out[l + 4] + i + 4, _mm512_extractf64x4_pd(r[l + 4], 1));
    }
  }
  rows.keep(lanes, 0);
  rows.finish(coefs, memory, in, out, i, n);
}

// Two samples of low, then two of high.
__attribute__((target("avx2"), always_inline)) inline __m256d pairs(const double* low, const double* high) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(low)), _mm_loadu_pd(high), 1);
}

// The same in two groups of four lanes, four samples at a time, the rows
// loaded in halves and stored whole. Place: each lane is filtered in place,
// so that eight row pointers (not sixteen) stay in registers.
template <bool Place>
__attribute__((target("avx2"), always_inline)) inline void lanesAvx2(const Biquad::Coefs* coefs, Biquad* memory,
                                                                     const double* const* in, double* const* out,
                                                                     std::size_t n) {
  LaneRows rows(coefs, memory);
  LaneSet<Double4> lanes[2] = {rows.set<Double4>(0), rows.set<Double4>(4)};
  double* y[8];
  const double* x[8];
  for (std::size_t l = 0; l < 8; ++l) {
    y[l] = out[l];
    x[l] = Place ? out[l] : in[l];
  }
  std::size_t i = 0;
  for (; n - i >= 4; i += 4) {
    // group g holds lanes q = 4g to 4g + 3; r[g][k]: sample i + k of each,
    // from rows of lanes q, q + 2 (samples 0-1 and 2-3) and q + 1, q + 3.
    // The two groups' steps alternate, each waiting on its own last output.
    __m256d r[2][4];
    for (std::size_t g = 0; g < 2; ++g) {
      const double* const* row = x + 4 * g;
      const __m256d ac01 = pairs(row[0] + i, row[2] + i), bd01 = pairs(row[1] + i, row[3] + i);
      const __m256d ac23 = pairs(row[0] + i + 2, row[2] + i + 2), bd23 = pairs(row[1] + i + 2, row[3] + i + 2);
      r[g][0] = _mm256_unpacklo_pd(ac01, bd01);
      r[g][1] = _mm256_unpackhi_pd(ac01, bd01);
      r[g][2] = _mm256_unpacklo_pd(ac23, bd23);
      r[g][3] = _mm256_unpackhi_pd(ac23, bd23);
    }
    for (std::size_t k = 0; k < 4; ++k)
      for (std::size_t g = 0; g < 2; ++g) lanes[g].step(r[g][k]);
    for (std::size_t g = 0; g < 2; ++g) {
      double* const* to = y + 4 * g;
      const __m256d a01c01 = _mm256_unpacklo_pd(r[g][0], r[g][1]), b01d01 = _mm256_unpackhi_pd(r[g][0], r[g][1]);
      const __m256d a23c23 = _mm256_unpacklo_pd(r[g][2], r[g][3]), b23d23 = _mm256_unpackhi_pd(r[g][2], r[g][3]);
      _mm256_storeu_pd(to[0] + i, _mm256_permute2f128_pd(a01c01, a23c23, 0x20));
      _mm256_storeu_pd(to[2] + i, _mm256_permute2f128_pd(a01c01, a23c23, 0x31));
      _mm256_storeu_pd(to[1] + i, _mm256_permute2f128_pd(b01d01, b23d23, 0x20));
      _mm256_storeu_pd(to[3] + i, _mm256_permute2f128_pd(b01d01, b23d23, 0x31));
    }
  }
  rows.keep(lanes[0], 0);
  rows.keep(lanes[1], 4);
  rows.finish(coefs, memory, in, out, i, n);
}

__attribute__((target("avx2"))) void runLanesAvx2(const Biquad::Coefs* coefs, Biquad* memory, const double* const* in,
                                                  double* const* out, std::size_t n) {
  bool place = true;
  for (std::size_t l = 0; l < 8; ++l) place = place && in[l] == out[l];
  if (place)
    lanesAvx2<true>(coefs, memory, in, out, n);
  else
    lanesAvx2<false>(coefs, memory, in, out, n);
}

// The same on the baseline set: lanes 0-3, then 4-7, each four as two
// pairs side by side, two samples at a time.
void runLanesPortable(const Biquad::Coefs* coefs, Biquad* memory, const double* const* in, double* const* out,
                      std::size_t n) {
  LaneRows rows(coefs, memory);
  std::size_t i = 0;
  for (std::size_t q = 0; q < 8; q += 4) {
    // pair g: lanes q + 2g and q + 2g + 1
    LaneSet<Double2> lanes[2] = {rows.set<Double2>(q), rows.set<Double2>(q + 2)};
    for (i = 0; n - i >= 2; i += 2) {
      __m128d r[2][2]; // r[g][k]: sample i + k of pair g
      for (std::size_t g = 0; g < 2; ++g) {
        const __m128d low = _mm_loadu_pd(in[q + 2 * g] + i), high = _mm_loadu_pd(in[q + 2 * g + 1] + i);
        r[g][0] = _mm_unpacklo_pd(low, high);
        r[g][1] = _mm_unpackhi_pd(low, high);
      }
      for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t g = 0; g < 2; ++g) lanes[g].step(r[g][k]);
      for (std::size_t g = 0; g < 2; ++g) {
        _mm_storeu_pd(out[q + 2 * g] + i, _mm_unpacklo_pd(r[g][0], r[g][1]));
        _mm_storeu_pd(out[q + 2 * g + 1] + i, _mm_unpackhi_pd(r[g][0], r[g][1]));
      }
    }
    rows.keep(lanes[0], q);
    rows.keep(lanes[1], q + 2);
  }
  rows.finish(coefs, memory, in, out, i, n);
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

void Biquad::runLong(Biquad& m, const Coefs& c, const double* in, std::size_t inEnd, double* out,
                     std::size_t from, std::size_t to) {
  static const LongFn chosen = machineRuns(VectorIsa::Avx512) ? &runLongAvx512
                               : machineRuns(VectorIsa::Avx2) ? &runLongAvx2
                                                              : &runLongPortable;
  chosen(m, c, in, inEnd, out, from, to);
}

void Biquad::runLanes(const Coefs* coefs, Biquad* memory, const double* const* in, double* const* out,
                      std::size_t count, std::size_t n) {
  static const LanesFn chosen = machineRuns(VectorIsa::Avx512) ? &runLanesAvx512
                                : machineRuns(VectorIsa::Avx2) ? &runLanesAvx2
                                                               : &runLanesPortable;
  if (count > kLanes) count = kLanes;
  // lanes past count: silence through a zero filter, in place, so that it
  // stays silence
  constexpr std::size_t kPiece = 4096;
  static double silence[kPiece];
  Coefs c[kLanes];
  Biquad m[kLanes];
  for (std::size_t l = 0; l < kLanes; ++l) {
    c[l] = l < count ? coefs[l] : Coefs{0.0, 0.0, 0.0, 0.0, 0.0};
    m[l] = l < count ? memory[l] : Biquad{};
  }
  for (std::size_t at = 0; at < n; at += kPiece) {
    const std::size_t len = n - at < kPiece ? n - at : kPiece;
    const double* x[kLanes];
    double* y[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) {
      x[l] = l < count ? in[l] + at : silence;
      y[l] = l < count ? out[l] + at : silence;
    }
    chosen(c, m, x, y, len);
  }
  for (std::size_t l = 0; l < count; ++l) memory[l] = m[l];
}

} // namespace Engine::Util
