#pragma once
// The application shell: owns the engine and the GUI front end. start builds
// the engine's output chain, starts the front end (which forks the GUI
// process) and runs the engine loop on the calling thread until the GUI
// quits, the GUI process ends, or SIGINT/SIGTERM arrives; a signal is passed
// on to the GUI process, so both end. Construct, start and destroy on the
// main thread; the constructor blocks SIGINT, SIGTERM and SIGCHLD for every
// thread of the process, which a watch thread then takes.

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <thread>

#include "common/IGUI.hpp"

namespace Engine {
class AudioEngine;
}

class App {
public:
    // Creates the engine (mailboxes created, reader running); a mailbox that
    // cannot be created throws.
    explicit App(std::unique_ptr<GUI::IGUI> gui);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void start();
    void stop();

    // After start: 0 when the GUI process ended normally, 1 when it failed,
    // crashed or was killed (one line on standard error says which).
    int exitStatus() const { return status; }

private:
    void watch();
    // Waits for the GUI process to end and sets status; one that lingers 3 s
    // gets SIGTERM, and SIGKILL a second later.
    void collectGUIProcess();
    void noteGUIEnd(int waitStatus);

    Engine::AudioEngine* engine;
    GUI::IGUI* gui;
    pid_t guiProcess = 0;
    bool guiEnded = false;
    int status = 0;
    std::atomic<bool> watching{false};
    std::thread watcher;
};
