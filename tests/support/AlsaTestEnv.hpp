#pragma once
// Points ALSA at the test devices (tests/support/alsa). Call before the first
// device is opened in the process; link the CMake target zv_alsa_test_env.
#include <alsa/asoundlib.h>

#include <cstdlib>
#include <string>

namespace ZvTest {

enum class AlsaDevice {
    FastTap,   // "default" -> file tap -> null: faster than real time
    PacedTap,  // "default" -> file tap -> paced null: real time
    Paced,     // "default" -> paced null
    PacedXrun, // "default" -> paced null that reports under-runs
    Missing,   // "default" PCM cannot be opened
    NoControl, // system configuration only: without a sound card nothing is listed
};

inline const char* alsaTestConfigPath() { return ZV_ALSA_TEST_CONF; }

// wavPath receives the stream as 16-bit WAV for the tap devices.
inline void useAlsaTestDevice(AlsaDevice device, const std::string& wavPath = "/dev/null")
{
    const char* pcm = "zv_tap_fast";
    switch (device) {
    case AlsaDevice::FastTap: pcm = "zv_tap_fast"; break;
    case AlsaDevice::PacedTap: pcm = "zv_tap_paced"; break;
    case AlsaDevice::Paced: pcm = "zv_paced"; break;
    case AlsaDevice::PacedXrun: pcm = "zv_paced_xrun"; break;
    case AlsaDevice::Missing: pcm = "zv_missing"; break;
    case AlsaDevice::NoControl: pcm = "zv_missing"; break;
    }
    if (device == AlsaDevice::NoControl)
        ::setenv("ALSA_CONFIG_PATH", ZV_SYSTEM_ALSA_CONF, 1);
    else
        ::setenv("ALSA_CONFIG_PATH", ZV_SYSTEM_ALSA_CONF ":" ZV_ALSA_TEST_CONF, 1);
    ::setenv("ZV_ALSA_TEST_PCM", pcm, 1);
    ::setenv("ZV_ALSA_TEST_FILE", wavPath.c_str(), 1);
    snd_config_update_free_global();
}

// True when the machine has a sound card of its own (then "no device" cannot be staged).
inline bool hasRealSoundCard()
{
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
}

} // namespace ZvTest
