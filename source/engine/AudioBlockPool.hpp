#pragma once
// Audio blocks shared by the output ports of one graph: a port takes a block
// nobody else holds, fills and sends it, and once its receivers let go of it
// the block is free for the next port. Taking the first free block keeps the
// few blocks in use warm in the cache, whatever the size of the graph.
// Engine thread only.

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/AudioSignal.hpp"

namespace Engine::Signal {

class AudioBlockPool {
public:
    // Makes (and writes) blocks of `frames` zeros until the pool holds count,
    // so that taking that many at once allocates nothing. Between blocks.
    void reserve(std::size_t count, std::size_t frames);

    // The first block that only the pool holds, sized to `frames` (contents
    // stale: the caller writes every sample); a new one, kept, when every
    // block is held.
    std::shared_ptr<AudioSignal> take(std::size_t frames);

    // Whether block is one of the pool's and, besides the pool, one holder
    // alone holds it.
    bool heldByOneOther(const ISignal* block) const;

    std::size_t size() const { return blocks.size(); }

private:
    std::vector<std::shared_ptr<AudioSignal>> blocks;
};

} // namespace Engine::Signal
