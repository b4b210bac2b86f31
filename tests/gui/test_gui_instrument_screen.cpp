// The instrument screen headless: its three components and their places, and
// the load handshake as the GUI answers it with both screens built.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "InstrumentScreenFixture.hpp"
#include "audio/AudioTestUtil.hpp"
#include "engine/EngineTestSupport.hpp"
#include "support/AlsaTestEnv.hpp"
#include "common/Event.hpp"
#include "gui/LVGL/v3/Screen/InstrumentScreen.hpp"
#include "gui/LVGL/v3/Screen/ScreenManager.hpp"
#include "gui/LVGL/v3/Screen/SequencerScreen.hpp"
#include "gui/LVGL/v3/Screen/SidebarComponent.hpp"
#include "gui/LVGL/v3/Screen/SynthEditComponent.hpp"
#include "gui/LVGL/v3/Screen/TopBarComponent.hpp"
#include "gui/LVGL/v3/Widget/AWidget.hpp"

using namespace GUI::V3;
using json = nlohmann::json;

namespace {

// Reading coordinates before the layout update could give stale ones, as LVGL lays objects out
// lazily. Both corners of the result are inclusive, so a width is x2 - x1 + 1.
lv_area_t area(lv_obj_t* obj) {
    lv_obj_update_layout(obj);
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    return a;
}

class InstrumentScreenView : public ZvTest::InstrumentScreenTest {
protected:
    // The screens are destroyed before the base fixture's own teardown runs.
    void TearDown() override {
        instrument.reset();
        sequencer.reset();
        ZvTest::InstrumentScreenTest::TearDown();
    }

    // As the GUI process builds them: the sequencer screen first.
    void buildBoth() {
        // Both objects exist and are registered with the manager before either init() runs. The
        // manager gets raw pointers; ownership stays with the two members below.
        sequencer = std::make_unique<SequencerScreen>();
        instrument = std::make_unique<InstrumentScreen>();
        ScreenManager::getInstance().addScreen(ScreenName::Sequencer, sequencer.get());
        ScreenManager::getInstance().addScreen(ScreenName::Instrument, instrument.get());
        sequencer->init();
        instrument->init();
    }

    // The unchecked cast relies on the editor being the third component, an order the first test
    // below verifies with dynamic_cast.
    SynthEditComponent& editor() { return *static_cast<SynthEditComponent*>(instrument->components.at(2)); }

    std::unique_ptr<SequencerScreen> sequencer;
    std::unique_ptr<InstrumentScreen> instrument;
};

} // namespace

TEST_F(InstrumentScreenView, TopBarThenSidebarBesideTheEditor) {
    buildBoth();
    ASSERT_EQ(instrument->components.size(), 3u);
    EXPECT_NE(dynamic_cast<TopBarComponent*>(instrument->components[0]), nullptr);
    auto* sidebar = dynamic_cast<SidebarComponent*>(instrument->components[1]);
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->activeScreen, ScreenName::Instrument);
    EXPECT_NE(dynamic_cast<SynthEditComponent*>(instrument->components[2]), nullptr);
    EXPECT_EQ(lv_obj_get_parent(instrument->getLVGLScreen()), nullptr);

    ScreenManager::getInstance().switchToScreen(ScreenName::Instrument);
    EXPECT_EQ(lv_screen_active(), instrument->getLVGLScreen());
    instrument->update();

    const lv_area_t bar = area(static_cast<TopBarComponent*>(instrument->components[0])->root);
    const lv_area_t side = area(sidebar->root);
    const lv_area_t body = area(editor().root);
    EXPECT_EQ(bar.y1, 0);
    // Inclusive coordinates again: the sidebar starts on the row right after the bar's last one,
    // so there is neither gap nor overlap.
    EXPECT_EQ(side.y1, bar.y2 + 1);
    EXPECT_EQ(side.x1, 0);
    EXPECT_EQ(side.x2 - side.x1 + 1, 40);
    EXPECT_EQ(body.x1, side.x2 + 1);
    EXPECT_EQ(body.y1, side.y1);
    // The two widths fill an 800-pixel row: the sidebar covers x 0 to 39 and the editor 40 to 799.
    EXPECT_EQ(body.x2 - body.x1 + 1, 760);
    EXPECT_GE(body.y2, 479);  // down to the window's bottom

    // The "Sequence" tab goes back to the sequencer screen.
    const lv_area_t tab = area(sidebar->sequenceButton);
    zvl_test_click(pointer, (tab.x1 + tab.x2) / 2, (tab.y1 + tab.y2) / 2);
    EXPECT_EQ(ScreenManager::getInstance().getCurrentScreen(), sequencer.get());
    EXPECT_EQ(lv_screen_active(), sequencer->getLVGLScreen());
}

