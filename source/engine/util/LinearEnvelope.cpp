#include "engine/util/LinearEnvelope.hpp"

#include <array>

#include "engine/util/VectorIsa.hpp"

namespace Engine::Util {

namespace {

using Ramp = LinearEnvelope::Ramp;

// Short chunks: a binade edge sends only its own chunk to the one-by-one sums.
constexpr std::size_t kChunk = 32;

// 1, 2, ..., kChunk
constexpr std::array<double, kChunk> kSteps = [] {
  std::array<double, kChunk> a{};
  for (std::size_t j = 0; j < kChunk; ++j) a[j] = static_cast<double>(j + 1);
  return a;
}();

template <Ramp Kind>
__attribute__((always_inline)) inline bool goesOn(double v, double level) {
  if constexpr (Kind == Ramp::Attack) return v < 1.0;
  else if constexpr (Kind == Ramp::Decay) return v > level;
  else return v > 0.0;
}

template <Ramp Kind>
__attribute__((always_inline)) inline std::size_t rampLoop(double* __restrict out, std::size_t n, double& t, double dt,
                                                           double span, double level) {
  double tt = t;
  double ts[kChunk];
  for (std::size_t base = 0; base < n; base += kChunk) {
    const std::size_t len = n - base < kChunk ? n - base : kChunk;
    double* __restrict o = out + base;
    // The times: guessed as tt + (j + 1) r, r the first step, and kept when
    // each is the sum of the one before and dt, which makes them the running
    // sums exactly (within a binade the guess is exact); else summed one by one.
    const double r = (tt + dt) - tt;
    for (std::size_t j = 0; j < len; ++j) ts[j] = tt + kSteps[j] * r;
    std::size_t wrong = tt + dt == ts[0] ? 0 : 1;
    for (std::size_t j = 1; j < len; ++j) wrong += ts[j - 1] + dt == ts[j] ? 0 : 1;
    if (wrong != 0) {
      double sum = tt;
      for (std::size_t j = 0; j < len; ++j) {
        sum += dt;
        ts[j] = sum;
      }
    }
    tt = ts[len - 1];
    for (std::size_t j = 0; j < len; ++j) {
      if constexpr (Kind == Ramp::Attack) o[j] = ts[j] / span;
      else if constexpr (Kind == Ramp::Decay) o[j] = 1.0 - (ts[j] / span) * (1.0 - level);
      else o[j] = (1.0 - ts[j] / span) * level;
    }
    // a count over the chunk first, the search only in the chunk that ends the stage
    std::size_t stops = 0;
    for (std::size_t j = 0; j < len; ++j) stops += goesOn<Kind>(o[j], level) ? 0 : 1;
    if (stops != 0) {
      std::size_t j = 0;
      while (goesOn<Kind>(o[j], level)) ++j;
      t = ts[j];
      return base + j;
    }
  }
  t = tt;
  return n;
}

using RampFn = std::size_t (*)(double*, std::size_t, double&, double, double, double);

template <Ramp Kind>
__attribute__((target("avx2"))) std::size_t rampAvx2(double* out, std::size_t n, double& t, double dt, double span,
                                                     double level) {
  return rampLoop<Kind>(out, n, t, dt, span, level);
}

template <Ramp Kind>
std::size_t rampPortable(double* out, std::size_t n, double& t, double dt, double span, double level) {
  return rampLoop<Kind>(out, n, t, dt, span, level);
}

template <Ramp Kind>
RampFn chooseRamp() {
  return machineRuns(VectorIsa::Avx2) ? &rampAvx2<Kind> : &rampPortable<Kind>;
}

} // namespace

std::size_t LinearEnvelope::ramp(Ramp kind, double* out, std::size_t n, double& t, double dt, double span,
                                 double level) {
  static const RampFn attack = chooseRamp<Ramp::Attack>();
  static const RampFn decay = chooseRamp<Ramp::Decay>();
  static const RampFn release = chooseRamp<Ramp::Release>();
  return (kind == Ramp::Attack ? attack : kind == Ramp::Decay ? decay : release)(out, n, t, dt, span, level);
}

} // namespace Engine::Util
