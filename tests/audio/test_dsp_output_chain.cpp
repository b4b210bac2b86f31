// The output chain on a real device path: factory "audio_out" -> RtAudio ->
// ALSA "default" -> WAV file tap -> paced or null device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "AudioTestUtil.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/backend/RtAudioOutputBackend.hpp"
#include "engine/module/AudioOutModule.hpp"
#include "support/AlsaTestEnv.hpp"

using namespace Engine;

namespace {
// Plays `seconds` of 440 Hz through the module in 512-frame blocks.
void playTone(Module::IModule& out, double seconds)
{
    Core::AudioContext ctx;
    auto in = out.getInputPortByName("AudioIn");
    // For 2.0 s this is 88200 frames. The loop below sends whole blocks, so it runs 173 times and
    // delivers 88576 frames, a little more than asked for.
    const auto total = static_cast<size_t>(seconds * 44100.0);
    for (size_t f = 0; f < total; f += 512) {
        // The running frame offset goes into each block so that the sine carries on across block
        // borders instead of starting again, which would disturb the frequency estimate.
        auto block = ZvTest::sineBlock(440.0, f, 512);
        in->receive(std::make_shared<Signal::AudioSignal>(std::move(block), 512));
        out.process(ctx);
    }
}

// Cuts samples that are exactly 0.0 from both ends and leaves zeros in the middle alone. For input
// that is all zeros the first loop moves a up to b, the second does not run, and the result is
// empty.
std::vector<double> trimSilence(const std::vector<double>& s)
{
    size_t a = 0, b = s.size();
    while (a < b && s[a] == 0.0)
        ++a;
    while (b > a && s[b - 1] == 0.0)
        --b;
    return {s.begin() + static_cast<long>(a), s.begin() + static_cast<long>(b)};
}
} // namespace

TEST(AudioOutputChain, TwoSecondsOfToneInRealTime)
{
    const std::string wav = ZvTest::tempPath("chain_paced");
    ZvTest::useAlsaTestDevice(ZvTest::AlsaDevice::PacedTap, wav);
    double wall = 0.0, perSecond = 0.0;
    {
        // The module lives only in this inner scope. Its destruction closes the device before the
        // WAV file is read below, so wall and perSecond are declared outside.
        auto out = Module::ModuleFactory::instance().create("audio_out");
        ASSERT_TRUE(out);
        EXPECT_EQ(out->getName(), "audio_out_" + std::to_string(out->getId()));
        auto* audioOut = dynamic_cast<Module::AudioOutModule*>(out.get());
        ASSERT_NE(audioOut, nullptr);
        auto rt = std::dynamic_pointer_cast<Core::RtAudioOutputBackend>(audioOut->getBackend());
        ASSERT_TRUE(rt);

        const auto t0 = std::chrono::steady_clock::now();
        // The rate is taken from the difference of two counts, so callbacks that ran before the
        // tone are left out.
        const auto c0 = rt->callbackCount();
        playTone(*out, 2.0);
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        perSecond = static_cast<double>(rt->callbackCount() - c0) / wall;
    }
    RecordProperty("wall_seconds", std::to_string(wall));
    RecordProperty("callbacks_per_second", std::to_string(perSecond));
    std::printf("2 s of blocks took %.3f s; %.1f callbacks per second\n", wall, perSecond);
    // The writes are paced by the device: 2 s minus at most what the ring holds ahead.
    EXPECT_GT(wall, 2.0 - 8192.0 / 44100.0 - 0.1);
    // 44100 / 512 = 86.1 device buffers per second.
    EXPECT_NEAR(perSecond, 86.1, 15.0);

    auto w = ZvTest::readWav(wav);
    std::remove(wav.c_str());
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 44100);
    auto tone = trimSilence(w.samples);
    // Closing drops what the ring still held; the rest arrived.
    EXPECT_GT(tone.size(), static_cast<size_t>(44100 * 1.7));
    // The limit of 88712 frames leaves room for the 88576 that playTone sends by rounding up to
    // whole blocks.
    EXPECT_LE(tone.size(), static_cast<size_t>(44100 * 2 + 512));
    EXPECT_NEAR(ZvTest::estimateFrequency(tone, w.rate), 440.0, 0.5);
}

TEST(AudioOutputChain, NoUsableDeviceFailsToConstruct)
{
    if (ZvTest::hasRealSoundCard())
        GTEST_SKIP() << "a sound card is present";
    for (auto device : {ZvTest::AlsaDevice::NoControl, ZvTest::AlsaDevice::Missing}) {
        ZvTest::useAlsaTestDevice(device);
        try {
            auto out = Module::ModuleFactory::instance().create("audio_out");
            // Reached only when create returns normally. ADD_FAILURE does not leave the test, so
            // the second device is still tried.
            ADD_FAILURE() << "created without a device";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Failed to open ALSA output backend");
        }
    }
}
