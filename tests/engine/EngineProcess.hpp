#pragma once
// The engine program (zephrovalune-engine) as a process of its own, on
// segments named for the test; killed when the object goes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>

#include "EngineTestSupport.hpp"

extern char** environ;

namespace ZvTest {

class EngineProcess {
public:
    // With openPeer, waits for the segments, opens a GuiPeer on them and
    // unlinks them; without, the segments stay for peers made later (the
    // test unlinks them) and ready() says when they are there.
    explicit EngineProcess(const SegmentNames& n, bool openPeer = true) : names(n) {
        std::string program = ZV_ENGINE_PROGRAM;
        char* argv[] = {program.data(), names.toEngine.data(), names.toGui.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        if (!openPeer) return;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!gui && std::chrono::steady_clock::now() < until) {
            if (!waitForSegments(until)) break;
            try {
                gui.emplace(names);
                unlinkSegments(names);
            } catch (const std::exception&) {
                std::this_thread::sleep_for(10ms);
            }
        }
    }
    ~EngineProcess() {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // True once both segments exist (the program creates the one to the GUI last).
    bool waitForSegments(std::chrono::steady_clock::time_point until) {
        while (!std::filesystem::exists("/dev/shm/" + names.toGui)) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(10ms);
        }
        // Give the program time to finish setting up the mailbox it created last.
        std::this_thread::sleep_for(200ms);
        return true;
    }

    // The exit status, or -1 when it did not end in time (or not normally).
    int waitExit(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(1ms);
        }
        return -1;
    }

    SegmentNames names;
    pid_t pid = -1;
    bool exited = false;
    std::optional<GuiPeer> gui;
};

} // namespace ZvTest
