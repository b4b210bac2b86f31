#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "AudioTestUtil.hpp"
#include "engine/backend/RtAudioOutputBackend.hpp"
#include "support/AlsaTestEnv.hpp"

using Engine::Core::RtAudioOutputBackend;
using namespace std::chrono_literals;

namespace {

// Drives the ring and the callback without a device.
struct RingHarness : RtAudioOutputBackend {
    void openRingOnly(size_t deviceFrames = 512)
    {
        resetRing(deviceFrames);
        isOpen = true;
    }
    void placeIndices(size_t index, size_t buffered)
    {
        readIndex = index;
        bufferedFrames = buffered;
        writeIndex = (index + buffered) % capacityFrames;
    }
    std::vector<float> pull(unsigned int frames, RtAudioStreamStatus status = 0)
    {
        std::vector<float> out(frames * channels, 123.0f);
        audioCallback(out.data(), nullptr, frames, 0.0, status, this);
        return out;
    }
    size_t buffered()
    {
        std::lock_guard<std::mutex> lock(ringMutex);
        return bufferedFrames;
    }
    using RtAudioOutputBackend::capacityFrames;
    using RtAudioOutputBackend::errorText;
    using RtAudioOutputBackend::readIndex;
    using RtAudioOutputBackend::ringBuffer;
    using RtAudioOutputBackend::writeIndex;
    using RtAudioOutputBackend::writeTimeout;
};

std::vector<double> ramp(size_t n, double from = 0.0)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = from + static_cast<double>(i) * 0.001;
    return v;
}

} // namespace

TEST(RtAudioRing, WriteWrapsAtEndOfRingAndCallbackReadsInOrder)
{
    RingHarness ring;
    ring.openRingOnly();
    ring.placeIndices(8000, 0);
    auto block = ramp(512, -0.2);
    block[0] = 1.5; // values outside [-1, 1] reach the device unchanged
    block[511] = -2.0;
    ring.write(block.data(), block.size());

    EXPECT_EQ(ring.writeIndex, 320u);
    EXPECT_EQ(ring.buffered(), 512u);
    EXPECT_DOUBLE_EQ(ring.ringBuffer[8000], 1.5);
    EXPECT_DOUBLE_EQ(ring.ringBuffer[8191], block[191]);
    EXPECT_DOUBLE_EQ(ring.ringBuffer[0], block[192]);
    EXPECT_DOUBLE_EQ(ring.ringBuffer[319], -2.0);

    auto out = ring.pull(512);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ(out[i], static_cast<float>(block[i])) << i;
    EXPECT_EQ(ring.readIndex, 320u);
    EXPECT_EQ(ring.buffered(), 0u);
}

TEST(RtAudioRing, ShortRingGivesSilenceAndKeepsFrames)
{
    RingHarness ring;
    ring.openRingOnly();
    auto block = ramp(511, 0.1);
    ring.write(block.data(), block.size());
    auto out = ring.pull(512);
    for (float s : out)
        ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(ring.buffered(), 511u);
    EXPECT_EQ(ring.readIndex, 0u);

    // The kept frames play once a whole buffer is there.
    double one = 0.75;
    ring.write(&one, 1);
    out = ring.pull(512);
    EXPECT_FLOAT_EQ(out[0], static_cast<float>(block[0]));
    EXPECT_FLOAT_EQ(out[511], 0.75f);
}

TEST(RtAudioRing, WritesThatStoreNothing)
{
    RtAudioOutputBackend closed; // never opened
    double s[4] = {0.1, 0.2, 0.3, 0.4};
    closed.write(s, 4); // returns at once

    RingHarness ring;
    ring.openRingOnly();
    ring.write(s, 0);
    ring.write(nullptr, 4);
    EXPECT_EQ(ring.buffered(), 0u);
    ring.close();
    ring.write(s, 4);
    EXPECT_EQ(ring.buffered(), 0u);
}

