#pragma once
// A note event inside the current block. Engine thread only.

#include <cstddef>
#include <cstdint>

#include "engine/ISignal.hpp"

namespace Engine::Signal {

class EventSignal : public ISignal {
public:
    EventSignal() = default;
    // offset: frame inside the block; note and velocity are MIDI values (0-127).
    EventSignal(EventType type, std::uint32_t offset, std::uint8_t note, std::uint8_t velocity);

    SignalType getType() const override { return SignalType::Event; }

    EventType getEventType() const { return eventType; }
    std::uint32_t getOffset() const { return offset; }
    // data[0] is the note, data[1] the velocity.
    const std::uint8_t* getData() const { return data; }

    void setEventType(EventType type) { eventType = type; }
    void setOffset(std::uint32_t off) { offset = off; }
    // Copies min(length, 2) bytes into the front of data; the rest stays.
    void setData(const std::uint8_t* bytes, std::size_t length);

private:
    EventType eventType = EventType::NoteOn;
    std::uint32_t offset = 0;
    std::uint8_t data[2] = {0, 0};
};

} // namespace Engine::Signal
