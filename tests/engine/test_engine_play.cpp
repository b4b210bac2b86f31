// The engine played as the GUI plays it: its real loop on a thread, the GUI's
// requests over the mailboxes, the real output chain (RtAudio, ALSA) on the
// test devices, and the captured audio checked for onsets and pitch.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "EngineTestSupport.hpp"
#include "audio/AudioTestUtil.hpp"
#include "common/Event.hpp"
#include "support/AlsaTestEnv.hpp"

using namespace ZvTest;

namespace {

// Bar phase runs from 0 to 1, and a 120 bpm bar of four quarters is 2 s, or 88200 frames at 44100
// Hz. A 512-frame block therefore moves the phase by 512 / 88200. The step grows with the tempo:
// at 240 bpm a block covers twice this.
constexpr double kPhaseStep = 0.005804988662131519; // one block at 120 bpm

// "InstrumentLoaded" -> "InstrumentPath" -> "instr_path" -> "GetCircleUpdate"
// -> "CircleUpdated", as the GUI does it.
void loadTrack(GuiPeer& gui, int track, const std::string& instr, const std::string& file,
               const std::vector<int>& notes) {
    // The order of the exchange matters: a message goes out, then the engine's request for the
    // next piece is awaited. The ASSERT macros return from this helper alone, so a failed load is
    // recorded while the calling test carries on.
    ASSERT_TRUE(gui.send(Event::InstrumentLoaded, {{"instr", instr}, {"track", track}}));
    auto path = gui.waitFor(Event::InstrumentPath);
    ASSERT_TRUE(path);
    // Compares the whole data object, so an extra or missing field in the engine's request fails
    // too, not just a wrong value.
    EXPECT_EQ((*path)["data"], json({{"instr", instr}, {"track", track}}));
    ASSERT_TRUE(gui.send("instr_path", {{"instr", instr}, {"path", presetPath(file)}, {"track", track}}));
    auto circles = gui.waitFor(Event::GetCircleUpdate);
    ASSERT_TRUE(circles);
    EXPECT_EQ((*circles)["data"], json({{"instr", instr}, {"track", track}}));
    // The length of `notes` sets how many steps share the bar: four entries give quarters, three
    // give thirds.
    ASSERT_TRUE(gui.send(Event::CircleUpdated, circleUpdate(track, notes)));
}

// Plays until `reports` transport reports arrived, then stops and quits;
// the reports in order.
std::vector<json> playFor(RunningEngine& engine, std::size_t reports) {
    // This helper returns a value, which rules out ASSERT macros here. Failures are recorded with
    // EXPECT, and a timeout gives back a shorter list, so callers check the size.
    GuiPeer& gui = engine.gui();
    EXPECT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", true}}));
    std::vector<json> out;
    while (out.size() < reports) {
        auto r = gui.waitFor("transport_state", 5000ms);
        if (!r) break;
        out.push_back((*r)["data"]);
    }
    // Stop goes ahead of quit, so playback is already told to end when the loop is asked to
    // finish. After this call the engine is joined and takes no more requests.
    EXPECT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", false}}));
    EXPECT_TRUE(gui.send(Event::QuitApplication, nullptr));
    EXPECT_TRUE(engine.join());
    return out;
}

bool noDeviceStageable() { return !hasRealSoundCard(); }

} // namespace

