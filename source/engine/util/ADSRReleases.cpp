#include "engine/util/ADSRReleases.hpp"

#include <algorithm>
#include <cmath>

#include "engine/util/ADSRLevels.hpp"
#include "engine/util/ExpADSR.hpp"

namespace Engine::Util {

std::size_t ADSRReleases::expectedLength(const Key& k) {
  // about ln((from + 0.001) / 0.0011) / ln(1001) of the release time
  double expected = 64.0;
  if (k.from > 0.0001 && k.release > 0.0)
    expected += k.release * k.sampleRate * std::log((k.from + 0.001) / 0.0011) / 6.90875477931522;
  return expected < static_cast<double>(kMaxSamples) ? static_cast<std::size_t>(expected) : kMaxSamples;
}

std::size_t ADSRReleases::start(const Key& k) {
  for (std::size_t c = 0; c < kCourses; ++c) {
    Course& r = courses[c];
    if (r.used && r.key == k) {
      r.started = ++starts;
      return c;
    }
  }
  if (!(k == k)) return kNone; // NaN settings never match a kept course
  const std::size_t need = expectedLength(k);
  // The least recently started course gives way; one that already has room
  // for the new course goes first, so that once the usual lengths have been
  // met no start allocates.
  std::size_t oldest = 0, roomy = kNone;
  for (std::size_t c = 0; c < kCourses; ++c) {
    const Course& r = courses[c];
    if (!r.used || (courses[oldest].used && r.started < courses[oldest].started)) oldest = c;
    if (r.levels.capacity() >= need &&
        (roomy == kNone || !r.used || (courses[roomy].used && r.started < courses[roomy].started)))
      roomy = c;
  }
  const std::size_t chosen = roomy != kNone ? roomy : oldest;
  Course& r = courses[chosen];
  r.key = k;
  r.used = true;
  r.started = ++starts;
  r.levels.clear();
  r.silentFrom = kNone;
  r.walkLevel = k.from;
  r.walkStage = ADSRStage::Release;
  // stored without growing, with room for a release of these settings from
  // the full level, the longest the course can be given later
  if (r.levels.capacity() < need) {
    Key full = k;
    full.from = std::max(k.from, 1.0);
    r.levels.reserve(expectedLength(full));
  }
  return chosen;
}

bool ADSRReleases::reach(std::size_t c, const Key& k, std::size_t upTo) {
  if (c >= kCourses) return false;
  Course& r = courses[c];
  if (!r.used || !(r.key == k)) return false;
  if (r.silentFrom != kNone || r.levels.size() >= upTo) return true;
  // Tested before walking, so a refused request leaves the course unchanged.
  if (upTo > kMaxSamples) return false;
  const double cR = ExpADSR::coefficient(k.release, k.sampleRate);
  while (r.levels.size() < upTo) {
    ExpADSR::releaseStep(r.walkLevel, r.walkStage, k.release, cR);
    r.levels.push_back(r.walkLevel);
    if (r.walkStage == ADSRStage::Idle) {
      r.silentFrom = r.levels.size() - 1;
      break;
    }
  }
  return true;
}

void ADSRReleases::read(std::size_t c, std::size_t from, std::size_t n, const double* in, std::size_t inEnd,
                        double* out) const {
  // past the course: silence
  applyLevels(courses[c].levels, from, n, 0.0, in, inEnd, out);
}

} // namespace Engine::Util
