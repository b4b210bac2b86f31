#pragma once
// Keeps the calling thread's heap mapped: touches a stretch of heap once and
// keeps it with the process after it is freed, so the blocks and voice graphs
// made later (the first notes of a session) take pages that are already in
// memory instead of faulting them in during a block.
// Call once on the engine thread before the first block.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Engine::Util {

inline void warmHeap(std::size_t bytes) {
#if defined(__GLIBC__)
    constexpr std::size_t kPiece = 256 * 1024;
    // pieces of this size come from the heap, and freed memory is not given back
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kPiece));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes));
    std::vector<void*> pieces;
    pieces.reserve(bytes / kPiece + 1);
    for (std::size_t done = 0; done < bytes; done += kPiece) {
        void* p = std::malloc(kPiece);
        if (!p) break;
        std::memset(p, 0, kPiece);
        pieces.push_back(p);
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) std::free(*it);
#else
    (void)bytes;
#endif
}

} // namespace Engine::Util
