#pragma once
// One process's handle on a POSIX shared-memory mailbox: a single message
// slot guarded by a process-shared robust mutex, with a futex word that
// waiters sleep on. Role "audio" creates the segment afresh (mode 0600;
// SegmentTakenError when an old one cannot be removed), role "gui" opens it.
//
// Every lock and wait is bounded, and nothing in the block belongs to one
// waiter, so a peer killed anywhere (waiting, sending, holding the lock)
// leaves the mailbox usable: the robust mutex is recovered, the slot emptied.
//
// Threads: one thread sends (the owning process's loop thread); the reader
// thread empties the slot into `inbox`, which the router drains from the loop
// thread under `inboxMutex`. Start/stop the reader from the owning thread.
// The loop thread may sleep in waitForMessage; any thread may wakeWaiters.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/SharedMemory/IIPC.hpp"

namespace boost::interprocess {
class shared_memory_object;
class mapped_region;
} // namespace boost::interprocess

namespace IPC {

// Size of the message slot: a text plus its NUL, or raw bytes.
inline constexpr std::size_t kMailboxDataSize = 65536;
// Longest a sender waits for the receiver to empty the slot.
inline constexpr std::chrono::milliseconds kSendTimeout{2000};
// Reader thread's wait per turn; stopReaderThread signals it to end sooner.
inline constexpr std::chrono::milliseconds kReaderPoll{100};
// A created segment's mode: both processes run as the same user.
inline constexpr unsigned kSegmentMode = 0600;

inline const std::string kGUIToAudioSegment = "ZephrovaluneSharedMemory_GUIToAudio";
inline const std::string kAudioToGUISegment = "ZephrovaluneSharedMemory_AudioToGUI";

// Wake-up word, in the 48 bytes that follow the mutex. `sequence` is bumped
// at every change of the slot (under the mutex) and at every stop request;
// waiters read it under the mutex, release the mutex and sleep on it with
// FUTEX_WAIT until it differs, so no change between the two is missed.
struct MailboxSignal {
    uint32_t sequence;
    uint8_t reserved[44];
};

// The whole content of a segment, in native byte order.
struct SharedMailbox {
    pthread_mutex_t mutex;
    MailboxSignal condition;
    uint8_t hasMessage;
    uint8_t fill[7];
    uint64_t length;
    char data[kMailboxDataSize];
};

static_assert(sizeof(pthread_mutex_t) == 40 && sizeof(MailboxSignal) == 48);
static_assert(offsetof(SharedMailbox, condition) == 40);
static_assert(offsetof(SharedMailbox, hasMessage) == 88);
static_assert(offsetof(SharedMailbox, length) == 96);
static_assert(offsetof(SharedMailbox, data) == 104);
static_assert(sizeof(SharedMailbox) == 104 + kMailboxDataSize);

class SharedMemory : public IIPC {
public:
    SharedMemory(const std::string& name, const std::string& role);
    ~SharedMemory() override;

    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    bool connect(const std::string& name) override;
    bool disconnect() override;
    bool isConnected() const override;
    bool send(const std::vector<uint8_t>& data) override;
    bool send(const std::string& text) override;
    bool receive(std::vector<uint8_t>& data) override;
    bool receive(std::string& text) override;

    // connect and disconnect stop a running reader thread.
    void startReaderThread();
    void stopReaderThread();

    // Loop thread: waits until the inbox holds a text, wakeWaiters is called
    // or the timeout passes; true when the inbox holds a text. A wake with no
    // one waiting ends the next wait at once, so none is lost.
    bool waitForMessage(std::chrono::milliseconds timeout);
    // Any thread: ends the current wait (or the next one) early.
    void wakeWaiters();

    // Sending thread: waits until the slot is empty (a send would then go in
    // at once), at most `timeout`; false when it is still full, the lock
    // could not be had, or sends are cancelled.
    bool waitUntilEmpty(std::chrono::milliseconds timeout);

    // Any thread: a send waiting for the slot gives up at once (false), and
    // later sends fail at once, until resumeSends.
    void cancelSends();
    void resumeSends();
    bool sendsAreCancelled() const { return sendsCancelled.load(); }

    // Wakes every waiter of both processes on a mailbox after its slot was
    // changed; the caller holds the mailbox mutex.
    static void notifyChange(SharedMailbox* mb);

    const std::string& getRole() const { return role; }
    const std::string& getSegmentName() const { return segmentName; }
    SharedMailbox* getMailbox() const { return mailbox; }

    // Shared-memory object name for a segment name ("/" in front).
    static std::string objectName(const std::string& name);

private:
    class SlotLock;

    void create();
    void open();
    bool sendBytes(const char* bytes, std::size_t length, bool isText);
    // Lock held on entry: waits until the slot is empty; true when it is,
    // the lock is still held and sends are not cancelled.
    bool awaitEmptySlot(SlotLock& lock, const timespec& deadline);
    bool receiveSlot(std::string& out, bool dropNul);
    void readerLoop();

    std::string role;
    std::string segmentName;
    std::unique_ptr<boost::interprocess::shared_memory_object> segment;
    std::unique_ptr<boost::interprocess::mapped_region> region;
    SharedMailbox* mailbox = nullptr;
    std::unique_ptr<std::thread> readerThread;
    std::atomic<bool> running{false};
    std::atomic<bool> sendsCancelled{false};
    // Both under inboxMutex: the reader notifies after each text it queues.
    std::condition_variable inboxArrival;
    bool wakeRequested = false;

public:
    // Received texts, oldest first; the router takes the front under inboxMutex.
    std::deque<std::string> inbox;
    std::mutex inboxMutex;
};

} // namespace IPC
