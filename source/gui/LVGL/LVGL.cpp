#include "gui/LVGL/LVGL.hpp"

#include <SDL.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <lvgl.h>

#include "common/EventDispatcher.hpp"
#include "common/Logger.hpp"
#include "gui/LVGL/GUILoop.hpp"
#include "gui/LVGL/drivers/RightClick.hpp"
#include "gui/LVGL/drivers/lv_sdl_mouse.h"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/InstrumentScreen.hpp"
#include "gui/LVGL/v3/Screen/ScreenManager.hpp"
#include "gui/LVGL/v3/Screen/SequencerScreen.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "ipc/SharedMemory/SegmentNames.hpp"

namespace GUI {

namespace {

constexpr int kWindowWidth = 800;
// Names the engine process in the environment of the GUI process it starts.
constexpr const char* kGUIProcessMark = "ZEPHROVALUNE_GUI_PROCESS";
constexpr int kWindowHeight = 480;

// A start failure: one line, "QuitApplication" when the way to the engine
// exists, and the GUI process ends with status 1.
[[noreturn]] void failStart(const std::string& what, Engine::EventDispatcher* toEngine = nullptr) {
    std::fprintf(stderr, "zephrovalune: %s\n", what.c_str());
    GUILoop::sendQuit(toEngine);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

bool driverAskedFor(const char* driver) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked) return false;
    std::string list(asked);
    for (char& c : list) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return list.find(driver) != std::string::npos;
}

// SDL falls back to an invisible offscreen or dummy driver when there is no
// display; only an explicit SDL_VIDEODRIVER makes those count as a display.
void requireDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!std::getenv("SDL_VIDEODRIVER") && !(x11 && *x11) && !(wayland && *wayland))
        failStart("cannot open the window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                  "start it in a desktop session or under xvfb-run");
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        failStart(std::string("cannot open the window: no display (") + SDL_GetError() +
                  "); start it in a desktop session or under xvfb-run");
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if ((name == "offscreen" || name == "dummy") && !driverAskedFor(name.c_str()))
        failStart("cannot open the window: no display (DISPLAY and WAYLAND_DISPLAY lead nowhere); "
                  "start it in a desktop session or under xvfb-run");
}

void onQuitSignal(int) { GUILoop::requestQuit(); }

// SIGINT and SIGTERM take the window-close path; the engine process dying
// sends SIGTERM. The engine process blocked these signals before the fork;
// they stay blocked until acceptSignals, so every thread started before
// (SDL's, the mailbox reader) leaves them to the main thread.
void takeSignals(pid_t engineProcess) {
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGCHLD, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != engineProcess) GUILoop::requestQuit();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Main thread: a signal that came earlier is handled here; later ones cut
// the loop's sleep short.
void acceptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGCHLD);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Both screens, the sequencer screen first: its components subscribe and
// send first. They live as long as the process. Keys always go to the
// sequencer screen, whichever screen is shown. A quit asked for meanwhile
// leaves the rest undone: the loop's first pass ends the process.
void setUpScreens() {
    V3::ScreenManager& manager = V3::ScreenManager::getInstance();
    auto* sequencer = new V3::SequencerScreen();
    auto* instrument = new V3::InstrumentScreen();
    manager.addScreen(V3::ScreenName::Sequencer, sequencer);
    manager.addScreen(V3::ScreenName::Instrument, instrument);
    sequencer->init();
    if (GUILoop::quitRequested()) return;
    instrument->init();
    manager.switchToScreen(V3::ScreenName::Sequencer);
    lv_group_t* group = lv_group_create();
    lv_group_add_obj(group, lv_screen_active());
    for (lv_indev_t* indev = lv_indev_get_next(nullptr); indev; indev = lv_indev_get_next(indev)) {
        if (lv_indev_get_type(indev) == LV_INDEV_TYPE_KEYPAD) {
            lv_indev_set_group(indev, group);
            break;
        }
    }
}

