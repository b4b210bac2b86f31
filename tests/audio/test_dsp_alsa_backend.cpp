/*
 * Drives the ALSA backend through its error paths and through real playback, against test devices
 * chosen before each open. The error tests compare both the stored code and its text; the playback
 * test reads back the WAV file and checks its length and pitch.
 */
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "AudioTestUtil.hpp"
#include "engine/backend/AlsaOutputBackend.hpp"
#include "support/AlsaTestEnv.hpp"

using Engine::Core::AlsaOutputBackend;

namespace {
// Derives from the backend to reach its pcm handle, which shows what is still queued.
struct AlsaProbe : AlsaOutputBackend {
    snd_pcm_sframes_t queued()
    {
        snd_pcm_sframes_t d = 0;
        return snd_pcm_delay(pcm, &d) < 0 ? -1 : d;
    }
    bool isOpen() const { return pcm != nullptr; }
};
} // namespace

TEST(AlsaBackend, ErrorsWhileClosed)
{
    AlsaOutputBackend b;
    double s = 0.5;
    b.write(&s, 1);
    // -22 is -EINVAL on Linux.
    EXPECT_EQ(b.lastErrorNo(), -22);
    EXPECT_EQ(b.lastError(), std::string("write: ") + snd_strerror(-22));
    b.clearError();
    EXPECT_EQ(b.lastErrorNo(), 0);
    EXPECT_TRUE(b.lastError().empty());
    b.close();
    b.close();
    EXPECT_EQ(b.lastErrorNo(), 0);
}

TEST(AlsaBackend, OpenWithoutDefaultDevice)
{
    ZvTest::useAlsaTestDevice(ZvTest::AlsaDevice::Missing);
    AlsaProbe b;
    EXPECT_FALSE(b.open());
    EXPECT_FALSE(b.isOpen());
    EXPECT_LT(b.lastErrorNo(), 0);
    EXPECT_EQ(b.lastError(), std::string("snd_pcm_open: ") + snd_strerror(b.lastErrorNo()));
}

TEST(AlsaBackend, ShortPlaybackReachesDevice)
{
    const std::string wav = ZvTest::tempPath("alsa_tone");
    ZvTest::useAlsaTestDevice(ZvTest::AlsaDevice::FastTap, wav);
    {
        AlsaProbe b;
        ASSERT_TRUE(b.open()) << b.lastError();
        // 22050 is no multiple of 512, so the loop writes 44 blocks, 22528 frames, the size
        // expected below.
        for (size_t f = 0; f < 22050; f += 512) {
            auto block = ZvTest::sineBlock(440.0, f, 512);
            b.write(block.data(), block.size());
        }
        EXPECT_EQ(b.lastErrorNo(), 0) << b.lastError();
        b.write(nullptr, 4);
        EXPECT_EQ(b.lastErrorNo(), -22);
        b.close();
        EXPECT_FALSE(b.isOpen());
    }
    auto w = ZvTest::readWav(wav);
    // Removed before the assertions, since a failing ASSERT leaves the test at once.
    std::remove(wav.c_str());
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.samples.size(), 44u * 512u);
    EXPECT_NEAR(ZvTest::estimateFrequency(w.samples, w.rate), 440.0, 1.0);
}

TEST(AlsaBackend, UnderrunIsRecoveredAndBlockStillPlayed)
{
    ZvTest::useAlsaTestDevice(ZvTest::AlsaDevice::PacedXrun);
    AlsaProbe b;
    ASSERT_TRUE(b.open()) << b.lastError();
    // More than the half-second buffer, so the device starts; then starve it.
    auto tone = ZvTest::sineBlock(440.0, 0, 30000);
    b.write(tone.data(), tone.size());
    ASSERT_EQ(b.lastErrorNo(), 0) << b.lastError();
    // 30000 frames last about 680 ms at 44100 Hz, so after 900 ms the device has run dry.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));

    auto block = ZvTest::sineBlock(440.0, 0, 512);
    b.write(block.data(), block.size());
    // The underrun stays on record although the write recovered from it.
    EXPECT_EQ(b.lastErrorNo(), -EPIPE);
    EXPECT_EQ(b.lastError(), std::string("snd_pcm_writei: XRUN: ") + snd_strerror(-EPIPE));
    EXPECT_EQ(b.queued(), 512); // prepared again, the whole block waits to play
}