TEST(EnginePlay, HandshakeThenOnsetsPitchAndReportsOfOneBar) {
    const std::string wav = tempPath("engine_play");
    useAlsaTestDevice(AlsaDevice::PacedTap, wav);
    std::vector<json> reports;
    {
        // The inner scope destroys the engine before the capture is opened below. The reports
        // outlive it because they are declared outside.
        RunningEngine engine;
        ASSERT_TRUE(engine.initialized);
        ASSERT_TRUE(engine.gui().send("set_bpm", {{"bpm", 120}}));
        loadTrack(engine.gui(), 0, "Square Bass", "square_bass.json", {69, 69, 69, 69});
        reports = playFor(engine, 9); // two bars and the start of a third
    }
    // Four reports per bar, each as its quarter begins.
    ASSERT_EQ(reports.size(), 9u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        // Reports come from block starts, so the phase can lie up to one block past the quarter.
        // For i = 5 the quarter starts at 0.25, or frame 22050; the first block start after it is
        // 44 * 512 = 22528, phase 0.2554, inside [0.25, 0.2558).
        const double phase = reports[i]["playhead_phase"].get<double>();
        const double start = static_cast<double>(i % 4) * 0.25;
        EXPECT_GE(phase, start) << i;
        EXPECT_LT(phase, start + kPhaseStep) << i;
        EXPECT_EQ(reports[i]["bpm"], 120);
        EXPECT_EQ(reports[i]["is_playing"], true);
    }
    // Exact equality is intended: the first report must carry the phase before any block has
    // advanced it.
    EXPECT_EQ(reports[0]["playhead_phase"], 0.0);

    const auto w = readWav(wav);
    std::filesystem::remove(wav);
    ASSERT_TRUE(w.ok);
    // The sample counts below, such as 22050 per quarter, hold at this rate alone.
    ASSERT_EQ(w.rate, 44100);
    const auto at = onsets(w.samples);
    std::printf("%zu onsets in %zu captured samples\n", at.size(), w.samples.size());
    // Two full bars of four steps were rendered before the stop.
    ASSERT_GE(at.size(), 8u);
    // Onsets sit on block starts, so the spacing of quarters varies between 43 blocks (22016) and
    // 44 blocks (22528). Both are within 512 of the ideal 22050. A missed step would show as about
    // 44100.
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]), 22050.0, 512.0) << "onset " << i;
    // Note 69 one octave down (the preset's pitch -12): 220 Hz.
    for (std::size_t i = 0; i + 1 < at.size(); ++i) {
        // Skips the first 500 samples, where the attack would disturb the estimate, and takes the
        // next 4500, about 22 periods of 220 Hz. The loop leaves out the last onset, since the
        // stop may cut that note short.
        std::vector<double> note(w.samples.begin() + static_cast<long>(at[i] + 500),
                                 w.samples.begin() + static_cast<long>(at[i] + 5000));
        EXPECT_NEAR(estimateFrequency(note, w.rate), 220.0, 3.0) << "note " << i;
    }
}

TEST(EnginePlay, TempoDragWhilePlayingRepeatsNoStep) {
    const std::string wav = tempPath("engine_drag");
    useAlsaTestDevice(AlsaDevice::PacedTap, wav);
    {
        RunningEngine engine;
        ASSERT_TRUE(engine.initialized);
        GuiPeer& gui = engine.gui();
        ASSERT_TRUE(gui.send("set_bpm", {{"bpm", 120}}));
        loadTrack(gui, 0, "Noise Hit", "noise_hit.json", {60, 60, 60, 60});
        ASSERT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", true}}));
        // Two reports mean the second quarter has begun, so the drag starts in the middle of
        // running playback and not at the bar's first block.
        ASSERT_TRUE(gui.waitFor("transport_state"));
        ASSERT_TRUE(gui.waitFor("transport_state"));
        // The slider dragged from 120 to 236 bpm in 12 moves over 1.3 s.
        for (int k = 1; k <= 12; ++k) {
            std::this_thread::sleep_for(108ms);
            // Integer arithmetic that multiplies before dividing: k = 1 gives 120 + 116 / 12 =
            // 129, k = 6 gives 178 and k = 12 exactly 236. Dividing first would end the drag at
            // 228.
            ASSERT_TRUE(gui.send("set_bpm", {{"bpm", 120 + 116 * k / 12}}));
        }
        // Stays at the final tempo for about six steps of 0.254 s, so the shortest legitimate gap
        // is present in the capture as well.
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", false}}));
        EXPECT_TRUE(gui.send(Event::QuitApplication, nullptr));
        EXPECT_TRUE(engine.join());
    }
    const auto w = readWav(wav);
    std::filesystem::remove(wav);
    ASSERT_TRUE(w.ok);
    const auto at = onsets(w.samples);
    ASSERT_GE(at.size(), 6u);
    // Starts above any real gap. The size check before it guarantees at least five gaps to lower
    // it.
    double closest = 1e9;
    for (std::size_t i = 0; i < at.size(); ++i) {
        const double t = static_cast<double>(at[i]) / w.rate;
        // The first onset has no predecessor; its gap of 0 is for the printout and is kept out of
        // `closest`, which it would otherwise pull down to zero.
        const double gap = i ? static_cast<double>(at[i] - at[i - 1]) / w.rate : 0.0;
        if (i) closest = std::min(closest, gap);
        std::printf("onset %2zu at %.3f s, gap %.3f s\n", i, t, gap);
    }
    std::printf("closest pair: %.3f s apart\n", closest);
    // No step is shorter than one at 236 bpm; onsets fall on block starts.
    EXPECT_GE(closest, 60.0 / 236.0 - 512.0 / w.rate);
}

