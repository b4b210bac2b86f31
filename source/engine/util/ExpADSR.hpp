#pragma once
// Exponential attack-decay-sustain-release gain core.
// Pure block routine; called from the engine thread inside graph processing.

#include <cmath>
#include <cstddef>

namespace Engine::Util {

enum class ADSRStage : int { Attack = 0, Decay = 1, Sustain = 2, Release = 3, Idle = 4 };

class ExpADSR {
public:
  ADSRStage state = ADSRStage::Idle;
  double level = 0.0;

  // exp(-ln(1001) / (T * sr)); 0 for T <= 0.
  static double coefficient(double seconds, double sr) {
    return seconds > 0.0 ? std::exp(-6.90875477931522 / (seconds * sr)) : 0.0;
  }

  // out[i] = envelope * in[i]; input samples past inCount read as 0.
  void process(const double* in, std::size_t inCount, double* out, std::size_t n, bool gate,
               double sr, double attack, double decay, double sustain, double release) {
    const double cA = coefficient(attack, sr);
    const double cD = coefficient(decay, sr);
    const double cR = coefficient(release, sr);
    const double S = sustain;
    const double decayTarget = S - 0.001;
    double lv = level;
    ADSRStage st = state;

    auto releaseStep = [&] {
      if (release <= 0.0) {
        lv = 0.0;
        st = ADSRStage::Idle;
        return;
      }
      lv = (lv + 0.001) * cR - 0.001;
      if (!(lv > 0.0001)) {
        lv = 0.0;
        st = ADSRStage::Idle;
      }
    };

    const std::size_t inEnd = inCount < n ? inCount : n;
    for (std::size_t i = 0; i < n; ++i) {
      // held in sustain, or silent: the level stays for the rest of the block
      if (gate ? st == ADSRStage::Sustain : st == ADSRStage::Idle) {
        lv = gate ? S : 0.0;
        for (; i < inEnd; ++i) out[i] = lv * in[i];
        for (; i < n; ++i) out[i] = lv * 0.0;
        break;
      }
      if (!gate) {
        if (st == ADSRStage::Idle) {
          lv = 0.0;
        } else {
          st = ADSRStage::Release;
          releaseStep();
        }
      } else {
        if (st == ADSRStage::Idle) st = ADSRStage::Attack;
        switch (st) {
          case ADSRStage::Attack:
            if (attack <= 0.0) {
              lv = 1.0;
              st = ADSRStage::Decay;
            } else {
              lv = (lv - 1.001) * cA + 1.001;
              if (lv >= 1.0) {
                lv = 1.0;
                st = ADSRStage::Decay;
              }
            }
            break;
          case ADSRStage::Decay:
            if (decay <= 0.0) {
              lv = S;
              st = ADSRStage::Sustain;
            } else {
              lv = (lv - decayTarget) * cD + decayTarget;
              if (S >= lv) {
                lv = S;
                st = ADSRStage::Sustain;
              }
            }
            break;
          case ADSRStage::Sustain: lv = S; break;
          case ADSRStage::Release: releaseStep(); break;
          default: break;
        }
      }
      out[i] = lv * (i < inCount ? in[i] : 0.0);
    }
    level = lv;
    state = st;
  }
};

} // namespace Engine::Util
