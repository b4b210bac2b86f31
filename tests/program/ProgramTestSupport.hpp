#pragma once
// The real program under test: an X server of its own (Xvfb), the ALSA test
// devices capturing a WAV file, a temporary working directory, and the
// program's two processes seen from outside.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/AlsaTestEnv.hpp"

extern char** environ;

namespace ZvProgram {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// A file that cannot be opened reads as an empty string, so waitForOutput can poll before there is
// anything to read.
inline std::string readFile(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Counts start only where a line begins: "a: x\nb a: y" holds "a: " twice but gives 1.
inline int countLines(const std::string& text, const std::string& start) {
    int n = 0;
    for (size_t pos = text.find(start); pos != std::string::npos; pos = text.find(start, pos + 1))
        n += pos == 0 || text[pos - 1] == '\n';
    return n;
}

// Signal 0 delivers nothing and only tests that the pid exists. In stat the state letter follows
// the command name in parentheses, hence the search for ") Z ".
inline bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    // A zombie has ended too.
    return readFile("/proc/" + std::to_string(pid) + "/stat").find(") Z ") != std::string::npos;
}

// Returns the child's pid, or -1 when it could not be started. The argv pointers borrow from args,
// which must stay unchanged until posix_spawn returns.
inline pid_t spawn(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& out, const fs::path& err) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // File actions run in the child in the order they were added, so a relative out or err path
    // would be resolved inside cwd.
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno.
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Output of a shell command (DISPLAY as the environment has it).
inline std::string shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// An X server for one test, on a display number it picks itself.
class Xserver {
public:
    Xserver() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        // Xvfb inherits the write end under the same descriptor number, so that number is passed
        // as text. With -displayfd it writes the chosen display number and a newline there once it
        // is ready.
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "800x480x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
        ::close(fds[1]);
        // The parent's copy of the write end is closed by now. If Xvfb dies without writing, read
        // sees end of file and the loop stops instead of blocking, leaving display empty.
        std::string number;
        char c;
        while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display = ":" + number;
    }
    ~Xserver() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
    std::string display;
};

// One run of the program in a working directory of its own.
class Program {
public:
    // Each run truncates out.txt and err.txt, while other files in dir stay, so a second Program
    // there starts with what the first one saved.
    explicit Program(const fs::path& dir) : dir(dir) {
        pid = spawn({ZV_PROGRAM}, dir, dir / "out.txt", dir / "err.txt");
    }
    // The GUI goes first because it is looked up in the engine's list of children, which is lost
    // once the engine is dead. After waitExit has reaped the engine nothing is signalled, as the
    // pid may then belong to another process.
    ~Program() {
        if (pid > 0 && !exited) {
            if (const pid_t g = guiProcess(); g > 0) ::kill(g, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::string out() const { return readFile(dir / "out.txt"); }
    std::string err() const { return readFile(dir / "err.txt"); }

    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = 20s) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (out().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // The GUI process: the engine process's child.
    pid_t guiProcess() const {
        // Cached on first success, so the pid is still known after the engine has ended and its
        // /proc entry is gone.
        if (gui > 0) return gui;
        const std::string p = std::to_string(pid);
        // Lists the children started by the engine's main thread; the first one is taken. While
        // the list is empty gui stays non-positive and the next call looks again.
        std::istringstream children(readFile("/proc/" + p + "/task/" + p + "/children"));
        children >> gui;
        return gui;
    }
    // The exit status, or nullopt when the program did not end in time; killed is -signal.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = 10s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            int st = 0;
            // A successful wait reaps the child, so a further call can only run into its timeout
            // and return nullopt.
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                exited = true;
                // Exit status 3 gives 3, while death by SIGKILL gives -9.
                return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }
    // The window, once it is mapped.
    std::string window(std::chrono::milliseconds timeout = 20s) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            // The anchored pattern keeps windows that merely contain the name from matching.
            std::istringstream ids(shell("xdotool search --onlyvisible --name '^Zephrovalune$' 2>/dev/null"));
            std::string id;
            if (ids >> id) return id;
            std::this_thread::sleep_for(50ms);
        }
        return "";
    }

    fs::path dir;
    pid_t pid = -1;
    mutable pid_t gui = -1;
    bool exited = false;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("zv_program_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("ZEPHROVALUNE_SEGMENT_SUFFIX", ("_test_" + std::to_string(::getpid())).c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        ::unsetenv("SDL_VIDEODRIVER");
        ::unsetenv("WAYLAND_DISPLAY");
        ZvTest::useAlsaTestDevice(ZvTest::AlsaDevice::PacedTap, (dir / "capture.wav").string());
    }
    void TearDown() override {
        const std::string suffix = std::getenv("ZEPHROVALUNE_SEGMENT_SUFFIX");
        for (const char* s : {"/ZephrovaluneSharedMemory_GUIToAudio", "/ZephrovaluneSharedMemory_AudioToGUI"})
            ::shm_unlink((s + suffix).c_str());
        fs::remove_all(dir);
    }
    // Starts an X server and points the environment at it.
    void useXserver() {
        x.emplace();
        ASSERT_FALSE(x->display.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", x->display.c_str(), 1);
    }
    // The files of this test's two mailbox segments.
    std::vector<std::string> segmentFiles() const {
        const std::string suffix = std::getenv("ZEPHROVALUNE_SEGMENT_SUFFIX");
        return {"/dev/shm/ZephrovaluneSharedMemory_GUIToAudio" + suffix,
                "/dev/shm/ZephrovaluneSharedMemory_AudioToGUI" + suffix};
    }
    bool noCoreFile() const {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("core", 0) == 0) return false;
        return true;
    }

    fs::path dir;
    // Being a fixture member, the server outlives a Program that is local to the test body.
    std::optional<Xserver> x;
};

// Runs f in a child process as uid (and gid) `uid`: f's result as the exit
// status, or -1 when the child could not become that user or did not end normally.
template <typename F>
int asUser(uid_t uid, F f) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(125);
        ::_exit(f());
    }
    int st = 0;
    if (child < 0 || ::waitpid(child, &st, 0) != child || !WIFEXITED(st) || WEXITSTATUS(st) == 125) return -1;
    return WEXITSTATUS(st);
}

// xdotool on the test's display; true when it succeeded.
inline bool xdo(const std::string& args) {
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace ZvProgram
