/*
 * Filters one input through three band-pass sections and mixes their average with the dry signal,
 * chunk by chunk. Two routines do the same arithmetic in the same order, one in scalar code and
 * one with AVX2, and the choice between them is made once. Each copies the input into a
 * zero-padded scratch chunk, runs the recursions, then writes the mix. The last two inputs and
 * outputs end up back in the sections, so consecutive blocks join without a break.
 */
#include "engine/util/Resonance.hpp"

#include <immintrin.h>

#include "engine/util/VectorIsa.hpp"

namespace Engine::Util {

namespace {

// A multiple of four, so in the AVX2 routine only a block's last chunk can leave samples for the
// scalar tail.
constexpr std::size_t kChunk = 128;

// The three sections one after another per sample, each section's
// feed-forward terms first in a loop of their own.
void threePortable(std::array<Resonance, 3>& s, const double* x, std::size_t xCount, double* out, std::size_t n,
                   double wet, double dry) {
  alignas(32) double xs[kChunk];
  alignas(32) double v[3][kChunk];
  for (std::size_t base = 0; base < n; base += kChunk) {
    const std::size_t len = n - base < kChunk ? n - base : kChunk;
    // Testing xCount > base first keeps the unsigned subtraction from wrapping. With n = 300 and
    // xCount = 200 the chunks hold 128, 128 and 44 samples, of which 128, 72 and 0 are given.
    const std::size_t given = xCount > base ? (xCount - base < len ? xCount - base : len) : 0;
    // The mix reads this copy, not x, so out may start at the same address as x.
    for (std::size_t j = 0; j < given; ++j) xs[j] = x[base + j];
    for (std::size_t j = given; j < len; ++j) xs[j] = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
      // b1 is not read, as in process(): a section with a nonzero b1 would be filtered as if it
      // were 0.
      const double b0 = s[k].b0, b2 = s[k].b2;
      double* __restrict f = v[k];
      // b0 x + b2 x2, the two samples before the chunk from the section's memory
      f[0] = b0 * xs[0] + b2 * s[k].x2;
      if (len > 1) f[1] = b0 * xs[1] + b2 * s[k].x1;
      for (std::size_t j = 2; j < len; ++j) f[j] = b0 * xs[j] + b2 * xs[j - 2];
      // x2 must be set before x1 is overwritten: in a one-sample chunk the old x1 becomes the
      // second-last input.
      s[k].x2 = len > 1 ? xs[len - 2] : s[k].x1;
      s[k].x1 = xs[len - 1];
    }
    // the three recursions interleaved, so their chains overlap
    {
      Resonance& r0 = s[0];
      Resonance& r1 = s[1];
      Resonance& r2 = s[2];
      const double a10 = r0.a1, a20 = r0.a2, a11 = r1.a1, a21 = r1.a2, a12 = r2.a1, a22 = r2.a2;
      // p is a section's last output and q the one before it.
      double p0 = r0.y1, q0 = r0.y2, p1 = r1.y1, q1 = r1.y2, p2 = r2.y1, q2 = r2.y2;
      double* __restrict v0 = v[0];
      double* __restrict v1 = v[1];
      double* __restrict v2 = v[2];
      for (std::size_t j = 0; j < len; ++j) {
        // The term that waits for the previous output is subtracted last, so the chain between
        // samples is one multiply and one subtraction. Another order would also round differently
        // from process().
        double y0 = v0[j] - a20 * q0 - a10 * p0;
        double y1 = v1[j] - a21 * q1 - a11 * p1;
        double y2 = v2[j] - a22 * q2 - a12 * p2;
        // branches (taken only near silence) keep the flush off the dependency chains
        if (__builtin_expect(std::abs(y0) < 1e-30, 0)) {
          // The empty asm keeps the compiler from turning the branch into a conditional select,
          // which would join the chain.
          asm volatile("");
          y0 = 0.0;
        }
        if (__builtin_expect(std::abs(y1) < 1e-30, 0)) {
          asm volatile("");
          y1 = 0.0;
        }
        if (__builtin_expect(std::abs(y2) < 1e-30, 0)) {
          asm volatile("");
          y2 = 0.0;
        }
        q0 = p0;
        p0 = y0;
        q1 = p1;
        p1 = y1;
        q2 = p2;
        p2 = y2;
        v0[j] = y0;
        v1[j] = y1;
        v2[j] = y2;
      }
      r0.y1 = p0, r0.y2 = q0, r1.y1 = p1, r1.y2 = q1, r2.y1 = p2, r2.y2 = q2;
    }
    double* __restrict o = out + base;
    for (std::size_t j = 0; j < len; ++j) o[j] = (((v[0][j] + v[1][j]) + v[2][j]) / 3.0) * wet + dry * xs[j];
  }
}

// The three sections side by side in the lanes of one vector (the fourth
// lane idle), each lane doing the scalar operations of its section.
__attribute__((target("avx2"))) void threeAvx2(std::array<Resonance, 3>& s, const double* x, std::size_t xCount,
                                               double* out, std::size_t n, double wet, double dry) {
  alignas(32) double xs[kChunk];
  alignas(32) double ys[kChunk][4];
  // _mm256_set_pd takes the highest lane first, so section k sits in lane k and lane 3 stays 0.
  const __m256d b0 = _mm256_set_pd(0.0, s[2].b0, s[1].b0, s[0].b0);
  const __m256d b2 = _mm256_set_pd(0.0, s[2].b2, s[1].b2, s[0].b2);
  const __m256d a1 = _mm256_set_pd(0.0, s[2].a1, s[1].a1, s[0].a1);
  const __m256d a2 = _mm256_set_pd(0.0, s[2].a2, s[1].a2, s[0].a2);
  // All bits but the sign, so the AND below gives the absolute value.
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  const __m256d floor = _mm256_set1_pd(1e-30);
  const __m256d three = _mm256_set1_pd(3.0);
  const __m256d wetV = _mm256_set1_pd(wet);
  const __m256d dryV = _mm256_set1_pd(dry);
  __m256d x1 = _mm256_set_pd(0.0, s[2].x1, s[1].x1, s[0].x1);
  __m256d x2 = _mm256_set_pd(0.0, s[2].x2, s[1].x2, s[0].x2);
  __m256d y1 = _mm256_set_pd(0.0, s[2].y1, s[1].y1, s[0].y1);
  __m256d y2 = _mm256_set_pd(0.0, s[2].y2, s[1].y2, s[0].y2);
  for (std::size_t base = 0; base < n; base += kChunk) {
    const std::size_t len = n - base < kChunk ? n - base : kChunk;
    const std::size_t given = xCount > base ? (xCount - base < len ? xCount - base : len) : 0;
    for (std::size_t j = 0; j < given; ++j) xs[j] = x[base + j];
    for (std::size_t j = given; j < len; ++j) xs[j] = 0.0;
    for (std::size_t j = 0; j < len; ++j) {
      const __m256d xv = _mm256_broadcast_sd(xs + j);
      __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, xv), _mm256_mul_pd(b2, x2));
      y = _mm256_sub_pd(_mm256_sub_pd(y, _mm256_mul_pd(a2, y2)), _mm256_mul_pd(a1, y1));
      // The ordered compare is false for NaN, like the scalar <, so a NaN passes through unflushed
      // in both routines.
      const __m256d tiny = _mm256_cmp_pd(_mm256_and_pd(y, absMask), floor, _CMP_LT_OQ);
      // a branch (taken only near silence) keeps the flush off the dependency chain
      if (__builtin_expect((_mm256_movemask_pd(tiny) & 7) != 0, 0)) y = _mm256_andnot_pd(tiny, y);
      x2 = x1;
      x1 = xv;
      y2 = y1;
      y1 = y;
      _mm256_store_pd(ys[j], y);
    }
    // four samples at a time: the rows turned into one vector per section
    std::size_t j = 0;
    for (; j + 4 <= len; j += 4) {
      const __m256d r0 = _mm256_load_pd(ys[j]), r1 = _mm256_load_pd(ys[j + 1]);
      const __m256d r2 = _mm256_load_pd(ys[j + 2]), r3 = _mm256_load_pd(ys[j + 3]);
      const __m256d lo01 = _mm256_unpacklo_pd(r0, r1), hi01 = _mm256_unpackhi_pd(r0, r1);
      const __m256d lo23 = _mm256_unpacklo_pd(r2, r3), hi23 = _mm256_unpackhi_pd(r2, r3);
      // 0x20 joins the low halves, giving section 0 (then section 1) for samples j to j + 3; 0x31
      // joins the high halves, giving section 2.
      const __m256d c0 = _mm256_permute2f128_pd(lo01, lo23, 0x20);
      const __m256d c1 = _mm256_permute2f128_pd(hi01, hi23, 0x20);
      const __m256d c2 = _mm256_permute2f128_pd(lo01, lo23, 0x31);
      const __m256d sum = _mm256_add_pd(_mm256_add_pd(c0, c1), c2);
      const __m256d wetPart = _mm256_mul_pd(_mm256_div_pd(sum, three), wetV);
      _mm256_storeu_pd(out + base + j, _mm256_add_pd(wetPart, _mm256_mul_pd(dryV, _mm256_load_pd(xs + j))));
    }
    // The last len % 4 samples, with the sums in the same order as the vector mix.
    for (; j < len; ++j) out[base + j] = (((ys[j][0] + ys[j][1]) + ys[j][2]) / 3.0) * wet + dry * xs[j];
  }
  // The state lived in registers across all chunks; only now do the sections get it back, without
  // lane 3.
  alignas(32) double lanes[4][4];
  _mm256_store_pd(lanes[0], x1);
  _mm256_store_pd(lanes[1], x2);
  _mm256_store_pd(lanes[2], y1);
  _mm256_store_pd(lanes[3], y2);
  for (std::size_t k = 0; k < 3; ++k) {
    s[k].x1 = lanes[0][k];
    s[k].x2 = lanes[1][k];
    s[k].y1 = lanes[2][k];
    s[k].y2 = lanes[3][k];
  }
}

} // namespace

void Resonance::processThree(std::array<Resonance, 3>& sections, const double* x, std::size_t xCount, double* out,
                             std::size_t n, double wet, double dry) {
  if (n == 0) return;
  // Initialized on the first call with n > 0; later calls reuse the pointer.
  static const auto chosen = machineRuns(VectorIsa::Avx2) ? &threeAvx2 : &threePortable;
  chosen(sections, x, xCount, out, n, wet, dry);
}

void Resonance::processThreePortable(std::array<Resonance, 3>& sections, const double* x, std::size_t xCount,
                                     double* out, std::size_t n, double wet, double dry) {
  if (n == 0) return;
  threePortable(sections, x, xCount, out, n, wet, dry);
}

} // namespace Engine::Util
