#pragma once
// The GUI process's main loop and its way out. GUI thread only, except
// requestQuit, which a signal handler may call.

#include <cstdint>

#include <lvgl.h>

namespace Engine {
class EventDispatcher;
}

namespace GUI {

class GUILoop {
public:
    GUILoop() = delete;

    // Longest sleep between two passes, whatever LVGL's timers report.
    static constexpr uint32_t kMaxSleepMs = 33;

    // Handles received messages through EventDispatcher::_default until one
    // call handles none; an exception ends the drain with one
    // "IPC message parse error: " line on standard error.
    static void drain();
    // A quit request first, then the drain, the current screen's update and
    // LVGL's timers; the milliseconds to sleep before the next pass.
    static uint32_t pass();
    // Passes and sleeps until the process ends.
    [[noreturn]] static void run();

    // Sends "QuitApplication" through dispatcher when disp is deleted.
    static void installQuitHook(lv_display_t* disp, Engine::EventDispatcher* dispatcher);
    // Sends "QuitApplication" through dispatcher, the first time only; a null
    // dispatcher sends nothing.
    static void sendQuit(Engine::EventDispatcher* dispatcher);

    // Async-signal-safe: the next pass takes the window-close path (the
    // window's display is deleted, "QuitApplication" goes out, exit 0).
    static void requestQuit();
    static bool quitRequested();
};

} // namespace GUI
