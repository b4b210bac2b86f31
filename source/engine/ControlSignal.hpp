#pragma once
// A curve of control values, normally one per frame. Engine thread only.

#include <vector>

#include "engine/ISignal.hpp"

namespace Engine::Signal {

class ControlSignal : public ISignal {
public:
    explicit ControlSignal(std::vector<double> values);

    SignalType getType() const override { return SignalType::Control; }
    const std::vector<double>& getControlValues() const { return values; }
    // For the producer only, while it is the signal's sole holder: rewrite the curve in place.
    std::vector<double>& editValues() { return values; }

private:
    std::vector<double> values;
};

} // namespace Engine::Signal
