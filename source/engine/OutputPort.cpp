/*
 * Delivers each sent signal to the connected inputs of its type and recycles the blocks that carry
 * them. Reference counts decide the recycling: a block kept in last may be rewritten once the port
 * is its sole holder. The owner gets a block from reuseAudio, takeOver or reuseControl, fills it
 * and passes it to send, which keeps it for the next round or, with a pool, leaves it to its
 * receivers.
 */
#include "engine/OutputPort.hpp"

#include <algorithm>
#include <utility>

namespace Engine::Port {

void OutputPort::connect(std::shared_ptr<InputPort> input) {
    connections.push_back(std::move(input));
}

void OutputPort::disconnect(const std::shared_ptr<InputPort>& input) {
    // Compares object identity, so an input connected twice loses both entries.
    std::erase_if(connections, [&](const std::shared_ptr<InputPort>& c) { return c.get() == input.get(); });
}

void OutputPort::send(std::shared_ptr<Signal::ISignal> signal) {
    if (!signal) return;
    const auto type = signal->getType();
    // A pooled port keeps no audio block that reached an input, so the last
    // receiver takes this reference over instead of a copy of it.
    const bool keepsNone = pool && type == Signal::SignalType::Audio;
    // The list's size stands for no receiver. For connections audio, control, audio and an audio
    // signal this ends at 2: input 0 gets a copy of the pointer, input 2 the final delivery.
    std::size_t lastReceiver = connections.size();
    for (std::size_t i = 0; i < connections.size(); ++i)
        if (connections[i] && connections[i]->getType() == type) lastReceiver = i;
    if (lastReceiver == connections.size()) {
        last = std::move(signal);
        return;
    }
    for (std::size_t i = 0; i < lastReceiver; ++i)
        if (connections[i] && connections[i]->getType() == type) connections[i]->receive(signal);
    if (keepsNone) {
        connections[lastReceiver]->receive(std::move(signal));
        // Drops a block kept from an earlier send that had no receiver; holding on would keep its
        // reference count up.
        last.reset();
    } else {
        connections[lastReceiver]->receive(signal);
        last = std::move(signal);
    }
}

std::shared_ptr<Signal::AudioSignal> OutputPort::getLastAudioSignal() const {
    if (!last || last->getType() != Signal::SignalType::Audio) return {};
    auto* audio = Signal::AudioSignal::of(last.get());
    if (!audio) return {};
    // Shares ownership with last, so while the caller holds the result the count exceeds one and
    // reuseAudio will not rewrite the block.
    return std::shared_ptr<Signal::AudioSignal>(last, audio);
}

std::shared_ptr<Signal::AudioSignal> OutputPort::reuseAudio(std::size_t frames) {
    if (pool) return pool->take(frames);
    // Reusable only when this port holds the last block alone: every queue
    // and consumer has released it. The reference moves out (no count
    // traffic); send() keeps the block again.
    if (last && last.use_count() == 1) {
        if (auto* audio = Signal::AudioSignal::of(last.get())) {
            audio->editBuffer().resize(frames);
            audio->setBufferSize(frames);
            return std::shared_ptr<Signal::AudioSignal>(std::move(last), audio);
        }
    }
    if (spare && spare->getType() == Signal::SignalType::Audio) {
        auto block = std::static_pointer_cast<Signal::AudioSignal>(std::move(spare));
        block->editBuffer().resize(frames);
        block->setBufferSize(frames);
        return block;
    }
    return std::make_shared<Signal::AudioSignal>(std::vector<double>(frames, 0.0), frames);
}

std::shared_ptr<Signal::AudioSignal> OutputPort::takeOver(std::shared_ptr<Signal::ISignal>& input,
                                                          std::size_t frames) {
    // Input is moved from only in the final return, so each early return leaves it intact.
    if (!pool || !input || !pool->heldByOneOther(input.get())) return {};
    auto* audio = Signal::AudioSignal::of(input.get());
    if (!audio || audio->peekBuffer().size() < frames) return {};
    audio->editBuffer().resize(frames);
    audio->setBufferSize(frames);
    return std::shared_ptr<Signal::AudioSignal>(std::move(input), audio);
}

std::shared_ptr<Signal::ControlSignal> OutputPort::reuseControl(std::size_t frames) {
    std::shared_ptr<Signal::ControlSignal> curve;
    // An empty last has a count of zero and fails this test, as does a curve still queued at an
    // input.
    if (last.use_count() == 1 && dynamic_cast<Signal::ControlSignal*>(last.get()))
        curve = std::static_pointer_cast<Signal::ControlSignal>(std::move(last));
    else if (spare && spare->getType() == Signal::SignalType::Control)
        curve = std::static_pointer_cast<Signal::ControlSignal>(std::move(spare));
    else
        return std::make_shared<Signal::ControlSignal>(std::vector<double>(frames));
    curve->editValues().resize(frames);
    return curve;
}

void OutputPort::prepareBlock(std::size_t frames) {
    if (getType() == Signal::SignalType::Audio)
        spare = std::make_shared<Signal::AudioSignal>(std::vector<double>(frames, 0.0), frames);
    else if (getType() == Signal::SignalType::Control)
        spare = std::make_shared<Signal::ControlSignal>(std::vector<double>(frames, 0.0));
}

void OutputPort::drawBlocksFrom(std::shared_ptr<Signal::AudioBlockPool> blocks) {
    pool = std::move(blocks);
    // With a pool, reuseAudio returns before it looks at spare, so a prepared audio block would
    // sit unused.
    spare.reset();
}

} // namespace Engine::Port
