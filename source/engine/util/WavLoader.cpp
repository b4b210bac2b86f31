/*
 * Decodes sound files through libsndfile into WavData records of doubles, and separately turns raw
 * PCM bytes from an open stream into floats. load checks the header's counts, decodes in chunks
 * until the claimed frames are reached or the file runs short, then averages two channels into
 * one. The raw readers share readBytes and never pass through load. Nothing is kept between calls.
 */
#include "engine/util/WavLoader.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Engine::Util {

namespace {

// Both separators count, so "a/b\c.wav" gives "c.wav"; a path ending in a separator gives an empty
// name.
std::string lastComponent(const std::string& path)
{
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Reads `bytes` bytes; whatever the stream does not deliver stays zero.
std::vector<unsigned char> readBytes(std::ifstream& in, size_t bytes)
{
    std::vector<unsigned char> raw(bytes, 0);
    if (bytes > 0)
        in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(bytes));
    return raw;
}

} // namespace

WavData WavLoader::load(const std::string& path)
{
    WavData data;
    data.fileName = lastComponent(path);
    data.path = path;

    SF_INFO info;
    // libsndfile wants the format field zero when a file is opened for reading.
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // No handle exists after a failed open, so the null argument asks for the library's last
        // open error.
        std::printf("Impossible d'ouvrir le fichier %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return data;
    }
    std::printf("Ouvert %s: %d canaux, %lld frames\n", path.c_str(), info.channels,
                static_cast<long long>(info.frames));

    // The record holds 16-bit channels and 32-bit frames: refuse anything larger.
    if (info.channels <= 0 || info.channels > std::numeric_limits<uint16_t>::max() ||
        info.frames < 0 || static_cast<uint64_t>(info.frames) > std::numeric_limits<uint32_t>::max()) {
        std::printf("Impossible d'ouvrir le fichier %s: %s\n", path.c_str(),
                    "header claims more than a sample can hold");
        sf_close(file);
        return data;
    }
    const auto channels = static_cast<size_t>(info.channels);
    const auto claimed = static_cast<uint64_t>(info.frames);

    // Decode in chunks, so a header claiming more than the file holds costs
    // no more memory than the audio that is really there.
    const size_t framesPerChunk = std::max<size_t>(1, chunkSamples / channels);
    std::vector<double> decoded;
    std::vector<double> chunk;
    uint64_t got = 0;
    while (got < claimed) {
        // Stereo asks for 16384 / 2 = 8192 frames at a time, the last pass for what is left of the
        // claim.
        const auto want = static_cast<sf_count_t>(std::min<uint64_t>(framesPerChunk, claimed - got));
        // At most max(chunkSamples, channels) values, whatever the header claims.
        chunk.resize(static_cast<size_t>(want) * channels);
        const sf_count_t n = sf_readf_double(file, chunk.data(), want);
        if (n <= 0)
            break;
        // Only the first n frames are fresh; after a short read the tail of chunk is not audio
        // from this call.
        decoded.insert(decoded.end(), chunk.begin(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(n) * channels));
        got += static_cast<uint64_t>(n);
        if (n < want)
            break;
    }
    sf_close(file);

    data.sampleRate = info.samplerate;
    data.channels = static_cast<uint16_t>(channels);
    data.frames = static_cast<uint32_t>(got); // a short file gives what was read
    // Left 0.5 and right -0.25 give 0.125. frames counts per channel, so it stays right after the
    // fold.
    if (channels == 2) {
        data.samples.resize(static_cast<size_t>(got));
        for (size_t i = 0; i < data.samples.size(); ++i)
            data.samples[i] = (decoded[2 * i] + decoded[2 * i + 1]) * 0.5;
        data.channels = 1;
    } else {
        data.samples = std::move(decoded);
    }
    return data;
}

int WavLoader::readInt24(const unsigned char* bytes)
{
    uint32_t v = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                 (static_cast<uint32_t>(bytes[2]) << 16);
    // Bit 23 is the sign: bytes 00 00 80 give 0x00800000, filled up to 0xFF800000, which is
    // -8388608.
    if (bytes[2] & 0x80)
        v |= 0xFF000000u;
    return static_cast<int>(v);
}

std::vector<float> WavLoader::readPCM16(std::ifstream& in, unsigned int count)
{
    const auto raw = readBytes(in, static_cast<size_t>(count) * 2);
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        // Low byte first, whatever the host's byte order: 00 80 gives 0x8000, read as -32768 and
        // scaled to -1.0.
        const auto v = static_cast<int16_t>(static_cast<uint16_t>(raw[2 * i]) |
                                            (static_cast<uint16_t>(raw[2 * i + 1]) << 8));
        out[i] = static_cast<float>(v) / 32768.0f;
    }
    return out;
}

std::vector<float> WavLoader::readPCM24(std::ifstream& in, unsigned int count)
{
    const auto raw = readBytes(in, static_cast<size_t>(count) * 3);
    std::vector<float> out(count);
    // A float holds every 24-bit integer exactly, so results run from -1.0 to 8388607 / 8388608
    // without rounding.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(readInt24(&raw[3 * i])) / 8388608.0f;
    return out;
}

std::vector<float> WavLoader::readPCMFloat32(std::ifstream& in, unsigned int count)
{
    const auto raw = readBytes(in, static_cast<size_t>(count) * 4);
    std::vector<float> out(count);
    // Bits are copied unscaled, so values beyond [-1, 1] pass through; the test keeps empty
    // vectors' pointers out of memcpy.
    if (count > 0)
        std::memcpy(out.data(), raw.data(), static_cast<size_t>(count) * 4);
    return out;
}

} // namespace Engine::Util
