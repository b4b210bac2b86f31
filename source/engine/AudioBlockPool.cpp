/*
 * Hands out audio blocks by reference count: a block whose only owner is the pool's vector is
 * free, so receivers return it just by dropping their pointers.
 */
#include "engine/AudioBlockPool.hpp"

namespace Engine::Signal {

void AudioBlockPool::reserve(std::size_t count, std::size_t frames) {
    blocks.reserve(count);
    while (blocks.size() < count)
        blocks.push_back(std::make_shared<AudioSignal>(std::vector<double>(frames, 0.0), frames));
}

std::shared_ptr<AudioSignal> AudioBlockPool::take(std::size_t frames) {
    for (const auto& block : blocks) {
        if (block.use_count() != 1) continue;
        block->editBuffer().resize(frames);
        block->setBufferSize(frames);
        return block;
    }
    blocks.push_back(std::make_shared<AudioSignal>(std::vector<double>(frames, 0.0), frames));
    return blocks.back();
}

// A count of 2 is the pool's pointer plus one other; a null or foreign block matches no entry.
bool AudioBlockPool::heldByOneOther(const ISignal* block) const {
    for (const auto& b : blocks)
        if (b.get() == block) return b.use_count() == 2;
    return false;
}

} // namespace Engine::Signal