// The whole exchange of one load, engine messages fed to the GUI's drain:
// "InstrumentLoaded" out, "InstrumentPath" in, "instr_path" out,
// "GetCircleUpdate" in, the track's circles then its parameters out.
TEST_F(InstrumentScreenView, HandshakeAnswersCirclesFirstThenEveryParameter) {
    buildBoth();
    // Taking the start-up texts here also keeps them out of the next comparison, which expects
    // nothing but the reply to "InstrumentPath".
    std::vector<std::string> startUp = sentTexts();
    ASSERT_FALSE(startUp.empty());
    EXPECT_EQ(json::parse(startUp.front())["type"], "set_bpm");
    // Comparing dumped text works because nlohmann::json sorts object keys: "data" comes before
    // "type" and "instr" before "track", whatever the order written here.
    EXPECT_EQ(startUp.back(), json({{"data", {{"instr", "Alpha"}, {"track", 0}}}, {"type", "InstrumentLoaded"}}).dump());

    ASSERT_TRUE(deliver(Event::InstrumentPath, {{"instr", "Alpha"}, {"track", 0}}));
    EXPECT_EQ(sentTexts(), std::vector<std::string>{json({{"data", {{"instr", "Alpha"}, {"path", "presets/alpha.json"}, {"track", 0}}},
                                                          {"type", "instr_path"}})
                                                         .dump()});

    // The project's value is changed behind the widgets' back, so the reply shows where the GUI
    // reads it from.
    std::get<PresetKnobParameter>(slot(0).preset.modules.at(1).parameters.at(0)).value = 333.0;
    ASSERT_TRUE(deliver(Event::GetCircleUpdate, {{"instr", "Alpha"}, {"track", 0}}));
    const std::vector<std::string> reply = sentTexts();
    std::vector<std::string> types;
    for (const auto& text : reply) types.push_back(json::parse(text)["type"]);
    const std::size_t circles = project().patterns[0].sequences[0].circles.size();
    // One message per circle of the track's first pattern, plus the four parameters listed further
    // down.
    ASSERT_EQ(types.size(), circles + 4);
    for (std::size_t i = 0; i < circles; ++i) EXPECT_EQ(types[i], "CircleUpdated") << i;
    std::vector<std::string> params;
    for (std::size_t i = circles; i < reply.size(); ++i) {
        const json m = json::parse(reply[i]);
        EXPECT_EQ(m["type"], "ModuleUpdated");
        EXPECT_EQ(m["data"]["instrument"], "Alpha");
        EXPECT_EQ(m["data"]["track"], 0);
        params.push_back(m["data"]["module_name"].get<std::string>() + "." + m["data"]["parameter"].get<std::string>());
    }
    // The envelope travels as a single parameter, "amp.env", not as one message per stage. The
    // order is part of the check, and it makes the cutoff the second message after the circles.
    EXPECT_EQ(params, (std::vector<std::string>{"amp.env", "filter.cutoff", "osc.pitch", "osc.waveform"}));
    EXPECT_EQ(json::parse(reply[circles + 1])["data"]["value"], 333.0);  // the project's value, not the file's
}

