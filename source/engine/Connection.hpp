#pragma once
// The graph's record of one link between an output and an input port.

#include <memory>
#include <utility>

#include "engine/InputPort.hpp"
#include "engine/OutputPort.hpp"

namespace Engine::Port {

class Connection {
public:
    Connection(std::shared_ptr<OutputPort> source, std::shared_ptr<InputPort> target)
        : source(std::move(source)), target(std::move(target)) {}

    std::shared_ptr<OutputPort> getSource() const { return source; }
    std::shared_ptr<InputPort> getTarget() const { return target; }

private:
    const std::shared_ptr<OutputPort> source;
    const std::shared_ptr<InputPort> target;
};

} // namespace Engine::Port
