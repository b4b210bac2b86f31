/*
 * Holds a note event whose two data bytes can be overwritten in part.
 */
#include "engine/EventSignal.hpp"

namespace Engine::Signal {

EventSignal::EventSignal(EventType type, std::uint32_t offset, std::uint8_t note, std::uint8_t velocity)
    : eventType(type), offset(offset), data{note, velocity} {}

void EventSignal::setData(const std::uint8_t* bytes, std::size_t length) {
    if (bytes == nullptr) return;
    // Length 1 replaces the note and keeps the velocity; length 0 changes nothing.
    if (length >= 1) data[0] = bytes[0];
    if (length >= 2) data[1] = bytes[1];
}

} // namespace Engine::Signal
