// The sequencer screen in an SDL window, for screenshots under Xvfb.
// Usage: sequencer_look <demo|four|note> [seconds]
// demo: the demo project; four: a track of four circles of four subdivisions;
// note: as four, with a selected note and the playhead turning.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <lvgl.h>

#include "common/EventDispatcher.hpp"
#include "gui/LVGL/drivers/RightClick.hpp"
#include "gui/LVGL/drivers/lv_sdl_mouse.h"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/SequencerScreen.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "support/RecordingSender.hpp"

using namespace GUI::V3;

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "demo";
    // Text that is no number reads as 0, and the loop below then never runs.
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;

    lv_init();
    lv_display_t* disp = lv_sdl_window_create(800, 480);
    lv_indev_t* left = lv_sdl_mouse_create();
    setRightClickIndev(lv_sdl_mouse_create_right(left));
    lv_indev_t* keyboard = lv_sdl_keyboard_create();
    lv_group_t* group = lv_group_create();
    // Key presses go to the group's focused object; the screen joins the group once it is built.
    lv_indev_set_group(keyboard, group);
    FontManager::init("assets/fonts/Jersey25-Regular.ttf");

    ZvTest::RecordingSender sender;
    // Without a receiver this dispatcher only sends, and the recorder keeps what the screen emits.
    Engine::EventDispatcher dispatcher(&sender, nullptr);
    Engine::EventDispatcher::_default = &dispatcher;

    ProjectData& store = ProjectData::getInstance();
    // A copy is edited here and reaches the store only with setProject below.
    Project p = store.createDemoProject();
    // Every scenario name other than "demo" takes this branch, a mistyped one too.
    if (scenario != "demo") {
        Circle c = store.createNewSequence().circles.front();
        const int steps[4] = {4, 3, 5, 8};
        for (int i = 0; i < 4; ++i) {
            // From the second turn on, the front is the four-step subdivision stored by the first
            // turn. Its notes are cut to 3 or extended to 5 and 8 with copies of the first note.
            // Mute and solo are set on the copy, so they do not carry over.
            SubDivision s = c.subdivisions.front();
            s.subdivision = steps[i];
            s.notes.resize(static_cast<std::size_t>(steps[i]), s.notes.front());
            if (i == 1) s.notes[1].active = false;
            if (i == 2) s.mute = true;
            if (i == 3) s.solo = true;
            (i == 0 ? c.subdivisions.front() : c.subdivisions.emplace_back()) = s;
        }
        Circle small = store.createNewSequence().circles.front();
        small.subdivisions.front().subdivision = 3;
        small.subdivisions.front().notes.resize(3);
        // Only the first circle has four subdivisions; the others have one each, of 3, 3 and,
        // after the next lines, 6 steps.
        p.patterns[0].sequences[0].circles = {c, small, small, small};
        p.patterns[0].sequences[0].circles[3].subdivisions.front().subdivision = 6;
        // The note list must grow along with the step count, here from 3 to 6.
        p.patterns[0].sequences[0].circles[3].subdivisions.front().notes.resize(6, small.subdivisions[0].notes[0]);
    }
    if (scenario == "note") {
        p.isPlaying = true;
        p.playheadPhase = 0.3;
    }
    store.setProject(p);

    SequencerScreen screen;
    screen.init();
    lv_group_add_obj(group, screen.getLVGLScreen());
    lv_screen_load(screen.getLVGLScreen());
    if (scenario == "note") {
        store.setSelectedNote(1, 2);
    }

    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        screen.update();
        const uint32_t wait = lv_timer_handler();
        // At most 5 ms, so the playhead keeps moving and the end time is met closely.
        std::this_thread::sleep_for(std::chrono::milliseconds(wait < 5 ? wait : 5));
    }
    (void)disp;
    // The dispatcher is a local object, so the global pointer is cleared before it goes.
    Engine::EventDispatcher::_default = nullptr;
    return 0;
}
