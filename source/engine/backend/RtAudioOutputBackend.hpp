#pragma once
// Mono float output on the default ALSA device through RtAudio, fed by a ring
// buffer. Engine thread: constructor, open, write (producer), close,
// destructor. Audio callback thread: audioCallback (consumer) only.
#include <RtAudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/backend/IAudioOutputBackend.hpp"

namespace Engine::Core {

class RtAudioOutputBackend : public IAudioOutputBackend {
public:
    RtAudioOutputBackend();
    ~RtAudioOutputBackend() override;
    RtAudioOutputBackend(const RtAudioOutputBackend&) = delete;
    RtAudioOutputBackend& operator=(const RtAudioOutputBackend&) = delete;

    bool open() override;
    void close() override;
    // Returns once every frame is in the ring. A ring that stays full for
    // writeTimeout (device no longer pulling) drops the rest of the block with
    // one ERROR line; later blocks of the stall wait stalledWait, then drop.
    void write(const double* samples, size_t count) override;
    void waitUntilQueuedAtMost(size_t frames, std::chrono::milliseconds timeout) override;
    // The faded frames are padded with silence to one device buffer, which
    // a callback takes whole.
    void fadeOutQueued(size_t frames) override;
    void fadeInNext(size_t frames) override;

    // RtAudio stream callback; userData is the backend.
    static int audioCallback(void* outputBuffer, void* inputBuffer, unsigned int nFrames,
                             double streamTime, RtAudioStreamStatus status, void* userData);

    // Callbacks run since construction (any thread may read it).
    uint64_t callbackCount() const { return callbacks.load(std::memory_order_relaxed); }
    // Callbacks that reported an under-run of the device.
    uint64_t underflowCount() const { return underflows.load(std::memory_order_relaxed); }

    static constexpr size_t minCapacityFrames = 8192;
    static constexpr unsigned int requestedBufferFrames = 512;
    // Device buffer in periods of requestedBufferFrames: the delay the
    // device adds on top of the ring.
    static constexpr unsigned int devicePeriods = 2;

protected:
    void setError(const char* where, int code);
    void clearError();
    // The ALSA "default" device when listed, else RtAudio's default output.
    unsigned int pickOutputDevice();
    // Allocates and empties the ring for a device buffer of deviceFrames.
    void resetRing(size_t deviceFrames);
    // Ring lock held: multiplies `count` frames from ring frame `start`
    // (wrapping) by gain(i), i counted from 0.
    template <typename Gain>
    void scaleRing(size_t start, size_t count, Gain gain)
    {
        for (size_t i = 0; i < count; ++i) {
            const size_t frame = (start + i) % capacityFrames;
            const double g = gain(i);
            for (size_t c = 0; c < channels; ++c)
                ringBuffer[frame * channels + c] *= g;
        }
    }

    RtAudio rtAudio;
    uint32_t sampleRate = 44100;
    uint32_t channels = 1;
    std::vector<double> ringBuffer;
    size_t writeIndex = 0;
    size_t readIndex = 0;
    size_t bufferedFrames = 0;
    size_t capacityFrames = minCapacityFrames;
    // Frames the device takes per callback.
    size_t deviceFrames = requestedBufferFrames;
    // Fade-in still to apply to written frames: its length, and frames done.
    size_t fadeInLength = 0;
    size_t fadeInDone = 0;
    std::mutex ringMutex;
    std::condition_variable spaceAvailable;
    std::string errorText;
    int errorCode = 0;
    bool isOpen = false;

    std::chrono::milliseconds writeTimeout{2000};
    std::chrono::milliseconds stalledWait{12};
    // Set while writes are being dropped, so a stall is reported once.
    bool stalled = false;
    std::atomic<uint64_t> callbacks{0};
    std::atomic<uint64_t> underflows{0};
};

} // namespace Engine::Core
