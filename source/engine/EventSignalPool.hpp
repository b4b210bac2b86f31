#pragma once
// A fixed set of note events made ahead and handed out again once every
// receiver has let go of them, so that sending an event allocates nothing.
// Engine thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EventSignal.hpp"

namespace Engine::Signal {

class EventSignalPool {
public:
    // Events made at construction.
    static constexpr std::size_t kInitialSize = 64;
    // The pool grows, one event at a time, while every event it holds is
    // still queued somewhere, up to this many; past that each event is made
    // on its own and not kept.
    static constexpr std::size_t kMaxSize = 512;

    EventSignalPool();
    // A copy makes events of its own: two pools never share one.
    EventSignalPool(const EventSignalPool& other);
    EventSignalPool& operator=(const EventSignalPool& other) = delete;

    // An event holding these values that no receiver holds any more.
    std::shared_ptr<EventSignal> acquire(EventType type, std::uint32_t offset, std::uint8_t note,
                                         std::uint8_t velocity);

    std::size_t size() const { return events.size(); }

private:
    void fill(std::size_t count);

    std::vector<std::shared_ptr<EventSignal>> events;
    std::size_t next = 0; // where the search for a free event starts
};

} // namespace Engine::Signal
