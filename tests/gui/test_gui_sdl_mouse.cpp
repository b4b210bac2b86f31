// The two-button SDL mouse driver, driven by synthetic SDL events on a window
// of SDL's dummy video driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/LVGL/drivers/RightClick.hpp"
#include "gui/LVGL/drivers/lv_sdl_mouse.h"
#include "gui/LVGL/v3/Screen/ScreenManager.hpp"
#include "support/GuiTestScreens.hpp"

using GUI::V3::isRightClickEvent;

namespace {

// LVGL's clock for these tests. Time stands still unless a test raises it, so LVGL timers and long
// presses do not depend on how fast the machine runs.
uint32_t g_tick = 0;
uint32_t tick() { return g_tick; }

// One event as the pad received it. The comparison covers all three fields, so a right flag on the
// wrong device fails even when code and device match.
struct Seen {
    lv_event_code_t code;
    char device;  // 'L' or 'R'
    bool right;   // isRightClickEvent
    bool operator==(const Seen& o) const { return code == o.code && device == o.device && right == o.right; }
};

// Failure text: the device letter followed by the number of the event code. The right flag is not
// printed, so two lists may look alike here and still differ.
std::string show(const std::vector<Seen>& v) {
    std::string s;
    for (const Seen& e : v) {
        s += e.device;
        s += std::to_string(int(e.code));
        s += ' ';
    }
    return s;
}

class SdlMouse : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its video driver when video starts up, so this has to come before the window
        // is created.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        lv_init();
        lv_tick_set_cb(tick);
        disp = lv_sdl_window_create(800, 480);
        ASSERT_NE(disp, nullptr);
        // The synthetic events carry this id, by which the driver finds the display they belong
        // to.
        win = SDL_GetWindowID(lv_sdl_window_get_window(disp));
        left = lv_sdl_mouse_create();
        right = lv_sdl_mouse_create_right(left);
        ASSERT_NE(right, nullptr);
        // isRightClickEvent depends on this registered device; the flag in each recorded event is
        // checked against it.
        GUI::V3::setRightClickIndev(right);
        // The pad covers the whole display, so a press at any position used here lands on it.
        // Without scrolling, a held motion stays a run of PRESSING events and does not become a
        // scroll gesture.
        pad = lv_obj_create(lv_screen_active());
        lv_obj_set_size(pad, 800, 480);
        lv_obj_remove_flag(pad, LV_OBJ_FLAG_SCROLLABLE);
        lv_obj_add_event_cb(pad, record, LV_EVENT_ALL, this);
        // Lays out and draws the pad, so that the first press already finds it at its full size.
        lv_refr_now(disp);
    }
    void TearDown() override {
        // The registered device is global state and would dangle once lv_deinit frees the devices.
        // LVGL goes down before SDL because its window still needs SDL while it is closed.
        GUI::V3::setRightClickIndev(nullptr);
        lv_deinit();
        lv_tick_set_cb(nullptr);
        SDL_Quit();
    }

    // LVGL takes a plain function, so the fixture arrives as user data. Other event codes are
    // dropped, and clicks are kept on request only, which leaves the step table with presses and
    // releases.
    static void record(lv_event_t* e) {
        auto* self = static_cast<SdlMouse*>(lv_event_get_user_data(e));
        lv_event_code_t code = lv_event_get_code(e);
        if (code != LV_EVENT_PRESSED && code != LV_EVENT_PRESSING && code != LV_EVENT_RELEASED &&
            code != LV_EVENT_CLICKED)
            return;
        if (code == LV_EVENT_CLICKED && !self->keepClicks) return;
        lv_indev_t* from = lv_event_get_indev(e);
        // A '?' marks an event from neither device, which no expected list contains.
        self->seen.push_back({code, from == self->left ? 'L' : from == self->right ? 'R' : '?', isRightClickEvent(e)});
    }

    // Bypasses SDL's queue and calls the driver directly, so the effect can be checked as soon as
    // it returns. The event is a copy, which leaves the caller's step untouched.
    void send(SDL_Event e) { lv_sdl_mouse_handler(&e); }
    SDL_Event button(Uint32 type, Uint8 which, int32_t x, int32_t y) const {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = win;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    SDL_Event motion(int32_t x, int32_t y) const {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = win;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    SDL_Event window(Uint8 what) const {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = win;
        e.window.event = what;
        return e;
    }
    // Finger positions are fractions of the window from 0 to 1, while the mouse builders take
    // window pixels.
    SDL_Event finger(Uint32 type, float x, float y) const {
        SDL_Event e{};
        e.type = type;
        e.tfinger.windowID = win;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // Gives the position the device took at its last read, which can lag behind the position
    // stored in the driver.
    static lv_point_t point(lv_indev_t* i) {
        lv_point_t p;
        lv_indev_get_point(i, &p);
        return p;
    }

    lv_display_t* disp = nullptr;
    Uint32 win = 0;
    lv_indev_t* left = nullptr;
    lv_indev_t* right = nullptr;
    lv_obj_t* pad = nullptr;
    std::vector<Seen> seen;
    bool keepClicks = false;
};

constexpr Seen LPressed{LV_EVENT_PRESSED, 'L', false}, LPressing{LV_EVENT_PRESSING, 'L', false},
    LReleased{LV_EVENT_RELEASED, 'L', false}, RPressed{LV_EVENT_PRESSED, 'R', true},
    RReleased{LV_EVENT_RELEASED, 'R', true};

TEST_F(SdlMouse, EventTableReadsTheRightDevicesAndSharesThePosition) {
    // While the left button is held every read of the left device shows as
    // PRESSING, so the events on the pad tell which devices each SDL event read.
    struct Step {
        // leftAt and rightAt are the points each device reports after the step, not the event's
        // own coordinates.
        const char* what;
        SDL_Event event;
        std::vector<Seen> expected;
        lv_point_t leftAt;
        lv_point_t rightAt;
    };
    // The steps build on each other and must stay in order. Example: motion to (140, 80) with
    // right held is read by left alone, so right stays at (130, 70). The right release at (150,
    // 90) does not store its own position; both devices then read the stored (140, 80).
    const Step steps[] = {
        {"motion moves both", motion(100, 50), {}, {100, 50}, {0, 0}},
        {"left down", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50), {LPressed}, {100, 50}, {0, 0}},
        {"motion while left held", motion(120, 60), {LPressing}, {120, 60}, {0, 0}},
        {"other window event reads left", window(SDL_WINDOWEVENT_FOCUS_GAINED), {LPressing}, {120, 60}, {0, 0}},
        {"middle button changes nothing", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 500, 400), {LPressing},
         {120, 60}, {0, 0}},
        {"middle up changes nothing", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 500, 400), {LPressing},
         {120, 60}, {0, 0}},
        {"right down reads left then right", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 130, 70),
         {LPressing, RPressed}, {130, 70}, {130, 70}},
        {"motion with right held reads only left", motion(140, 80), {LPressing}, {140, 80}, {130, 70}},
        {"right up keeps the stored position", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 150, 90),
         {LPressing, RReleased}, {140, 80}, {140, 80}},
        {"left up keeps the stored position", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 160, 95), {LReleased},
         {140, 80}, {140, 80}},
        {"left down again", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), {LPressed}, {10, 10}, {140, 80}},
        {"right down again", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 12, 12), {LPressing, RPressed},
         {12, 12}, {12, 12}},
        {"leave with both held releases both", window(SDL_WINDOWEVENT_LEAVE), {LReleased, RReleased}, {12, 12},
         {12, 12}},
        {"motion", motion(30, 30), {}, {30, 30}, {12, 12}},
        {"left down only", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 30), {LPressed}, {30, 30}, {12, 12}},
        {"leave with left held leaves right alone", window(SDL_WINDOWEVENT_LEAVE), {LReleased}, {30, 30},
         {12, 12}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Cleared per step, so each expected list holds just the events of that one SDL event.
        seen.clear();
        send(s.event);
        EXPECT_EQ(seen, s.expected) << show(seen);
        EXPECT_EQ(point(left).x, s.leftAt.x);
        EXPECT_EQ(point(left).y, s.leftAt.y);
        EXPECT_EQ(point(right).x, s.rightAt.x);
        EXPECT_EQ(point(right).y, s.rightAt.y);
    }
    EXPECT_EQ(lv_indev_get_state(left), LV_INDEV_STATE_RELEASED);
    EXPECT_EQ(lv_indev_get_state(right), LV_INDEV_STATE_RELEASED);
}

