#pragma once
// Input port: queues received signals, oldest first. Engine thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/ISignal.hpp"
#include "engine/Port.hpp"

namespace Engine::Port {

class InputPort : public Port {
public:
    InputPort(const std::string& name, Signal::SignalType type) : Port(name, type) {}

    // Appends to the queue; no type check (the sender filters).
    void receive(std::shared_ptr<Signal::ISignal> signal);
    // Removes and returns the oldest signal; empty pointer when none is queued.
    std::shared_ptr<Signal::ISignal> get();

    std::size_t queued() const { return queue.size(); }
    bool empty() const { return queue.empty(); }
    void clear() { queue.clear(); }
    // Room for n queued signals, so that receiving them allocates nothing.
    void reserve(std::size_t n) { queue.reserve(n); }
    // Cache hint: the queue's storage will be read soon.
    void prefetchQueue() const { __builtin_prefetch(queue.data()); }

private:
    std::vector<std::shared_ptr<Signal::ISignal>> queue;
};

} // namespace Engine::Port
