#pragma once
// Base of everything that flows through ports. Engine thread only.

namespace Engine::Signal {

// The numeric values are compared and reported; keep them.
enum class SignalType : int { Audio = 1, Control = 2, Event = 3 };

enum class EventType : int { NoteOn = 0, NoteOff = 1 };

class ISignal {
public:
    virtual ~ISignal() = default;
    virtual SignalType getType() const = 0;
};

} // namespace Engine::Signal