TEST(EnginePlay, TwoTracksThreeAgainstFourShareTheBar) {
    const std::string wav = tempPath("engine_3v4");
    useAlsaTestDevice(AlsaDevice::PacedTap, wav);
    {
        RunningEngine engine;
        ASSERT_TRUE(engine.initialized);
        // No tempo is sent in this test, so the expected offsets further down rest on the engine
        // starting at 120 bpm.
        loadTrack(engine.gui(), 0, "Noise Hit", "noise_hit.json", {60, 60, 60});
        loadTrack(engine.gui(), 1, "Noise Hit", "noise_hit.json", {72, 72, 72, 72});
        // The ninth report opens the third bar, so both tracks have completed two bars by then.
        ASSERT_EQ(playFor(engine, 9).size(), 9u);
    }
    const auto w = readWav(wav);
    std::filesystem::remove(wav);
    ASSERT_TRUE(w.ok);
    const auto at = onsets(w.samples);
    std::printf("%zu onsets in %zu captured samples\n", at.size(), w.samples.size());
    ASSERT_FALSE(at.empty());
    // Per bar: thirds at 0, 29400, 58800 and quarters at 0, 22050, 44100, 66150.
    const std::vector<double> expected = {0, 22050, 29400, 44100, 58800, 66150};
    std::vector<int> hits(expected.size(), 0);
    for (std::size_t i = 0; i < at.size(); ++i) {
        // Offsets are counted from the first onset, which is taken as the start of a bar, and
        // folded into one bar of 88200 samples.
        const double offset = std::fmod(static_cast<double>(at[i] - at[0]), 88200.0);
        bool matched = false;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            // The second comparison catches an onset just ahead of a bar line. An offset of 88100
            // is far from 0, yet 88100 - 0 - 88200 = -100 matches the first entry. Neighbouring
            // positions are at least 7350 apart, so the 512-sample windows never overlap.
            if (std::abs(offset - expected[k]) <= 512.0 || std::abs(offset - expected[k] - 88200.0) <= 512.0) {
                ++hits[k];
                matched = true;
            }
        }
        EXPECT_TRUE(matched) << "onset at bar offset " << offset;
    }
    // Two hits per position, one from each complete bar. This direction finds steps that never
    // sounded, while the loop above finds onsets that belong nowhere.
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_GE(hits[k], 2) << "offset " << expected[k];
}

