/*
 * Decouples the posting thread from a slow peer with a ring of reusable text slots. Posting fills
 * the slot behind the last text, dropping one if the ring is full; the sender thread waits for a
 * text, then for an empty mailbox, and only then takes the front text out and sends it. One mutex
 * guards the ring, the stop flag and the logging state, and it is never held while waiting for the
 * mailbox or sending to it from the sender thread.
 */
#include "ipc/SharedMemory/SendQueue.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/Logger.hpp"
#include "common/MessageKeys.hpp"

namespace IPC {

namespace {

// Texts are written compactly with sorted keys, so "type" comes last.
bool isReport(std::string_view text) {
    // Comparing the ending avoids parsing each posted text. It relies on that exact layout: a
    // space after the colon would make a report count as an ordinary text.
    static const std::string tail =
        std::string("\"") + Key::Type + "\":\"" + std::string(Message::TransportState) + "\"}";
    return text.ends_with(tail);
}

std::string typeOf(const std::string& text) {
    // With exceptions off, invalid JSON yields a value that is not an object and ends up as "?".
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object()) {
        const auto it = j.find(Key::Type);
        if (it != j.end() && it->is_string()) return it->get<std::string>();
    }
    return "?";
}

} // namespace

// At least one slot is needed, as at() takes a remainder by the slot count and dropOne expects a
// text to drop.
SendQueue::SendQueue(SharedMemory& target, std::size_t capacity)
    : target(target), slots(std::max<std::size_t>(capacity, 1)) {
    for (auto& s : slots) s.text.reserve(kSlotReserve);
}

SendQueue::~SendQueue() { stop(); }

void SendQueue::start() {
    std::lock_guard<std::mutex> lock(mutex);
    if (sender.joinable()) return;
    stopping = false;
    sender = std::thread(&SendQueue::run, this);
}

void SendQueue::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!sender.joinable()) return;
        stopping = true;
        // Set together with the flag under the lock, so run never sees stopping with an old
        // deadline.
        flushDeadline = std::chrono::steady_clock::now() + kFlushTime;
    }
    arrival.notify_all();
    // Joined without the lock, which run needs in order to finish.
    sender.join();
    std::lock_guard<std::mutex> lock(mutex);
    sender = std::thread();
    head = 0;
    count = 0;
}

bool SendQueue::post(std::string_view text) {
    // The mailbox refuses it with its own error line.
    if (text.size() + 1 > kMailboxDataSize) return target.send(std::string(text));
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (count == slots.size()) dropOne();
        // Free after dropOne at the latest. With 64 slots, head 60 and count 10, this is slot 70 %
        // 64 = 6.
        Slot& slot = at(count);
        slot.text.assign(text.data(), text.size());
        slot.report = isReport(text);
        ++count;
    }
    arrival.notify_one();
    return true;
}

void SendQueue::dropOne() {
    // Stays 0, the oldest text, unless a report is found. From A, R1, B, R2 the report R1 goes,
    // leaving A, B, R2.
    std::size_t victim = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (at(i).report) {
            victim = i;
            break;
        }
    }
    if (at(victim).report) {
        if (!reportDropLogged) {
            reportDropLogged = true;
            ZV_LOG(LogLevel::ERROR, "[SendQueue] peer is not reading; dropping the oldest %.*s reports",
                   static_cast<int>(Message::TransportState.size()), Message::TransportState.data());
        }
    } else {
        std::string kind = typeOf(at(victim).text);
        if (std::find(droppedKindsLogged.begin(), droppedKindsLogged.end(), kind) == droppedKindsLogged.end()) {
            ZV_LOG(LogLevel::ERROR, "[SendQueue] peer is not reading; queue full, oldest %.64s message dropped",
                   kind.c_str());
            droppedKindsLogged.push_back(std::move(kind));
        }
    }
    // Later texts move up one place; the dropped slot's storage becomes the free one.
    for (std::size_t i = victim; i + 1 < count; ++i) std::swap(at(i), at(i + 1));
    --count;
}

std::size_t SendQueue::pending() const {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
}

void SendQueue::run() {
    std::string text;
    text.reserve(kSlotReserve);
    for (;;) {
        std::chrono::milliseconds wait = kReaderPoll;
        {
            std::unique_lock<std::mutex> lock(mutex);
            arrival.wait(lock, [this] { return count > 0 || stopping; });
            if (stopping) {
                const auto now = std::chrono::steady_clock::now();
                if (count == 0 || now >= flushDeadline || target.sendsAreCancelled()) return;
                // The cast cuts off fractions, so the extra millisecond keeps a remainder of 0.4
                // ms from becoming a wait of zero.
                wait = std::chrono::duration_cast<std::chrono::milliseconds>(flushDeadline - now) +
                       std::chrono::milliseconds(1);
            }
        }
        // Texts wait here, where the drop rule applies, not in the mailbox.
        if (!target.waitUntilEmpty(wait)) {
            if (target.sendsAreCancelled()) {
                std::unique_lock<std::mutex> lock(mutex);
                // Pauses between attempts while sends are cancelled, so the loop does not spin;
                // only stopping ends the pause early.
                arrival.wait_for(lock, kReaderPoll, [this] { return stopping; });
            }
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (count == 0) continue;
            // Takes whatever is at the front now, since post may have dropped the text seen
            // earlier. The swap leaves the previous buffer in the slot, so neither side allocates.
            std::swap(text, at(0).text);
            head = (head + 1) % slots.size();
            --count;
        }
        target.send(text);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (count == 0) {
                // Caught up: a later stall is reported afresh.
                reportDropLogged = false;
                droppedKindsLogged.clear();
            }
        }
        // A rare large text leaves no large buffer circulating.
        if (text.capacity() > 8 * kSlotReserve) {
            text = std::string();
            text.reserve(kSlotReserve);
        }
    }
}

// The mailbox is connected and read elsewhere, so these calls refuse without touching it.
bool SendQueue::connect(const std::string& /*name*/) { return false; }
bool SendQueue::disconnect() { return false; }
bool SendQueue::isConnected() const { return target.isConnected(); }
bool SendQueue::send(const std::vector<uint8_t>& /*data*/) { return false; }
bool SendQueue::send(const std::string& text) { return post(text); }
bool SendQueue::receive(std::vector<uint8_t>& /*data*/) { return false; }
bool SendQueue::receive(std::string& /*text*/) { return false; }

} // namespace IPC
