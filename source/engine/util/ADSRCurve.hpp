#pragma once
// The gated course of an exponential ADSR from silence: attack, decay, then
// the sustain level, one level per sample. Every voice of an instrument that
// starts a note walks the same course, so it is computed once, as far as the
// voices have got, and read by all of them. Engine thread only.

#include <cstddef>
#include <limits>
#include <vector>

#include "engine/util/ADSRReleases.hpp"
#include "engine/util/ADSRStage.hpp"

namespace Engine::Util {

class ADSRCurve {
public:
  // A course longer than this (about 12 s at 44.1 kHz) is left to the voices.
  static constexpr std::size_t kMaxSamples = std::size_t{1} << 19;

  struct Key {
    double sampleRate = 0.0, attack = 0.0, decay = 0.0, sustain = 0.0;
    bool operator==(const Key&) const = default;
  };

  // Makes levels 0 .. upTo - 1 known (or all of them up to the sustain). A
  // course of other settings is dropped and restarted when mayRestart,
  // otherwise refused. False when refused or too long.
  bool reach(const Key& k, std::size_t upTo, bool mayRestart);

  // out[i] = level(from + i) * in[i] for i < n; input past inEnd reads as 0.
  void read(std::size_t from, std::size_t n, const double* in, std::size_t inEnd, double* out) const;

  // The releases the voices on this course start.
  ADSRReleases releases;

  // Level and stage after sample i (known up to where reach got).
  double levelAt(std::size_t i) const { return i < levels.size() ? levels[i] : key.sustain; }
  ADSRStage stageAfter(std::size_t i) const {
    return i >= sustainFrom ? ADSRStage::Sustain : i >= decayFrom ? ADSRStage::Decay : ADSRStage::Attack;
  }

private:
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  // About how many samples the course takes to the sustain, so that it is
  // stored without growing.
  static std::size_t expectedLength(const Key& k);

  Key key;
  bool started = false;
  std::vector<double> levels;
  std::size_t decayFrom = kNever;   // first sample after which the stage is the decay
  std::size_t sustainFrom = kNever; // first sample at the sustain level
  double walkLevel = 0.0;
  ADSRStage walkStage = ADSRStage::Idle;
};

} // namespace Engine::Util
