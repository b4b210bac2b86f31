// The SDL2 drivers, headless with SDL's dummy video driver, fed with pushed SDL
// events; one test opens a real X11 window under Xvfb and takes a screenshot.
#include <gtest/gtest.h>

#include "lvgl.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Stand-in for the application's mouse driver: left button only.
struct MouseState {
    // Position and button state as last reported by SDL; mouse_read hands them to LVGL unchanged.
    int32_t x = 0, y = 0;
    bool down = false;
    // Set in SetUp. While it is null, lv_sdl_mouse_handler still records the state but triggers no
    // read.
    lv_indev_t * indev = nullptr;
} g_mouse;

void mouse_read(lv_indev_t *, lv_indev_data_t * d)
{
    d->point = {g_mouse.x, g_mouse.y};
    d->state = g_mouse.down ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

// Virtual time in milliseconds, advanced only by pump(), so nothing here waits on the real clock.
// It is not reset between tests and just keeps growing.
uint32_t g_tick = 0;
uint32_t tick() { return g_tick; }

} // namespace

// Takes the SDL mouse events and turns each one into an immediate LVGL read. The read per event
// matters: a test queues press and release together before one pump(), and a single read at the
// end would see only the released state, so no click would happen.
extern "C" void lv_sdl_mouse_handler(SDL_Event * e)
{
    if(e->type == SDL_MOUSEMOTION) {
        g_mouse.x = e->motion.x;
        g_mouse.y = e->motion.y;
    } else if(e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
        g_mouse.down = e->type == SDL_MOUSEBUTTONDOWN;
        g_mouse.x = e->button.x;
        g_mouse.y = e->button.y;
    } else {
        // Other event types leave the state as it is and must not cause a read.
        return;
    }
    if(g_mouse.indev) lv_indev_read(g_mouse.indev);
}

namespace {

// Gives each test a fresh LVGL with an 800x480 SDL window, a pointer and a keyboard. Tests queue
// events with mouse() or window_event() and then call pump(), because nothing is handled until the
// LVGL timers run.
class Sdl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the window is created, since SDL picks its video driver when the video
        // subsystem starts. The last argument overwrites a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        lv_init();
        lv_tick_set_cb(tick);
        disp = lv_sdl_window_create(800, 480);
        // A failed assertion here ends SetUp early and GoogleTest skips the test body, but
        // TearDown still runs.
        ASSERT_NE(disp, nullptr);
        win_id = SDL_GetWindowID(lv_sdl_window_get_window(disp));
        // Drops the position, the button and the input device pointer left by the previous test,
        // whose device went away with lv_deinit.
        g_mouse = MouseState{};
        g_mouse.indev = lv_indev_create();
        lv_indev_set_type(g_mouse.indev, LV_INDEV_TYPE_POINTER);
        lv_indev_set_read_cb(g_mouse.indev, mouse_read);
        // Event mode stops LVGL from polling the device with a timer, so reads come only from
        // lv_sdl_mouse_handler.
        lv_indev_set_mode(g_mouse.indev, LV_INDEV_MODE_EVENT);
        kb = lv_sdl_keyboard_create();
        scr = lv_screen_active();
        // Percentage sizes are taken from the parent's content area. Without padding, 100% of the
        // screen is the full window width, which the resize test relies on.
        lv_obj_set_style_pad_all(scr, 0, 0);
    }
    void TearDown() override
    {
        // LVGL goes first, while SDL is still up, because its display holds an SDL window. The
        // resize test has already called lv_deinit itself, so this may be the second call.
        lv_deinit();
        lv_tick_set_cb(nullptr);
        SDL_Quit();
    }
    // Each round moves time by 40 ms before running the timers, so a timer with a period of 40 ms
    // or less is due every round. The default of three rounds covers 120 ms.
    void pump(int rounds = 3)
    {
        for(int i = 0; i < rounds; ++i) {
            g_tick += 40;
            lv_timer_handler();
        }
    }
    // Queues one event for the test window; any type other than motion is filled in as a left
    // button event.
    void mouse(Uint32 type, int32_t x, int32_t y)
    {
        SDL_Event e{};
        e.type = type;
        if(type == SDL_MOUSEMOTION) {
            e.motion.windowID = win_id;
            e.motion.x = x;
            e.motion.y = y;
            // This reflects the last handled button event, not presses still waiting in the queue.
            // The handler above does not read it.
            e.motion.state = g_mouse.down ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.windowID = win_id;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    // For a resize d1 and d2 are the new width and height; a close event leaves them at 0.
    void window_event(Uint8 what, int32_t d1 = 0, int32_t d2 = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = win_id;
        e.window.event = what;
        e.window.data1 = d1;
        e.window.data2 = d2;
        SDL_PushEvent(&e);
    }
    lv_display_t * disp = nullptr;
    lv_indev_t * kb = nullptr;
    lv_obj_t * scr = nullptr;
    Uint32 win_id = 0;
};

// The user data must be a vector of int32_t that outlives the slider's last value change.
void push_value(lv_event_t * e)
{
    static_cast<std::vector<int32_t> *>(lv_event_get_user_data(e))->push_back(
        lv_slider_get_value(lv_event_get_target_obj(e)));
}

TEST_F(Sdl, SliderDraggedToItsEndReportsTheMaximumOncePerChange)
{
    lv_obj_t * s = lv_slider_create(scr);
    lv_obj_set_pos(s, 100, 100);
    lv_obj_set_size(s, 201, 20);
    // The track is 201 pixels wide, so 200 pixels span 20 steps, 10 pixels each. The press at x
    // 150 is 50 pixels in and gives 5.
    lv_slider_set_range(s, 0, 20);
    std::vector<int32_t> values;
    lv_obj_add_event_cb(s, push_value, LV_EVENT_VALUE_CHANGED, &values);
    mouse(SDL_MOUSEBUTTONDOWN, 150, 110);
    // The drag runs below the slider and past its right end at x 300. The pressed slider keeps
    // following the pointer, and its value stops at 20.
    for(int32_t x = 150; x <= 400; x += 7) mouse(SDL_MOUSEMOTION, x, 140);
    mouse(SDL_MOUSEBUTTONUP, 400, 140);
    pump();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), 5);
    EXPECT_EQ(values.back(), 20);
    // Moves of 7 pixels are shorter than a step, and those past the end change nothing, so a
    // strict increase proves that unchanged values are not reported.
    for(size_t i = 1; i < values.size(); ++i) EXPECT_GT(values[i], values[i - 1]);
}

