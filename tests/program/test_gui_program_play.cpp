// The real program played as a musician plays it: space starts the demo
// project, a right click on a step dot changes what is heard, "s" saves the
// project and the next start plays the saved one.
#include "ProgramTestSupport.hpp"

#include <algorithm>
#include <cmath>

#include <lvgl.h>

#include "audio/AudioTestUtil.hpp"
#include "common/EventDispatcher.hpp"
#include "gui/LVGL/GUILoop.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/ScreenManager.hpp"
#include "gui/LVGL/v3/Screen/SequencerScreen.hpp"
#include "gui/LVGL/v3/Screen/SidebarComponent.hpp"
#include "gui/LVGL/v3/Screen/SubCircleComponent.hpp"
#include "gui/LVGL/v3/Screen/SubCircleTileComponent.hpp"
#include "gui/LVGL/v3/Widget/SubCircleWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"

using namespace ZvProgram;

namespace {

struct Point {
    int x = 0, y = 0;
};

Point centre(lv_obj_t* obj) {
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    return {(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2};
}

struct DemoLayout {
    std::vector<Point> dots; // the first subdivision tile's step dots
    Point instrumentTab;     // the sidebar's tab to the instrument screen
};

// Where things are on the sequencer screen, as it lays itself out for the
// demo project in an 800x480 window.
DemoLayout demoLayout() {
    lv_init();
    lv_display_t* disp = lv_display_create(800, 480);
    GUI::V3::FontManager::init("assets/fonts/Jersey25-Regular.ttf");
    auto& store = GUI::V3::ProjectData::getInstance();
    store.setProject(store.createDemoProject());
    Engine::EventDispatcher silent(nullptr, nullptr);
    Engine::EventDispatcher::_default = &silent;
    // Kept, like the program's screens: its objects go with the display.
    auto* screen = new GUI::V3::SequencerScreen();
    auto& manager = GUI::V3::ScreenManager::getInstance();
    manager.addScreen(GUI::V3::ScreenName::Sequencer, screen);
    screen->init();
    manager.switchToScreen(GUI::V3::ScreenName::Sequencer);
    for (int i = 0; i < 5; ++i) GUI::GUILoop::pass();
    DemoLayout layout;
    for (GUI::V3::IComponent* c : screen->components) {
        if (auto* sidebar = dynamic_cast<GUI::V3::SidebarComponent*>(c))
            layout.instrumentTab = centre(sidebar->instrumentButton);
        auto* panel = dynamic_cast<GUI::V3::SubCircleComponent*>(c);
        if (!panel || panel->tiles.empty()) continue;
        for (lv_obj_t* dot : panel->tiles.front()->getRing()->getDots()) layout.dots.push_back(centre(dot));
    }
    Engine::EventDispatcher::_default = nullptr;
    lv_display_delete(disp);
    GUI::V3::FontManager::deinit();
    return layout;
}

// Seconds between the note onsets of a mono capture: a 256-frame block whose
// peak rises above 0.05 and to three times the block before it, at least
// 0.2 s after the last onset.
std::vector<double> onsetTimes(const std::vector<double>& s, int rate) {
    constexpr size_t block = 256;
    std::vector<double> out;
    double previous = 0.0;
    for (size_t i = 0; i + block <= s.size(); i += block) {
        double peak = 0.0;
        for (size_t j = i; j < i + block; ++j) peak = std::max(peak, std::abs(s[j]));
        const double t = static_cast<double>(i) / rate;
        if (peak > 0.05 && peak > 3.0 * previous && (out.empty() || t - out.back() > 0.2)) out.push_back(t);
        previous = peak;
    }
    return out;
}

std::vector<double> intervals(const std::vector<double>& t) {
    std::vector<double> d;
    for (size_t i = 1; i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
    return d;
}

bool near(double v, double want) { return std::abs(v - want) < 0.06; }

std::string listed(const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += std::to_string(x).substr(0, 5) + " ";
    return s;
}

// The colour of one screen pixel, as ImageMagick writes it.
std::string pixel(Point p) {
    return shell("import -window root -crop 1x1+" + std::to_string(p.x) + "+" + std::to_string(p.y) +
                 " txt:- 2>/dev/null | tail -n 1");
}

std::string at(const std::string& win, Point p) {
    return "mousemove --window " + win + " " + std::to_string(p.x) + " " + std::to_string(p.y);
}

class ProgramPlay : public ProgramTest {
protected:
    // Starts the program, waits for its window and gives it the keyboard.
    std::string startAndFocus(Program& program) {
        EXPECT_TRUE(program.waitForOutput("[LVGL] EventDispatcher initialized\n")) << program.err();
        const std::string win = program.window();
        EXPECT_FALSE(win.empty()) << program.err();
        EXPECT_TRUE(xdo("windowfocus --sync " + win));
        std::this_thread::sleep_for(1500ms); // the instrument loads
        return win;
    }
    void closeAndWait(Program& program, const std::string& win) {
        ASSERT_EQ(std::system((std::string(ZV_CLOSE_WINDOW) + " " + win).c_str()), 0);
        EXPECT_EQ(program.waitExit(), 0) << program.err();
    }
    // Types s; true once the save file is there.
    bool saveWithS() {
        if (!xdo("key s")) return false;
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!fs::exists(dir / "project_save.json") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        return fs::exists(dir / "project_save.json");
    }
    std::vector<double> capturedOnsets() {
        const auto wav = ZvTest::readWav((dir / "capture.wav").string());
        EXPECT_TRUE(wav.ok);
        return onsetTimes(wav.samples, wav.rate);
    }
};

TEST_F(ProgramPlay, SpacePlaysTheDemoAStepClickChangesItAndTheSavedProjectPlaysOnTheNextStart) {
    const std::vector<Point> dots = demoLayout().dots;
    ASSERT_EQ(dots.size(), 4u);
    useXserver();
    {
        Program program(dir);
        const std::string win = startAndFocus(program);
        ASSERT_TRUE(xdo("key space"));
        std::this_thread::sleep_for(2600ms);
        // The second step's note goes off: from then on one onset in four is missing.
        ASSERT_TRUE(xdo(at(win, dots[1]) + " click 3"));
        std::this_thread::sleep_for(4500ms);
        ASSERT_TRUE(saveWithS());
        closeAndWait(program, win);
    }
    const std::vector<double> first = capturedOnsets();
    const std::vector<double> gaps = intervals(first);
    ASSERT_GE(gaps.size(), 8u) << listed(first);
    // 120 bpm, four active steps a bar: an onset every 0.5 s.
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(near(gaps[i], 0.5)) << listed(gaps);
    // The last three seconds: every 0.5 s but one in four, a 1.0 s gap.
    std::vector<double> late;
    for (double t : first)
        if (t > first.back() - 3.0) late.push_back(t);
    const auto lateGaps = intervals(late);
    EXPECT_TRUE(std::any_of(lateGaps.begin(), lateGaps.end(), [](double d) { return near(d, 1.0); }))
        << listed(lateGaps);
    for (double d : lateGaps) EXPECT_TRUE(near(d, 0.5) || near(d, 1.0)) << listed(lateGaps);

    // The next start loads the saved project: the step stays off.
    fs::remove(dir / "capture.wav");
    {
        Program program(dir);
        const std::string win = startAndFocus(program);
        ASSERT_TRUE(xdo("key space"));
        std::this_thread::sleep_for(4500ms);
        closeAndWait(program, win);
        EXPECT_EQ(program.err().find("Impossible d'ouvrir le fichier"), std::string::npos) << program.err();
    }
    const auto second = intervals(capturedOnsets());
    ASSERT_GE(second.size(), 4u) << listed(second);
    EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](double d) { return near(d, 1.0); })) << listed(second);
    for (double d : second) EXPECT_TRUE(near(d, 0.5) || near(d, 1.0)) << listed(second);
}

TEST_F(ProgramPlay, WithTheInstrumentScreenShownSpaceStillPlaysAndSSaves) {
    const DemoLayout layout = demoLayout();
    const Point tab = layout.instrumentTab;
    ASSERT_GT(tab.y, 0);
    ASSERT_FALSE(layout.dots.empty());
    useXserver();
    {
        Program program(dir);
        const std::string win = startAndFocus(program);
        const std::string dotColour = pixel(layout.dots[0]);
        ASSERT_TRUE(xdo(at(win, tab) + " click 1"));
        std::this_thread::sleep_for(500ms);
        // The instrument screen is shown where the step dot was.
        EXPECT_NE(pixel(layout.dots[0]), dotColour) << dotColour;
        ASSERT_TRUE(xdo("key space"));
        std::this_thread::sleep_for(2600ms);
        EXPECT_TRUE(saveWithS());
        closeAndWait(program, win);
    }
    const auto gaps = intervals(capturedOnsets());
    ASSERT_GE(gaps.size(), 3u) << listed(gaps);
    for (double d : gaps) EXPECT_TRUE(near(d, 0.5)) << listed(gaps);
}

} // namespace