TEST(EnginePlay, EveryMalformedRequestIsFollowedByAnAnsweredOne) {
    useAlsaTestDevice(AlsaDevice::Missing);
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("zv_engine_play_bad_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    RunningEngine engine;
    if (!engine.initialized && !noDeviceStageable()) GTEST_SKIP() << "a sound card is present";
    GuiPeer& gui = engine.gui();
    // Playing from the start, so the malformed requests arrive while the loop is also advancing
    // the bar and sending reports.
    ASSERT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", true}}));
    int probe = 0;
    for (const Malformed& m : malformedRequests(dir)) {
        ASSERT_TRUE(gui.sendRaw(m.text));
        // A fresh track number per round ties the reply to this request; a leftover answer to an
        // earlier probe would carry a smaller number.
        ASSERT_TRUE(gui.send(Event::InstrumentLoaded, {{"instr", "probe"}, {"track", ++probe}}));
        auto reply = gui.waitFor(Event::InstrumentPath, 2000ms);
        ASSERT_TRUE(reply) << m.text;
        EXPECT_EQ((*reply)["data"]["track"], probe) << m.text;
    }
    // Still playing at the tempo it had.
    auto report = gui.waitFor("transport_state", 2000ms);
    ASSERT_TRUE(report);
    // 120 is the tempo the engine started with, so none of the malformed requests may have changed
    // it.
    EXPECT_EQ((*report)["data"]["bpm"], 120);
    std::filesystem::remove_all(dir);
}

TEST(EnginePlay, QuitWhilePlayingEndsTheLoop) {
    useAlsaTestDevice(AlsaDevice::FastTap);
    RunningEngine engine;
    ASSERT_TRUE(engine.initialized);
    loadTrack(engine.gui(), 0, "Mallet", "mallet.json", {60, 64, 67, 72});
    ASSERT_TRUE(engine.gui().send(Event::PlayStateChanged, {{"isPlaying", true}}));
    // Waiting for a report proves that playback is under way before the quit is sent; without it
    // the quit could overtake the start.
    ASSERT_TRUE(engine.gui().waitFor("transport_state"));
    // Quit arrives with no stop before it and with a payload, where the other tests send null.
    // Neither may keep the loop from ending.
    ASSERT_TRUE(engine.gui().send(Event::QuitApplication, {{"any", "data"}}));
    EXPECT_TRUE(engine.join(3000ms));
}

TEST(EnginePlay, StoppedEngineUsesAlmostNoCpu) {
    useAlsaTestDevice(AlsaDevice::Missing);
    RunningEngine engine;
    if (!engine.initialized && !noDeviceStageable()) GTEST_SKIP() << "a sound card is present";
    auto cpuSeconds = [] {
        // RUSAGE_SELF counts the whole process, so the GUI peer's threads are included in the
        // figure. The test thread itself sleeps through the measurement.
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    // Leaves the cost of starting up outside the measured interval.
    std::this_thread::sleep_for(200ms);
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3000ms);
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    RecordProperty("cpu_share_percent", std::to_string(100.0 * cpu / wall));
    std::printf("stopped engine: %.2f %% of a core\n", 100.0 * cpu / wall);
    // Two percent of the 3 s interval is 60 ms of processor time, user and system together. A loop
    // that spins while stopped would use close to a full core.
    EXPECT_LT(cpu / wall, 0.02);
    // And it still answers.
    ASSERT_TRUE(engine.gui().send(Event::InstrumentLoaded, {{"instr", "probe"}}));
    // Low usage would also be seen from a loop that had hung, so the idle engine must still wake
    // for a request.
    EXPECT_TRUE(engine.gui().waitFor(Event::InstrumentPath, 1000ms));
}

TEST(EnginePlay, WithoutDeviceTheBarAdvancesAtTheRealRate) {
    useAlsaTestDevice(AlsaDevice::Missing);
    // Capturing has to begin before the engine is constructed, because the message is expected
    // during its initialization. It ends before the skip below, so stderr is restored on that path
    // too.
    testing::internal::CaptureStderr();
    RunningEngine engine;
    const std::string err = testing::internal::GetCapturedStderr();
    if (engine.initialized) GTEST_SKIP() << "a device opened";
    EXPECT_NE(err.find("Error building instrument: Failed to open ALSA output backend\n"), std::string::npos) << err;
    GuiPeer& gui = engine.gui();
    loadTrack(gui, 0, "Mallet", "mallet.json", {60, 64, 67, 72}); // unconnected without a mixer
    ASSERT_TRUE(gui.send("set_bpm", {{"bpm", 240}}));               // one bar per second
    ASSERT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", true}}));
    std::vector<std::chrono::steady_clock::time_point> when;
    std::vector<double> phases;
    while (when.size() < 9) {
        auto r = gui.waitFor("transport_state", 3000ms);
        ASSERT_TRUE(r);
        when.push_back(std::chrono::steady_clock::now());
        phases.push_back((*r)["data"]["playhead_phase"].get<double>());
    }
    // Nine reports enclose eight quarters of 0.25 s, hence 2 s. Measuring from the first report
    // leaves the delay between the play request and the start out of the figure.
    const double twoBars = std::chrono::duration<double>(when[8] - when[0]).count();
    std::printf("two bars at 240 bpm took %.3f s\n", twoBars);
    EXPECT_NEAR(twoBars, 2.0, 0.25);
    for (std::size_t i = 1; i < when.size(); ++i) {
        const double gap = std::chrono::duration<double>(when[i] - when[i - 1]).count();
        // A lower bound on single gaps: two bars could take 2 s in total and still come as bursts
        // with pauses between them.
        EXPECT_GT(gap, 0.1) << "reports " << i - 1 << " and " << i; // a quarter is 0.25 s
        EXPECT_GE(phases[i], static_cast<double>(i % 4) * 0.25);
    }
}

TEST(EnginePlay, PlaysOnWhileNoOneReadsAndALateReaderGetsTheLatest) {
    const std::string wav = tempPath("engine_unread");
    useAlsaTestDevice(AlsaDevice::PacedTap, wav);
    constexpr int kRequests = 50; // with the reports, more than the engine's queue holds
    std::vector<json> late;
    {
        RunningEngine engine;
        ASSERT_TRUE(engine.initialized);
        GuiPeer& gui = engine.gui();
        ASSERT_TRUE(gui.send("set_bpm", {{"bpm", 240}})); // a report every 0.25 s
        loadTrack(gui, 0, "Noise Hit", "noise_hit.json", {60, 60, 60, 60});
        // Stopping the reader, then pumping what it had already taken in and moving the cursor to
        // the end, separates old messages from those sent while nobody reads.
        gui.fromEngine.stopReaderThread();
        gui.pump();
        gui.cursor = gui.received.size();

        ASSERT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", true}}));
        for (int i = 0; i < kRequests; ++i) {
            // Fifty rounds of 200 ms last about 10 s, in which some 40 reports fall due beside the
            // 50 answers.
            std::this_thread::sleep_for(200ms);
            ASSERT_TRUE(gui.send(Event::InstrumentLoaded, {{"instr", "late"}, {"track", i}}));
        }
        gui.fromEngine.startReaderThread();
        // Time for the backlog to be delivered and for a report or two of the running bar to
        // follow it.
        std::this_thread::sleep_for(400ms);
        gui.pump();
        late.assign(gui.received.begin() + static_cast<long>(gui.cursor), gui.received.end());
        EXPECT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", false}}));
        EXPECT_TRUE(gui.send(Event::QuitApplication, nullptr));
        EXPECT_TRUE(engine.join());
    }
    // Every answer, in order; the reports that were kept are the latest ones,
    // one per quarter without a hole (the first sat in the mailbox all along).
    std::vector<int> tracks;
    std::vector<double> phases;
    for (const json& m : late) {
        if (m.value("type", "") == Event::InstrumentPath) tracks.push_back(m["data"]["track"].get<int>());
        if (m.value("type", "") == "transport_state") phases.push_back(m["data"]["playhead_phase"].get<double>());
    }
    // Answers must all survive the unread period; reports may be dropped. The two kinds are
    // therefore checked by different rules.
    ASSERT_EQ(tracks.size(), static_cast<std::size_t>(kRequests));
    for (int i = 0; i < kRequests; ++i) EXPECT_EQ(tracks[static_cast<std::size_t>(i)], i);
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases[0], 0.0);
    // About 40 quarters pass before reading resumes, so a count below 40 shows that reports were
    // discarded and not all queued.
    EXPECT_LT(phases.size(), 40u) << "older reports should have been dropped";
    // Starts at 2 because the step from the first report to the second spans the dropped ones and
    // can have any size.
    for (std::size_t i = 2; i < phases.size(); ++i) {
        // Adding 1 before the fold handles the bar line: from 0.75 to 0.0 gives fmod(0.25, 1) =
        // 0.25 where the plain difference is -0.75.
        const double step = std::fmod(phases[i] - phases[i - 1] + 1.0, 1.0);
        // At 240 bpm a block is 2 * kPhaseStep, so the tolerance is two blocks, about 0.023 of a
        // bar.
        EXPECT_NEAR(step, 0.25, 2 * kPhaseStep * 2) << "report " << i;
    }

    // No gap: a hit every quarter (11025 samples at 240 bpm) from start to stop.
    const auto w = readWav(wav);
    std::filesystem::remove(wav);
    ASSERT_TRUE(w.ok);
    const auto at = onsets(w.samples);
    std::printf("%zu onsets in %zu captured samples; %zu late reports\n", at.size(), w.samples.size(),
                phases.size());
    ASSERT_GE(at.size(), 40u);
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]), 11025.0, 512.0) << "onset " << i;
}

