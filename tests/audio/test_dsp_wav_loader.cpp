/*
 * Checks the WAV loader by writing files with libsndfile, loading them back and comparing the
 * returned record and the line printed on stdout. The cases cover files that cannot be opened,
 * channel handling, headers that claim more frames than the file holds, memory use and the raw PCM
 * decoders. To measure memory, the global operator new is replaced for the whole program, but
 * sizes are recorded only while a flag is on. Each test removes the files it wrote.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "AudioTestUtil.hpp"
#include "engine/util/WavLoader.hpp"

using Engine::Util::WavData;
using Engine::Util::WavLoader;

// The largest single heap allocation while tracking is on.
namespace {
// Atomic because operator new can be called from several threads at once. Both variables are
// constant-initialized, so they are ready even for allocations made by static constructors.
std::atomic<bool> trackAllocations{false};
std::atomic<std::size_t> largestAllocation{0};
} // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replaces the allocator for the whole program, so it must not allocate through new itself. With
// tracking off, the extra cost is one relaxed load.
void* operator new(std::size_t n)
{
    if (trackAllocations.load(std::memory_order_relaxed)) {
        std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
        // Raises the stored maximum without a lock. A failed exchange reloads seen: with n = 300
        // and seen = 100, if another thread stores 500 first, seen becomes 500 and the loop ends.
        while (n > seen && !largestAllocation.compare_exchange_weak(seen, n)) {
        }
    }
    // malloc(0) may return null, but operator new has to return a usable pointer for size zero, so
    // at least one byte is requested.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete have to release it
// with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Writes interleaved frames with libsndfile; returns the path.
std::string writeFixture(const std::string& stem, int format, int channels, int rate,
                         const std::vector<double>& interleaved, const std::string& ext = ".wav")
{
    const std::string path = ZvTest::tempPath(stem, ext);
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    // EXPECT_NE does not stop the helper, so a null handle is kept away from the write and close
    // calls. The path is returned in either case.
    if (f) {
        // The count is in frames, not values: 1200 values in 4 channels are 300 frames.
        sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
        sf_close(f);
    }
    return path;
}

// Overwrites the 36-bit total-sample count of a FLAC file's STREAMINFO.
void patchFlacTotalSamples(const std::string& path, uint64_t total)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char b[8];
    // The 4-byte marker, the 4-byte block header and 10 bytes of block and frame sizes come before
    // this offset. The 8 bytes read here hold sample rate, channel count and bit depth in the
    // upper 28 bits and the total in the lower 36.
    f.seekg(18);
    f.read(reinterpret_cast<char*>(b), 8);
    uint64_t v = 0;
    // The field is big-endian, so the first byte ends up highest. Writing back goes from the last
    // byte to the first for the same reason.
    for (unsigned char c : b)
        v = (v << 8) | c;
    // Only the lower 36 bits are replaced; changing the upper ones would alter the audio format as
    // well.
    v = (v & ~((uint64_t(1) << 36) - 1)) | (total & ((uint64_t(1) << 36) - 1));
    for (int i = 7; i >= 0; --i) {
        b[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
    // Reading moved the file position on by 8 bytes, and a file stream also needs a seek between
    // reading and writing.
    f.seekp(18);
    f.write(reinterpret_cast<char*>(b), 8);
}

struct Loaded {
    WavData data;
    std::string out;
};

Loaded loadCapturing(const std::string& path)
{
    testing::internal::CaptureStdout();
    // The text is left empty at first because it is complete only after the load, when the capture
    // ends.
    Loaded l{WavLoader::load(path), {}};
    l.out = testing::internal::GetCapturedStdout();
    return l;
}

// Starts at -0.5. The calls below stay within [-1, 1]: 1000 values with step 0.001 end at 0.499.
std::vector<double> ramp(size_t n, double step)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = -0.5 + step * static_cast<double>(i);
    return v;
}

} // namespace

TEST(WavLoader, UnreadableFilesGiveNamedEmptyRecord)
{
    const std::string dir = ZvTest::tempPath("missing_dir", "");
    // A path with slashes, one with backslashes and a bare name. The process id makes it unlikely
    // that the bare name exists in the working directory.
    struct Case {
        std::string path, fileName;
    } cases[] = {
        {dir + "/sounds/kick.wav", "kick.wav"},
        {"samples\\kick.wav", "kick.wav"},
        {"kick_" + std::to_string(::getpid()) + ".wav", "kick_" + std::to_string(::getpid()) + ".wav"},
    };
    for (const auto& c : cases) {
        auto l = loadCapturing(c.path);
        EXPECT_EQ(l.data.fileName, c.fileName);
        EXPECT_EQ(l.data.path, c.path);
        EXPECT_TRUE(l.data.samples.empty());
        EXPECT_EQ(l.data.sampleRate, 44100);
        EXPECT_EQ(l.data.channels, 1);
        EXPECT_EQ(l.data.frames, 0u);
        // rfind with position 0 tests the start of the text only, so the library's reason after
        // the colon may vary.
        EXPECT_EQ(l.out.rfind("Impossible d'ouvrir le fichier " + c.path + ": ", 0), 0u) << l.out;
    }

    // Not a sound file at all.
    const std::string junk = ZvTest::tempPath("junk", ".wav");
    // The temporary stream is destroyed at the end of this statement, which puts the text on disk
    // before the load.
    std::ofstream(junk) << "definitely not audio";
    auto l = loadCapturing(junk);
    std::remove(junk.c_str());
    EXPECT_TRUE(l.data.samples.empty());
    EXPECT_EQ(l.out.rfind("Impossible d'ouvrir le fichier ", 0), 0u);
}

TEST(WavLoader, MonoAndMultichannelKeepTheirValues)
{
    const auto mono = ramp(1000, 0.001);
    auto path = writeFixture("mono", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050, mono);
    auto l = loadCapturing(path);
    std::remove(path.c_str());
    EXPECT_EQ(l.out, "Ouvert " + path + ": 1 canaux, 1000 frames\n");
    EXPECT_EQ(l.data.sampleRate, 22050);
    EXPECT_EQ(l.data.channels, 1);
    EXPECT_EQ(l.data.frames, 1000u);
    ASSERT_EQ(l.data.samples.size(), 1000u);
    for (size_t i = 0; i < mono.size(); ++i)
        ASSERT_NEAR(l.data.samples[i], mono[i], 1e-7) << i;

    const auto quad = ramp(4 * 300, 0.0005);
    path = writeFixture("quad", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 4, 44100, quad);
    l = loadCapturing(path);
    std::remove(path.c_str());
    EXPECT_EQ(l.data.channels, 4);
    EXPECT_EQ(l.data.frames, 300u);
    ASSERT_EQ(l.data.samples.size(), 1200u);
    // Files with four channels stay interleaved: index 5 is the second channel of the second
    // frame.
    EXPECT_NEAR(l.data.samples[5], quad[5], 1e-7);
    EXPECT_NEAR(l.data.samples[1199], quad[1199], 1e-7);
}

TEST(WavLoader, StereoFoldsToMono)
{
    std::vector<double> st;
    for (int i = 0; i < 40000; ++i) { // more than one decoding chunk
        // The first frame averages to (1.0 + 0.0) / 2 = 0.5 and the others to (0.25 - 0.75) / 2 =
        // -0.25. These values are exact in binary, so no tolerance is needed.
        st.push_back(i == 0 ? 1.0 : 0.25);
        st.push_back(i == 0 ? 0.0 : -0.75);
    }
    auto path = writeFixture("stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, st);
    auto l = loadCapturing(path);
    std::remove(path.c_str());
    EXPECT_EQ(l.data.channels, 1);
    EXPECT_EQ(l.data.frames, 40000u);
    EXPECT_EQ(l.data.sampleRate, 48000);
    ASSERT_EQ(l.data.samples.size(), 40000u);
    EXPECT_DOUBLE_EQ(l.data.samples[0], 0.5);
    EXPECT_DOUBLE_EQ(l.data.samples[39999], -0.25);
}

TEST(WavLoader, HeaderClaimingTooMuchIsRefusedOrReadAsFarAsItGoes)
{
    const auto tone = ZvTest::sineBlock(440.0, 0, 1000);
    // Beyond 32-bit frames: refused without reading.
    auto path = writeFixture("huge", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, tone, ".flac");
    // The largest value the field can hold, about 68.7 billion frames, while a 32-bit count ends
    // at 4294967295.
    patchFlacTotalSamples(path, (uint64_t(1) << 36) - 1);
    auto l = loadCapturing(path);
    EXPECT_TRUE(l.data.samples.empty());
    EXPECT_EQ(l.data.frames, 0u);
    EXPECT_NE(l.out.find("Impossible d'ouvrir le fichier " + path), std::string::npos) << l.out;

    // Fits the record but the file holds far less: what was read comes back.
    patchFlacTotalSamples(path, 4000000000ULL);
    l = loadCapturing(path);
    std::remove(path.c_str());
    // The claimed 4000000000 frames fit in 32 bits, so the load goes ahead, and the record reports
    // the 1000 frames actually decoded.
    EXPECT_EQ(l.data.frames, 1000u);
    ASSERT_EQ(l.data.samples.size(), 1000u);
    EXPECT_NEAR(l.data.samples[100], tone[100], 1e-4);
}

TEST(WavLoader, ManyChannelsCostWhatTheFileHolds)
{
    // 1024 channels of one 16-bit frame: a 2 KB file.
    std::vector<double> frame(1024);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<double>(i % 7) / 8.0;
    const auto path = writeFixture("wide", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1024, 44100, frame);
    // Reset before tracking starts. The flag is on only around the load, so the allocations made
    // for the fixture are not measured.
    largestAllocation = 0;
    trackAllocations = true;
    auto l = loadCapturing(path);
    trackAllocations = false;
    std::remove(path.c_str());
    EXPECT_EQ(l.data.channels, 1024);
    EXPECT_EQ(l.data.frames, 1u);
    ASSERT_EQ(l.data.samples.size(), 1024u);
    EXPECT_NEAR(l.data.samples[3], 3.0 / 8.0, 1e-4);
    // The limit is 1 MiB. A buffer of 4096 frames of doubles for 1024 channels would already take
    // 32 MiB.
    EXPECT_LT(largestAllocation.load(), std::size_t(1) << 20) << "bytes in one allocation";
}

TEST(WavLoader, RawPcmDecoders)
{
    const std::string path = ZvTest::tempPath("raw", ".bin");
    {
        std::ofstream f(path, std::ios::binary);
        const unsigned char bytes[] = {0x00, 0x80, 0xFF, 0x7F,             // PCM16 -1, 32767
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, // PCM24 -1, 8388607
                                       0x00, 0x00, 0xC0, 0x3F,             // float 1.5
                                       0x01};                              // a stray byte
        f.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    std::ifstream in(path, std::ios::binary);
    // The decoders read on from the current stream position, so the calls must follow the order of
    // the bytes: 4, then 6, then 4, which leaves the stray byte.
    auto p16 = WavLoader::readPCM16(in, 2);
    EXPECT_FLOAT_EQ(p16[0], -1.0f);
    EXPECT_FLOAT_EQ(p16[1], 32767.0f / 32768.0f);
    auto p24 = WavLoader::readPCM24(in, 2);
    EXPECT_FLOAT_EQ(p24[0], -1.0f / 8388608.0f);
    EXPECT_FLOAT_EQ(p24[1], 8388607.0f / 8388608.0f);
    auto f32 = WavLoader::readPCMFloat32(in, 1);
    EXPECT_FLOAT_EQ(f32[0], 1.5f);
    // The stream ends inside the second value: missing bytes read as zero.
    auto tail = WavLoader::readPCM16(in, 2);
    // The one byte left, 0x01, becomes the low byte and the missing high byte counts as zero,
    // which gives 1 / 32768.
    EXPECT_FLOAT_EQ(tail[0], 1.0f / 32768.0f);
    EXPECT_FLOAT_EQ(tail[1], 0.0f);
    std::remove(path.c_str());

    const unsigned char m1[] = {0xFF, 0xFF, 0xFF}, big[] = {0xFF, 0xFF, 0x7F},
                        low[] = {0x00, 0x00, 0x80};
    // Bit 23 is the sign. FF FF FF must give -1, not 16777215, and 00 00 80 is 8388608 - 16777216
    // = -8388608.
    EXPECT_EQ(WavLoader::readInt24(m1), -1);
    EXPECT_EQ(WavLoader::readInt24(big), 8388607);
    EXPECT_EQ(WavLoader::readInt24(low), -8388608);
}