TEST_F(SdlMouse, ZoomFingersAndForeignEvents) {
    lv_sdl_window_set_zoom(disp, 2.0f);
    send(motion(401, 99));
    // Window pixels are divided by the zoom and cut to whole numbers: 401 / 2 gives 200 and 99 / 2
    // gives 49.
    EXPECT_EQ(point(left).x, 200);
    EXPECT_EQ(point(left).y, 49);

    lv_sdl_window_set_zoom(disp, 1.0f);
    send(finger(SDL_FINGERDOWN, 0.5f, 0.25f));
    // Fractions scale with the 800 x 480 display: 0.5 * 800 = 400 and 0.25 * 480 = 120.
    EXPECT_EQ(point(left).x, 400);
    EXPECT_EQ(point(left).y, 120);
    EXPECT_EQ(lv_indev_get_state(left), LV_INDEV_STATE_PRESSED);
    send(finger(SDL_FINGERMOTION, 0.25f, 0.5f));
    EXPECT_EQ(point(left).x, 200);
    EXPECT_EQ(point(left).y, 240);
    send(finger(SDL_FINGERUP, 0.1f, 0.1f));
    // Unlike a mouse release, lifting a finger does move the point: 0.1 * 800 = 80 and 0.1 * 480 =
    // 48.
    EXPECT_EQ(point(left).x, 80);
    EXPECT_EQ(point(left).y, 48);
    EXPECT_EQ(lv_indev_get_state(left), LV_INDEV_STATE_RELEASED);

    seen.clear();
    SDL_Event other = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 300);
    other.button.windowID = win + 1000;  // no display of ours
    send(other);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // The wheel event names our own window, so it must be ignored because of its type, not its
    // window.
    wheel.wheel.windowID = win;
    send(wheel);
    EXPECT_TRUE(seen.empty()) << show(seen);
    EXPECT_EQ(point(left).x, 80);
    EXPECT_EQ(lv_indev_get_state(left), LV_INDEV_STATE_RELEASED);
}

