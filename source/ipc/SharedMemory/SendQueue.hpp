#pragma once
// A bounded queue of texts in front of a mailbox, emptied by a sender thread
// of its own, so that the thread that posts never waits for the peer.
//
// When the queue is full, the oldest "transport_state" report is dropped
// (only the latest position matters), else the oldest text; the others keep
// their order. Each kind of dropped text is logged once until the queue has
// emptied again. A text that fits a slot's reserve is copied without
// allocating, so posting reports allocates nothing in steady state.
//
// Threads: post and send(text) from one posting thread (the engine thread);
// start, stop and the destructor from the owning thread. The sender thread
// is the mailbox's only writer.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ipc/SharedMemory/IIPC.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

namespace IPC {

class SendQueue : public IIPC {
public:
    static constexpr std::size_t kDefaultCapacity = 64;
    // Bytes every slot holds without allocating; reports are far shorter.
    static constexpr std::size_t kSlotReserve = 512;
    // How long stop keeps sending what is queued to a peer that reads.
    static constexpr std::chrono::milliseconds kFlushTime{250};

    explicit SendQueue(SharedMemory& target, std::size_t capacity = kDefaultCapacity);
    ~SendQueue() override;
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    void start();
    // Sends what is queued for up to kFlushTime (none once the mailbox's
    // sends are cancelled), then ends the sender thread; the rest is dropped.
    void stop();

    // Queues a text; false (logged, nothing queued) when it can never fit the mailbox.
    bool post(std::string_view text);
    std::size_t pending() const;

    // IIPC: send(text) posts; the rest concern the mailbox, which is not this
    // queue's to connect or read.
    bool connect(const std::string& name) override;
    bool disconnect() override;
    bool isConnected() const override;
    bool send(const std::vector<uint8_t>& data) override;
    bool send(const std::string& text) override;
    bool receive(std::vector<uint8_t>& data) override;
    bool receive(std::string& text) override;

private:
    struct Slot {
        std::string text;
        bool report = false;
    };

    Slot& at(std::size_t logical) { return slots[(head + logical) % slots.size()]; }
    // Queue lock held: makes room by dropping one text.
    void dropOne();
    void run();

    SharedMemory& target;
    std::vector<Slot> slots;
    std::size_t head = 0;
    std::size_t count = 0;
    mutable std::mutex mutex;
    std::condition_variable arrival;
    bool stopping = false;
    std::chrono::steady_clock::time_point flushDeadline{};
    bool reportDropLogged = false;
    std::vector<std::string> droppedKindsLogged;
    std::thread sender;
};

} // namespace IPC
