#pragma once
// Flush-to-zero / denormals-are-zero control for the calling thread.
// Call enableDenormalFlush() once at the start of the engine thread (and of any
// thread that runs audio processing); the setting is per thread.

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define ZV_DENORMALS_X86 1
#elif defined(__aarch64__)
#define ZV_DENORMALS_ARM64 1
#endif

namespace Engine::Util {

#if defined(ZV_DENORMALS_X86)
inline constexpr unsigned kFlushBits = 0x8040u; // FTZ (bit 15) | DAZ (bit 6)
inline unsigned readFpControl() { return _mm_getcsr(); }
inline void writeFpControl(unsigned v) { _mm_setcsr(v); }
#elif defined(ZV_DENORMALS_ARM64)
inline constexpr unsigned long kFlushBits = 1ul << 24; // FPCR.FZ
inline unsigned long readFpControl() {
  unsigned long v;
  asm volatile("mrs %0, fpcr" : "=r"(v));
  return v;
}
inline void writeFpControl(unsigned long v) { asm volatile("msr fpcr, %0" : : "r"(v)); }
#endif

// Turns on FTZ/DAZ for the calling thread. Returns true when the platform supports it.
inline bool enableDenormalFlush() {
#if defined(ZV_DENORMALS_X86) || defined(ZV_DENORMALS_ARM64)
  writeFpControl(readFpControl() | kFlushBits);
  return true;
#else
  return false;
#endif
}

// Turns FTZ/DAZ off again for the calling thread.
inline void disableDenormalFlush() {
#if defined(ZV_DENORMALS_X86) || defined(ZV_DENORMALS_ARM64)
  writeFpControl(readFpControl() & ~kFlushBits);
#endif
}

// True when the calling thread flushes denormals.
inline bool denormalFlushEnabled() {
#if defined(ZV_DENORMALS_X86) || defined(ZV_DENORMALS_ARM64)
  return (readFpControl() & kFlushBits) == kFlushBits;
#else
  return false;
#endif
}

// Sets FTZ/DAZ for a scope and restores the previous mode on exit.
class ScopedDenormalFlush {
public:
  ScopedDenormalFlush() : wasOn(denormalFlushEnabled()) { enableDenormalFlush(); }
  ~ScopedDenormalFlush() {
    if (!wasOn) disableDenormalFlush();
  }
  ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
  ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
  bool wasOn;
};

} // namespace Engine::Util
