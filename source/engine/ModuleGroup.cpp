/*
 * Runs an owned graph as a single module; copying a group clones its graph, so each group
 * processes its own.
 */
#include "engine/ModuleGroup.hpp"

#include <utility>

namespace Engine::Module {

ModuleGroup::ModuleGroup(const ModuleGroup& other) : BaseModule(other), graph(std::move(*other.graph.clone())) {}

ModuleGroup::~ModuleGroup() = default;

std::unique_ptr<IModule> ModuleGroup::clone() const {
    return std::make_unique<ModuleGroup>(*this);
}

void ModuleGroup::process(Core::AudioContext& /*context*/) {
    graph.process();
}

void ModuleGroup::accept(IVisitor& /*visitor*/) {}

void ModuleGroup::setAudioGraph(AudioGraph&& newGraph) {
    // Move assignment replaces the old graph, so pointers to its modules must not be used
    // afterwards.
    graph = std::move(newGraph);
}

} // namespace Engine::Module
