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

private:
    std::vector<double> values;
};

} // namespace Engine::Signal
