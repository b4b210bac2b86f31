/*
 * Keeps signals in arrival order: receive appends at the back, get takes from the front.
 */
#include "engine/InputPort.hpp"

#include <utility>

namespace Engine::Port {

void InputPort::receive(std::shared_ptr<Signal::ISignal> signal) {
    queue.push_back(std::move(signal));
}

std::shared_ptr<Signal::ISignal> InputPort::get() {
    if (queue.empty()) return {};
    // Moved out first, because erase destroys the element.
    auto front = std::move(queue.front());
    queue.erase(queue.begin());
    return front;
}

} // namespace Engine::Port
