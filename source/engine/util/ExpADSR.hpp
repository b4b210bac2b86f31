#pragma once
// Exponential attack-decay-sustain-release gain core.
// Pure block routine; called from the engine thread inside graph processing.

#include <cmath>
#include <cstddef>
#include <memory>

#include "engine/util/ADSRCurve.hpp"
#include "engine/util/ADSRStage.hpp"

namespace Engine::Util {

class ExpADSR {
public:
  ADSRStage state = ADSRStage::Idle;
  double level = 0.0;
  // When set, a gated run from silence, and a release, read their levels
  // from this curve, which copies of this envelope share; the levels are
  // the same.
  std::shared_ptr<ADSRCurve> curve;

  // exp(-ln(1001) / (T * sr)); 0 for T <= 0.
  static double coefficient(double seconds, double sr) {
    return seconds > 0.0 ? std::exp(-6.90875477931522 / (seconds * sr)) : 0.0;
  }

  // One gated sample: the attack, decay or sustain step (a gate coming back
  // during the release lets the release run on). Also the curve's step.
  static void gatedStep(double& lv, ADSRStage& st, double attack, double decay, double release, double cA,
                        double cD, double cR, double S) {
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
          const double decayTarget = S - 0.001;
          lv = (lv - decayTarget) * cD + decayTarget;
          if (S >= lv) {
            lv = S;
            st = ADSRStage::Sustain;
          }
        }
        break;
      case ADSRStage::Sustain: lv = S; break;
      case ADSRStage::Release: releaseStep(lv, st, release, cR); break;
      default: break;
    }
  }

  // One release sample; the stage is idle once the level is no longer above 1e-4.
  static void releaseStep(double& lv, ADSRStage& st, double release, double cR) {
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
  }

  // out[i] = envelope * in[i]; input samples past inCount read as 0.
  void process(const double* in, std::size_t inCount, double* out, std::size_t n, bool gate,
               double sr, double attack, double decay, double sustain, double release) {
    if (n == 0) return;
    if (curve && (gate ? readCurve(in, inCount, out, n, sr, attack, decay, sustain)
                       : readRelease(in, inCount, out, n, sr, release)))
      return;
    onCurve = false;
    onRelease = false;

    const double cA = coefficient(attack, sr);
    const double cD = coefficient(decay, sr);
    const double cR = coefficient(release, sr);
    const double S = sustain;
    double lv = level;
    ADSRStage st = state;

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
          releaseStep(lv, st, release, cR);
        }
      } else {
        gatedStep(lv, st, attack, decay, release, cA, cD, cR, S);
      }
      out[i] = lv * (i < inCount ? in[i] : 0.0);
    }
    level = lv;
    state = st;
  }

private:
  // A gated block on the shared curve: from silence, or going on from the
  // block before. False when the curve can't serve it (settings changed, or
  // too long a run); the level and stage are then untouched.
  bool readCurve(const double* in, std::size_t inCount, double* out, std::size_t n, double sr, double attack,
                 double decay, double sustain) {
    const bool fromSilence = state == ADSRStage::Idle && level == 0.0;
    if (!fromSilence && !(onCurve && (state == ADSRStage::Attack || state == ADSRStage::Decay))) return false;
    const std::size_t from = fromSilence ? 0 : curvePosition;
    const ADSRCurve::Key key{sr, attack, decay, sustain};
    if (!curve->reach(key, from + n, fromSilence)) return false;
    const std::size_t inEnd = inCount < n ? inCount : n;
    curve->read(from, n, in, inEnd, out);
    level = curve->levelAt(from + n - 1);
    state = curve->stageAfter(from + n - 1);
    curvePosition = from + n;
    onCurve = true;
    onRelease = false;
    return true;
  }

  // A released block on one of the shared release courses: from the level
  // the gate went off at, or going on from the block before. False when no
  // course can serve it; the level and stage are then untouched.
  bool readRelease(const double* in, std::size_t inCount, double* out, std::size_t n, double sr, double release) {
    if (state == ADSRStage::Idle || !(release > 0.0)) return false;
    ADSRReleases& courses = curve->releases;
    std::size_t from = 0;
    if (state != ADSRStage::Release) {
      releaseKey = {sr, release, level};
      releaseCourse = courses.start(releaseKey);
    } else if (onRelease && releaseKey.sampleRate == sr && releaseKey.release == release) {
      from = releasePosition;
    } else {
      return false;
    }
    if (!courses.reach(releaseCourse, releaseKey, from + n)) return false;
    const std::size_t inEnd = inCount < n ? inCount : n;
    courses.read(releaseCourse, from, n, in, inEnd, out);
    level = courses.levelAt(releaseCourse, from + n - 1);
    state = courses.stageAfter(releaseCourse, from + n - 1);
    releasePosition = from + n;
    onRelease = true;
    onCurve = false;
    return true;
  }

  bool onCurve = false;
  std::size_t curvePosition = 0;
  bool onRelease = false;
  std::size_t releasePosition = 0;
  std::size_t releaseCourse = ADSRReleases::kNone;
  ADSRReleases::Key releaseKey;
};

} // namespace Engine::Util
