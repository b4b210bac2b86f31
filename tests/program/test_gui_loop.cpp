// The GUI loop's drain, sleep cap and quit hook, over real mailboxes.
#include <gtest/gtest.h>

#include <lvgl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/Event.hpp"
#include "common/EventDispatcher.hpp"
#include "gui/LVGL/GUILoop.hpp"
#include "ipc/IpcTestUtil.hpp"

using namespace std::chrono_literals;

namespace {

// Both mailboxes as the engine process creates them, and the GUI's ends on them.
class GuiMailboxes : public ::testing::Test {
protected:
    // The engine's ends are constructed before the GUI's ends on the same two names. Each side
    // reads what the other sends: engineOut feeds guiIn, and guiOut feeds engineIn.
    void SetUp() override {
        const std::string toGui = ipctest::uniqueName("to_gui"), toEngine = ipctest::uniqueName("to_engine");
        // Registered before the segments exist, and cleanup is declared first, so it is destroyed
        // after the mailboxes.
        cleanup.names = {toGui, toEngine};
        engineOut = std::make_unique<IPC::SharedMemory>(toGui, "audio");
        engineIn = std::make_unique<IPC::SharedMemory>(toEngine, "audio");
        engineIn->startReaderThread();
        guiIn = std::make_unique<IPC::SharedMemory>(toGui, "gui");
        guiOut = std::make_unique<IPC::SharedMemory>(toEngine, "gui");
        guiIn->startReaderThread();
        dispatcher = std::make_unique<Engine::EventDispatcher>(guiOut.get(), guiIn.get());
        Engine::EventDispatcher::_default = dispatcher.get();
    }
    void TearDown() override {
        // Cleared first, because the pointer would dangle once the fixture destroys its
        // dispatcher.
        Engine::EventDispatcher::_default = nullptr;
        guiIn->stopReaderThread();
        engineIn->stopReaderThread();
    }
    // Sends from the engine's side and waits until the GUI's inbox holds all of them.
    void engineSends(const std::vector<std::string>& types) {
        // Every message carries the same dummy data of 1; the tests tell messages apart by type
        // alone.
        for (const auto& t : types) ASSERT_TRUE(engineOut->send(nlohmann::json{{"type", t}, {"data", 1}}.dump()));
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            {
                // The reader thread fills the inbox concurrently, so its size is read under the
                // mutex. The lock's scope ends before the sleep, or the reader would be held up.
                std::lock_guard<std::mutex> lock(guiIn->inboxMutex);
                // Compares with this call's count alone, so the inbox must be empty when
                // engineSends is called.
                if (guiIn->inbox.size() == types.size()) return;
            }
            std::this_thread::sleep_for(1ms);
        }
        FAIL() << "the GUI's reader did not queue the messages";
    }
    static int countLines(const std::string& text, const std::string& start) {
        int n = 0;
        for (size_t pos = text.find(start); pos != std::string::npos; pos = text.find(start, pos + 1))
            n += pos == 0 || text[pos - 1] == '\n';
        return n;
    }

    ipctest::SegmentCleanup cleanup;
    std::unique_ptr<IPC::SharedMemory> engineOut, engineIn, guiIn, guiOut;
    std::unique_ptr<Engine::EventDispatcher> dispatcher;
};

// With Count, Boom, Count, Count queued, the first drain counts 1 and stops at the throw. The two
// messages behind it are kept, and the second drain brings the count to 3.
TEST_F(GuiMailboxes, AThrowingHandlerEndsThePassWithOneLineAndTheNextMessageWaitsForTheNextPass) {
    int counted = 0;
    dispatcher->subscribe("Boom", [](const nlohmann::json&) { throw std::runtime_error("bad circle"); });
    dispatcher->subscribe("Count", [&](const nlohmann::json&) { ++counted; });
    engineSends({"Count", "Boom", "Count", "Count"});

    testing::internal::CaptureStderr();
    GUI::GUILoop::drain();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(countLines(err, "IPC message parse error: "), 1) << err;
    EXPECT_NE(err.find("IPC message parse error: bad circle\n"), std::string::npos) << err;

    GUI::GUILoop::drain();
    EXPECT_EQ(counted, 3);
}

// The message without a handler is consumed but ends the pass, so Count is still 0 after the first
// drain. The second drain delivers it, and the third finds an empty inbox.
TEST_F(GuiMailboxes, AnUnknownTypeEndsThatPassesDrain) {
    int counted = 0;
    dispatcher->subscribe("Count", [&](const nlohmann::json&) { ++counted; });
    engineSends({"NoSuchType", "Count"});
    testing::internal::CaptureStderr();
    GUI::GUILoop::drain();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(counted, 0);
    EXPECT_NE(err.find("No handlers for event type: NoSuchType"), std::string::npos) << err;
    GUI::GUILoop::drain();
    EXPECT_EQ(counted, 1);
    GUI::GUILoop::drain(); // nothing left: returns at once
    EXPECT_EQ(counted, 1);
}

// The hook is triggered by deleting the display and the message is read at the engine's end, so
// the whole way through the mailbox is covered.
TEST_F(GuiMailboxes, DeletingTheDisplaySendsQuitApplicationOnce) {
    lv_init();
    lv_display_t* disp = lv_display_create(800, 480);
    GUI::GUILoop::installQuitHook(disp, dispatcher.get());
    lv_display_delete(disp);
    auto text = ipctest::popInbox(*engineIn, 5s);
    ASSERT_TRUE(text);
    // nlohmann::json sorts object keys by default, so "data" comes before "type" and the text can
    // be compared exactly.
    EXPECT_EQ(*text, R"({"data":null,"type":"QuitApplication"})");
    // A second way out (a signal after the close) sends nothing more.
    GUI::GUILoop::sendQuit(dispatcher.get());
    // Absence can only be shown by waiting: the 300 ms give a second message time to arrive.
    EXPECT_FALSE(ipctest::popInbox(*engineIn, 300ms));
    lv_deinit();
}

// At namespace scope because LVGL takes a plain function pointer, so the tick lambda cannot
// capture anything.
uint32_t g_ticks = 0;

// The test drives LVGL's clock by hand. Five passes of 7 ms advance it by 35 ms, far short of the
// 100000 ms timer, so without a cap the pass would be free to sleep until that timer is due.
TEST(GuiLoop, ThePassSleepsAtMostAboutAFrameWhateverTheTimersSay) {
    lv_init();
    lv_tick_set_cb([] { return g_ticks; });
    lv_timer_t* slow = lv_timer_create([](lv_timer_t*) {}, 100000, nullptr);
    uint32_t longest = 0;
    for (int i = 0; i < 5; ++i) {
        g_ticks += 7;
        longest = std::max(longest, GUI::GUILoop::pass());
    }
    // longest is the maximum over the passes, so this bounds each of them. The check below it
    // rules out a loop that never sleeps.
    EXPECT_LE(longest, GUI::GUILoop::kMaxSleepMs);
    EXPECT_GT(longest, 0u);
    lv_timer_delete(slow);
    lv_deinit();
    // The tick callback is global LVGL state and is reset so that it does not carry over to other
    // tests.
    lv_tick_set_cb(nullptr);
}

} // namespace
