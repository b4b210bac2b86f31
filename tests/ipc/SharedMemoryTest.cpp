/*
 * Exercises a mailbox in shared memory that holds one text at a time, where the "audio" role
 * creates the segment and the "gui" role opens an existing one. A send fills the slot, the
 * receiver's reader thread moves the text into an inbox, and popInbox takes it from there. The
 * peer is either a second object in the same process or a forked child, which some tests kill at
 * an awkward moment. Segments outlive the objects that use them, so tests that create one use a
 * name of their own and a cleanup object declared before the mailboxes.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "IpcTestUtil.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

using IPC::kMailboxDataSize;
using IPC::SharedMemory;
using ipctest::popInbox;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Steps through the alphabet by 7, so neighbouring bytes differ and lost or shifted bytes show up
// in a comparison. Seed 1 gives "bipwd...": 1, 8, 15, 22, then 29 % 26 = 3.
std::string bigText(size_t size, char seed) {
    std::string s(size, ' ');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
}

// Builds the JSON by hand without escaping, so neither argument may contain quotes or backslashes.
std::string message(const std::string& type, const std::string& payload) {
    return R"({"data":")" + payload + R"(","type":")" + type + R"("})";
}

// The GUI side of the two-process test: opens both mailboxes, echoes every
// text back until "bye". Exit status: 0 good, otherwise what failed.
int runGuiSide(const std::string& toGui, const std::string& toAudio) {
    // Runs in the forked child, where a failed gtest assertion would not reach the parent's
    // results, so failures become exit codes. The catch-all keeps an exception from unwinding into
    // the child's copy of the test runner.
    try {
        SharedMemory in(toGui, "gui");
        SharedMemory out(toAudio, "gui");
        if (!in.isConnected() || !out.isConnected()) return 10;
        // A text of exactly kMailboxDataSize bytes must be refused; the parent sends one byte less
        // as the largest that fits.
        if (out.send(std::string(kMailboxDataSize, 'x'))) return 11;
        in.startReaderThread();
        for (;;) {
            // The bound lets the child end by itself if the parent fails and never sends "bye".
            auto text = popInbox(in, std::chrono::seconds(20));
            if (!text) return 12;
            if (!out.send(*text)) return 13;
            if (*text == "bye") return 0;
        }
    } catch (...) {
        return 14;
    }
}

} // namespace

TEST(SharedMemory, TextsCrossBetweenTwoProcessesInOrder) {
    const std::string toGui = ipctest::uniqueName("a2g"), toAudio = ipctest::uniqueName("g2a");
    ipctest::SegmentCleanup cleanup{{toGui, toAudio}};
    // Both segments are created before the fork, because the child opens them as "gui" and that
    // needs them to exist.
    SharedMemory out(toGui, "audio");
    SharedMemory in(toAudio, "audio");
    ASSERT_TRUE(out.isConnected());
    ASSERT_TRUE(in.isConnected());

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // _exit skips the destructors of this stack frame. Otherwise the child's copy of cleanup would
    // unlink the segments while the parent still needs them.
    if (pid == 0) _exit(runGuiSide(toGui, toAudio));
    // Started after the fork, since a forked child gets only the calling thread. It must run
    // before the sends, so that the echoes are drained and the child isn't stuck on a full slot.
    in.startReaderThread();

    const std::vector<std::string> texts = {
        message("first", "1"),
        message("CircleUpdated", bigText(60 * 1024, 1)), // 60 KB
        message("second", "2"),
        std::string(kMailboxDataSize - 1, 'm'), // largest text that fits
        "bye",
    };
    for (const auto& t : texts) EXPECT_TRUE(out.send(t));

    // Over the limit: refused with an ERROR line naming type and size.
    const std::string tooBig = message("SubdivisionUpdated", bigText(kMailboxDataSize, 2));
    CaptureStderr();
    EXPECT_FALSE(out.send(tooBig));
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("ERROR"), std::string::npos) << err;
    EXPECT_NE(err.find("message size exceeds shared memory size"), std::string::npos) << err;
    EXPECT_NE(err.find("SubdivisionUpdated"), std::string::npos) << err;
    EXPECT_NE(err.find(std::to_string(tooBig.size())), std::string::npos) << err;

    for (const auto& t : texts) {
        auto got = popInbox(in, std::chrono::seconds(20));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->size(), t.size());
        // Compared inside EXPECT_TRUE, so a mismatch doesn't print texts of 60 KB and more.
        EXPECT_TRUE(*got == t);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Tells a normal exit from death by a signal, in which case WEXITSTATUS would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SharedMemory, SenderGivesUpWhenReceiverStopsReading) {
    const std::string name = ipctest::uniqueName("stopped");
    ipctest::SegmentCleanup cleanup{{name}};
    SharedMemory receiver(name, "audio");
    SharedMemory sender(name, "gui");
    receiver.startReaderThread();
    ASSERT_TRUE(sender.send(message("PlayStateChanged", "a")));
    // Waiting for this text also proves that the slot was emptied before the reader stops, which
    // the next send relies on.
    ASSERT_EQ(popInbox(receiver), message("PlayStateChanged", "a"));
    receiver.stopReaderThread();

    // Succeeds with no reader running: a true result means that the text was put into the slot,
    // not that anyone has read it.
    EXPECT_TRUE(sender.send(message("first", "x")));
    CaptureStderr();
    // The slot is still full, so this send waits out its time limit and then drops the text.
    EXPECT_FALSE(sender.send(message("NoteUpdated", "y")));
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("ERROR"), std::string::npos) << err;
    EXPECT_NE(err.find("NoteUpdated message dropped"), std::string::npos) << err;

    // The slot still holds the first text; a restarted reader takes it.
    receiver.startReaderThread();
    EXPECT_EQ(popInbox(receiver), message("first", "x"));
    EXPECT_TRUE(sender.send(message("after", "z")));
    EXPECT_EQ(popInbox(receiver), message("after", "z"));
}

TEST(SharedMemory, SurvivesPeerKilledWhileHoldingTheLock) {
    const std::string name = ipctest::uniqueName("killed");
    ipctest::SegmentCleanup cleanup{{name}};
    SharedMemory receiver(name, "audio");

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Takes the lock, leaves a half-written slot and waits to be killed.
        SharedMemory peer(name, "gui");
        IPC::SharedMailbox* mb = peer.getMailbox();
        // The child takes the mutex directly and never unlocks it, so the kill leaves it owned by
        // a dead process.
        pthread_mutex_lock(&mb->mutex);
        std::memcpy(mb->data, "half", 4);
        // Claims far more than the four bytes written, so a reader that believed the slot after
        // recovery would go wrong.
        mb->length = 99999999;
        mb->hasMessage = 1;
        (void)!write(ready[1], "x", 1);
        for (;;) pause();
    }
    char c;
    // Blocks until the child has written its byte, which it does only after taking the lock. The
    // kill therefore can't come too early.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);

    CaptureStderr();
    // Started while the child still holds the lock, so the reader meets a held or an abandoned
    // mutex. The capture begins first so that its recovery message is caught.
    receiver.startReaderThread();
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    SharedMemory sender(name, "gui");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sender.send(message("after", std::to_string(i))));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(popInbox(receiver), message("after", std::to_string(i)));
    // Stopped before the captured text is taken, so that no later output of the reader escapes the
    // checks.
    receiver.stopReaderThread();
    const std::string err = GetCapturedStderr();
    int recoveries = 0;
    for (auto p = err.find("lock holder died"); p != std::string::npos; p = err.find("lock holder died", p + 1))
        ++recoveries;
    // Reader and sender both lock the mutex many times after the death, yet only the first to find
    // it abandoned reports it; after that it works as a normal lock.
    EXPECT_EQ(recoveries, 1) << err;
    EXPECT_EQ(err.find("Reader thread error"), std::string::npos) << err;
}

TEST(SharedMemory, UntrustedLengthEmptiesTheSlot) {
    const std::string name = ipctest::uniqueName("length");
    ipctest::SegmentCleanup cleanup{{name}};
    SharedMemory receiver(name, "audio");
    SharedMemory writer(name, "gui");
    receiver.startReaderThread();
    IPC::SharedMailbox* mb = writer.getMailbox();

    // Covers zero, one byte over the limit and the largest 64-bit value. The last would wrap round
    // if anything were added to it before the range check.
    for (const uint64_t bad : {uint64_t{0}, uint64_t{kMailboxDataSize + 1}, ~uint64_t{0}}) {
        CaptureStderr();
        // Writes the slot directly under its lock, because send would refuse such lengths, and
        // then notifies the reader as a real sender has to.
        pthread_mutex_lock(&mb->mutex);
        mb->length = bad;
        mb->hasMessage = 1;
        SharedMemory::notifyChange(mb);
        pthread_mutex_unlock(&mb->mutex);
        // The next valid text can only go in once the bad slot was emptied.
        EXPECT_TRUE(writer.send(message("ok", std::to_string(bad))));
        EXPECT_EQ(popInbox(receiver), message("ok", std::to_string(bad)));
        const std::string err = GetCapturedStderr();
        EXPECT_NE(err.find("invalid message length " + std::to_string(bad)), std::string::npos) << err;
    }
    // The reader thread is still running, so the inbox needs its lock. Being empty here shows that
    // the bad slots produced no extra texts.
    std::lock_guard<std::mutex> lock(receiver.inboxMutex);
    EXPECT_TRUE(receiver.inbox.empty());
}

TEST(SharedMemory, CreatorReplacesStaleSegmentAndLeavesItBehind) {
    const std::string name = ipctest::uniqueName("stale");
    ipctest::SegmentCleanup cleanup{{name}};
    {
        // The inner scope destroys the first creator with an unread text in the slot, which leaves
        // the segment behind with old content.
        SharedMemory old(name, "audio");
        ASSERT_TRUE(old.send(std::string("left over")));
    }
    EXPECT_TRUE(ipctest::segmentExists(name));

    SharedMemory fresh(name, "audio");
    const IPC::SharedMailbox* mb = fresh.getMailbox();
    // Without this reset, the new creator would take "left over" for a fresh message.
    EXPECT_EQ(mb->hasMessage, 0);
    EXPECT_EQ(mb->length, 0u);
    EXPECT_EQ(mb->data[0], 0);

    // The opener sees the same block.
    SharedMemory opener(name, "gui");
    ASSERT_TRUE(opener.send(std::string("hello")));
    std::string text;
    // No reader thread runs here, so receive takes the text straight from the slot.
    EXPECT_TRUE(fresh.receive(text));
    EXPECT_EQ(text, "hello");
}

TEST(SharedMemory, OpenerNeedsAnExistingSegmentAndOtherRolesStayUnconnected) {
    const std::string name = ipctest::uniqueName("missing");
    // An opener throws instead of creating the segment; the segmentExists check further down
    // confirms that nothing was made.
    EXPECT_ANY_THROW(SharedMemory(name, "gui"));

    SharedMemory idle(name, "observer");
    EXPECT_FALSE(idle.isConnected());
    CaptureStderr();
    EXPECT_FALSE(idle.send(std::string("x")));
    EXPECT_FALSE(idle.send(std::vector<uint8_t>{1, 2}));
    std::string text;
    EXPECT_FALSE(idle.receive(text));
    // Being unconnected is a normal state for these roles, so the refused calls return false
    // without logging.
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_FALSE(ipctest::segmentExists(name));

    // An idle reader stops when asked, also twice; stopping a never-started one is a no-op.
    idle.startReaderThread();
    idle.stopReaderThread();
    idle.stopReaderThread();
    SharedMemory never(name, "none");
    never.stopReaderThread();
}

TEST(SharedMemory, ConnectAndDisconnect) {
    const std::string name = ipctest::uniqueName("connect");
    ipctest::SegmentCleanup cleanup{{name}};
    SharedMemory creator(name, "audio");

    SharedMemory later("unused", "none");
    CaptureStderr();
    // Unlike the "gui" constructor, connect reports an absent segment by returning false and
    // writing to stderr.
    EXPECT_FALSE(later.connect(ipctest::uniqueName("absent")));
    EXPECT_EQ(GetCapturedStderr().rfind("SharedMemory::connect failed: ", 0), 0u);
    EXPECT_TRUE(later.connect(name));
    EXPECT_TRUE(later.isConnected());
    EXPECT_EQ(later.getSegmentName(), name);

    // The zero bytes show that the stored length, not a terminator, decides where a message ends.
    const std::vector<uint8_t> bytes = {0, 1, 2, 255};
    ASSERT_TRUE(later.send(bytes));
    std::vector<uint8_t> got;
    EXPECT_TRUE(creator.receive(got));
    EXPECT_EQ(got, bytes);

    EXPECT_TRUE(later.disconnect());
    EXPECT_FALSE(later.isConnected());
    EXPECT_TRUE(ipctest::segmentExists(name));

    // A running reader is stopped before its mapping goes away.
    creator.startReaderThread();
    // Gives the reader time to settle into its wait, so that disconnect has to end a sleeping
    // thread and not one that is just starting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(creator.disconnect());
    EXPECT_FALSE(creator.isConnected());
}

namespace {

// Runs waitForMessage on its own thread, as the loop thread would.
std::future<bool> waitOnThread(SharedMemory& shm, std::chrono::milliseconds timeout) {
    // A future from std::async blocks in its destructor until the task ends. shm must outlive it,
    // and a wait that nothing ends holds up a failing test for the full timeout.
    return std::async(std::launch::async, [&shm, timeout] { return shm.waitForMessage(timeout); });
}

// Longer than kWakeBound, so a wait that is ready within 10 seconds can't have ended through its
// own 30-second timeout.
constexpr auto kLongWait = std::chrono::seconds(30);
constexpr auto kWakeBound = std::chrono::seconds(10);

} // namespace

TEST(SharedMemory, WaitForMessageEndsOnArrivalWakeOrTimeout) {
    const std::string name = ipctest::uniqueName("wait");
    ipctest::SegmentCleanup cleanup{{name}};
    SharedMemory receiver(name, "audio");
    SharedMemory sender(name, "gui");
    receiver.startReaderThread();

    // Nothing comes: false once the time is up.
    EXPECT_FALSE(receiver.waitForMessage(std::chrono::milliseconds(20)));

    // A text arriving ends a long wait, long before its timeout.
    auto arrival = waitOnThread(receiver, kLongWait);
    // Lets the thread get into its wait first. If it is late, the result is the same, since a
    // queued text ends the wait at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(sender.send(message("arrived", "1")));
    ASSERT_EQ(arrival.wait_for(kWakeBound), std::future_status::ready);
    EXPECT_TRUE(arrival.get());
    // A text already queued ends the wait at once, and stays queued.
    EXPECT_TRUE(receiver.waitForMessage(kLongWait));
    EXPECT_EQ(popInbox(receiver), message("arrived", "1"));

    // An early wake ends a wait with an empty inbox: false.
    auto woken = waitOnThread(receiver, kLongWait);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    receiver.wakeWaiters();
    ASSERT_EQ(woken.wait_for(kWakeBound), std::future_status::ready);
    // The result says whether a text is in the inbox, not whether the wait ended early.
    EXPECT_FALSE(woken.get());

    // A wake while no one waits is kept for the next wait, and only for it.
    receiver.wakeWaiters();
    auto pending = waitOnThread(receiver, kLongWait);
    ASSERT_EQ(pending.wait_for(kWakeBound), std::future_status::ready);
    EXPECT_FALSE(pending.get());
    auto next = waitOnThread(receiver, kLongWait);
    // Still waiting after 100 ms, so the earlier wake was used up by the previous wait.
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ASSERT_TRUE(sender.send(message("after", "2")));
    ASSERT_EQ(next.wait_for(kWakeBound), std::future_status::ready);
    EXPECT_TRUE(next.get());
    EXPECT_EQ(popInbox(receiver), message("after", "2"));
}

TEST(SharedMemory, SurvivesPeersKilledWhileWaiting) {
    const std::string name = ipctest::uniqueName("waiter");
    ipctest::SegmentCleanup cleanup{{name}};
    // One creator lives through all six rounds, so damage left in the segment by one killed peer
    // would also show in later rounds.
    SharedMemory sender(name, "audio");
    // Each doomed peer sleeps in its reader's wait, or in a send waiting for
    // the full slot, when it is killed.
    for (int round = 0; round < 6; ++round) {
        // Rounds 0, 2 and 4 kill a waiting reader, and 1, 3 and 5 a blocked sender, which needs
        // the slot filled beforehand.
        const bool asSender = round % 2 == 1;
        if (asSender) {
            ASSERT_TRUE(sender.send(message("fill", std::to_string(round))));
        }
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SharedMemory peer(name, "gui");
            if (asSender)
                peer.send(message("doomed", "x"));
            else
                peer.startReaderThread();
            for (;;) pause();
        }
        // No handshake can show that the peer is asleep, so the delay grows from 30 to 80 ms over
        // the rounds. It stays far below the two-second send bound, so a blocked sender has not
        // given up yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 10 * round));
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, nullptr, 0), pid);

        SharedMemory reader(name, "gui");
        reader.startReaderThread();
        if (asSender) {
            EXPECT_EQ(popInbox(reader), message("fill", std::to_string(round)));
        }
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.send(message("after", std::to_string(i))));
        // The exact order also shows that the killed sender's "doomed" text never got into the
        // slot.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(popInbox(reader), message("after", std::to_string(i)));
    }
}

TEST(SharedMemory, CancelledSendGivesUpAtOnce) {
    const std::string name = ipctest::uniqueName("cancel");
    ipctest::SegmentCleanup cleanup{{name}};
    SharedMemory sender(name, "audio");
    ASSERT_TRUE(sender.send(message("fill", "1"))); // no reader: the slot stays full
    auto waiting = std::async(std::launch::async, [&] { return sender.send(message("second", "2")); });
    // Still blocked after 200 ms, which shows that the send is waiting for the slot and that the
    // cancel is what ends it.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    sender.cancelSends();
    // Well inside the two-second send bound.
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(1500)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    // The cancel is a lasting state and not a single wake-up: sends are refused until resumeSends.
    EXPECT_FALSE(sender.send(message("third", "3")));
    sender.resumeSends();
    SharedMemory reader(name, "gui");
    reader.startReaderThread();
    EXPECT_EQ(popInbox(reader), message("fill", "1"));
    EXPECT_TRUE(sender.send(message("fourth", "4")));
    // "fourth" comes right after "fill", so neither of the two refused texts was stored.
    EXPECT_EQ(popInbox(reader), message("fourth", "4"));
}
