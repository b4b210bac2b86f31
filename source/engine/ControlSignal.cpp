/*
 * Takes over the caller's vector by move, so no curve is copied here.
 */
#include "engine/ControlSignal.hpp"

#include <utility>

namespace Engine::Signal {

ControlSignal::ControlSignal(std::vector<double> values) : values(std::move(values)) {}

} // namespace Engine::Signal