TEST_F(SdlMouse, RightClickReachesObjectsThroughTheWindowDriver) {
    keepClicks = true;
    // Through SDL's queue and the window driver's event timer.
    for (Uint8 which : {SDL_BUTTON_RIGHT, SDL_BUTTON_LEFT}) {
        SDL_Event down = button(SDL_MOUSEBUTTONDOWN, which, 200, 200);
        SDL_Event up = button(SDL_MOUSEBUTTONUP, which, 200, 200);
        // SDL copies the event into its queue, so the locals may go out of scope before it is
        // handled.
        SDL_PushEvent(&down);
        SDL_PushEvent(&up);
    }
    // Advancing the clock by 10 ms per round lets the driver's event timer come due and drain the
    // queue; a single call at a frozen time might handle nothing.
    for (int i = 0; i < 3; ++i) {
        g_tick += 10;
        lv_timer_handler();
    }
    const std::vector<Seen> expected = {
        RPressed, RReleased, {LV_EVENT_CLICKED, 'R', true}, LPressed, LReleased, {LV_EVENT_CLICKED, 'L', false}};
    EXPECT_EQ(seen, expected) << show(seen);
}

TEST_F(SdlMouse, SidebarTabsSwitchScreensWithEitherButton) {
    using GUI::V3::ScreenManager;
    using GUI::V3::ScreenName;
    auto sequencer = std::make_unique<GuiTest::SidebarScreen>(ScreenName::Sequencer);
    auto instrument = std::make_unique<GuiTest::SidebarScreen>(ScreenName::Instrument);
    sequencer->init();
    instrument->init();
    ScreenManager& manager = ScreenManager::getInstance();
    manager.addScreen(ScreenName::Sequencer, sequencer.get());
    manager.addScreen(ScreenName::Instrument, instrument.get());
    for (Uint8 which : {SDL_BUTTON_RIGHT, SDL_BUTTON_LEFT}) {
        SCOPED_TRACE(int(which));
        manager.switchToScreen(ScreenName::Sequencer);
        // Lays out the screen just loaded, so that the press is tested against its tabs. They are
        // hit at y = 120 and y = 360, the middle of each half.
        lv_refr_now(disp);
        send(button(SDL_MOUSEBUTTONDOWN, which, 20, 120));
        send(button(SDL_MOUSEBUTTONUP, which, 20, 120));
        EXPECT_EQ(lv_screen_active(), instrument->root);
        lv_refr_now(disp);
        send(button(SDL_MOUSEBUTTONDOWN, which, 20, 360));
        send(button(SDL_MOUSEBUTTONUP, which, 20, 360));
        EXPECT_EQ(lv_screen_active(), sequencer->root);
    }
    // The process-wide manager outlives the local unique_ptrs, so its entries are emptied before
    // these free the screens.
    manager.addScreen(ScreenName::Sequencer, nullptr);
    manager.addScreen(ScreenName::Instrument, nullptr);
}