// Values out of range in the project file are brought within their control's
// range at load: the project, the screens and the engine then agree.
TEST_F(InstrumentScreenView, OutOfRangeValuesAreClampedAtLoadAndSentClamped) {
    // The inputs are json so that a row can hold an integer or a double just as a file would; the
    // want fields are what must remain after loading.
    struct Row {
        const char* what;
        json bpm, cutoff, attack;
        uint64_t wantBpm;
        double wantCutoff, wantAttack;
    };
    // Together the rows pin the limits: cutoff 20 to 8000, attack 0 to 2, tempo 30 to 240. A
    // cutoff of 9000 becomes 8000, while 300 passes unchanged. The huge tempo is the largest
    // 64-bit unsigned value, which a signed or narrower read would not preserve.
    const Row rows[] = {
        {"below min", 120, 5.0, -1.0, 120, 20.0, 0.0},
        {"above max", 120, 9000.0, 2.5, 120, 8000.0, 2.0},
        {"1e308", 120, 1e308, 1e308, 120, 8000.0, 2.0},
        {"tempo 0", 0, 300.0, 0.2, 30, 300.0, 0.2},
        {"huge tempo", 18446744073709551615ull, 300.0, 0.2, 240, 300.0, 0.2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // In nlohmann::json a braced list made up of string-led pairs becomes an object, and other
        // lists become arrays. The extra pair of braces around the instrument and around the
        // modules is what makes them arrays; dropping one changes the file's shape.
        const json file = {
            {"bpm", row.bpm},
            {"instruments",
             {{{"id", 0},
               {"type", 0},
               {"preset",
                {{"fileName", "alpha.json"},
                 {"name", "Alpha"},
                 {"modules",
                  {{{"name", "filter"}, {"params", {{"cutoff", row.cutoff}}}},
                   {{"name", "amp"}, {"params", {{"attack", row.attack}}}}}}}}}}}};
        ModelTest::writeFile("project_save.json", file.dump());
        ::testing::internal::CaptureStderr();
        // Stderr is captured around the load alone, so output from building the screens cannot
        // alter the warning count.
        ASSERT_TRUE(ProjectData::getInstance().loadProjectFromFile("project_save.json"));
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Exact comparison of doubles is fine here: a value is either left as it was or replaced
        // by a limit.
        const bool clamped = row.wantBpm != row.bpm.get<uint64_t>() || row.wantCutoff != row.cutoff.get<double>() ||
                             row.wantAttack != row.attack.get<double>();
        std::size_t warnings = 0;
        // Counts occurrences of the warning, restarting one character past the last hit. A load
        // gives one warning however many values it corrects: "below min" changes both cutoff and
        // attack and still expects 1.
        for (auto at = err.find("Valeurs hors limites"); at != std::string::npos;
             at = err.find("Valeurs hors limites", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, clamped ? 1u : 0u) << err;

        const InstrumentPreset& preset = slot(0).preset;
        // The project file names only two modules but three are expected, and in another order:
        // amp is at 0 and filter at 1, as the next checks rely on.
        ASSERT_EQ(preset.modules.size(), 3u);
        EXPECT_EQ(project().bpm, row.wantBpm);
        EXPECT_EQ(std::get<PresetKnobParameter>(preset.modules[1].parameters.at(0)).value, row.wantCutoff);
        EXPECT_EQ(std::get<PresetADSRParameter>(preset.modules[0].parameters.at(0)).attack, row.wantAttack);

        // Built only after the load, so the start-up messages carry the corrected values.
        buildBoth();
        const std::vector<std::string> startUp = sentTexts();
        ASSERT_FALSE(startUp.empty());
        EXPECT_EQ(json::parse(startUp.front()), json({{"data", {{"bpm", row.wantBpm}}}, {"type", "set_bpm"}}));
        ASSERT_TRUE(deliver(Event::GetCircleUpdate, {{"instr", "Alpha"}, {"track", 0}}));
        // Optionals tell a message that never came from a value of zero, which is a valid attack
        // in the first row.
        std::optional<json> cutoff, envelope;
        for (const std::string& text : sentTexts()) {
            const json m = json::parse(text);
            if (m["type"] != "ModuleUpdated") continue;
            if (m["data"]["parameter"] == "cutoff") cutoff = m["data"]["value"];
            if (m["data"]["parameter"] == "env") envelope = m["data"]["value"];
        }
        ASSERT_TRUE(cutoff && envelope);
        EXPECT_EQ(cutoff->get<double>(), row.wantCutoff);
        EXPECT_EQ((*envelope)["attack"].get<double>(), row.wantAttack);

        // Without these resets the next buildBoth() would construct the new screens while the old
        // ones still lived, since make_unique runs before the assignment frees the previous
        // object.
        instrument.reset();
        sequencer.reset();
    }
}

// The real engine behind the mailboxes: the screens choose a preset, the
// handshake runs through the GUI's own drain, the track plays into the test
// device, and a knob turned on the screen changes what is heard.
class InstrumentScreenPlays : public InstrumentScreenView {
protected:
    // The dispatcher holds pointers to the engine's mailboxes, so it must go before the engine,
    // and the screens go before both. The base teardown then resets screen pointers that are
    // already null, which does nothing.
    void TearDown() override {
        instrument.reset();
        sequencer.reset();
        guiDispatcher.reset();
        engine.reset();
        InstrumentScreenView::TearDown();
    }

    // Runs the GUI loop's drain for a while.
    void pump(std::chrono::milliseconds during) {
        const auto until = std::chrono::steady_clock::now() + during;
        while (std::chrono::steady_clock::now() < until) {
            // Empties the mailbox in one go, then sleeps a millisecond so the wait does not spin.
            while (guiDispatcher->dispatch()) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Pumps until the engine asked for track's circles and values.
    bool pumpUntilLoaded(int track) {
        // Entries in loadedTracks are not removed, so this waits for a track's first request; a
        // second wait for the same track would succeed after one short pump. The deadline turns a
        // missing request into a failed assertion instead of a hang.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            pump(std::chrono::milliseconds(5));
            for (int t : loadedTracks)
                if (t == track) return true;
        }
        return false;
    }

    // Press, move, release: the release comes at the moved position, so the whole of dy counts.
    // Positive dy is downwards, which lowers a knob.
    void drag(lv_obj_t* obj, int dy) {
        const lv_area_t a = area(obj);
        const int32_t x = (a.x1 + a.x2) / 2, y = (a.y1 + a.y2) / 2;
        zvl_test_pointer(pointer, x, y, true);
        zvl_test_pointer(pointer, x, y + dy, true);
        zvl_test_pointer(pointer, x, y + dy, false);
    }

    std::optional<ZvTest::RunningEngine> engine;
    std::optional<Engine::EventDispatcher> guiDispatcher;
    // Filled by the subscription made in the test, and read by pumpUntilLoaded().
    std::vector<int> loadedTracks;
};

namespace {

// Mean |second difference| over mean |sample|: high for a saw's edges, low
// once the filter has rounded them off.
double edginess(const std::vector<double>& s) {
    // The ratio does not depend on loudness: doubling the samples doubles both sums. For 0, 1, 0,
    // -1 the inner samples give differences 2 and 0 and magnitudes 1 and 0, so the result is 2.
    double d = 0.0, a = 0.0;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        d += std::abs(s[i + 1] - 2.0 * s[i] + s[i - 1]);
        a += std::abs(s[i]);
    }
    // Silence, or fewer than three samples, leaves a at zero and yields 0 instead of dividing by
    // it.
    return a > 0.0 ? d / a : 0.0;
}

// Windows of the capture that hold sound.
std::vector<std::vector<double>> soundingWindows(const std::vector<double>& s, std::size_t size) {
    std::vector<std::vector<double>> out;
    // Windows do not overlap and a short tail is dropped: 10000 samples at size 4096 give two
    // windows. The size must be above zero or the loop would not advance.
    for (std::size_t at = 0; at + size <= s.size(); at += size) {
        std::vector<double> w(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + size));
        double peak = 0.0;
        for (double v : w) peak = std::max(peak, std::abs(v));
        // One sample above the threshold keeps the whole window. Order is preserved, so early
        // windows stay ahead of late ones.
        if (peak > 0.05) out.push_back(std::move(w));
    }
    return out;
}

} // namespace

TEST_F(InstrumentScreenPlays, ChosenPresetSoundsAtItsPitchAndTheCutoffKnobDarkensIt) {
    const std::string wav = ZvTest::tempPath("instrument_screen");
    ZvTest::useAlsaTestDevice(ZvTest::AlsaDevice::PacedTap, wav);
    engine.emplace();
    ASSERT_TRUE(engine->initialized);
    guiDispatcher.emplace(&engine->gui().toEngine, &engine->gui().fromEngine);
    // Set before the screens are built, so their start-up messages reach the engine.
    Engine::EventDispatcher::_default = &*guiDispatcher;

    // Track 0 (where the first preset lands at start) is silent; track 1 plays
    // A4 on every quarter of a bar that lasts one second.
    Project& p = project();
    // At 240 beats a minute a quarter lasts 0.25 s, so four of them fill the one-second bar.
    p.bpm = 240;
    for (Note& n : p.patterns[0].sequences[0].circles[0].subdivisions[0].notes) n.active = false;
    for (Note& n : p.patterns[0].sequences[1].circles[0].subdivisions[0].notes) n = Note{true, 69, 100, 1};

    buildBoth();
    // In place before the first pump, so the request for track 0 is not missed. The checks come
    // first because converting a missing or non-numeric track to int would throw.
    guiDispatcher->subscribe(Event::GetCircleUpdate, [this](const json& d) {
        if (d.is_object() && d.contains("track") && d["track"].is_number_integer()) loadedTracks.push_back(d["track"]);
    });
    // The first load finishes before the next preset is chosen, which keeps the two handshakes
    // apart.
    ASSERT_TRUE(pumpUntilLoaded(0));

    // The user picks "Beta" (pitch -12): it goes to the free track 1.
    ScreenManager::getInstance().switchToScreen(ScreenName::Instrument);
    auto* list = editor().widgets.front();
    lv_obj_t* listObj = static_cast<AWidget*>(list)->root;
    // Setting the selection from code does not raise LVGL's change event, so it is sent by hand to
    // act as the user's pick.
    lv_dropdown_set_selected(listObj, 1);
    lv_obj_send_event(listObj, LV_EVENT_VALUE_CHANGED, nullptr);
    EXPECT_EQ(ProjectData::getInstance().getUIState().selectedTrack, 1);
    ASSERT_TRUE(pumpUntilLoaded(1));

    guiDispatcher->send({{"type", Event::PlayStateChanged}, {"data", {{"isPlaying", true}}}});
    pump(std::chrono::milliseconds(1500));
    // Cutoff from 8000 Hz down to about 290 Hz, in two drags on the screen.
    lv_obj_t* cutoff = static_cast<AWidget*>(editor().getPresetWidgets().at(0))->root;
    // The drags add up to 145 pixels, and 150 cover the knob's span of 7980 Hz: 8000 - 145 / 150 *
    // 7980 = 286 Hz.
    drag(cutoff, 100);
    drag(cutoff, 45);
    const auto* stored = std::get_if<PresetKnobParameter>(&slot(1).preset.modules.at(1).parameters.at(0));
    ASSERT_NE(stored, nullptr);
    EXPECT_NEAR(stored->value, 8000.0 - 145.0 / 150.0 * 7980.0, 1e-6);
    // As long as the stretch before the drags, so the capture holds similar amounts of bright and
    // dark sound.
    pump(std::chrono::milliseconds(1500));
    guiDispatcher->send({{"type", Event::PlayStateChanged}, {"data", {{"isPlaying", false}}}});
    guiDispatcher->send({{"type", Event::QuitApplication}, {"data", nullptr}});
    // The recording is read only after the engine has ended.
    ASSERT_TRUE(engine->join());

    const auto w = ZvTest::readWav(wav);
    std::filesystem::remove(wav);
    ASSERT_TRUE(w.ok);
    const auto windows = soundingWindows(w.samples, 4096);
    // At least twelve windows make each quarter three or more, so the divisions below never meet a
    // zero.
    ASSERT_GE(windows.size(), 12u) << "captured " << w.samples.size() << " samples";
    const std::size_t quarter = windows.size() / 4;
    double before = 0.0, after = 0.0;
    // Compares the first quarter with the last, walking in from both ends: with 13 windows, 0 to 2
    // against 12 to 10. The middle, where the knob was moving, is left out.
    for (std::size_t i = 0; i < quarter; ++i) {
        before += edginess(windows[i]) / static_cast<double>(quarter);
        after += edginess(windows[windows.size() - 1 - i]) / static_cast<double>(quarter);
        // Note 69 is 440 Hz, and Beta's -12 semitones halve it to 220. The late windows must match
        // too, so the cutoff changed the tone and not the pitch.
        EXPECT_NEAR(ZvTest::estimateFrequency(windows[i], w.rate), 220.0, 4.0) << "window " << i;
        EXPECT_NEAR(ZvTest::estimateFrequency(windows[windows.size() - 1 - i], w.rate), 220.0, 4.0) << "late window " << i;
    }
    std::printf("edginess before %.4f, after %.4f\n", before, after);
    EXPECT_LT(after, 0.25 * before);
}
