/*
 * Keeps one slot of filter coefficients per chunk index; a lookup hits only if the slot was filled
 * from identical inputs, and a later store to that index replaces it.
 */
#include "engine/util/SweptDesigns.hpp"

#include <cstring>

namespace Engine::Util {

// new Design[] leaves the slots uninitialized, so the zeroed flags must be checked before a slot
// is read.
SweptDesigns::SweptDesigns() : designs(new Design[kChunks]), stored(kChunks, 0) {}

const SweptDesigns::Design* SweptDesigns::find(std::size_t index, int type, double sampleRate, double twoQ,
                                               const double* fc) const {
  if (index >= kChunks || !stored[index]) return nullptr;
  const Design& d = designs[index];
  // Written as negated equality, so a NaN setting never matches.
  if (d.type != type || !(d.sampleRate == sampleRate) || !(d.twoQ == twoQ)) return nullptr;
  // the same bits: the design is a function of them
  if (std::memcmp(d.fc, fc, sizeof d.fc) != 0) return nullptr;
  return &d;
}

void SweptDesigns::store(std::size_t index, int type, double sampleRate, double twoQ, const double* fc,
                         const double* b0, const double* a1, const double* a2) {
  // Chunks past the table are dropped, and find() keeps returning null for them.
  if (index >= kChunks) return;
  Design& d = designs[index];
  d.type = type;
  d.sampleRate = sampleRate;
  d.twoQ = twoQ;
  std::memcpy(d.fc, fc, sizeof d.fc);
  std::memcpy(d.b0, b0, sizeof d.b0);
  std::memcpy(d.a1, a1, sizeof d.a1);
  std::memcpy(d.a2, a2, sizeof d.a2);
  stored[index] = 1;
}

} // namespace Engine::Util
