#pragma once
// Names of the program's two mailbox segments. When the environment sets
// ZEPHROVALUNE_SEGMENT_SUFFIX, it is appended to both, so that several
// instances (test runs) can share one machine.

#include <cstdlib>
#include <string>

#include "ipc/SharedMemory/SharedMemory.hpp"

namespace IPC {

inline std::string programSegmentName(const std::string& base) {
    const char* suffix = std::getenv("ZEPHROVALUNE_SEGMENT_SUFFIX");
    return suffix ? base + suffix : base;
}

} // namespace IPC