// The GUI process from the fork on; never returns.
[[noreturn]] void runGUIProcess(pid_t engineProcess) {
    takeSignals(engineProcess);

    lv_init();
    requireDisplay();
    // LVGL draws in software; the window only shows its frames, so no GL
    // driver (and its threads) is loaded. The environment still overrides.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    lv_display_t* display = lv_sdl_window_create(kWindowWidth, kWindowHeight);
    if (!display) failStart("cannot open the window");
    lv_sdl_window_set_resizeable(display, true);
    lv_indev_t* mouse = lv_sdl_mouse_create();
    lv_indev_t* right = lv_sdl_mouse_create_right(mouse);
    V3::setRightClickIndev(right);
    lv_sdl_keyboard_create();
    if (display) lv_sdl_window_set_title(display, "Zephrovalune");

    V3::FontManager::init("assets/fonts/Jersey25-Regular.ttf");

    V3::ProjectData& store = V3::ProjectData::getInstance();
    const V3::Project project =
        store.loadProjectFromFile("project_save.json") ? store.getProject() : store.createDemoProject();
    store.setProject(project);

    // Never freed: they live as long as the process.
    IPC::SharedMemory* inbound = nullptr;
    IPC::SharedMemory* outbound = nullptr;
    std::string openError;
    try {
        inbound = new IPC::SharedMemory(IPC::programSegmentName(IPC::kAudioToGUISegment), "gui");
    } catch (const std::exception& e) {
        openError = e.what();
    }
    try {
        outbound = new IPC::SharedMemory(IPC::programSegmentName(IPC::kGUIToAudioSegment), "gui");
    } catch (const std::exception& e) {
        if (openError.empty()) openError = e.what();
    }
    auto* dispatcher = new Engine::EventDispatcher(outbound, inbound);
    if (!inbound || !outbound)
        failStart("cannot open the shared-memory mailboxes: " + openError, outbound ? dispatcher : nullptr);
    Engine::EventDispatcher::_default = dispatcher;
    std::fputs("[LVGL] EventDispatcher initialized\n", stdout);
    std::fflush(stdout);

    GUILoop::installQuitHook(display, dispatcher);
    inbound->startReaderThread();
    acceptSignals();

    // Asked to quit already: the loop's first pass ends the process.
    if (!GUILoop::quitRequested()) setUpScreens();
    GUILoop::run();
}

} // namespace

void LVGL::start() {
    const pid_t engineProcess = getpid();
    // Everything the child needs is made before the fork: between fork and
    // exec a child of a multi-threaded process may only make plain system calls.
    const std::string mark = std::string(kGUIProcessMark) + "=" + std::to_string(engineProcess);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kGUIProcessMark, std::strlen(kGUIProcessMark)) != 0 ||
            (*e)[std::strlen(kGUIProcessMark)] != '=')
            envp.push_back(*e);
    envp.push_back(const_cast<char*>(mark.c_str()));
    envp.push_back(nullptr);
    char name[] = "zephrovalune";
    char* argv[] = {name, nullptr};
    // The child must not write out what this process has buffered.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid > 0) {
        child = pid;
        return;
    }
    if (pid < 0) {
        ZV_LOG(LogLevel::ERROR, "[Main] Failed to start GUI process (fork error)");
        std::perror("Fork failed");
        std::exit(1);
    }
    // The GUI process starts afresh from the same program (runIfGUIProcess);
    // only when that cannot be done does it go on in this copy.
    execve("/proc/self/exe", argv, envp.data());
    runGUIProcess(engineProcess);
}

void LVGL::runIfGUIProcess() {
    const char* mark = std::getenv(kGUIProcessMark);
    if (!mark) return;
    const std::string engineProcess = mark;
    unsetenv(kGUIProcessMark);
    // Only the program's own engine process marks its child.
    if (engineProcess != std::to_string(getppid())) return;
    runGUIProcess(getppid());
}

} // namespace GUI