// Prints how long after "PlayStateChanged" the device sounds the first frame,
// and how long after the pause it falls silent. The paced device plays frame
// k about k / rate after its stream started, which is taken as the moment
// initialize returned. Figures only: nothing here is a timing requirement.
TEST(EnginePlay, PrintsDelayFromPlayToSoundAndFromPauseToSilence) {
    const std::string wav = tempPath("engine_delay");
    useAlsaTestDevice(AlsaDevice::PacedTap, wav);
    std::chrono::steady_clock::time_point streamStart, playSent, pauseSent;
    {
        // The engine is initialized through this callback so that the clock can be read right
        // after `initialize` returns.
        RunningEngine engine([&](Engine::AudioEngine& e) {
            const bool ok = e.initialize();
            streamStart = std::chrono::steady_clock::now();
            return ok;
        });
        ASSERT_TRUE(engine.initialized);
        GuiPeer& gui = engine.gui();
        loadTrack(gui, 0, "Square Bass", "square_bass.json", {69, 69, 69, 69});
        std::this_thread::sleep_for(300ms);
        playSent = std::chrono::steady_clock::now();
        ASSERT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", true}}));
        std::this_thread::sleep_for(1000ms);
        pauseSent = std::chrono::steady_clock::now();
        ASSERT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", false}}));
        // Leaves the capture enough silence after the pause for the last check, which needs a
        // tenth of a second of it.
        std::this_thread::sleep_for(600ms);
        ASSERT_TRUE(gui.send(Event::QuitApplication, nullptr));
        EXPECT_TRUE(engine.join());
    }
    const auto w = readWav(wav);
    std::filesystem::remove(wav);
    ASSERT_TRUE(w.ok);
    // `first` starts at the sample count, which means that nothing was found; the assertion after
    // the loop tests for exactly that.
    std::size_t first = w.samples.size(), last = 0;
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
        if (std::abs(w.samples[i]) <= 0.01) continue;
        first = std::min(first, i);
        last = i;
    }
    ASSERT_LT(first, w.samples.size()) << "nothing sounded";
    // Converts a frame index to a point in time by dividing by the rate: frame 22050 is 0.5 s
    // after the stream started.
    auto at = [&](std::size_t frame) {
        return streamStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(frame) / w.rate));
    };
    const double toSound = std::chrono::duration<double, std::milli>(at(first) - playSent).count();
    // `last` is still audible, so silence begins one frame later.
    const double toSilence = std::chrono::duration<double, std::milli>(at(last + 1) - pauseSent).count();
    RecordProperty("play_to_sound_ms", std::to_string(toSound));
    RecordProperty("pause_to_silence_ms", std::to_string(toSilence));
    std::printf("play to first sounding frame: %.1f ms; pause to silence: %.1f ms\n", toSound, toSilence);
    // The capture ends in silence: the pause stopped the sound.
    EXPECT_LT(last + w.rate / 10, w.samples.size());
}