void push_sel(lv_event_t * e)
{
    static_cast<std::vector<int32_t> *>(lv_event_get_user_data(e))->push_back(
        int32_t(lv_dropdown_get_selected(lv_event_get_target_obj(e))));
}

TEST_F(Sdl, DropdownChoiceAndTheSameChoiceAgainFireValueChanged)
{
    lv_obj_t * dd = lv_dropdown_create(scr);
    lv_obj_set_pos(dd, 100, 100);
    lv_dropdown_set_options(dd, "one\ntwo\nthree");
    std::vector<int32_t> sel;
    lv_obj_add_event_cb(dd, push_sel, LV_EVENT_VALUE_CHANGED, &sel);
    // The second round picks the row that is already selected, and the event is still expected.
    for(int round = 0; round < 2; ++round) {
        mouse(SDL_MOUSEBUTTONDOWN, 120, 110);
        mouse(SDL_MOUSEBUTTONUP, 120, 110);
        // The list has to be open and laid out before its coordinates are read below.
        pump();
        lv_obj_t * list = lv_dropdown_get_list(dd);
        ASSERT_NE(list, nullptr);
        lv_area_t a;
        lv_obj_get_content_coords(list, &a);
        // Five sixths of the height is the middle of the last of three equal rows: with 90 pixels
        // the offset is 75, inside 60 to 89.
        int32_t y = a.y1 + (a.y2 - a.y1 + 1) * 5 / 6; // the third row
        mouse(SDL_MOUSEBUTTONDOWN, 120, y);
        mouse(SDL_MOUSEBUTTONUP, 120, y);
        pump();
    }
    EXPECT_EQ(sel, (std::vector<int32_t>{2, 2}));
    EXPECT_FALSE(lv_dropdown_is_open(dd));
}

void push_key(lv_event_t * e)
{
    static_cast<std::vector<uint32_t> *>(lv_event_get_user_data(e))->push_back(lv_event_get_key(e));
}

