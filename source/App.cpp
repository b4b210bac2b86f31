#include "App.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/AudioEngine.hpp"
#include "ipc/SharedMemory/SegmentNames.hpp"

namespace {

constexpr auto kWatchPeriod = std::chrono::milliseconds(50);
// How long the GUI process may take to end once the engine has stopped.
constexpr auto kGUIGrace = std::chrono::seconds(3);
// After SIGTERM, how long it may take to finish ending before SIGKILL.
constexpr auto kTermGrace = std::chrono::seconds(1);

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGCHLD);
    return set;
}

} // namespace

App::App(std::unique_ptr<GUI::IGUI> front) {
    // Before any thread exists, so that every thread inherits the mask.
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    engine = new Engine::AudioEngine(IPC::programSegmentName(IPC::kGUIToAudioSegment),
                                     IPC::programSegmentName(IPC::kAudioToGUISegment));
    // Ownership is taken last: if creating the engine throws, front still holds the GUI and frees
    // it.
    gui = front.release();
}

App::~App() {
    // start normally joins the watcher itself. This covers leaving engine->start by an exception,
    // since destroying a joinable thread ends the program.
    if (watcher.joinable()) {
        watching.store(false);
        watcher.join();
    }
    delete gui;
    delete engine;
}

void App::start() {
    engine->initialize(); // a failure is reported; the engine then runs without a device
    gui->start();
    // Must be set before the watcher starts, which reads it without a lock.
    guiProcess = gui->processId();
    watching.store(true);
    watcher = std::thread([this] { watch(); });
    // Blocks until the engine is stopped, by the watcher or through stop.
    engine->start();
    watching.store(false);
    watcher.join();
    collectGUIProcess();
}

void App::stop() { engine->stop(); }

void App::watch() {
    const sigset_t set = watchedSignals();
    // 50 ms become 50,000,000 ns. A period of a second or more would need the seconds field, as
    // the nanoseconds must stay below 1,000,000,000.
    const timespec period{0, std::chrono::duration_cast<std::chrono::nanoseconds>(kWatchPeriod).count()};
    bool stopping = false;
    while (watching.load()) {
        // The timeout bounds how long a cleared watching flag goes unnoticed. SIGCHLD needs no
        // branch: it merely wakes the loop early for the check below.
        const int sig = sigtimedwait(&set, nullptr, &period);
        if (sig == SIGINT || sig == SIGTERM) {
            // The GUI process closes its window and sends its quit; stop here too.
            if (guiProcess > 0 && !guiEnded) ::kill(guiProcess, SIGTERM);
            stopping = true;
        }
        if (guiProcess > 0 && !guiEnded) {
            int ws = 0;
            // Asks for this one process, so the exit status of other children is left to whoever
            // waits for them.
            if (::waitpid(guiProcess, &ws, WNOHANG) == guiProcess) {
                noteGUIEnd(ws);
                stopping = true; // as on "QuitApplication"
            }
        }
        // Repeated each turn: a stop that came before the loop began is not lost.
        if (stopping) engine->stop();
    }
}

void App::collectGUIProcess() {
    if (guiProcess <= 0 || guiEnded) return;
    auto until = std::chrono::steady_clock::now() + kGUIGrace;
    bool terminated = false;
    for (;;) {
        int ws = 0;
        const pid_t r = ::waitpid(guiProcess, &ws, WNOHANG);
        if (r == guiProcess) {
            noteGUIEnd(ws);
            return;
        }
        if (r < 0) {
            guiEnded = true;
            return;
        }
        if (std::chrono::steady_clock::now() >= until) {
            if (terminated) break;
            ::kill(guiProcess, SIGTERM);
            terminated = true;
            until = std::chrono::steady_clock::now() + kTermGrace;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(guiProcess, SIGKILL);
    int ws = 0;
    ::waitpid(guiProcess, &ws, 0);
    guiEnded = true;
    status = 1;
    std::fprintf(stderr, "zephrovalune: the GUI process did not end after the engine stopped; it was killed\n");
}

void App::noteGUIEnd(int ws) {
    // Once the process has been reaped its number may be reused, so this flag also keeps later
    // signals from reaching a stranger.
    guiEnded = true;
    if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0) return;
    status = 1;
    if (WIFEXITED(ws))
        std::fprintf(stderr, "zephrovalune: the GUI process ended with status %d; engine stopped\n", WEXITSTATUS(ws));
    else if (WIFSIGNALED(ws))
        std::fprintf(stderr, "zephrovalune: the GUI process was killed by signal %d (%s)%s; engine stopped\n",
                     WTERMSIG(ws), strsignal(WTERMSIG(ws)), WCOREDUMP(ws) ? ", core dumped" : "");
}
