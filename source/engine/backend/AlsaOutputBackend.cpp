/*
 * Plays blocks of double samples through a blocking ALSA stream, converting them to float first.
 * open sets the pcm handle that write and close test, and a failed open leaves it null. Failures
 * go into one error slot that keeps the latest code and text until clearError. write handles
 * stream errors by kind and carries on with the frames ALSA has not yet taken.
 */
#include "engine/backend/AlsaOutputBackend.hpp"

#include <cerrno>

namespace Engine::Core {

AlsaOutputBackend::~AlsaOutputBackend() { close(); }

void AlsaOutputBackend::setError(const char* where, int code)
{
    errorCode = code;
    errorText = std::string(where) + ": " + snd_strerror(code);
}

void AlsaOutputBackend::clearError()
{
    errorCode = 0;
    errorText.clear();
}

bool AlsaOutputBackend::open()
{
    int e = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (e < 0) {
        pcm = nullptr;
        setError("snd_pcm_open", e);
        return false;
    }
    // The 1 lets ALSA resample when the device cannot run at sampleRate. The latency is in
    // microseconds: 500000 is half a second, or 22050 frames at 44100 Hz.
    e = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                           sampleRate, 1, latencyMicros);
    if (e < 0) {
        setError("snd_pcm_set_params", e);
        snd_pcm_close(pcm);
        pcm = nullptr;
        return false;
    }
    return true;
}

void AlsaOutputBackend::write(const double* samples, size_t count)
{
    if (pcm == nullptr || samples == nullptr || count == 0) {
        setError("write", -EINVAL);
        return;
    }
    if (floatBuffer.size() < count)
        floatBuffer.resize(count);
    for (size_t i = 0; i < count; ++i)
        floatBuffer[i] = static_cast<float>(samples[i]);

    auto frames = static_cast<snd_pcm_uframes_t>(count / channels);
    const float* p = floatBuffer.data();
    while (frames > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, p, frames);
        if (n > 0) {
            frames -= static_cast<snd_pcm_uframes_t>(n);
            // ALSA counts frames, the pointer counts samples. If 300 of 512 frames were taken, the
            // next pass offers the remaining 212.
            p += static_cast<size_t>(n) * channels;
        } else if (n == 0) {
            int e = snd_pcm_prepare(pcm);
            if (e < 0) {
                setError("snd_pcm_prepare after 0 write", e);
                return;
            }
        } else if (n == -EPIPE) {
            // The error is recorded even when the restart works, so lastErrorNo can be nonzero
            // after a block that was played in full. An under-run stream takes no data until it is
            // prepared again.
            setError("snd_pcm_writei: XRUN", -EPIPE);
            int e = snd_pcm_prepare(pcm);
            if (e < 0) {
                setError("snd_pcm_prepare after XRUN", e);
                return;
            }
        } else if (n == -ESTRPIPE) {
            setError("snd_pcm_writei: ESTRPIPE", -ESTRPIPE);
            int e = snd_pcm_resume(pcm);
            if (e < 0) {
                // Not every device can resume after a suspend; preparing restarts the stream
                // instead, and only failure of both gives up the block.
                e = snd_pcm_prepare(pcm);
                if (e < 0) {
                    setError("snd_pcm_resume/prepare", e);
                    return;
                }
            }
        } else {
            int e = snd_pcm_recover(pcm, static_cast<int>(n), 0);
            if (e < 0) {
                setError("snd_pcm_recover", e);
                return;
            }
        }
    }
}

void AlsaOutputBackend::close()
{
    // Makes a second close harmless, such as the destructor's after an explicit one.
    if (pcm == nullptr)
        return;
    // -ENOTTY: the device cannot drop; nothing to undo then.
    int e = snd_pcm_drop(pcm);
    if (e < 0 && e != -ENOTTY) {
        setError("snd_pcm_drop", e);
        int e2 = snd_pcm_drain(pcm);
        if (e2 < 0)
            setError("snd_pcm_drain", e2);
    }
    snd_pcm_close(pcm);
    pcm = nullptr;
}

} // namespace Engine::Core
