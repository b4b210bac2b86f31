#pragma once
// Filter coefficients designed for the chunks of a swept cutoff, kept by the
// chunk's place since the voice started. Every voice of an instrument sweeps
// its cutoff along the same envelope course, so the first voice to reach a
// chunk designs it and the others find the same cutoffs there and take its
// coefficients (the same values a design gives). Engine thread only.
//
// The chunks are kept in pages made when a chunk of theirs is first stored:
// a filter that never sweeps holds none, one whose envelope moves for a
// second holds that second's pages.

#include <array>
#include <cstddef>
#include <memory>

namespace Engine::Util {

class SweptDesigns {
public:
  static constexpr std::size_t kChunk = 64;
  // Chunks kept, from the start of a voice: about 3 s at 44.1 kHz.
  static constexpr std::size_t kChunks = 2048;
  // Chunks of one page: about 46 ms at 44.1 kHz, 66 kB.
  static constexpr std::size_t kPageChunks = 32;

  struct Design {
    int type;
    double sampleRate, twoQ;
    double fc[kChunk], b0[kChunk], a1[kChunk], a2[kChunk];
  };

  SweptDesigns();
  ~SweptDesigns();

  // The design stored for chunk `index` when it was made from the same
  // kChunk cutoffs and settings, else null.
  const Design* find(std::size_t index, int type, double sampleRate, double twoQ, const double* fc) const;
  // Keeps a chunk's design, in place of what chunk `index` held.
  void store(std::size_t index, int type, double sampleRate, double twoQ, const double* fc, const double* b0,
             const double* a1, const double* a2);

  // Pages made so far.
  std::size_t pagesHeld() const;

private:
  struct Page {
    Design designs[kPageChunks];
    bool stored[kPageChunks] = {};
  };
  std::array<std::unique_ptr<Page>, kChunks / kPageChunks> pages;
};

} // namespace Engine::Util
