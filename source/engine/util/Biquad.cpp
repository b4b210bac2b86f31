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
  std::size_t fresh = n > 0 && (first || !(fcs[0] == before)) ? 1 : 0;
  std::size_t outside = 0;
  for (std::size_t j = 1; j < n; ++j) fresh += fcs[j] == fcs[j - 1] ? 0 : 1;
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
    const Biquad::Coefs k = Biquad::withB1B2(Type, b0[j], 1.0, 0.0, 0.0);
    ff[j] = k.b0 * xs[j + 2] + k.b1 * xs[j + 1] + k.b2 * xs[j];
  }
}

__attribute__((always_inline)) inline bool holdsLoop(const double* __restrict cv, std::size_t n) {
  const double v0 = cv[0];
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

// step() across eight lanes, a row of eight samples at a time: the rows
// are loaded in quarters where they belong and turned into a sample of
// every lane per vector; the same operations on each lane, in the same
// order. The last n % 8 samples go sample by sample.
__attribute__((target("avx512f"))) void runLanesAvx512(const Biquad::Coefs* coefs, Biquad* memory,
                                                       const double* const* in, double* const* out, std::size_t n) {
  alignas(64) double c[9][8];
  for (std::size_t l = 0; l < 8; ++l) {
    c[0][l] = coefs[l].b0;
    c[1][l] = coefs[l].b1;
    c[2][l] = coefs[l].b2;
    c[3][l] = coefs[l].a1;
    c[4][l] = coefs[l].a2;
    c[5][l] = memory[l].x1;
    c[6][l] = memory[l].x2;
    c[7][l] = memory[l].y1;
    c[8][l] = memory[l].y2;
  }
  const __m512d b0 = _mm512_load_pd(c[0]), b1 = _mm512_load_pd(c[1]), b2 = _mm512_load_pd(c[2]);
  const __m512d a1 = _mm512_load_pd(c[3]), a2 = _mm512_load_pd(c[4]);
  __m512d x1 = _mm512_load_pd(c[5]), x2 = _mm512_load_pd(c[6]), y1 = _mm512_load_pd(c[7]),
          y2 = _mm512_load_pd(c[8]);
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
    for (std::size_t k = 0; k < 8; ++k) {
      const __m512d x = r[k];
      const __m512d y = _mm512_sub_pd(
          _mm512_sub_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(b0, x), _mm512_mul_pd(b1, x1)),
                                      _mm512_mul_pd(b2, x2)),
                        _mm512_mul_pd(a2, y2)),
          _mm512_mul_pd(a1, y1));
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      r[k] = y;
    }
    transposeHalves(r[0], r[1], r[2], r[3]);
    transposeHalves(r[4], r[5], r[6], r[7]);
    for (std::size_t l = 0; l < 4; ++l) {
      _mm256_storeu_pd(out[l] + i, _mm512_castpd512_pd256(r[l]));
      _mm256_storeu_pd(out[l + 4] + i, _mm512_extractf64x4_pd(r[l], 1));
      _mm256_storeu_pd(out[l] + i + 4, _mm512_castpd512_pd256(r[l + 4]));
      _mm256_storeu_pd(out[l + 4] + i + 4, _mm512_extractf64x4_pd(r[l + 4], 1));
    }
  }
  _mm512_store_pd(c[5], x1);
  _mm512_store_pd(c[6], x2);
  _mm512_store_pd(c[7], y1);
  _mm512_store_pd(c[8], y2);
  for (std::size_t l = 0; l < Biquad::kLanes; ++l) {
    Biquad m;
    m.x1 = c[5][l];
    m.x2 = c[6][l];
    m.y1 = c[7][l];
    m.y2 = c[8][l];
    for (std::size_t j = i; j < n; ++j) out[l][j] = m.step(coefs[l], in[l][j]);
    memory[l] = m;
  }
}

// Two samples of low, then two of high.
__attribute__((target("avx2"), always_inline)) inline __m256d pairs(const double* low, const double* high) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(low)), _mm_loadu_pd(high), 1);
}

