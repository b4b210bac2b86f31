// The real program end to end: started, closed as a window manager closes
// it, signalled and killed; and without a display.
#include "ProgramTestSupport.hpp"

using namespace ZvProgram;

namespace {

// Waiting for the dispatcher line makes sure the GUI process is up before its window and pid are
// asked for.
TEST_F(ProgramTest, ClosingTheWindowEndsBothProcessesWithStatusZero) {
    useXserver();
    Program program(dir);
    ASSERT_TRUE(program.waitForOutput("[LVGL] EventDispatcher initialized\n")) << program.err();
    const std::string win = program.window();
    ASSERT_FALSE(win.empty()) << program.err();
    // Fetched while the engine runs, since its list of children cannot be read after it has
    // exited.
    const pid_t gui = program.guiProcess();
    ASSERT_GT(gui, 0);
    ASSERT_EQ(std::system((std::string(ZV_CLOSE_WINDOW) + " " + win).c_str()), 0);
    // Comparing the optional with 0 also fails on a timeout, as nullopt equals no value, and on
    // death by a signal, which is negative.
    EXPECT_EQ(program.waitExit(), 0) << program.err();
    EXPECT_TRUE(processGone(gui));
    // The program's error lines start with this prefix, so its absence means that neither process
    // reported a failure.
    EXPECT_EQ(program.err().find("zephrovalune: "), std::string::npos) << program.err();
    EXPECT_TRUE(noCoreFile());
}

// The parameter says whether playback is started before the GUI is killed.
class ProgramKill : public ProgramTest, public ::testing::WithParamInterface<bool> {};

// SIGKILL cannot be caught, so the GUI has no chance to send a quit message and the engine has to
// notice the death by itself.
TEST_P(ProgramKill, KillingTheGUIEndsTheEngineWithOneLineAndAnError) {
    useXserver();
    Program program(dir);
    ASSERT_TRUE(program.waitForOutput("[LVGL] EventDispatcher initialized\n")) << program.err();
    const pid_t gui = program.guiProcess();
    ASSERT_GT(gui, 0);
    if (GetParam()) {
        // Playing: the engine keeps reporting the transport to the GUI.
        const std::string win = program.window();
        ASSERT_FALSE(win.empty());
        ASSERT_TRUE(xdo("windowfocus --sync " + win));
        ASSERT_TRUE(xdo("key space"));
        std::this_thread::sleep_for(1000ms);
    }
    ASSERT_EQ(::kill(gui, SIGKILL), 0);
    const auto status = program.waitExit(10s);
    ASSERT_TRUE(status) << "the engine outlived its GUI";
    EXPECT_NE(*status, 0);
    const std::string err = program.err();
    // The prefix is counted on its own, so an additional error line with different text would fail
    // here as well.
    EXPECT_EQ(countLines(err, "zephrovalune: "), 1) << err;
    EXPECT_NE(err.find("zephrovalune: the GUI process was killed by signal 9"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramKill, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "WhilePlaying" : "WhileStopped"); });

// One signal sent to one of the two processes; toGui selects the GUI, otherwise the engine gets
// it.
struct SignalCase {
    const char* name;
    bool toGui;
    int sig;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ProgramSignal : public ProgramTest, public ::testing::WithParamInterface<SignalCase> {};

// Only one process receives the signal, yet both must end, so the shutdown has to reach the other
// one. The expected status 0 means that the engine exits normally rather than dying from the
// signal.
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

TEST_F(ProgramTest, WithoutADisplayBothProcessesEndPromptlyWithOneLineEachAndAnError) {
    ::unsetenv("DISPLAY");
    // Taken before the program is started, so the limit below includes start-up.
    const auto began = std::chrono::steady_clock::now();
    Program program(dir);
    const auto status = program.waitExit(10s);
    ASSERT_TRUE(status) << "still running without a display";
    // Tighter than the 10 s wait above, so a slow exit and a hang fail with different messages.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_NE(*status, 0);
    const std::string err = program.err();
    EXPECT_EQ(countLines(err, "zephrovalune: cannot open the window: no display"), 1) << err;
    EXPECT_EQ(countLines(err, "zephrovalune: the GUI process ended with status 1"), 1) << err;
    // One line from the GUI and one from the engine; a total of 2 shows that there is no third.
    EXPECT_EQ(countLines(err, "zephrovalune: "), 2) << err;
}

} // namespace