// Runs without the fixture or an SDL window. The plain display is there for the input devices and
// objects to attach to.
TEST(SdlMouseNoWindow, RightDeviceNeedsALeftDeviceAndDeletesInEitherOrder) {
    lv_init();
    lv_display_create(100, 100);
    EXPECT_EQ(lv_sdl_mouse_create_right(nullptr), nullptr);
    GUI::V3::setRightClickIndev(lv_sdl_mouse_create_right(nullptr));
    EXPECT_EQ(GUI::V3::getRightClickIndev(), nullptr);
    EXPECT_FALSE(isRightClickEvent(nullptr));
    // nor for events of a device, or of none (sent by the program)
    lv_obj_t* target = lv_obj_create(lv_screen_active());
    lv_obj_set_size(target, 100, 100);
    int rightClicks = 0, events = 0;
    // The callback has to be a lambda without captures, so the pointers to both counters travel as
    // user data.
    struct Count {
        int* right;
        int* all;
    } count{&rightClicks, &events};
    lv_obj_add_event_cb(
        target,
        [](lv_event_t* e) {
            auto* c = static_cast<Count*>(lv_event_get_user_data(e));
            ++*c->all;
            *c->right += isRightClickEvent(e);
        },
        LV_EVENT_ALL, &count);
    lv_indev_t* plain = lv_indev_create();
    lv_indev_set_type(plain, LV_INDEV_TYPE_POINTER);
    lv_obj_update_layout(target);
    zvl_test_click(plain, 50, 50);
    lv_obj_send_event(target, LV_EVENT_CLICKED, nullptr);
    // Proves that the callback ran for the click and the sent event; otherwise zero right clicks
    // would show nothing.
    EXPECT_GT(events, 3);
    EXPECT_EQ(rightClicks, 0);
    lv_indev_delete(plain);

    // Freed once whichever goes first (the sanitizer build checks).
    lv_indev_t* l1 = lv_sdl_mouse_create();
    lv_indev_t* r1 = lv_sdl_mouse_create_right(l1);
    // Both devices share one driver state, which is why a read of either sees the position stored
    // by the other's events.
    EXPECT_EQ(lv_indev_get_driver_data(r1), lv_indev_get_driver_data(l1));
    EXPECT_EQ(lv_indev_get_mode(r1), LV_INDEV_MODE_EVENT);
    EXPECT_EQ(lv_indev_get_type(r1), LV_INDEV_TYPE_POINTER);
    // Here the borrower goes first and must leave the shared state alive for the left device,
    // which frees it afterwards.
    lv_indev_delete(r1);
    lv_indev_delete(l1);
    lv_indev_t* l2 = lv_sdl_mouse_create();
    lv_indev_t* r2 = lv_sdl_mouse_create_right(l2);
    lv_indev_delete(l2);
    lv_indev_delete(r2);  // borrows the state: must not free it again
    lv_deinit();
}

} // namespace
