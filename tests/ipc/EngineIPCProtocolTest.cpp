/*
 * Tests the engine's end of the link between GUI and audio, which uses one shared memory segment
 * for each direction. A text from the GUI lands in the inbound inbox, processEvent() takes one
 * message from there to its handlers, and whatever a handler sends leaves through the outbound
 * segment. The first test runs this whole path with a GUI side of its own; the two on event
 * processing put texts straight into the inbox.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "IpcTestUtil.hpp"
#include "engine/EngineIPCProtocol.hpp"

using nlohmann::json;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Members are destroyed in reverse order, so the endpoint goes before the cleanup of its segments.
// The names come first because both of the others are built from them.
class EndpointTest : public testing::Test {
protected:
    std::string toAudio = ipctest::uniqueName("ep_g2a");
    std::string toGui = ipctest::uniqueName("ep_a2g");
    ipctest::SegmentCleanup cleanup{{toAudio, toGui}};
    std::unique_ptr<Engine::EngineIPCProtocol> endpoint =
        std::make_unique<Engine::EngineIPCProtocol>(toAudio, toGui);

    // Skips the shared memory and takes the inbox's mutex, which guards the list against other
    // threads.
    void queue(const std::string& text) {
        std::lock_guard<std::mutex> lock(endpoint->inbound.inboxMutex);
        endpoint->inbound.inbox.push_back(text);
    }
};

} // namespace

TEST_F(EndpointTest, GuiTextsReachHandlersAndRepliesReachTheGui) {
    EXPECT_TRUE(ipctest::segmentExists(toAudio));
    EXPECT_TRUE(ipctest::segmentExists(toGui));
    EXPECT_EQ(endpoint->inbound.getMailbox()->hasMessage, 0);
    EXPECT_EQ(endpoint->outbound.getMailbox()->hasMessage, 0);

    // The GUI side mirrors the endpoint: it writes to the segment the endpoint reads and reads the
    // one the endpoint writes.
    IPC::SharedMemory guiOut(toAudio, "gui");
    IPC::SharedMemory guiIn(toGui, "gui");
    guiIn.startReaderThread();

    std::vector<json> seen;
    endpoint->dispatcher.subscribe("InstrumentLoaded", [&](const json& d) {
        seen.push_back(d);
        endpoint->dispatcher.send(json{{"type", "InstrumentPath"}, {"data", d}});
    });
    ASSERT_TRUE(guiOut.send(std::string(R"({"data":{"instr":"Pluck","track":2},"type":"InstrumentLoaded"})")));

    // The text arrives at its own time, so the test polls; the 10 s limit turns a lost message
    // into a failure instead of a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.empty() && std::chrono::steady_clock::now() < until) {
        endpoint->processEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (json{{"instr", "Pluck"}, {"track", 2}}));
    EXPECT_EQ(ipctest::popInbox(guiIn), R"({"data":{"instr":"Pluck","track":2},"type":"InstrumentPath"})");
}

TEST_F(EndpointTest, ProcessEventReportsHandlerErrorsAndGoesOn) {
    EXPECT_FALSE(endpoint->processEvent());

    int good = 0;
    endpoint->dispatcher.subscribe("PlayStateChanged",
                                   [](const json& d) { (void)d.at("isPlaying").get<bool>(); });
    endpoint->dispatcher.subscribe("ok", [&](const json&) { ++good; });
    // The number 1 is no JSON boolean, so get<bool>() throws. processEvent() reports it and
    // returns false, and since the message is already consumed, the next call reaches "ok".
    queue(R"({"type":"PlayStateChanged","data":{"isPlaying":1}})");
    queue(R"({"type":"ok"})");

    CaptureStderr();
    EXPECT_FALSE(endpoint->processEvent());
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(err.rfind("IPC message parse error: ", 0), 0u) << err;
    EXPECT_NE(err.find("type must be boolean"), std::string::npos) << err;
    EXPECT_TRUE(endpoint->processEvent());
    EXPECT_EQ(good, 1);

    // A non-std exception is not swallowed.
    endpoint->dispatcher.subscribe("odd", [](const json&) { throw 5; });
    queue(R"({"type":"odd"})");
    EXPECT_THROW(endpoint->processEvent(), int);
}

// The first call counts two handled texts, then consumes "nobody" and stops without counting it.
// The fourth text waits for the second call, which makes three in all.
TEST_F(EndpointTest, ProcessAllPendingEventsStopsAtFirstUnhandled) {
    int calls = 0;
    endpoint->dispatcher.subscribe("ok", [&](const json&) { ++calls; });
    for (const char* t : {R"({"type":"ok"})", R"({"type":"ok"})", R"({"type":"nobody"})", R"({"type":"ok"})"})
        queue(t);
    CaptureStderr();
    EXPECT_EQ(endpoint->processAllPendingEvents(), 2u);
    GetCapturedStderr();
    EXPECT_EQ(endpoint->processAllPendingEvents(), 1u);
    EXPECT_EQ(calls, 3);
}

TEST_F(EndpointTest, DestructionLeavesBothSegments) {
    endpoint.reset();
    EXPECT_TRUE(ipctest::segmentExists(toAudio));
    EXPECT_TRUE(ipctest::segmentExists(toGui));
}
