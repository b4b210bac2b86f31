// Internal declarations shared by the library's units (GUI thread only).
#pragma once

#include "lvgl.h"

#include <cstdio>
#include <cstdlib>

namespace lvgl {

[[noreturn]] void fatal(const char * what);

// Allocates a zero-initialised T with new; aborts on failure instead of throwing.
template <typename T, typename... A> T * make(A &&... args)
{
    try {
        return new T(static_cast<A &&>(args)...);
    } catch (...) {
        fatal("out of memory");
    }
}

} // namespace lvgl
