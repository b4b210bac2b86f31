#include "engine/util/LinearEnvelope.hpp"

namespace Engine::Util {

namespace {

using Ramp = LinearEnvelope::Ramp;

// Short chunks: the running sum of one chunk overlaps the levels of the one before.
constexpr std::size_t kChunk = 32;

template <Ramp Kind>
__attribute__((always_inline)) inline std::size_t rampLoop(double* __restrict out, std::size_t n, double& t, double dt,
                                                           double span, double level) {
  double tt = t;
  double ts[kChunk];
  for (std::size_t base = 0; base < n; base += kChunk) {
    const std::size_t len = n - base < kChunk ? n - base : kChunk;
    double* __restrict o = out + base;
    for (std::size_t j = 0; j < len; ++j) {
      tt += dt;
      ts[j] = tt;
    }
    for (std::size_t j = 0; j < len; ++j) {
      if constexpr (Kind == Ramp::Attack) o[j] = ts[j] / span;
      else if constexpr (Kind == Ramp::Decay) o[j] = 1.0 - (ts[j] / span) * (1.0 - level);
      else o[j] = (1.0 - ts[j] / span) * level;
    }
    for (std::size_t j = 0; j < len; ++j) {
      const bool goesOn = Kind == Ramp::Attack ? o[j] < 1.0 : Kind == Ramp::Decay ? o[j] > level : o[j] > 0.0;
      if (!goesOn) {
        t = ts[j];
        return base + j;
      }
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
  return __builtin_cpu_supports("avx2") ? &rampAvx2<Kind> : &rampPortable<Kind>;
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
