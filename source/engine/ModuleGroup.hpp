#pragma once
// A module that owns a whole graph of modules and processes it as one
// module of an outer graph. Base of the instrument. Engine thread only.

#include <memory>
#include <string>
#include <utility>

#include "engine/AudioGraph.hpp"
#include "engine/BaseModule.hpp"

namespace Engine::Module {

class ModuleGroup : public BaseModule {
public:
    ModuleGroup() = default;
    explicit ModuleGroup(std::string groupName) : BaseModule(std::move(groupName)) {}
    // Base copy, then a clone of the source's graph.
    ModuleGroup(const ModuleGroup& other);
    ~ModuleGroup() override;

    std::unique_ptr<IModule> clone() const override;
    // Processes the owned graph with its own context; the argument is unused.
    void process(Core::AudioContext& context) override;
    // Does nothing: derived classes visit themselves.
    void accept(IVisitor& visitor) override;

    AudioGraph& getAudioGraph() { return graph; }
    const AudioGraph& getAudioGraph() const { return graph; }
    // Moves the given graph in; the modules held before are deleted.
    void setAudioGraph(AudioGraph&& newGraph);

protected:
    AudioGraph graph;
};

} // namespace Engine::Module
