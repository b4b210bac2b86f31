#pragma once
// Counts heap allocations so a benchmark can report them per block.
// Replaces the global operator new/delete: include from one file per program.
#include <atomic>
#include <cstdlib>
#include <new>

namespace ZvBench {
inline std::atomic<long> heapAllocations{0};
// The same count for the calling thread alone.
inline thread_local long threadHeapAllocations = 0;
}

// (GCC flags malloc/free inside a replaced operator new/delete pair.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    ZvBench::heapAllocations.fetch_add(1, std::memory_order_relaxed);
    ++ZvBench::threadHeapAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