TEST(RtAudioRing, UnderflowStatusIsReportedAndPlaybackGoesOn)
{
    RingHarness ring;
    ring.openRingOnly();
    auto block = ramp(512, 0.3);
    ring.write(block.data(), block.size());
    testing::internal::CaptureStderr();
    auto out = ring.pull(512, RTAUDIO_OUTPUT_UNDERFLOW);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Stream underflow detected!\n");
    EXPECT_FLOAT_EQ(out[3], static_cast<float>(block[3]));
}

TEST(RtAudioRing, FullRingBlocksUntilCallbackMakesRoom)
{
    RingHarness ring;
    ring.openRingOnly();
    const size_t cap = ring.capacityFrames;
    auto fill = ramp(cap);
    ring.write(fill.data(), fill.size());
    ASSERT_EQ(ring.buffered(), cap);

    // 1024 frames into a full ring: needs two callbacks of 512.
    std::atomic<bool> done{false};
    auto more = ramp(1024, 5.0);
    std::thread writer([&] {
        ring.write(more.data(), more.size());
        done = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done.load());
    ring.pull(512);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done.load()); // half of it still waits
    ring.pull(512);
    writer.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(ring.buffered(), cap);

    // The ring now plays the rest of the first fill, then the new block, in order.
    for (size_t played = 1024; played < cap; played += 512)
        ring.pull(512);
    auto out = ring.pull(512);
    EXPECT_FLOAT_EQ(out[0], static_cast<float>(more[0]));
    out = ring.pull(512);
    EXPECT_FLOAT_EQ(out[511], static_cast<float>(more[1023]));
}

TEST(RtAudioRing, StalledDeviceDropsBlocksWithOneErrorLine)
{
    RingHarness ring;
    ring.openRingOnly();
    ring.writeTimeout = 30ms;
    auto fill = ramp(ring.capacityFrames);
    ring.write(fill.data(), fill.size());

    auto block = ramp(512, 9.0);
    testing::internal::CaptureStderr();
    ring.write(block.data(), block.size());
    ring.write(block.data(), block.size());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ring.buffered(), ring.capacityFrames);
    size_t first = err.find("ERROR");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("ERROR", first + 1), std::string::npos) << "one line per stall:\n" << err;

    // Once the device pulls again, writes are stored again.
    ring.pull(512);
    ring.write(block.data(), block.size());
    EXPECT_EQ(ring.buffered(), ring.capacityFrames);
}

TEST(RtAudioRing, CapacityIsAtLeastTwiceTheDeviceBuffer)
{
    RingHarness small, large;
    small.openRingOnly(512);
    large.openRingOnly(6000);
    EXPECT_EQ(small.capacityFrames, 8192u);
    EXPECT_EQ(large.capacityFrames, 12000u);
    EXPECT_EQ(large.ringBuffer.size(), 12000u);
}

TEST(RtAudioRing, FadeOutKeepsOneDeviceBufferAndFadeInRisesFromZero)
{
    RingHarness ring;
    ring.openRingOnly();
    ring.placeIndices(8000, 0); // the fade wraps around the end of the ring
    std::vector<double> ones(3 * 512, 0.5);
    ring.write(ones.data(), ones.size());
    ring.fadeOutQueued(256);
    EXPECT_EQ(ring.buffered(), 512u);
    auto out = ring.pull(512);
    EXPECT_NEAR(out[0], 0.5 * 255.0 / 256.0, 1e-6);
    for (size_t i = 1; i < 256; ++i)
        ASSERT_LT(out[i], out[i - 1]) << i;
    EXPECT_FLOAT_EQ(out[255], 0.0f);
    for (size_t i = 256; i < 512; ++i)
        ASSERT_FLOAT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(ring.buffered(), 0u);

    // A fade-in spans writes: 256 frames over two blocks of 200, then full level.
    ring.fadeInNext(256);
    std::vector<double> block(200, 0.5);
    ring.write(block.data(), block.size());
    ring.write(block.data(), block.size());
    ring.write(ones.data(), 112);
    out = ring.pull(512);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[128], 0.25, 1e-6);
    EXPECT_NEAR(out[255], 0.5 * 255.0 / 256.0, 1e-6);
    EXPECT_FLOAT_EQ(out[256], 0.5f);
    EXPECT_FLOAT_EQ(out[511], 0.5f);

    // Fading an empty ring leaves it empty.
    ring.fadeOutQueued(256);
    EXPECT_EQ(ring.buffered(), 0u);
}

