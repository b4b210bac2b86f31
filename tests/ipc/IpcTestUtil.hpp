#pragma once
// Helpers for tests that use shared memory: unique segment names, polling an
// inbox with a generous bound, and checking whether a segment exists.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ipc/SharedMemory/SharedMemory.hpp"

namespace ipctest {

inline std::string uniqueName(const std::string& tag) {
    return "zv_test_" + std::to_string(getpid()) + "_" + tag;
}

inline bool segmentExists(const std::string& name) {
    const int fd = shm_open(IPC::SharedMemory::objectName(name).c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

inline void removeSegment(const std::string& name) {
    shm_unlink(IPC::SharedMemory::objectName(name).c_str());
}

// Takes the oldest inbox text, waiting up to `bound` for one.
inline std::optional<std::string> popInbox(IPC::SharedMemory& shm,
                                           std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    do {
        {
            std::lock_guard<std::mutex> lock(shm.inboxMutex);
            if (!shm.inbox.empty()) {
                std::string text = std::move(shm.inbox.front());
                shm.inbox.pop_front();
                return text;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

// Removes the named segments when the test ends.
struct SegmentCleanup {
    std::vector<std::string> names;
    ~SegmentCleanup() {
        for (const auto& n : names) removeSegment(n);
    }
};

} // namespace ipctest
