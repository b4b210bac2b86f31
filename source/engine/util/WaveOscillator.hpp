#pragma once
// Phase-accumulator oscillator core (sine, square, triangle, sawtooth, noise).
// Pure block routine; called from the engine thread inside graph processing.

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace Engine::Util {

class WaveOscillator {
public:
  double phase = 0.0;

  // Renders n samples at frequency f (Hz). cv, when given, holds cvCount control
  // values (1.0 = unchanged, one unit = 24 semitones); values past cvCount read as 0.
  void render(double* out, std::size_t n, int waveform, double f, double sr, const double* cv,
              std::size_t cvCount) {
    const double baseInc = f / sr;
    double p = phase;
    double inc = baseInc;
    double lastCv = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (cv) {
        // one power per new control value; a held value keeps its increment
        const double c = i < cvCount ? cv[i] : 0.0;
        if (i == 0 || !(c == lastCv)) {
          inc = std::pow(2.0, (c - 1.0) * 24.0 / 12.0) * f / sr;
          lastCv = c;
        }
      }
      out[i] = sample(waveform, p);
      p += inc;
      // floor keeps the phase in [0, 1) even for increments of 1 or more (or negative
      // ones); an infinite increment would leave NaN, so restart the cycle instead
      if (!(p < 1.0 && p >= 0.0)) {
        p -= std::floor(p);
        if (!(p < 1.0 && p >= 0.0)) p = 0.0;
      }
    }
    phase = p;
  }

  static double sample(int waveform, double p) {
    switch (waveform) {
      case 0: return std::sin(p * 6.283185307179586);
      case 1: return p < 0.5 ? 1.0 : -1.0;
      case 2: return std::abs(p - 0.5) * 4.0 - 1.0;
      case 3: return p + p - 1.0;
      case 4: return static_cast<double>(std::rand()) / 2147483647.0 * 2.0 - 1.0;
      default: return 0.0;
    }
  }
};

} // namespace Engine::Util
