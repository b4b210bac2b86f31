#pragma once
#include <cstddef>

namespace Engine::Core {

// Where rendered blocks go. All operations are called from the engine thread.
class IAudioOutputBackend {
public:
    virtual ~IAudioOutputBackend() = default;
    // Acquires and starts the device; true on success.
    virtual bool open() = 0;
    // Stops and releases the device; safe when never opened or already closed.
    virtual void close() = 0;
    // count samples interleaved by channel (mono: one per frame).
    virtual void write(const double* samples, size_t count) = 0;
};

} // namespace Engine::Core
