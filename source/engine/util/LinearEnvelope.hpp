#pragma once
// Piecewise-linear attack-decay-sustain-release control curve core.
// Pure block routine; called from the engine thread inside graph processing.

#include <cstddef>

namespace Engine::Util {

enum class EnvelopeStage : int { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

class LinearEnvelope {
public:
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
      if (st == EnvelopeStage::Attack && A > 0.0) {
        // The attack for the rest of the block: the times by the same sums
        // first, then the levels in a pass without a dependency between
        // samples, then the first sample that ends the attack.
        double tt = t;
        for (std::size_t k = i; k < n; ++k) {
          tt += dt;
          out[k] = tt;
        }
        for (std::size_t k = i; k < n; ++k) out[k] = out[k] / A;
        std::size_t end = i;
        while (end < n && out[end] < 1.0) ++end;
        if (end == n) {
          t = tt;
          lv = out[n - 1];
          break;
        }
        out[end] = 1.0;
        lv = 1.0;
        st = EnvelopeStage::Decay;
        t = 0.0;
        i = end;
        continue;
      }
      t += dt;
      switch (st) {
        case EnvelopeStage::Idle: lv = 0.0; break;
        case EnvelopeStage::Attack:
          if (A > 0.0 && t / A < 1.0) {
            lv = t / A;
          } else {
            lv = 1.0;
            st = EnvelopeStage::Decay;
            t = 0.0;
          }
          break;
        case EnvelopeStage::Decay:
          if (D > 0.0) {
            const double v = 1.0 - (t / D) * (1.0 - S);
            if (v > S) {
              lv = v;
            } else {
              lv = S;
              st = EnvelopeStage::Sustain;
            }
          } else {
            lv = S;
            st = EnvelopeStage::Sustain;
          }
          break;
        case EnvelopeStage::Sustain: lv = S; break;
        case EnvelopeStage::Release: {
          const double v = R > 0.0 ? (1.0 - t / R) * releaseStartLevel : 0.0;
          if (R > 0.0 && v > 0.0) {
            lv = v;
          } else {
            lv = 0.0;
            st = EnvelopeStage::Idle;
            gate = false;
          }
          break;
        }
      }
      out[i] = lv;
    }
    stageTime = t;
    level = lv;
    stage = st;
  }
};

} // namespace Engine::Util
