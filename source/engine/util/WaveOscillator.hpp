#pragma once
// Phase-accumulator oscillator core (sine, square, triangle, sawtooth, noise).
// Pure block routine; called from the engine thread inside graph processing.

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "engine/util/FastMath.hpp"
#include "engine/util/NoiseGenerator.hpp"

namespace Engine::Util {

class WaveOscillator {
public:
  double phase = 0.0;

  // Renders n samples at frequency f (Hz). cv, when given, holds cvCount control
  // values (1.0 = unchanged, one unit = 24 semitones); values past cvCount read as 0.
  void render(double* out, std::size_t n, int waveform, double f, double sr, const double* cv,
              std::size_t cvCount) {
    // the waveform is chosen once per block, not per sample
    switch (waveform) {
      case 0: renderAs<0>(out, n, f, sr, cv, cvCount); break;
      case 1: renderAs<1>(out, n, f, sr, cv, cvCount); break;
      case 2: renderAs<2>(out, n, f, sr, cv, cvCount); break;
      case 3: renderAs<3>(out, n, f, sr, cv, cvCount); break;
      case 4: renderAs<4>(out, n, f, sr, cv, cvCount); break;
      default: renderAs<-1>(out, n, f, sr, cv, cvCount); break;
    }
  }

  static double sample(int waveform, double p) {
    switch (waveform) {
      case 0: return shape<0>(p);
      case 1: return shape<1>(p);
      case 2: return shape<2>(p);
      case 3: return shape<3>(p);
      case 4: return shape<4>(p);
      default: return shape<-1>(p);
    }
  }

private:
  template <int W>
  static double shape(double p) {
    if constexpr (W == 0) return p >= 0.0 && p < 1.0 ? FastMath::sinTurn(p) : std::sin(p * 6.283185307179586);
    else if constexpr (W == 1) return p < 0.5 ? 1.0 : -1.0;
    else if constexpr (W == 2) return std::abs(p - 0.5) * 4.0 - 1.0;
    else if constexpr (W == 3) return p + p - 1.0;
    else if constexpr (W == 4) return static_cast<double>(NoiseGenerator::shared().next()) / 2147483647.0 * 2.0 - 1.0;
    else return 0.0;
  }

  template <int W>
  void renderAs(double* out, std::size_t n, double f, double sr, const double* cv, std::size_t cvCount) {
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
      out[i] = shape<W>(p);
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
};

} // namespace Engine::Util
