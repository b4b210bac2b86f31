#pragma once
// Blocking float output on the ALSA device "default", written from the
// caller's thread (no ring, no thread of its own). Not locked: one thread
// (the engine thread) calls everything.
#include <alsa/asoundlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/backend/IAudioOutputBackend.hpp"

namespace Engine::Core {

class AlsaOutputBackend : public IAudioOutputBackend {
public:
    AlsaOutputBackend() = default;
    ~AlsaOutputBackend() override;
    AlsaOutputBackend(const AlsaOutputBackend&) = delete;
    AlsaOutputBackend& operator=(const AlsaOutputBackend&) = delete;

    bool open() override;
    void close() override;
    // Returns when ALSA took every frame, or a recovery failed (rest dropped).
    void write(const double* samples, size_t count) override;

    const std::string& lastError() const { return errorText; }
    int lastErrorNo() const { return errorCode; }
    void clearError();

    static constexpr unsigned int latencyMicros = 500000;

protected:
    void setError(const char* where, int code);

    snd_pcm_t* pcm = nullptr;
    int errorCode = 0;
    std::string errorText;
    uint32_t sampleRate = 44100;
    uint32_t channels = 1;
    // Conversion buffer, grown to the largest block seen.
    std::vector<float> floatBuffer;
};

} // namespace Engine::Core
