#pragma once
// Two detuned waveguide loops excited by a noise burst, with a strike-position comb.
// Pure block routine; called from the engine thread inside graph processing.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Engine::Util {

struct StringLoop {
  static constexpr std::size_t kSize = 2048;
  static constexpr std::size_t kMask = kSize - 1;

  std::array<double, kSize> buffer{};
  std::size_t writeIndex = 0;
  double prevSample = 0.0;

  void reset() {
    buffer.fill(0.0);
    writeIndex = 0;
    prevSample = 0.0;
  }

  // Linear-interpolated read `delay` samples (2 .. 2046) behind the write position.
  double read(double delay) const { return readAt(writeIndex, delay); }

  // The same read as seen from write position w (0 .. kSize - 1).
  double readAt(std::size_t w, double delay) const {
    double pos = static_cast<double>(w) - delay;
    if (pos < 0.0) pos += static_cast<double>(kSize); // delay < kSize: one wrap at most
    // pos >= 0, so truncation is the floor
    const std::size_t whole = static_cast<std::size_t>(pos);
    const std::size_t i = whole & kMask;
    const double frac = pos - static_cast<double>(whole);
    return buffer[(i + 1) & kMask] * frac + (1.0 - frac) * buffer[i];
  }

  void write(double v) {
    buffer[writeIndex] = v;
    writeIndex = (writeIndex + 1) & kMask;
  }
};

struct PluckedStringSettings {
  double decay = 2.0;
  double damping = 0.2;
  double noise = 0.8;
  double velBrightness = 0.6;
  double strikePosition = 0.125;
  double detune = 3.0;
};

// Per-block values derived from the settings and the voice.
struct PluckedStringBlock {
  double L = 0.0;                   // loop low-pass coefficient
  double P[2] = {0.0, 0.0};         // periods
  double D[2] = {0.0, 0.0};         // loop delays
  double S[2] = {0.0, 0.0};         // strike delays
  double G[2] = {0.0, 0.0};         // feedback gains
  double strike = 0.0;
  double c = 1.0;                   // excitation low-pass coefficient
  double Hc = 1.0;                  // excitation gain
  double amp = 0.0;                 // noise amplitude
};

class PluckedString {
public:
  static constexpr std::uint32_t kNoiseSeed = 2654435769u;

  std::array<StringLoop, 2> loops{};
  double exciteState = 0.0;
  std::size_t burstRemaining = 0;
  bool prevGate = false;
  std::uint32_t noiseState = kNoiseSeed;

  void resetState() {
    for (auto& l : loops) l.reset();
    exciteState = 0.0;
    burstRemaining = 0;
    prevGate = false;
    noiseState = kNoiseSeed;
  }

  // xorshift32 (13, 17, 5); result in (-1, 1).
  double nextNoise() {
    std::uint32_t s = noiseState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    noiseState = s;
    return static_cast<double>(s) * (1.0 / 2147483648.0) - 1.0;
  }

  static double clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

  static PluckedStringBlock derive(const PluckedStringSettings& p, double sr, double frequency,
                                   double velocity) {
    PluckedStringBlock b;
    const double f = frequency > 0.0 ? frequency : 440.0;
    const double period = sr / f;
    const double damp = clamp(p.damping, 0.0, 0.5);
    const double bright = clamp(p.velBrightness, 0.0, 1.0);
    const double vel = clamp(velocity, 0.0, 1.0);
    b.L = (1.0 - bright * vel) * damp;
    const double dec = p.decay < 0.01 ? 0.01 : p.decay;
    b.strike = clamp(p.strikePosition, 0.0, 0.5);
    const double cents = clamp(p.detune, 0.0, 30.0);
    for (int k = 0; k < 2; ++k) {
      b.P[k] = period / std::pow(2.0, (k - 0.5) * cents / 1200.0);
      b.D[k] = clamp(b.P[k] - b.L, 2.0, 2046.0);
      b.S[k] = clamp(b.D[k] - b.strike * b.P[k], 2.0, 2046.0);
      b.G[k] = std::min(0.9999, std::pow(10.0, b.P[k] * (-3.0) / (sr * dec)));
    }
    b.c = clamp((1.0 - vel) * (1.0 - bright) + vel, 0.02, 1.0);
    b.Hc = std::pow((2.0 - b.c) / b.c, 0.25);
    b.amp = clamp(p.noise, 0.0, 1.0);
    return b;
  }

  // Renders n samples; in (may be null) past inCount reads as 0.
  void process(const double* in, std::size_t inCount, double* out, std::size_t n, bool gate,
               const PluckedStringBlock& b);

private:
  // Excitation (after the low-pass, times Hc) for the c samples from block offset i0.
  // resting: how many leading entries of e already hold the resting value (this block).
  void excite(const double* in, std::size_t inCount, std::size_t i0, std::size_t c,
              const PluckedStringBlock& b, double* e, std::size_t& resting);
};

} // namespace Engine::Util
