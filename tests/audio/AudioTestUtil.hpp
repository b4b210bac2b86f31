#pragma once
// Helpers shared by the audio tests: unique temp paths, tones, WAV analysis.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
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

// The samples without runs of at least minRun exact zeros: a scheduling
// stall at stream start can make the callback pad with a period of silence.
inline std::vector<double> withoutGaps(const std::vector<double>& s, size_t minRun = 32)
{
    std::vector<double> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t j = i;
        while (j < s.size() && s[j] == 0.0)
            ++j;
        if (j - i < minRun)
            out.insert(out.end(), s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(j));
        if (j < s.size())
            out.push_back(s[j]);
        i = j + 1;
    }
    return out;
}

// Frequency from the median spacing of rising zero crossings (interpolated
// between samples), so a stray gap of silence does not move the estimate.
inline double estimateFrequency(const std::vector<double>& s, int rate)
{
    std::vector<double> at;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0.0 && s[i] >= 0.0)
            at.push_back(static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
    if (at.size() < 3)
        return 0.0;
    std::vector<double> spacing;
    for (size_t i = 1; i < at.size(); ++i)
        spacing.push_back(at[i] - at[i - 1]);
    std::nth_element(spacing.begin(), spacing.begin() + static_cast<long>(spacing.size() / 2), spacing.end());
    return rate / spacing[spacing.size() / 2];
}

} // namespace ZvTest
