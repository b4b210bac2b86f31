#pragma once
// Common base of input and output ports: a fixed name and signal type.

#include <string>

#include "engine/ISignal.hpp"

namespace Engine::Port {

class Port {
public:
    Port(const std::string& name, Signal::SignalType type) : name(name), type(type) {}
    virtual ~Port() = default;

    const std::string& getName() const { return name; }
    Signal::SignalType getType() const { return type; }

private:
    std::string name;
    Signal::SignalType type;
};

} // namespace Engine::Port
