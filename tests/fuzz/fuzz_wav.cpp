// A sound file decoded by the WAV reader.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.hpp"
#include "engine/util/WavLoader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ZvFuzz::writeScratch("sound.wav", data, size);
    const Engine::Util::WavData wav = Engine::Util::WavLoader::load(path);
    // There is no failure branch: undecodable bytes must meet these checks too. Samples are
    // counted across channels, so 100 stereo frames need 200.
    ZV_FUZZ_CHECK(wav.fileName == "sound.wav");
    ZV_FUZZ_CHECK(wav.channels >= 1);
    ZV_FUZZ_CHECK(wav.samples.size() == static_cast<std::size_t>(wav.frames) * wav.channels);
    return 0;
}
