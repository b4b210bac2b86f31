#pragma once
// Soft-saturating sum: tanh(sum of 0.9 / sqrt(N) * input) over the first
// input's length. Engine thread only.

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/IMixStrategy.hpp"

namespace Engine::Core {

class AditiveMix : public IMixStrategy {
public:
    AditiveMix() = default;

    std::shared_ptr<Signal::AudioSignal> mix(
        const std::vector<std::shared_ptr<Signal::AudioSignal>>& inputs) override;

    // The same into out (resized to the first input's length, none when it is
    // null); false when there is no input. Shorter inputs read as zeros past
    // their end. out is no input's buffer. The sum runs at the machine's
    // vector width.
    static bool mixInto(const std::vector<std::shared_ptr<Signal::AudioSignal>>& inputs,
                        std::vector<double>& out);
};

} // namespace Engine::Core
