#pragma once
// A monotonic time source in nanoseconds, replaceable so that modules timed
// by the wall clock can be driven deterministically. Called on the engine
// thread by the modules that hold one.

#include <chrono>
#include <cstdint>
#include <functional>

namespace Engine::Util {

using MonotonicClock = std::function<std::int64_t()>;

inline std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace Engine::Util
