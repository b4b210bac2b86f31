// The engine program as a process of its own, played over its mailboxes.
#include <gtest/gtest.h>

#include "EngineProcess.hpp"
#include "common/Event.hpp"
#include "support/AlsaTestEnv.hpp"

using namespace ZvTest;

// The handshake is written out here because the engine is a separate process, reached only through
// its two mailboxes. Unique segment names keep it apart from other runs.
TEST(EngineProgram, LoadsPlaysAndQuitsOnRequest) {
    useAlsaTestDevice(AlsaDevice::Paced);
    EngineProcess engine(uniqueSegments());
    ASSERT_TRUE(engine.gui);
    GuiPeer& gui = *engine.gui;
    ASSERT_TRUE(gui.send(Event::InstrumentLoaded, {{"instr", "Mallet"}, {"track", 0}}));
    ASSERT_TRUE(gui.waitFor(Event::InstrumentPath, 5000ms));
    ASSERT_TRUE(gui.send("instr_path", {{"instr", "Mallet"}, {"path", presetPath("mallet.json")}, {"track", 0}}));
    ASSERT_TRUE(gui.waitFor(Event::GetCircleUpdate, 5000ms));
    ASSERT_TRUE(gui.send(Event::CircleUpdated, circleUpdate(0, {60, 64, 67, 72})));
    ASSERT_TRUE(gui.send(Event::PlayStateChanged, {{"isPlaying", true}}));
    auto report = gui.waitFor("transport_state", 5000ms);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["data"]["playhead_phase"], 0.0);
    ASSERT_TRUE(gui.send(Event::QuitApplication, nullptr));
    // A zero exit status shows that the process ended by itself in good order, not through a
    // signal or an error.
    EXPECT_EQ(engine.waitExit(5000ms), 0);
}

TEST(EngineProgram, EndsOnSigterm) {
    useAlsaTestDevice(AlsaDevice::Missing);
    EngineProcess engine(uniqueSegments());
    ASSERT_TRUE(engine.gui);
    ASSERT_TRUE(engine.gui->send(Event::InstrumentLoaded, {{"instr", "probe"}}));
    // The reply proves that the program is up and handling messages before the signal goes out.
    // Sent during startup, the signal might find the default action still in place, which kills
    // the process.
    ASSERT_TRUE(engine.gui->waitFor(Event::InstrumentPath, 5000ms));
    ASSERT_EQ(::kill(engine.pid, SIGTERM), 0);
    // Zero means the signal led to an orderly exit.
    EXPECT_EQ(engine.waitExit(5000ms), 0);
}

TEST(EngineProgram, MailboxFailureEndsWithOneLineAndAnError) {
    // A segment name with an inner slash cannot be created.
    const std::string cmd = std::string(ZV_ENGINE_PROGRAM) + " zv/no/such zv/none 2>&1";
    // popen passes on standard output only, so the command joins standard error to it.
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_NE(WEXITSTATUS(status), 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // the system's reason after it is left open.
    EXPECT_EQ(out.rfind("zephrovalune-engine: cannot create the shared-memory mailboxes: ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}
