/*
 * Computes release courses on demand: start finds or sets up a slot, reach walks it as far as a
 * reader needs, and read applies the stored levels. A voice has to call reach with its key before
 * read, since start may have given the slot to another release meanwhile.
 */
#include "engine/util/ADSRReleases.hpp"

#include <cmath>

#include "engine/util/ADSRLevels.hpp"
#include "engine/util/ExpADSR.hpp"

namespace Engine::Util {

std::size_t ADSRReleases::start(const Key& k) {
  std::size_t oldest = 0;
  for (std::size_t c = 0; c < kCourses; ++c) {
    Course& r = courses[c];
    if (r.used && r.key == k) {
      r.started = ++starts;
      return c;
    }
    // An unused slot beats a used one; among used slots the lowest start number is given up.
    if (!r.used || (courses[oldest].used && r.started < courses[oldest].started)) oldest = c;
  }
  if (!(k == k)) return kNone; // NaN settings never match a kept course
  Course& r = courses[oldest];
  r.key = k;
  r.used = true;
  r.started = ++starts;
  r.levels.clear();
  r.silentFrom = kNone;
  // The walk begins at from, but levels[0] will be the level one step later.
  r.walkLevel = k.from;
  r.walkStage = ADSRStage::Release;
  // about ln((from + 0.001) / 0.0011) / ln(1001) of the release time, stored without growing
  double expected = 64.0;
  // With from 1, release 0.5 s and 44100 Hz: 0.986 * 22050 + 64, about 21800 levels.
  if (k.from > 0.0001 && k.release > 0.0)
    expected += k.release * k.sampleRate * std::log((k.from + 0.001) / 0.0011) / 6.90875477931522;
  r.levels.reserve(expected < static_cast<double>(kMaxSamples) ? static_cast<std::size_t>(expected) : kMaxSamples);
  return oldest;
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
