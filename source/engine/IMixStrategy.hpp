#pragma once
// Combines several audio blocks into one new block. Engine thread only.

#include <memory>
#include <vector>

#include "engine/AudioSignal.hpp"

namespace Engine::Core {

class IMixStrategy {
public:
    virtual ~IMixStrategy() = default;
    // A new block; an empty pointer when there is nothing to mix.
    virtual std::shared_ptr<Signal::AudioSignal> mix(
        const std::vector<std::shared_ptr<Signal::AudioSignal>>& inputs) = 0;
};

} // namespace Engine::Core