// The same in two groups of four lanes, four samples at a time, with the
// rows loaded in halves so that only in-lane shuffles turn them.
__attribute__((target("avx2"))) void runLanesAvx2(const Biquad::Coefs* coefs, Biquad* memory, const double* const* in,
                                                  double* const* out, std::size_t n) {
  alignas(32) double c[9][8];
  for (std::size_t l = 0; l < 8; ++l) {
    c[0][l] = coefs[l].b0;
    c[1][l] = coefs[l].b1;
    c[2][l] = coefs[l].b2;
    c[3][l] = coefs[l].a1;
    c[4][l] = coefs[l].a2;
    c[5][l] = memory[l].x1;
    c[6][l] = memory[l].x2;
    c[7][l] = memory[l].y1;
    c[8][l] = memory[l].y2;
  }
  __m256d b0[2], b1[2], b2[2], a1[2], a2[2], x1[2], x2[2], y1[2], y2[2];
  for (std::size_t g = 0; g < 2; ++g) {
    b0[g] = _mm256_load_pd(c[0] + 4 * g);
    b1[g] = _mm256_load_pd(c[1] + 4 * g);
    b2[g] = _mm256_load_pd(c[2] + 4 * g);
    a1[g] = _mm256_load_pd(c[3] + 4 * g);
    a2[g] = _mm256_load_pd(c[4] + 4 * g);
    x1[g] = _mm256_load_pd(c[5] + 4 * g);
    x2[g] = _mm256_load_pd(c[6] + 4 * g);
    y1[g] = _mm256_load_pd(c[7] + 4 * g);
    y2[g] = _mm256_load_pd(c[8] + 4 * g);
  }
  std::size_t i = 0;
  for (; n - i >= 4; i += 4) {
    // group g holds lanes q = 4g to 4g + 3; r[g][k]: sample i + k of each,
    // from rows of lanes q, q + 2 (samples 0-1 and 2-3) and q + 1, q + 3
    __m256d r[2][4];
    for (std::size_t g = 0; g < 2; ++g) {
      const double* const* row = in + 4 * g;
      const __m256d ac01 = pairs(row[0] + i, row[2] + i), bd01 = pairs(row[1] + i, row[3] + i);
      const __m256d ac23 = pairs(row[0] + i + 2, row[2] + i + 2), bd23 = pairs(row[1] + i + 2, row[3] + i + 2);
      r[g][0] = _mm256_unpacklo_pd(ac01, bd01);
      r[g][1] = _mm256_unpackhi_pd(ac01, bd01);
      r[g][2] = _mm256_unpacklo_pd(ac23, bd23);
      r[g][3] = _mm256_unpackhi_pd(ac23, bd23);
    }
    for (std::size_t k = 0; k < 4; ++k)
      for (std::size_t g = 0; g < 2; ++g) {
        const __m256d x = r[g][k];
        const __m256d y = _mm256_sub_pd(
            _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(b0[g], x), _mm256_mul_pd(b1[g], x1[g])),
                                        _mm256_mul_pd(b2[g], x2[g])),
                          _mm256_mul_pd(a2[g], y2[g])),
            _mm256_mul_pd(a1[g], y1[g]));
        x2[g] = x1[g];
        x1[g] = x;
        y2[g] = y1[g];
        y1[g] = y;
        r[g][k] = y;
      }
    for (std::size_t g = 0; g < 2; ++g) {
      double* const* row = out + 4 * g;
      const __m256d ac01 = _mm256_unpacklo_pd(r[g][0], r[g][1]), bd01 = _mm256_unpackhi_pd(r[g][0], r[g][1]);
      const __m256d ac23 = _mm256_unpacklo_pd(r[g][2], r[g][3]), bd23 = _mm256_unpackhi_pd(r[g][2], r[g][3]);
      _mm_storeu_pd(row[0] + i, _mm256_castpd256_pd128(ac01));
      _mm_storeu_pd(row[0] + i + 2, _mm256_castpd256_pd128(ac23));
      _mm_storeu_pd(row[2] + i, _mm256_extractf128_pd(ac01, 1));
      _mm_storeu_pd(row[2] + i + 2, _mm256_extractf128_pd(ac23, 1));
      _mm_storeu_pd(row[1] + i, _mm256_castpd256_pd128(bd01));
      _mm_storeu_pd(row[1] + i + 2, _mm256_castpd256_pd128(bd23));
      _mm_storeu_pd(row[3] + i, _mm256_extractf128_pd(bd01, 1));
      _mm_storeu_pd(row[3] + i + 2, _mm256_extractf128_pd(bd23, 1));
    }
  }
  for (std::size_t g = 0; g < 2; ++g) {
    _mm256_store_pd(c[5] + 4 * g, x1[g]);
    _mm256_store_pd(c[6] + 4 * g, x2[g]);
    _mm256_store_pd(c[7] + 4 * g, y1[g]);
    _mm256_store_pd(c[8] + 4 * g, y2[g]);
  }
  for (std::size_t l = 0; l < Biquad::kLanes; ++l) {
    Biquad m;
    m.x1 = c[5][l];
    m.x2 = c[6][l];
    m.y1 = c[7][l];
    m.y2 = c[8][l];
    for (std::size_t j = i; j < n; ++j) out[l][j] = m.step(coefs[l], in[l][j]);
    memory[l] = m;
  }
}

