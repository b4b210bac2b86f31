#include "engine/util/ADSRCurve.hpp"

#include <cmath>

#include "engine/util/ADSRLevels.hpp"
#include "engine/util/ExpADSR.hpp"

namespace Engine::Util {

bool ADSRCurve::reach(const Key& k, std::size_t upTo, bool mayRestart) {
  if (!started || !(k == key)) {
    if (!mayRestart) return false;
    key = k;
    started = true;
    levels.clear();
    decayFrom = sustainFrom = kNever;
    walkLevel = 0.0;
    walkStage = ADSRStage::Idle;
    levels.reserve(expectedLength(key));
  }
  if (sustainFrom != kNever || levels.size() >= upTo) return true;
  if (upTo > kMaxSamples) return false;
  const double cA = ExpADSR::coefficient(key.attack, key.sampleRate);
  const double cD = ExpADSR::coefficient(key.decay, key.sampleRate);
  while (levels.size() < upTo) {
    // the release is never reached with the gate held from silence
    ExpADSR::gatedStep(walkLevel, walkStage, key.attack, key.decay, 0.0, cA, cD, 0.0, key.sustain);
    levels.push_back(walkLevel);
    const std::size_t i = levels.size() - 1;
    if (walkStage != ADSRStage::Attack && decayFrom == kNever) decayFrom = i;
    if (walkStage == ADSRStage::Sustain) {
      sustainFrom = i;
      break;
    }
  }
  return true;
}

std::size_t ADSRCurve::expectedLength(const Key& k) {
  // the attack takes its time; the decay its time for each ln(1001) it falls
  double samples = 64.0;
  if (k.attack > 0.0) samples += k.attack * k.sampleRate;
  if (k.decay > 0.0 && k.sustain < 1.0)
    samples += k.decay * k.sampleRate * std::log((1.001 - k.sustain) / 0.001) / 6.90875477931522;
  if (!(samples < static_cast<double>(kMaxSamples))) return kMaxSamples;
  return static_cast<std::size_t>(samples);
}

void ADSRCurve::read(std::size_t from, std::size_t n, const double* in, std::size_t inEnd, double* out) const {
  // past the stored course: the sustain level
  applyLevels(levels, from, n, key.sustain, in, inEnd, out);
}

} // namespace Engine::Util
