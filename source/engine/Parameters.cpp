/*
 * Searches parameters in listing order, skipping null entries; the first of duplicate names wins.
 */
#include "engine/Parameters.hpp"

namespace Engine::Module {

std::shared_ptr<ParamBase> Parameters::getParameterByName(std::string paramName) const {
    for (const auto& p : parameters) {
        if (p && p->getName() == paramName) return p;
    }
    return {};
}

} // namespace Engine::Module