// Pause and resume in the middle of held notes: around both, the captured
// audio moves from sample to sample no more than the notes do while they play.
TEST(EnginePlay, PauseAndResumeWithoutAClick) {
    const std::string wav = tempPath("engine_pause");
    useAlsaTestDevice(AlsaDevice::PacedTap, wav);
    {
        RunningEngine engine;
        ASSERT_TRUE(engine.initialized);
        GuiPeer& gui = engine.gui();
        loadTrack(gui, 0, "Soft Pad", "soft_pad.json", {60, 64, 67, 72});
        ASSERT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", true}}));
        // With four notes at the starting tempo a step lasts 500 ms, so the pause lands roughly
        // 200 ms into the fourth note, while it is held.
        std::this_thread::sleep_for(1700ms);
        ASSERT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", false}}));
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", true}}));
        std::this_thread::sleep_for(1000ms);
        ASSERT_TRUE(gui.send(Event::QuitApplication, nullptr));
        EXPECT_TRUE(engine.join());
    }
    const auto w = readWav(wav);
    std::filesystem::remove(wav);
    ASSERT_TRUE(w.ok);
    const std::vector<double>& s = w.samples;
    // The pause: the longest silent run between sound before and after it.
    std::size_t firstSound = s.size();
    for (std::size_t i = 0; i < s.size() && firstSound == s.size(); ++i)
        if (std::abs(s[i]) > 1e-3) firstSound = i;
    ASSERT_LT(firstSound, s.size());
    std::size_t gapStart = 0, gapEnd = 0, runStart = 0;
    bool inRun = false;
    for (std::size_t i = firstSound; i < s.size(); ++i) {
        // Silence needs a level below 1e-4, ten times lower than the level that counted as first
        // sound. Zero crossings of a playing note produce quiet runs too, but very short ones.
        const bool quiet = std::abs(s[i]) < 1e-4;
        if (quiet && !inRun) runStart = i;
        inRun = quiet;
        // The record is extended while a run is still growing, so a run that reaches the end of
        // the capture is counted as well.
        if (quiet && i - runStart > gapEnd - gapStart) {
            gapStart = runStart;
            gapEnd = i + 1;
        }
    }
    // 8820 samples are 200 ms, well under the 500 ms pause that was requested and far above any
    // quiet run inside a note.
    ASSERT_GT(gapEnd - gapStart, 44100u / 5) << "no pause found";
    // Rules out the silence at the end of the capture as the pause, and guarantees the samples
    // that the checks after the resume read.
    ASSERT_LT(gapEnd + 44100 / 2, s.size()) << "no sound after the resume";

    constexpr std::size_t kEdge = 2048;
    auto maxJump = [&](std::size_t from, std::size_t to) {
        double m = 0.0;
        // Starts at 1 or later because each step looks back one sample, and stops at the end of
        // the capture whatever `to` says.
        for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, s.size()); ++i)
            m = std::max(m, std::abs(s[i] - s[i - 1]));
        return m;
    };
    // What the notes do while they play, away from the pause and the resume.
    const double notes = std::max(maxJump(firstSound, gapStart - kEdge), maxJump(gapEnd + kEdge, s.size()));
    // The end is exclusive, so gapStart + 1 includes the step into the first silent sample, where
    // an abrupt cut would show.
    const double atPause = maxJump(gapStart - kEdge, gapStart + 1);
    const double atResume = maxJump(gapEnd - 1, gapEnd + kEdge);
    std::printf("largest step: %.4f while playing, %.4f at the pause, %.4f at the resume\n", notes, atPause, atResume);
    ASSERT_GT(notes, 0.0);
    // Allows ten percent over the notes' own largest step, plus one step of a 16-bit sample for
    // rounding.
    EXPECT_LE(atPause, notes * 1.1 + 1.0 / 32768);
    EXPECT_LE(atResume, notes * 1.1 + 1.0 / 32768);
    // And the level rises after the resume rather than starting whole.
    auto level = [&](std::size_t from, std::size_t n) {
        double sum = 0.0;
        for (std::size_t i = from; i < from + n; ++i) sum += std::abs(s[i]);
        return sum / static_cast<double>(n);
    };
    // Compares the first 64 samples, about 1.5 ms, with 1024 samples that begin 12 ms after the
    // resume. A sound restored at full level would give similar averages and miss the factor of
    // two.
    EXPECT_LT(level(gapEnd, 64), 0.5 * level(gapEnd + 512, 1024));
}