TEST_F(Sdl, TextInputReachesTheFocusedObjectOnceAndOtherKeysComeFromKeyDown)
{
    std::vector<uint32_t> keys;
    lv_obj_add_event_cb(scr, push_key, LV_EVENT_KEY, &keys);
    lv_group_t * g = lv_group_create();
    // The first object added to a group gets the focus, so keyboard input goes to the screen.
    lv_group_add_obj(g, scr);
    lv_indev_set_group(kb, g);

    // a printable key: SDL reports KEYDOWN, TEXTINPUT and KEYUP
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_s;
    SDL_PushEvent(&e);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::snprintf(t.text.text, sizeof t.text.text, "s");
    SDL_PushEvent(&t);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    pump();
    // One entry only, the code of "s": the key down event for a printable key must add nothing, or
    // the letter would arrive twice.
    EXPECT_EQ(keys, (std::vector<uint32_t>{115}));

    keys.clear();
    // Clears the key up event left from the first part. The text event t keeps its type and only
    // gets new text.
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
    std::snprintf(t.text.text, sizeof t.text.text, " S");
    SDL_PushEvent(&t);
    pump();
    // Return has no text event and comes from key down, while the text " S" is split into one key
    // per character, 32 and 83.
    EXPECT_EQ(keys, (std::vector<uint32_t>{LV_KEY_ENTER, 32, 83}));
}

TEST_F(Sdl, ResizeChangesTheResolutionAndDeinitKeepsTheProcess)
{
    lv_obj_t * full = lv_obj_create(scr);
    lv_obj_set_size(full, lv_pct(100), lv_pct(50));
    window_event(SDL_WINDOWEVENT_RESIZED, 1000, 600);
    pump();
    EXPECT_EQ(lv_display_get_horizontal_resolution(disp), 1000);
    EXPECT_EQ(lv_display_get_vertical_resolution(disp), 600);
    EXPECT_EQ(lv_obj_get_width(full), 1000);
    // Half of the new height of 600, which shows that the layout followed the resize.
    EXPECT_EQ(lv_obj_get_height(full), 300);

    lv_sdl_window_set_zoom(disp, 2.0f);
    EXPECT_FLOAT_EQ(lv_sdl_window_get_zoom(disp), 2.0f);
    EXPECT_EQ(lv_sdl_get_disp_from_win_id(win_id), disp);

    // lv_deinit deletes the window's display without ending the process
    lv_deinit();
    EXPECT_EQ(lv_sdl_get_disp_from_win_id(win_id), nullptr);
    EXPECT_EQ(lv_display_get_default(), nullptr);
}

// Counts DELETE events of the display; the count is written when the process exits.
int g_deletes = 0;

// Registers the exit handler on the first deletion only. The handler reads the counter when the
// process ends, so a second deletion would print deletes=2 and fail the match.
void count_delete(lv_event_t *)
{
    if(++g_deletes == 1) std::atexit([] { std::fprintf(stderr, "deletes=%d\n", g_deletes); });
}

// A timer that must never run after the display is gone.
void touch_screen(lv_timer_t * t)
{
    lv_obj_t * obj = static_cast<lv_obj_t *>(lv_timer_get_user_data(t));
    // This extra line on stderr breaks the exact pattern expected by the close test.
    if(g_deletes > 0) std::fprintf(stderr, "loop ran after delete\n");
    lv_obj_invalidate(obj);
}

TEST_F(Sdl, WindowCloseRunsTheDeleteCallbacksOnceThenEndsTheProcess)
{
    // In this style GoogleTest starts the test program again for the child, which runs SetUp
    // afresh instead of inheriting a forked SDL state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passing needs exit code 0 and nothing but deletes=1 on stderr. If the loops run out without
    // ending the process, the exit code is 3 and the test fails.
    EXPECT_EXIT(
        {
            g_deletes = 0;
            lv_display_add_event_cb(disp, count_delete, LV_EVENT_DELETE, nullptr);
            lv_obj_t * box = lv_obj_create(scr);
            lv_timer_create(touch_screen, 1, box);
            window_event(SDL_WINDOWEVENT_CLOSE);
            for(int i = 0; i < 20; ++i) pump(1);
            SDL_Event q{};
            q.type = SDL_QUIT; // SDL reports the quit some time after the last window closed
            SDL_PushEvent(&q);
            for(int i = 0; i < 20; ++i) pump(1);
            std::exit(3); // not reached
        },
        ::testing::ExitedWithCode(0), "^deletes=1\n$");
}

