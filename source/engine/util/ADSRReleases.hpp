#pragma once
// Release courses of an exponential ADSR, each from one exact level down to
// silence, one level per sample. Notes of a pattern are released at a few
// block-aligned points of the same gated course, so their voices start the
// same few releases; each is computed once and read by all of them. A few
// courses are kept; for a new one the least recently started course with
// room for it is given up, else the least recently started. Engine thread
// only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/util/ADSRStage.hpp"

namespace Engine::Util {

class ADSRReleases {
public:
  static constexpr std::size_t kCourses = 8;
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // A release longer than this (about 12 s at 44.1 kHz) is left to the voices.
  static constexpr std::size_t kMaxSamples = std::size_t{1} << 19;

  struct Key {
    double sampleRate = 0.0, release = 0.0, from = 0.0;
    bool operator==(const Key&) const = default;
  };

  // The course that releases from k.from with k's settings: a kept one, or a
  // new one in place of the least recently started.
  std::size_t start(const Key& k);
  // Makes levels 0 .. upTo - 1 of course c known (or all up to silence).
  // False when c no longer holds k (given up for another) or is too long.
  bool reach(std::size_t c, const Key& k, std::size_t upTo);
  // out[i] = level(from + i) * in[i] for i < n; input past inEnd reads as 0.
  void read(std::size_t c, std::size_t from, std::size_t n, const double* in, std::size_t inEnd,
            double* out) const;
  double levelAt(std::size_t c, std::size_t i) const {
    const Course& r = courses[c];
    return i < r.levels.size() ? r.levels[i] : 0.0;
  }
  ADSRStage stageAfter(std::size_t c, std::size_t i) const {
    return i >= courses[c].silentFrom ? ADSRStage::Idle : ADSRStage::Release;
  }

private:
  // Levels a release with k's settings stores, about (capped at kMaxSamples).
  static std::size_t expectedLength(const Key& k);

  struct Course {
    Key key;
    bool used = false;
    std::uint64_t started = 0;
    std::vector<double> levels;
    std::size_t silentFrom = kNone; // first sample at 0, the stage idle
    double walkLevel = 0.0;
    ADSRStage walkStage = ADSRStage::Release;
  };

  std::array<Course, kCourses> courses{};
  std::uint64_t starts = 0;
};

} // namespace Engine::Util
