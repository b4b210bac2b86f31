#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "IpcTestUtil.hpp"
#include "common/MessageKeys.hpp"
#include "ipc/SharedMemory/SendQueue.hpp"

using IPC::SendQueue;
using IPC::SharedMemory;
using ipctest::popInbox;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::string text(const std::string& type, const std::string& payload) {
    return R"({"data":")" + payload + R"(","type":")" + type + R"("})";
}
std::string report(int n) { return text(std::string(Message::TransportState), std::to_string(n)); }
std::string answer(int n) { return text("InstrumentPath", std::to_string(n)); }

int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
    return n;
}

bool waitPendingZero(const SendQueue& q) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (q.pending() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return q.pending() == 0;
}

} // namespace

TEST(SendQueue, FullQueueDropsOldestReportFirstThenOldestTextAndLogsOncePerKind) {
    const std::string name = ipctest::uniqueName("queue");
    ipctest::SegmentCleanup cleanup{{name}};
    SharedMemory mailbox(name, "audio");
    SendQueue queue(mailbox, 4);
    queue.start();
    // No reader: the first text fills the mailbox's slot, the rest wait here.
    ASSERT_TRUE(queue.post(answer(0)));
    ASSERT_TRUE(waitPendingZero(queue));

    CaptureStderr();
    for (const std::string& t : {report(1), answer(1), report(2), answer(2)}) ASSERT_TRUE(queue.post(t));
    EXPECT_EQ(queue.pending(), 4u);
    // Each post into the full queue drops one: r1, r2, then (no report left) a1, a2.
    for (const std::string& t : {answer(3), report(3), answer(4), answer(5)}) ASSERT_TRUE(queue.post(t));
    // r3 goes too: the report is dropped before any answer.
    ASSERT_TRUE(queue.post(answer(6)));
    ASSERT_TRUE(queue.post(report(4)));
    EXPECT_EQ(queue.pending(), 4u);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(count(err, "dropping the oldest transport_state reports"), 1) << err;
    EXPECT_EQ(count(err, "oldest InstrumentPath message dropped"), 1) << err;

    SharedMemory reader(name, "gui");
    reader.startReaderThread();
    for (const std::string& t : {answer(0), answer(4), answer(5), answer(6), report(4)})
        EXPECT_EQ(popInbox(reader), t);
    ASSERT_TRUE(waitPendingZero(queue));

    // Caught up: a new stall is reported again.
    reader.stopReaderThread();
    ASSERT_TRUE(queue.post(answer(7))); // into the slot
    ASSERT_TRUE(waitPendingZero(queue));
    CaptureStderr();
    for (int i = 0; i < 6; ++i) queue.post(report(10 + i));
    EXPECT_EQ(count(GetCapturedStderr(), "dropping the oldest transport_state reports"), 1);
}

TEST(SendQueue, StopsPromptlyWithoutReaderAndRefusesOversizedTexts) {
    const std::string name = ipctest::uniqueName("queue_stop");
    ipctest::SegmentCleanup cleanup{{name}};
    SharedMemory mailbox(name, "audio");
    auto queue = std::make_unique<SendQueue>(mailbox);
    queue->start();
    CaptureStderr();
    EXPECT_FALSE(queue->post(std::string(IPC::kMailboxDataSize, 'x')));
    EXPECT_NE(GetCapturedStderr().find("message size exceeds shared memory size"), std::string::npos);
    for (int i = 0; i < 10; ++i) queue->post(answer(i));
    // Bounded by the flush time, far below the mailbox's two-second send bound.
    const auto t0 = std::chrono::steady_clock::now();
    queue.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));

    // Cancelled sends end the flush at once; a new queue on the mailbox works after resume.
    mailbox.cancelSends();
    SendQueue second(mailbox);
    second.start();
    second.post(answer(1));
    second.stop();
    mailbox.resumeSends();
    SharedMemory reader(name, "gui");
    reader.startReaderThread();
    EXPECT_EQ(popInbox(reader), answer(0)); // left in the slot by the first queue
    SendQueue third(mailbox);
    third.start();
    third.post(answer(2));
    EXPECT_EQ(popInbox(reader), answer(2));
}
