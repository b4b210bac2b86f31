// The engine's output for every shipped preset and the reference voice, played
// from one fixed note script, against outputs recorded earlier (golden/*.bin):
// within 1e-9 of them, sample by sample. Stored are the full samples of the
// first blocks and of every eighth block after, and for every block the sum
// and the sum of magnitudes of its samples.
//
// ZV_GOLDEN_RECORD=<dir> writes the files there instead of comparing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/util/NoiseGenerator.hpp"
#include "support/OfflineEngine.hpp"

namespace {

constexpr int kBlocks = 480;
constexpr double kTolerance = 1e-9;

bool storedInFull(int block) { return block < 16 || block % 8 == 0; }

struct Form {
    const char* name;
    std::vector<std::string> instruments; // one track each, from track 0
};

std::string preset(const std::string& file) { return std::string(ZV_SOURCE_PRESETS_DIR) + "/" + file; }

const std::vector<Form>& forms() {
    static const std::vector<Form> all = {
        {"mallet", {preset("mallet.json")}},
        {"noise_hit", {preset("noise_hit.json")}},
        {"plucked_string", {preset("plucked_string.json")}},
        {"saw_lead", {preset("saw_lead.json")}},
        {"soft_pad", {preset("soft_pad.json")}},
        {"square_bass", {preset("square_bass.json")}},
        {"reference_saw_held", {ZvTest::supportInstrument("reference_saw_held.json")}},
        {"reference_saw_sweeping", {ZvTest::supportInstrument("reference_saw_sweeping.json")}},
        {"eight_tracks",
         {preset("mallet.json"), preset("noise_hit.json"), preset("plucked_string.json"), preset("saw_lead.json"),
          preset("soft_pad.json"), preset("square_bass.json"), ZvTest::supportInstrument("reference_saw_held.json"),
          ZvTest::supportInstrument("reference_saw_sweeping.json")}},
    };
    return all;
}

// Notes of one block, the same on every track: note-ons at several
// velocities (127 passes the voice's block on unscaled), more notes than
// voices (stealing, refusals), a note released in the block it starts,
// long holds and releases.
void playScript(ZvTest::OfflineEngine& e, int tracks, int block) {
    for (int t = 0; t < tracks; ++t) {
        auto on = [&](int note, int velocity) { e.noteOn(t, note, velocity); };
        auto off = [&](int note) { e.noteOff(t, note); };
        switch (block) {
        case 0: on(60, 127); on(64, 100); break;
        case 3: on(67, 90); break;
        case 10: on(48, 64); off(64); break;
        case 40: off(60); break;
        case 41: on(50, 110); off(50); break;
        case 60:
            for (int i = 0; i < 16; ++i) off(70 + i);
            break;
        case 100: off(67); off(48); break;
        case 150: on(55, 127); on(62, 30); break;
        case 260: off(55); off(62); break;
        case 300: on(72, 127); break;
        default: break;
        }
        if (block >= 20 && block < 36) on(70 + (block - 20), 127 - 5 * (block - 20));
    }
}

struct Rendered {
    std::vector<double> digests;  // per block: sum, sum of magnitudes
    std::vector<double> samples;  // stored blocks, in order
    std::uint32_t frames = 0;
};

Rendered render(const Form& form) {
    Engine::Util::NoiseGenerator::shared().seed(12345); // the noise the recordings were made with
    ZvTest::OfflineEngine e;
    for (std::size_t t = 0; t < form.instruments.size(); ++t)
        if (!e.load(static_cast<int>(t), form.instruments[t])) ADD_FAILURE() << "not loaded: " << form.instruments[t];
    e.play();
    Rendered r;
    for (int b = 0; b < kBlocks; ++b) {
        playScript(e, static_cast<int>(form.instruments.size()), b);
        const std::vector<double>& out = e.block();
        if (r.frames == 0) r.frames = static_cast<std::uint32_t>(out.size());
        EXPECT_EQ(out.size(), r.frames) << "block " << b;
        double sum = 0.0, magnitude = 0.0;
        for (double s : out) {
            sum += s;
            magnitude += std::abs(s);
        }
        r.digests.push_back(sum);
        r.digests.push_back(magnitude);
        if (storedInFull(b)) {
            std::vector<double> padded(out);
            padded.resize(r.frames, 0.0);
            r.samples.insert(r.samples.end(), padded.begin(), padded.end());
        }
    }
    return r;
}

// File: "ZVG1", block count, frames (uint32 each), digests, samples.
void write(const std::string& path, const Rendered& r) {
    std::ofstream f(path, std::ios::binary);
    const std::uint32_t blocks = kBlocks;
    f.write("ZVG1", 4);
    f.write(reinterpret_cast<const char*>(&blocks), 4);
    f.write(reinterpret_cast<const char*>(&r.frames), 4);
    f.write(reinterpret_cast<const char*>(r.digests.data()), static_cast<std::streamsize>(r.digests.size() * 8));
    f.write(reinterpret_cast<const char*>(r.samples.data()), static_cast<std::streamsize>(r.samples.size() * 8));
    ASSERT_TRUE(f.good()) << path;
}

bool read(const std::string& path, Rendered& r) {
    std::ifstream f(path, std::ios::binary);
    char magic[4] = {};
    std::uint32_t blocks = 0;
    f.read(magic, 4);
    f.read(reinterpret_cast<char*>(&blocks), 4);
    f.read(reinterpret_cast<char*>(&r.frames), 4);
    if (!f || std::string(magic, 4) != "ZVG1" || blocks != kBlocks) return false;
    int full = 0;
    for (int b = 0; b < kBlocks; ++b) full += storedInFull(b) ? 1 : 0;
    r.digests.resize(2u * kBlocks);
    r.samples.resize(static_cast<std::size_t>(full) * r.frames);
    f.read(reinterpret_cast<char*>(r.digests.data()), static_cast<std::streamsize>(r.digests.size() * 8));
    f.read(reinterpret_cast<char*>(r.samples.data()), static_cast<std::streamsize>(r.samples.size() * 8));
    return static_cast<bool>(f) && f.peek() == std::char_traits<char>::eof();
}

class EngineOutputGolden : public ::testing::TestWithParam<Form> {};

TEST_P(EngineOutputGolden, OutputStaysWithinToleranceOfRecording) {
    const Form& form = GetParam();
    const Rendered now = render(form);
    ASSERT_EQ(now.frames, 512u);
    if (const char* dir = std::getenv("ZV_GOLDEN_RECORD")) {
        write(std::string(dir) + "/" + form.name + ".bin", now);
        return;
    }
    Rendered golden;
    ASSERT_TRUE(read(std::string(ZV_GOLDEN_DIR) + "/" + form.name + ".bin", golden)) << form.name;
    ASSERT_EQ(golden.frames, now.frames);

    // The recording must hold sound, or the comparison proves nothing.
    double loudest = 0.0;
    for (double s : golden.samples) loudest = std::max(loudest, std::abs(s));
    EXPECT_GT(loudest, 0.01);

    int reported = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < now.samples.size(); ++i) {
        const double d = std::abs(now.samples[i] - golden.samples[i]);
        largest = std::max(largest, d);
        if (reported >= 5) continue;
        if (!(d <= kTolerance)) {
            ++reported;
            ADD_FAILURE() << form.name << ": stored sample " << i << " (frame " << i % now.frames << ") is "
                          << now.samples[i] << ", recorded " << golden.samples[i] << ", difference " << d;
        }
    }
    const double digestTolerance = kTolerance * now.frames;
    for (std::size_t i = 0; i < now.digests.size() && reported < 10; ++i) {
        const double d = std::abs(now.digests[i] - golden.digests[i]);
        if (!(d <= digestTolerance)) {
            ++reported;
            ADD_FAILURE() << form.name << ": block " << i / 2 << (i % 2 ? " magnitude " : " sum ") << now.digests[i]
                          << ", recorded " << golden.digests[i];
        }
    }
    EXPECT_EQ(reported, 0);
    std::printf("%s: largest difference %.3g\n", form.name, largest);
}

INSTANTIATE_TEST_SUITE_P(Forms, EngineOutputGolden, ::testing::ValuesIn(forms()),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

} // namespace