TEST(RtAudioRing, WaitForRoomEndsAtTheLimitOrItsTimeout)
{
    RingHarness ring;
    ring.openRingOnly();
    std::vector<double> block(4 * 512, 0.1);
    ring.write(block.data(), block.size());
    // Three callbacks bring 2048 frames down to the limit of 512.
    std::thread device([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(20ms);
            ring.pull(512);
        }
    });
    ring.waitUntilQueuedAtMost(512, 10s);
    EXPECT_LE(ring.buffered(), 512u);
    device.join();
    // Below one device buffer the limit is the device buffer: no wait at all.
    ring.waitUntilQueuedAtMost(0, 10s);
    EXPECT_EQ(ring.buffered(), 512u);
    // Nothing pulls: the wait gives up.
    ring.write(block.data(), block.size());
    ring.waitUntilQueuedAtMost(512, 30ms);
    EXPECT_EQ(ring.buffered(), 512u + block.size());
}

// Real chain: RtAudio -> ALSA "default" -> file tap -> paced device.
TEST(RtAudioDevice, PlaysToneThroughDefaultDevice)
{
    const std::string wav = ZvTest::tempPath("rtaudio_tone");
    ZvTest::useAlsaTestDevice(ZvTest::AlsaDevice::PacedTap, wav);
    {
        RingHarness backend;
        ASSERT_TRUE(backend.open()) << backend.errorText;
        EXPECT_TRUE(backend.errorText.empty());
        EXPECT_GE(backend.capacityFrames, 8192u);
        // 0.5 s of tone; the device pulls it in real time.
        for (size_t f = 0; f < 22050; f += 512) {
            auto block = ZvTest::sineBlock(440.0, f, 512);
            backend.write(block.data(), block.size());
        }
        // Let the ring play out before closing.
        for (int i = 0; i < 100 && backend.buffered() > 0; ++i)
            std::this_thread::sleep_for(10ms);
        backend.close();
    }
    auto w = ZvTest::readWav(wav);
    std::remove(wav.c_str());
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.channels, 1);
    // Every written frame arrives; silence (before the first block, or a
    // period padded while the writer was descheduled) is not tone.
    const std::vector<double> tone = ZvTest::withoutGaps(w.samples);
    EXPECT_NEAR(static_cast<double>(tone.size()), 44.0 * 512.0, 600.0);
    EXPECT_NEAR(ZvTest::estimateFrequency(tone, w.rate), 440.0, 1.0);
}

TEST(RtAudioDevice, OpenFailures)
{
    if (ZvTest::hasRealSoundCard())
        GTEST_SKIP() << "a sound card is present";
    {
        ZvTest::useAlsaTestDevice(ZvTest::AlsaDevice::NoControl);
        RingHarness backend;
        EXPECT_FALSE(backend.open());
        EXPECT_EQ(backend.errorText, "open Error Code: -1");
    }
    {
        // Listed, but the PCM does not open: the library's error becomes a false result.
        ZvTest::useAlsaTestDevice(ZvTest::AlsaDevice::Missing);
        RingHarness backend;
        EXPECT_FALSE(backend.open());
        EXPECT_EQ(backend.errorText.rfind("openStream Error Code: ", 0), 0u) << backend.errorText;
        double s[2] = {0.1, 0.2};
        backend.write(s, 2);
        EXPECT_EQ(backend.buffered(), 0u);
    }
}
