#pragma once
#include <chrono>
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
    // Waits until at most `frames` frames are queued for the device (never
    // fewer than the device takes at once), or `timeout` passes. Backends
    // without a queue of their own return at once.
    virtual void waitUntilQueuedAtMost(size_t /*frames*/, std::chrono::milliseconds /*timeout*/) {}
    // Output stops: the queued frames fade to zero over the next `frames`
    // and the rest is dropped, so the sound ends soon and without a click.
    virtual void fadeOutQueued(size_t /*frames*/) {}
    // Output starts again: the next `frames` written rise from zero.
    virtual void fadeInNext(size_t /*frames*/) {}
};

} // namespace Engine::Core
