#pragma once
// Helpers shared by the audio tests: unique temp paths, tones, WAV analysis.
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ZvTest {

inline std::string tempPath(const std::string& stem, const std::string& ext = ".wav")
{
    static int serial = 0;
    return (std::filesystem::temp_directory_path() /
            ("zv_" + stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ext))
        .string();
}

// One block of a sine tone, continuing from frame `start`.
inline std::vector<double> sineBlock(double freq, size_t start, size_t frames, double amp = 0.5,
                                     double rate = 44100.0)
{
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = amp * std::sin(2.0 * M_PI * freq * static_cast<double>(start + i) / rate);
    return out;
}

struct WavContents {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    std::vector<double> samples;
};

inline WavContents readWav(const std::string& path)
{
    WavContents w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return w;
    w.ok = true;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_count_t got = sf_readf_double(f, w.samples.data(), info.frames);
    w.samples.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
    sf_close(f);
    return w;
}

// Frequency estimated from rising zero crossings of a mono signal.
inline double estimateFrequency(const std::vector<double>& s, int rate)
{
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0 && s[i] >= 0.0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

} // namespace ZvTest
