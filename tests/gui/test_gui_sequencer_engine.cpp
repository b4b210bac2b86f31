// The sequencer screen driving the real engine over the mailboxes, the
// engine playing through the ALSA test devices: what is edited on the screen
// is what is heard.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "SequencerHarness.hpp"
#include "audio/AudioTestUtil.hpp"
#include "common/Event.hpp"
#include "engine/EngineTestSupport.hpp"
#include "gui/LVGL/v3/Screen/PatternSelectorComponent.hpp"
#include "gui/LVGL/v3/Screen/SubCircleComponent.hpp"
#include "gui/LVGL/v3/Screen/SubCircleTileComponent.hpp"
#include "gui/LVGL/v3/Screen/TopBarComponent.hpp"
#include "gui/LVGL/v3/Widget/ButtonWidget.hpp"
#include "gui/LVGL/v3/Widget/SubCircleWidget.hpp"
#include "support/AlsaTestEnv.hpp"

using namespace GUI::V3;
using namespace ZvTest;

namespace {

constexpr double kBar = 88200.0;  // samples per bar at 120 bpm

// The GUI loop: drain the engine's messages, update, refresh; for a while.
void run(SequencerHarness& h, std::chrono::milliseconds during) {
    const auto until = std::chrono::steady_clock::now() + during;
    while (std::chrono::steady_clock::now() < until) {
        while (h.dispatcher->dispatch()) {
        }
        h.pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Screen on the engine's mailboxes, noise hits loaded on track 0 through the
// GUI's own handshake, so the engine's circles come from the screen.
struct Session {
    RunningEngine engine;
    SequencerHarness h;
    int reports = 0;

    explicit Session(const Project& p) {
        if (!engine.initialized) return;
        h.useTransport(&engine.gui().toEngine, &engine.gui().fromEngine);
        SequencerHarness::resetProject(p);
        h.dispatcher->subscribe(Event::InstrumentPath, [this](const nlohmann::json& d) {
            h.dispatcher->send({{"type", "instr_path"},
                                {"data", {{"instr", d.at("instr")}, {"path", presetPath("noise_hit.json")}, {"track", 0}}}});
        });
        h.dispatcher->subscribe("transport_state", [this](const nlohmann::json&) { ++reports; });
        h.build();
        h.dispatcher->send({{"type", Event::InstrumentLoaded}, {"data", {{"instr", "Noise Hit"}, {"track", 0}}}});
        run(h, std::chrono::milliseconds(400));
    }

    // Plays until two bars and a bit were reported, then stops and quits.
    void playTwoBars() {
        auto* bar = h.component<TopBarComponent>(0);
        h.click(bar->playButton->root);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reports < 9 && std::chrono::steady_clock::now() < until) run(h, std::chrono::milliseconds(20));
        h.click(bar->playButton->root);
        run(h, std::chrono::milliseconds(50));
        engine.gui().send(Event::QuitApplication, nullptr);
        EXPECT_TRUE(engine.join());
    }
};

// The captured file's onsets all fall on the expected offsets within the bar,
// and each offset was heard in both bars.
void expectRhythm(const std::string& wav, const std::vector<double>& expected) {
    const auto w = readWav(wav);
    std::filesystem::remove(wav);
    ASSERT_TRUE(w.ok);
    const auto at = onsets(w.samples);
    ASSERT_GE(at.size(), 4u);
    std::vector<int> hits(expected.size(), 0);
    for (std::size_t i = 0; i < at.size(); ++i) {
        const double offset = std::fmod(static_cast<double>(at[i] - at[0]), kBar);
        bool matched = false;
        for (std::size_t k = 0; k < expected.size(); ++k)
            if (std::abs(offset - expected[k]) <= 512.0 || std::abs(offset - expected[k] - kBar) <= 512.0) {
                ++hits[k];
                matched = true;
            }
        EXPECT_TRUE(matched) << "onset at bar offset " << offset;
    }
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_GE(hits[k], 2) << "offset " << expected[k];
}

} // namespace

TEST(GuiSequencerEngine, AStepTurnedOffOnTheScreenIsSilent) {
    const std::string wav = tempPath("gui_seq_step");
    useAlsaTestDevice(AlsaDevice::PacedTap, wav);
    {
        Session s(ProjectData::getInstance().createDemoProject());
        ASSERT_TRUE(s.engine.initialized);
        // Step 2 of the four (the quarter at 22050) off with a right click.
        auto* panel = s.h.component<SubCircleComponent>(5);
        s.h.click(panel->tiles.at(0)->getRing()->getDots().at(1), true);
        s.playTwoBars();
    }
    expectRhythm(wav, {0, 44100, 66150});
}

TEST(GuiSequencerEngine, SwitchingPatternsPlaysTheOtherPatternsRhythm) {
    const std::string wav = tempPath("gui_seq_pattern");
    useAlsaTestDevice(AlsaDevice::PacedTap, wav);
    {
        Project p = ProjectData::getInstance().createDemoProject();
        SubDivision& thirds = p.patterns[1].sequences[0].circles[0].subdivisions[0];
        thirds.subdivision = 3;
        thirds.notes.resize(3);
        Session s(p);
        ASSERT_TRUE(s.engine.initialized);
        s.h.click(s.h.component<TopBarComponent>(0)->patternSelector->patternButtons[1]);
        s.playTwoBars();
    }
    expectRhythm(wav, {0, 29400, 58800});
}
