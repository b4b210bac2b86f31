#include "engine/OutputPort.hpp"

#include <algorithm>
#include <utility>

namespace Engine::Port {

void OutputPort::connect(std::shared_ptr<InputPort> input) {
    connections.push_back(std::move(input));
}

void OutputPort::disconnect(const std::shared_ptr<InputPort>& input) {
    std::erase_if(connections, [&](const std::shared_ptr<InputPort>& c) { return c.get() == input.get(); });
}

void OutputPort::send(std::shared_ptr<Signal::ISignal> signal) {
    if (!signal) return;
    const auto type = signal->getType();
    for (const auto& input : connections) {
        if (input && input->getType() == type) input->receive(signal);
    }
    last = std::move(signal);
}

std::shared_ptr<Signal::AudioSignal> OutputPort::getLastAudioSignal() const {
    if (!last || last->getType() != Signal::SignalType::Audio) return {};
    return std::dynamic_pointer_cast<Signal::AudioSignal>(last);
}

std::shared_ptr<Signal::AudioSignal> OutputPort::reuseAudio(std::size_t frames) {
    // Reusable only when this port holds the last block alone: every queue
    // and consumer has released it.
    if (last && last.use_count() == 1) {
        if (auto audio = std::dynamic_pointer_cast<Signal::AudioSignal>(last)) {
            audio->editBuffer().resize(frames);
            audio->setBufferSize(frames);
            return audio;
        }
    }
    return std::make_shared<Signal::AudioSignal>(std::vector<double>(frames, 0.0), frames);
}

} // namespace Engine::Port
