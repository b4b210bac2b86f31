#include "engine/AditiveMix.hpp"

#include <algorithm>
#include <cmath>

#include "engine/util/FastMath.hpp"

namespace Engine::Core {

bool AditiveMix::mixInto(const std::vector<std::shared_ptr<Signal::AudioSignal>>& inputs,
                         std::vector<double>& out) {
    if (inputs.empty()) return false;
    const std::size_t n = inputs.front() ? inputs.front()->peekBuffer().size() : 0;
    const double g = 0.9 / std::sqrt(static_cast<double>(inputs.size()));
    out.assign(n, 0.0);
    for (const auto& in : inputs) {
        if (!in) continue;
        const auto& buf = in->peekBuffer();
        const std::size_t m = std::min(n, buf.size());
        for (std::size_t i = 0; i < m; ++i) out[i] += g * buf[i];
    }
    Util::FastMath::tanhInPlace(out.data(), n);
    return true;
}

std::shared_ptr<Signal::AudioSignal> AditiveMix::mix(
    const std::vector<std::shared_ptr<Signal::AudioSignal>>& inputs) {
    std::vector<double> out;
    if (!mixInto(inputs, out)) return nullptr;
    const std::size_t n = out.size();
    return std::make_shared<Signal::AudioSignal>(std::move(out), n);
}

} // namespace Engine::Core
