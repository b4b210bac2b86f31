#pragma once
// Shared by the fuzz targets: a scratch directory of this process (in memory
// where the machine has /dev/shm) and whole-file writes into it.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ZvFuzz {

inline void removeScratch();

inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
        auto d = base / ("zv_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit(removeScratch);
        return d;
    }();
    return dir;
}

// Gone when the run ends (a crash leaves it for the report).
inline void removeScratch() {
    std::error_code ec;
    std::filesystem::remove_all(scratchDir(), ec);
}

inline std::string writeScratch(const std::string& name, const uint8_t* data, size_t size) {
    const std::filesystem::path p = scratchDir() / name;
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                               static_cast<std::streamsize>(size));
    return p.string();
}

// Stops the run with a report when an expectation does not hold.
#define ZV_FUZZ_CHECK(cond)                                                                  \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

} // namespace ZvFuzz
