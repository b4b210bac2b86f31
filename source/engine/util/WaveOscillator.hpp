#pragma once
// Phase-accumulator oscillator core (sine, square, triangle, sawtooth, noise).
// Pure block routine; called from the engine thread inside graph processing.

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "engine/util/FastMath.hpp"
#include "engine/util/NoiseGenerator.hpp"
#include "engine/util/VectorIsa.hpp"

namespace Engine::Util {

class WaveOscillator {
public:
  double phase = 0.0;

  // Renders n samples at frequency f (Hz). cv, when given, holds cvCount control
  // values (1.0 = unchanged, one unit = 24 semitones); values past cvCount read as 0.
  // The phase chain runs sample by sample; the waveform is then applied to the
  // whole block at the machine's vector width, each sample as shape() gives it.
  void render(double* out, std::size_t n, int waveform, double f, double sr, const double* cv,
              std::size_t cvCount);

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

  // One sample of waveform W at phase p (noise ignores p and draws).
  template <int W>
  static double shape(double p) {
    if constexpr (W == 0) return p >= 0.0 && p < 1.0 ? FastMath::sinTurn(p) : std::sin(p * 6.283185307179586);
    else if constexpr (W == 1) return p < 0.5 ? 1.0 : -1.0;
    else if constexpr (W == 2) return std::abs(p - 0.5) * 4.0 - 1.0;
    else if constexpr (W == 3) return p + p - 1.0;
    else if constexpr (W == 4) return noise(static_cast<double>(NoiseGenerator::shared().next()));
    else return 0.0;
  }

  // A drawn integer in [0, 2^31 - 1] as a noise sample in [-1, 1].
  static double noise(double drawn) { return drawn / 2147483647.0 * 2.0 - 1.0; }

  // The phases of n samples from p at a steady increment inc into out (as
  // render without control input steps them); returns the phase after them.
  static double phases(double* out, std::size_t n, double p, double inc);
  // The same with the given instruction set, which the machine must run.
  static double phases(double* out, std::size_t n, double p, double inc, VectorIsa isa);

  // Applies waveform 0-3 to phases in [0, 1) in place (4: drawn integers to
  // noise samples) at the machine's vector width; the same values as
  // shape() / noise() per sample.
  static void shapeInPlace(int waveform, double* values, std::size_t n);
  // The same with the given instruction set, which the machine must run.
  static void shapeInPlace(int waveform, double* values, std::size_t n, VectorIsa isa);
};

} // namespace Engine::Util
