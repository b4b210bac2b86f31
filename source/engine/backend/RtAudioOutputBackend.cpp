#include "engine/backend/RtAudioOutputBackend.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <unistd.h>

#include "common/Logger.hpp"

// RtAudio 6 reports errors by return value; 5 throws RtAudioError.
#if defined(RTAUDIO_VERSION_MAJOR) && RTAUDIO_VERSION_MAJOR >= 6
#define ZV_RTAUDIO_RETURNS_ERRORS 1
#else
#define ZV_RTAUDIO_RETURNS_ERRORS 0
#endif

namespace Engine::Core {

// ALSA explicitly: a running PulseAudio would otherwise be picked over it.
RtAudioOutputBackend::RtAudioOutputBackend() : rtAudio(RtAudio::LINUX_ALSA) {}

RtAudioOutputBackend::~RtAudioOutputBackend() { close(); }

void RtAudioOutputBackend::setError(const char* where, int code)
{
    errorCode = code;
    errorText = std::string(where) + " Error Code: " + std::to_string(code);
}

void RtAudioOutputBackend::clearError()
{
    errorCode = 0;
    errorText.clear();
}

void RtAudioOutputBackend::resetRing(size_t deviceFrames)
{
    // Twice the device buffer at least, so a callback always finds a whole buffer.
    capacityFrames = std::max(minCapacityFrames, 2 * deviceFrames);
    this->deviceFrames = deviceFrames;
    ringBuffer.assign(static_cast<size_t>(channels) * capacityFrames, 0.0);
    writeIndex = 0;
    readIndex = 0;
    bufferedFrames = 0;
    stalled = false;
}

unsigned int RtAudioOutputBackend::pickOutputDevice()
{
#if !ZV_RTAUDIO_RETURNS_ERRORS
    // RtAudio 5 lists ALSA's "default" last and reports the first card's hw
    // device as the default output; prefer the configured "default".
    for (unsigned int i = rtAudio.getDeviceCount(); i-- > 0;) {
        try {
            const RtAudio::DeviceInfo info = rtAudio.getDeviceInfo(i);
            if (info.name == "default" && info.outputChannels > 0)
                return i;
        } catch (const std::exception&) {
            // Not probeable: keep looking.
        }
    }
#endif
    return rtAudio.getDefaultOutputDevice();
}

bool RtAudioOutputBackend::open()
{
    // Already running: resetting the ring now would race the callback.
    if (isOpen)
        return true;
    if (rtAudio.getDeviceCount() == 0) {
        setError("open", -1);
        return false;
    }
    resetRing(requestedBufferFrames);

    RtAudio::StreamParameters out;
    out.deviceId = pickOutputDevice();
    out.nChannels = channels;
    out.firstChannel = 0;
    unsigned int bufferFrames = requestedBufferFrames;
    RtAudio::StreamOptions options;
    options.numberOfBuffers = devicePeriods;

#if ZV_RTAUDIO_RETURNS_ERRORS
    RtAudioErrorType rc = rtAudio.openStream(&out, nullptr, RTAUDIO_FLOAT32, sampleRate,
                                             &bufferFrames, &RtAudioOutputBackend::audioCallback,
                                             this, &options);
    if (rc != RTAUDIO_NO_ERROR) {
        setError("openStream", static_cast<int>(rc));
        return false;
    }
    // No callback runs before startStream, so the ring can still be resized.
    resetRing(bufferFrames);
    rc = rtAudio.startStream();
    if (rc != RTAUDIO_NO_ERROR) {
        setError("startStream", static_cast<int>(rc));
        return false;
    }
#else
    try {
        rtAudio.openStream(&out, nullptr, RTAUDIO_FLOAT32, sampleRate, &bufferFrames,
                           &RtAudioOutputBackend::audioCallback, this, &options);
    } catch (const RtAudioError& e) {
        setError("openStream", static_cast<int>(e.getType()));
        return false;
    } catch (const std::exception&) {
        setError("openStream", -1);
        return false;
    }
    resetRing(bufferFrames);
    try {
        rtAudio.startStream();
    } catch (const RtAudioError& e) {
        setError("startStream", static_cast<int>(e.getType()));
        return false;
    } catch (const std::exception&) {
        setError("startStream", -1);
        return false;
    }
#endif
    isOpen = true;
    return true;
}

void RtAudioOutputBackend::close()
{
    if (rtAudio.isStreamOpen()) {
#if ZV_RTAUDIO_RETURNS_ERRORS
        rtAudio.closeStream();
#else
        try {
            rtAudio.closeStream();
        } catch (const std::exception&) {
            // Closing is best effort; the stream is gone either way.
        }
#endif
    }
    isOpen = false;
    // Wake a writer that may wait for a callback that will not come.
    spaceAvailable.notify_all();
}

void RtAudioOutputBackend::write(const double* samples, size_t count)
{
    if (!isOpen || samples == nullptr || count < channels)
        return;
    size_t remaining = count / channels;
    const double* src = samples;
    bool dropped = false;
    {
        std::unique_lock<std::mutex> lock(ringMutex);
        while (remaining > 0) {
            if (bufferedFrames >= capacityFrames) {
                // The timeout restarts at every callback that makes room.
                // Once stalled, wait about a device buffer per block: the engine
                // loop keeps its pace and stays responsive until the device is back.
                bool room = spaceAvailable.wait_for(lock, stalled ? stalledWait : writeTimeout, [this] {
                    return bufferedFrames < capacityFrames || !isOpen;
                });
                if (!room || !isOpen) {
                    dropped = true;
                    break;
                }
            }
            const size_t n = std::min(remaining, capacityFrames - bufferedFrames);
            const size_t first = std::min(n, capacityFrames - writeIndex);
            std::copy_n(src, first * channels, ringBuffer.begin() + writeIndex * channels);
            if (first < n)
                std::copy_n(src + first * channels, (n - first) * channels, ringBuffer.begin());
            if (fadeInDone < fadeInLength) {
                const size_t k = std::min(n, fadeInLength - fadeInDone);
                const double length = static_cast<double>(fadeInLength);
                const size_t done = fadeInDone;
                scaleRing(writeIndex, k, [&](size_t i) { return static_cast<double>(done + i) / length; });
                fadeInDone += k;
            }
            bufferedFrames += n;
            writeIndex = (writeIndex + n) % capacityFrames;
            src += n * channels;
            remaining -= n;
        }
        if (!dropped)
            stalled = false;
        else if (stalled)
            return;
        else
            stalled = true;
    }
    if (dropped && isOpen)
        ZV_LOG(LogLevel::ERROR, "Audio device stopped pulling for %lld ms: dropping blocks",
               static_cast<long long>(writeTimeout.count()));
}

void RtAudioOutputBackend::waitUntilQueuedAtMost(size_t frames, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(ringMutex);
    if (!isOpen)
        return;
    // Below one device buffer a callback would find too little and play silence.
    const size_t limit = std::max(frames, deviceFrames);
    spaceAvailable.wait_for(lock, timeout, [&] { return bufferedFrames <= limit || !isOpen; });
}

void RtAudioOutputBackend::fadeOutQueued(size_t frames)
{
    std::lock_guard<std::mutex> lock(ringMutex);
    fadeInLength = 0;
    fadeInDone = 0;
    if (!isOpen || bufferedFrames == 0)
        return;
    const size_t fade = std::max<size_t>(1, std::min(frames, bufferedFrames));
    const double length = static_cast<double>(fade);
    scaleRing(readIndex, fade, [&](size_t i) { return 1.0 - static_cast<double>(i + 1) / length; });
    // Keep one whole device buffer: shorter, a callback would leave it queued.
    const size_t keep = std::min(capacityFrames, std::max(fade, deviceFrames));
    for (size_t i = fade; i < keep; ++i)
        std::fill_n(ringBuffer.begin() + static_cast<long>(((readIndex + i) % capacityFrames) * channels), channels, 0.0);
    bufferedFrames = keep;
    writeIndex = (readIndex + keep) % capacityFrames;
}

void RtAudioOutputBackend::fadeInNext(size_t frames)
{
    std::lock_guard<std::mutex> lock(ringMutex);
    fadeInLength = frames;
    fadeInDone = 0;
}

int RtAudioOutputBackend::audioCallback(void* outputBuffer, void* /*inputBuffer*/,
                                        unsigned int nFrames, double /*streamTime*/,
                                        RtAudioStreamStatus status, void* userData)
{
    auto* self = static_cast<RtAudioOutputBackend*>(userData);
    auto* out = static_cast<float*>(outputBuffer);
    // Reported before taking the ring's lock, straight to the descriptor:
    // no stdio lock is taken on this thread.
    if (status != 0) {
        self->underflows.fetch_add(1, std::memory_order_relaxed);
        static constexpr char msg[] = "Stream underflow detected!\n";
        [[maybe_unused]] ssize_t r = ::write(STDERR_FILENO, msg, sizeof msg - 1);
    }
    self->callbacks.fetch_add(1, std::memory_order_relaxed);
    const size_t ch = self->channels;
    {
        std::lock_guard<std::mutex> lock(self->ringMutex);
        const size_t n = nFrames;
        if (self->bufferedFrames < n) {
            std::fill_n(out, n * ch, 0.0f);
        } else {
            const size_t first = std::min(n, self->capacityFrames - self->readIndex);
            const double* ring = self->ringBuffer.data();
            const double* a = ring + self->readIndex * ch;
            for (size_t i = 0; i < first * ch; ++i)
                out[i] = static_cast<float>(a[i]);
            for (size_t i = 0; i < (n - first) * ch; ++i)
                out[first * ch + i] = static_cast<float>(ring[i]);
            self->bufferedFrames -= n;
            self->readIndex = (self->readIndex + n) % self->capacityFrames;
        }
        self->spaceAvailable.notify_one();
    }
    return 0;
}

} // namespace Engine::Core
