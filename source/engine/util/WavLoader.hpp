#pragma once
// Sound files to WavData (libsndfile), plus raw little-endian PCM decoders.
// Stateless; any thread, though only the engine thread uses it.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace Engine::Util {

struct WavData {
    std::vector<double> samples; // mono after a stereo fold, else interleaved
    int sampleRate = 44100;
    uint16_t channels = 1;
    uint32_t frames = 0;
    std::string fileName; // last path component
    std::string path;     // as given to load
};

class WavLoader {
public:
    // Never throws for unreadable files: prints a line and returns the record
    // with its defaults and the two names set. Stereo folds to mono. Memory
    // follows the audio actually decoded, never the header's claim.
    static WavData load(const std::string& path);

    // count values each; bytes missing at the end of the stream read as 0.
    static std::vector<float> readPCM16(std::ifstream& in, unsigned int count);
    static std::vector<float> readPCM24(std::ifstream& in, unsigned int count);
    static std::vector<float> readPCMFloat32(std::ifstream& in, unsigned int count);
    // Little-endian signed 24-bit value, sign-extended.
    static int readInt24(const unsigned char* bytes);

    // Samples (frames times channels) decoded per libsndfile call; at least
    // one frame, however many channels the header names.
    static constexpr size_t chunkSamples = 16384;
};

} // namespace Engine::Util