// The same on the baseline set: lanes 0-3, then 4-7, each four as two
// pairs side by side, two samples at a time.
void runLanesPortable(const Biquad::Coefs* coefs, Biquad* memory, const double* const* in, double* const* out,
                      std::size_t n) {
  alignas(16) double c[9][8];
  for (std::size_t l = 0; l < 8; ++l) {
    c[0][l] = coefs[l].b0;
    c[1][l] = coefs[l].b1;
    c[2][l] = coefs[l].b2;
    c[3][l] = coefs[l].a1;
    c[4][l] = coefs[l].a2;
    c[5][l] = memory[l].x1;
    c[6][l] = memory[l].x2;
    c[7][l] = memory[l].y1;
    c[8][l] = memory[l].y2;
  }
  std::size_t i = 0;
  for (std::size_t q = 0; q < 8; q += 4) {
    // pair g: lanes q + 2g and q + 2g + 1
    __m128d b0[2], b1[2], b2[2], a1[2], a2[2], x1[2], x2[2], y1[2], y2[2];
    for (std::size_t g = 0; g < 2; ++g) {
      const std::size_t at = q + 2 * g;
      b0[g] = _mm_load_pd(c[0] + at);
      b1[g] = _mm_load_pd(c[1] + at);
      b2[g] = _mm_load_pd(c[2] + at);
      a1[g] = _mm_load_pd(c[3] + at);
      a2[g] = _mm_load_pd(c[4] + at);
      x1[g] = _mm_load_pd(c[5] + at);
      x2[g] = _mm_load_pd(c[6] + at);
      y1[g] = _mm_load_pd(c[7] + at);
      y2[g] = _mm_load_pd(c[8] + at);
    }
    for (i = 0; n - i >= 2; i += 2) {
      __m128d r[2][2]; // r[g][k]: sample i + k of pair g
      for (std::size_t g = 0; g < 2; ++g) {
        const __m128d low = _mm_loadu_pd(in[q + 2 * g] + i), high = _mm_loadu_pd(in[q + 2 * g + 1] + i);
        r[g][0] = _mm_unpacklo_pd(low, high);
        r[g][1] = _mm_unpackhi_pd(low, high);
      }
      for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t g = 0; g < 2; ++g) {
          const __m128d x = r[g][k];
          const __m128d y = _mm_sub_pd(
              _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(b0[g], x), _mm_mul_pd(b1[g], x1[g])),
                                    _mm_mul_pd(b2[g], x2[g])),
                         _mm_mul_pd(a2[g], y2[g])),
              _mm_mul_pd(a1[g], y1[g]));
          x2[g] = x1[g];
          x1[g] = x;
          y2[g] = y1[g];
          y1[g] = y;
          r[g][k] = y;
        }
      for (std::size_t g = 0; g < 2; ++g) {
        _mm_storeu_pd(out[q + 2 * g] + i, _mm_unpacklo_pd(r[g][0], r[g][1]));
        _mm_storeu_pd(out[q + 2 * g + 1] + i, _mm_unpackhi_pd(r[g][0], r[g][1]));
      }
    }
    for (std::size_t g = 0; g < 2; ++g) {
      const std::size_t at = q + 2 * g;
      _mm_store_pd(c[5] + at, x1[g]);
      _mm_store_pd(c[6] + at, x2[g]);
      _mm_store_pd(c[7] + at, y1[g]);
      _mm_store_pd(c[8] + at, y2[g]);
    }
  }
  for (std::size_t l = 0; l < Biquad::kLanes; ++l) {
    Biquad m;
    m.x1 = c[5][l];
    m.x2 = c[6][l];
    m.y1 = c[7][l];
    m.y2 = c[8][l];
    for (std::size_t j = i; j < n; ++j) out[l][j] = m.step(coefs[l], in[l][j]);
    memory[l] = m;
  }
}

} // namespace

std::size_t Biquad::cutoffsOf(const double* cv, std::size_t n, double envAmount, double cutoff, int sampleRate,
                              double before, bool first, double top, double* fcs, bool& inRange) {
  static const auto chosen = machineRuns(VectorIsa::Avx2) ? &cutoffsAvx2 : &cutoffsPortable;
  return chosen(cv, n, envAmount, cutoff, sampleRate, before, first, top, fcs, inRange);
}

void Biquad::designMany(int type, const double* fc, std::size_t n, double sr, double twoQ, double* b0, double* a1,
                        double* a2) {
  static const DesignFn lowPass = chooseDesign<0>();
  static const DesignFn highPass = chooseDesign<1>();
  static const DesignFn bandPass = chooseDesign<2>();
  (type == 1 ? highPass : type == 2 ? bandPass : lowPass)(fc, n, sr, twoQ, b0, a1, a2);
}

bool Biquad::holds(const double* cv, std::size_t n) {
  // a moving curve mostly shows it at one end
  if (!(cv[n - 1] == cv[0])) return false;
  static const auto chosen = machineRuns(VectorIsa::Avx2) ? &holdsAvx2 : &holdsPortable;
  return chosen(cv, n);
}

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
  // lanes past count: silence through a zero filter, into a sink
  constexpr std::size_t kPiece = 4096;
  static double silence[kPiece], sink[kPiece];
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
      y[l] = l < count ? out[l] + at : sink;
    }
    chosen(c, m, x, y, len);
  }
  for (std::size_t l = 0; l < count; ++l) memory[l] = m[l];
}

} // namespace Engine::Util
