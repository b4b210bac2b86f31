// The real program end to end: started, closed as a window manager closes
// it, signalled and killed; and without a display.
#include "ProgramTestSupport.hpp"

using namespace ZvProgram;

namespace {

// Covers the orderly shutdown path: a close request to the window must end the GUI process and
// then the engine, with exit status 0, no diagnostic line on stderr and no core file.
TEST_F(ProgramTest, ClosingTheWindowEndsBothProcessesWithStatusZero) {
    useXserver();
    Program program(dir);
    // Waits up to 20 s for this line on stdout, so the GUI process is up before its window and pid
    // are looked up.
    ASSERT_TRUE(program.waitForOutput("[LVGL] EventDispatcher initialized\n")) << program.err();
    const std::string win = program.window();
    ASSERT_FALSE(win.empty()) << program.err();
    // Read while the engine still runs: guiProcess() takes the pid from the engine's children list
    // in /proc, which is gone once the engine has been reaped.
    const pid_t gui = program.guiProcess();
    ASSERT_GT(gui, 0);
    ASSERT_EQ(std::system((std::string(ZV_CLOSE_WINDOW) + " " + win).c_str()), 0);
    // waitExit() returns an optional, so a timeout (nullopt) fails this comparison just as a
    // nonzero status or a death by signal does.
    EXPECT_EQ(program.waitExit(), 0) << program.err();
    EXPECT_TRUE(processGone(gui));
    EXPECT_EQ(program.err().find("zephrovalune: "), std::string::npos) << program.err();
    EXPECT_TRUE(noCoreFile());
}

// The parameter tells whether the transport is started before the GUI is killed.
class ProgramKill : public ProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgramKill, KillingTheGUIEndsTheEngineWithOneLineAndAnError) {
    useXserver();
    Program program(dir);
    ASSERT_TRUE(program.waitForOutput("[LVGL] EventDispatcher initialized\n")) << program.err();
    const pid_t gui = program.guiProcess();
    // Must stop the test here: with no child found gui stays -1, and kill(-1, SIGKILL) would hit
    // every process this user may signal.
    ASSERT_GT(gui, 0);
    if (GetParam()) {
        // Playing: the engine keeps reporting the transport to the GUI.
        const std::string win = program.window();
        ASSERT_FALSE(win.empty());
        // The test starts Xvfb without a window manager, so the window is given the focus
        // explicitly; the space key below goes to whichever window has it.
        ASSERT_TRUE(xdo("windowfocus --sync " + win));
        ASSERT_TRUE(xdo("key space"));
        std::this_thread::sleep_for(1000ms);
    }
    ASSERT_EQ(::kill(gui, SIGKILL), 0);
    const auto status = program.waitExit(10s);
    // Tests that a status arrived at all, not its value: an optional holding 0 is true too, hence
    // the separate check for nonzero.
    ASSERT_TRUE(status) << "the engine outlived its GUI";
    EXPECT_NE(*status, 0);
    const std::string err = program.err();
    // Counts the prefix at line starts, so together with the next check the one diagnostic is the
    // one naming signal 9.
    EXPECT_EQ(countLines(err, "zephrovalune: "), 1) << err;
    EXPECT_NE(err.find("zephrovalune: the GUI process was killed by signal 9"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramKill, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "WhilePlaying" : "WhileStopped"); });

