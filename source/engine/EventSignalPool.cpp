/*
 * Hands out note events round-robin, rewriting one whose only reference is the pool's own and
 * making a new one when every pooled event is still held elsewhere.
 */
#include "engine/EventSignalPool.hpp"

namespace Engine::Signal {

EventSignalPool::EventSignalPool() { fill(kInitialSize); }

EventSignalPool::EventSignalPool(const EventSignalPool& other) { fill(other.events.size()); }

void EventSignalPool::fill(std::size_t count) {
    // Reserving the maximum up front means that growth in acquire never reallocates the vector.
    events.reserve(kMaxSize);
    while (events.size() < count) events.push_back(std::make_shared<EventSignal>());
}

std::shared_ptr<EventSignal> EventSignalPool::acquire(EventType type, std::uint32_t offset, std::uint8_t note,
                                                      std::uint8_t velocity) {
    const std::size_t n = events.size();
    // The pool's own reference is the only one left once every queue and
    // consumer has dropped the event.
    for (std::size_t i = 0; i < n; ++i) {
        // The search wraps: with 64 events and next at 63, it tries 63, then 0, 1 and so on.
        const std::size_t at = (next + i) % n;
        if (events[at].use_count() != 1) continue;
        next = (at + 1) % n;
        EventSignal& e = *events[at];
        e.setEventType(type);
        e.setOffset(offset);
        const std::uint8_t data[2] = {note, velocity};
        e.setData(data, 2);
        return events[at];
    }
    auto made = std::make_shared<EventSignal>(type, offset, note, velocity);
    if (n < kMaxSize) events.push_back(made);
    return made;
}

} // namespace Engine::Signal
