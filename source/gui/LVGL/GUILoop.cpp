/*
 * Runs the GUI thread's loop and funnels the ways of quitting into one message to the engine. Each
 * pass checks for a requested quit before handling messages, updating the screen and running
 * LVGL's timers. A signal handler only raises a flag; the next pass does the real work.
 */
#include "gui/LVGL/GUILoop.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <nlohmann/json.hpp>

#include "common/Event.hpp"
#include "common/EventDispatcher.hpp"
#include "common/Logger.hpp"
#include "common/MessageKeys.hpp"
#include "gui/LVGL/v3/Screen/ScreenManager.hpp"

namespace GUI {

namespace {

// 0 is no request, 1 is requested, 2 is taken by a pass.
volatile sig_atomic_t g_quitRequested = 0;
bool g_quitSent = false;

void handleLVGLQuit(lv_event_t* e) {
    auto* dispatcher = static_cast<Engine::EventDispatcher*>(lv_event_get_user_data(e));
    GUILoop::sendQuit(dispatcher);
}

// The same way out as a closed window, taken at once, before another frame
// is drawn: deleting the window's display runs its hook, which sends
// "QuitApplication", and the window driver ends the process.
void quitAsOnClose() {
    if (lv_display_t* display = lv_display_get_default()) lv_display_delete(display);
    // Sends nothing if the display's delete hook already did; it covers a missing display or hook.
    GUILoop::sendQuit(Engine::EventDispatcher::_default);
    std::fflush(stdout);
    std::exit(0);
}

} // namespace

void GUILoop::drain() {
    while (Engine::EventDispatcher* dispatcher = Engine::EventDispatcher::_default) {
        try {
            if (!dispatcher->dispatch()) break;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "IPC message parse error: %s\n", e.what());
            // Messages still queued wait for the next pass.
            break;
        }
    }
}

uint32_t GUILoop::pass() {
    if (g_quitRequested == 1) {
        g_quitRequested = 2; // once
        quitAsOnClose();
    }
    drain();
    if (V3::IScreen* screen = V3::ScreenManager::getInstance().getCurrentScreen()) screen->update();
    const uint32_t ms = lv_timer_handler();
    // LVGL may report a huge wait when no timer is due; 500 becomes 33, so messages are still
    // polled.
    return std::min(ms, kMaxSleepMs);
}

void GUILoop::run() {
    for (;;) {
        const uint32_t ms = pass();
        usleep(static_cast<useconds_t>(ms) * 1000);
    }
}

void GUILoop::installQuitHook(lv_display_t* disp, Engine::EventDispatcher* dispatcher) {
    lv_display_add_event_cb(disp, handleLVGLQuit, LV_EVENT_DELETE, dispatcher);
}

void GUILoop::sendQuit(Engine::EventDispatcher* dispatcher) {
    if (!dispatcher || g_quitSent) return;
    // Set before sending, so a send that throws is not tried again.
    g_quitSent = true;
    try {
        dispatcher->send(nlohmann::json{{Key::Type, Event::QuitApplication}, {Key::Data, nullptr}});
    } catch (const std::exception& e) {
        ZV_LOG(LogLevel::ERROR, "Failed to send IPC message: %s", e.what());
    }
}

void GUILoop::requestQuit() {
    // Moves only from 0 to 1: a repeated signal cannot turn 2 back and restart the quit.
    if (g_quitRequested == 0) g_quitRequested = 1;
}

bool GUILoop::quitRequested() { return g_quitRequested != 0; }

} // namespace GUI