// Here no window close comes first, so the quit event alone has to delete the display before the
// process ends.
TEST_F(Sdl, QuitWithoutCloseDeletesTheDisplayOnceThenEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_deletes = 0;
            lv_display_add_event_cb(disp, count_delete, LV_EVENT_DELETE, nullptr);
            SDL_Event q{};
            q.type = SDL_QUIT;
            SDL_PushEvent(&q);
            for(int i = 0; i < 100; ++i) pump(1);
            std::exit(3); // not reached
        },
        ::testing::ExitedWithCode(0), "^deletes=1\n$");
}

// ---- a real X11 window under Xvfb

struct Ppm {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    // Reads a binary PPM with one byte per channel. It returns false on a bad header or when the
    // file holds fewer than w * h * 3 bytes.
    bool load(const std::string & path)
    {
        std::ifstream f(path, std::ios::binary);
        std::string magic;
        int maxv = 0;
        f >> magic >> w >> h >> maxv;
        // Exactly one whitespace byte separates the header from the pixels. Skipping more could
        // swallow pixel bytes that look like whitespace.
        f.get();
        if(magic != "P6" || w <= 0 || h <= 0 || maxv != 255) return false;
        rgb.resize(size_t(w) * size_t(h) * 3);
        f.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()));
        return bool(f);
    }
    // Returns 0xRRGGBB from rows stored top down. There is no range check, so x and y must lie
    // inside a loaded image.
    uint32_t at(int x, int y) const
    {
        const unsigned char * p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};

// Compares blue, green and red separately, with the tolerance included. With 10, the background
// 0xF0 and the track 0xD6 stay distinct, as they differ by 26.
bool near_colour(uint32_t got, uint32_t want, int tol = 10)
{
    for(int s = 0; s <= 16; s += 8) {
        int a = int((got >> s) & 0xFF), b = int((want >> s) & 0xFF);
        if(std::abs(a - b) > tol) return false;
    }
    return true;
}

TEST(LvglXvfb, DemoWindowScreenshot)
{
    if(std::system("command -v xvfb-run >/dev/null 2>&1") != 0 || std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or ImageMagick's import is not installed: the X11 window test is skipped";
    std::string dir = ::testing::TempDir();
    // The process id keeps the files of parallel test runs apart.
    std::string tag = std::to_string(getpid());
    std::string ready = dir + "lvgl_ready_" + tag, shot = dir + "lvgl_shot_" + tag + ".ppm";
    // A leftover file would end the shell's wait loop before the window is drawn.
    std::remove(ready.c_str());
    // The loop waits at most 150 times 0.1 s, about 15 s, for the ready file. The status of import
    // is saved in rc, so that kill and wait do not hide it. SDL_VIDEODRIVER is set again because
    // the Sdl fixture leaves "dummy" in the environment.
    std::string cmd = "xvfb-run -a -s '-screen 0 800x480x24' sh -c '"
                      "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 " ZVL_DEMO " --seconds 20 --ready " + ready + " & "
                      "pid=$!; i=0; while [ ! -f " + ready + " ] && [ $i -lt 150 ]; do sleep 0.1; i=$((i+1)); done; "
                      "sleep 0.5; import -window root -depth 8 " + shot + "; rc=$?; kill $pid; wait; exit $rc' "
                      ">/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Ppm img;
    ASSERT_TRUE(img.load(shot)) << shot;
    std::remove(shot.c_str());
    std::remove(ready.c_str());
    ASSERT_EQ(img.w, 800);
    ASSERT_EQ(img.h, 480);
    EXPECT_TRUE(near_colour(img.at(400, 300), 0xF0F0F0)); // screen background
    EXPECT_TRUE(near_colour(img.at(80, 128), 0x2196F3));  // slider indicator (value 40 of 100)
    EXPECT_TRUE(near_colour(img.at(400, 128), 0xD6D6D6)); // rest of the track
    // Counts dark pixels in a 200 by 50 area. The tolerance of 40 accepts channels from 0 to 73,
    // which takes in some softened glyph edges but not the background.
    int ink = 0;
    for(int y = 10; y < 60; ++y)
        for(int x = 300; x < 500; ++x) ink += near_colour(img.at(x, y), 0x212121, 40);
    EXPECT_GT(ink, 100); // the title text
}

} // namespace
