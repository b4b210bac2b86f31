#pragma once
// Piecewise-linear attack-decay-sustain-release control curve core.
// Pure block routine; called from the engine thread inside graph processing.

#include <cstddef>

namespace Engine::Util {

enum class EnvelopeStage : int { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

class LinearEnvelope {
public:
  enum class Ramp { Attack, Decay, Release };

  // One timed stage over out[0, n): t += dt per sample, then the level
  // t / span (attack, goes on while below 1), 1 - (t / span) (1 - level)
  // (decay, while above level) or (1 - t / span) level (release, while above 0).
  // Returns the first sample whose level ends the stage (out there is left
  // to the caller), or n; t becomes that sample's time, or the last one's.
  // The times are the same running sums as sample by sample, the levels the
  // same expressions, in loops at the machine's vector width.
  static std::size_t ramp(Ramp kind, double* out, std::size_t n, double& t, double dt, double span, double level);

  EnvelopeStage stage = EnvelopeStage::Idle;
  double level = 0.0;
  double stageTime = 0.0;
  double releaseStartLevel = 0.0;

  // Renders n values. The gate is looked at once, at the block start; when the
  // release ends, gate is cleared so later modules of the block see it off.
  void process(double* out, std::size_t n, bool& gate, double sr, double A, double D, double S,
               double R) {
    const double dt = 1.0 / sr;
    if (gate && stage == EnvelopeStage::Idle) {
      stage = EnvelopeStage::Attack;
      stageTime = 0.0;
    } else if (!gate && (stage == EnvelopeStage::Attack || stage == EnvelopeStage::Decay ||
                         stage == EnvelopeStage::Sustain)) {
      stage = EnvelopeStage::Release;
      stageTime = 0.0;
      releaseStartLevel = level;
    }

    double t = stageTime;
    double lv = level;
    EnvelopeStage st = stage;
    for (std::size_t i = 0; i < n; ++i) {
      // sustain and idle hold their level for the rest of the block
      if (st == EnvelopeStage::Sustain || st == EnvelopeStage::Idle) {
        lv = st == EnvelopeStage::Sustain ? S : 0.0;
        // the stage time of a held level is never read: one step for the rest
        t += dt * static_cast<double>(n - i);
        for (; i < n; ++i) out[i] = lv;
        break;
      }
      // A timed stage runs for the rest of the block in vector loops, up to
      // the sample that ends it; a stage of no length (or NaN) ends on its first.
      std::size_t end = i;
      if ((st == EnvelopeStage::Attack && A > 0.0) || (st == EnvelopeStage::Decay && D > 0.0) ||
          (st == EnvelopeStage::Release && R > 0.0)) {
        const bool attacking = st == EnvelopeStage::Attack, decaying = st == EnvelopeStage::Decay;
        end = i + ramp(attacking ? Ramp::Attack : decaying ? Ramp::Decay : Ramp::Release, out + i, n - i, t, dt,
                       attacking ? A : decaying ? D : R, attacking ? 0.0 : decaying ? S : releaseStartLevel);
        if (end == n) {
          lv = out[n - 1];
          break;
        }
      } else {
        t += dt;
      }
      // the ending sample takes the stage's target
      switch (st) {
        case EnvelopeStage::Attack:
          lv = 1.0;
          st = EnvelopeStage::Decay;
          t = 0.0;
          break;
        case EnvelopeStage::Decay:
          lv = S;
          st = EnvelopeStage::Sustain;
          break;
        case EnvelopeStage::Release:
          lv = 0.0;
          st = EnvelopeStage::Idle;
          gate = false;
          break;
        default: break;
      }
      out[end] = lv;
      i = end;
    }
    stageTime = t;
    level = lv;
    stage = st;
  }
};

} // namespace Engine::Util
