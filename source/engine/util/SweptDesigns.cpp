/*
 * Keeps coefficient sets in lazily made pages, so one voice's design work can serve the others. A
 * caller tries find first and, on null, designs the chunk and hands it to store. Both split an
 * index alike: 70 is page 2, slot 6.
 */
#include "engine/util/SweptDesigns.hpp"

#include <cstring>

namespace Engine::Util {

SweptDesigns::SweptDesigns() = default;
SweptDesigns::~SweptDesigns() = default;

const SweptDesigns::Design* SweptDesigns::find(std::size_t index, int type, double sampleRate, double twoQ,
                                               const double* fc) const {
  if (index >= kChunks) return nullptr;
  const Page* page = pages[index / kPageChunks].get();
  // Slots start unwritten, so the flag must be checked before any field is read.
  if (!page || !page->stored[index % kPageChunks]) return nullptr;
  const Design& d = page->designs[index % kPageChunks];
  // Written as negated equality so that a NaN setting counts as a miss.
  if (d.type != type || !(d.sampleRate == sampleRate) || !(d.twoQ == twoQ)) return nullptr;
  // the same bits: the design is a function of them
  if (std::memcmp(d.fc, fc, sizeof d.fc) != 0) return nullptr;
  // Points into the page: a later store to this index overwrites what the caller sees.
  return &d;
}

void SweptDesigns::store(std::size_t index, int type, double sampleRate, double twoQ, const double* fc,
                         const double* b0, const double* a1, const double* a2) {
  if (index >= kChunks) return;
  auto& page = pages[index / kPageChunks];
  if (!page) {
    // the designs are left unwritten until stored: their memory costs nothing before
    page.reset(new Page);
  }
  Design& d = page->designs[index % kPageChunks];
  d.type = type;
  d.sampleRate = sampleRate;
  d.twoQ = twoQ;
  std::memcpy(d.fc, fc, sizeof d.fc);
  std::memcpy(d.b0, b0, sizeof d.b0);
  std::memcpy(d.a1, a1, sizeof d.a1);
  std::memcpy(d.a2, a2, sizeof d.a2);
  page->stored[index % kPageChunks] = true;
}

std::size_t SweptDesigns::pagesHeld() const {
  std::size_t n = 0;
  for (const auto& p : pages) n += p ? 1 : 0;
  return n;
}

} // namespace Engine::Util