struct SignalCase {
    const char* name;
    bool toGui;
    int sig;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ProgramSignal : public ProgramTest, public ::testing::WithParamInterface<SignalCase> {};

// Either process may receive the signal, and both must end. Status 0 shows that the engine exited
// by itself: dying of SIGTERM would make waitExit() return -15, of SIGINT -2.
TEST_P(ProgramSignal, EndsBothProcessesCleanly) {
    useXserver();
    Program program(dir);
    ASSERT_TRUE(program.waitForOutput("[LVGL] EventDispatcher initialized\n")) << program.err();
    const pid_t gui = program.guiProcess();
    ASSERT_GT(gui, 0);
    ASSERT_EQ(::kill(GetParam().toGui ? gui : program.pid, GetParam().sig), 0);
    EXPECT_EQ(program.waitExit(10s), 0) << program.err();
    EXPECT_TRUE(processGone(gui));
    EXPECT_EQ(program.err().find("zephrovalune: "), std::string::npos) << program.err();
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramSignal,
                         ::testing::Values(SignalCase{"TermToEngine", false, SIGTERM},
                                           SignalCase{"IntToEngine", false, SIGINT},
                                           SignalCase{"TermToGui", true, SIGTERM},
                                           SignalCase{"IntToGui", true, SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// A GUI process that cannot end (stopped) is sent SIGTERM 3 s after the
// engine stopped, and SIGKILL only a grace later.
TEST_F(ProgramTest, AStoppedGUIIsKilledAfterAGraceWithOneLine) {
    useXserver();
    Program program(dir);
    ASSERT_TRUE(program.waitForOutput("[LVGL] EventDispatcher initialized\n")) << program.err();
    const pid_t gui = program.guiProcess();
    ASSERT_GT(gui, 0);
    // SIGSTOP cannot be caught. While stopped, the process does not act on SIGTERM, so SIGKILL is
    // what can still end it.
    ASSERT_EQ(::kill(gui, SIGSTOP), 0);
    // Taken before the SIGTERM, so the measured time covers the engine's whole wait.
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(program.pid, SIGTERM), 0);
    // Longer than the default 10 s, to leave room for the 3 s wait, the grace and a slow machine.
    const auto status = program.waitExit(20s);
    ASSERT_TRUE(status) << program.err();
    // The engine's 3 s wait and the grace after its SIGTERM, at the least.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 3900ms);
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(processGone(gui));
    const std::string err = program.err();
    EXPECT_EQ(countLines(err, "zephrovalune: "), 1) << err;
    // The newline is part of the text, so the line must end there; the count above rules out a
    // second diagnostic.
    EXPECT_EQ(countLines(err, "zephrovalune: the GUI process did not end after the engine stopped; it was killed\n"), 1)
        << err;
}

// Whatever the file-creation mask, only the user can read the mailboxes.
TEST_F(ProgramTest, MailboxesAreReadableByTheUserAlone) {
    useXserver();
    // A mask of 0 strips no permission bits, so the mode seen below is what the program asked for.
    // The child inherits the mask when it is spawned, and the test process then takes its own
    // back.
    const mode_t mask = ::umask(0);
    Program program(dir);
    ::umask(mask);
    ASSERT_TRUE(program.waitForOutput("[LVGL] EventDispatcher initialized\n")) << program.err();
    for (const std::string& name : segmentFiles()) {
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0) << name;
        // 07777 includes the setuid, setgid and sticky bits, so these must be clear as well.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(st.st_uid, ::geteuid()) << name;
    }
}

// Another user's segment of the same name stays in the sticky /dev/shm: one
// line says whose it is, what to remove, or how to take other names.
TEST_F(ProgramTest, AnotherUsersLeftoverMailboxGivesOneLineAndAnError) {
    if (::geteuid() != 0) GTEST_SKIP() << "making segments of two other users needs root";
    constexpr uid_t kOther = 65534, kUser = 65533;
    const std::string leftover = segmentFiles().front();
    // Drops the directory but keeps the slash: "/dev/shm/Name" becomes "/Name", the form shm_open
    // expects.
    const std::string object = leftover.substr(std::string("/dev/shm").size());
    // O_EXCL makes this fail if the name is already taken, so the segment is sure to belong to
    // kOther. TearDown, running as root, unlinks it afterwards.
    ASSERT_EQ(asUser(kOther, [&] {
                  const int fd = ::shm_open(object.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
                  return fd >= 0 ? 0 : 1;
              }),
              0);
    // Opened here: the working directory is not the other user's to write in.
    const fs::path err = dir / "err.txt";
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(errFd, 0);
    // 126 means the setup failed and 127 that execve returned, which it does only on failure. Both
    // differ from 125, which asUser() turns into -1.
    const int status = asUser(kUser, [&] {
        if (::dup2(errFd, 2) < 0 || ::chdir(dir.c_str()) != 0) return 126;
        char program[] = ZV_PROGRAM;
        char* argv[] = {program, nullptr};
        ::execve(program, argv, environ);
        return 127;
    });
    ::close(errFd);
    if (status == 127) GTEST_SKIP() << "the program cannot be run as uid " << kUser << " here";
    EXPECT_EQ(status, 1);
    // The old segment is still there: its removal really failed.
    struct stat st {};
    ASSERT_EQ(::stat(leftover.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
    const std::string text = readFile(err);
    EXPECT_EQ(countLines(text, "zephrovalune: "), 1) << text;
    // Counts every newline in the output, so a second line without the program's prefix would fail
    // too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("zephrovalune: cannot create the shared-memory mailboxes: " + leftover +
                        " belongs to user nobody (uid 65534) and cannot be removed"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("remove it as that user or as root"), std::string::npos) << text;
    EXPECT_NE(text.find("ZEPHROVALUNE_SEGMENT_SUFFIX"), std::string::npos) << text;
    // The bare system error text must not leak into the message, which already names the owner and
    // the remedy.
    EXPECT_EQ(text.find("File exists"), std::string::npos) << text;
}

// SetUp has already removed WAYLAND_DISPLAY, so without DISPLAY there is no display to fall back
// on.
TEST_F(ProgramTest, WithoutADisplayBothProcessesEndPromptlyWithOneLineEachAndAnError) {
    ::unsetenv("DISPLAY");
    const auto began = std::chrono::steady_clock::now();
    Program program(dir);
    const auto status = program.waitExit(10s);
    ASSERT_TRUE(status) << "still running without a display";
    // Tighter than the 10 s limit of waitExit(), which tells a slow end from a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_NE(*status, 0);
    const std::string err = program.err();
    EXPECT_EQ(countLines(err, "zephrovalune: cannot open the window: no display"), 1) << err;
    EXPECT_EQ(countLines(err, "zephrovalune: the GUI process ended with status 1"), 1) << err;
    // One line from each process and no others: the window error and the engine's report of the
    // GUI's status.
    EXPECT_EQ(countLines(err, "zephrovalune: "), 2) << err;
}

} // namespace
