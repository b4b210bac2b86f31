#pragma once
// Mixer: the blocks present on "in0".."inN-1" combined by the mix strategy
// (soft-saturating sum) and sent on "out". getFree hands inputs out; release
// gives one back once its source is gone. Engine thread only: process from
// graph processing, getFree and release from instrument loading and removal,
// "get_module_info" and "set_param" from the message drain.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/AudioSignal.hpp"
#include "engine/BaseModule.hpp"
#include "engine/IMixStrategy.hpp"
#include "engine/Parameters.hpp"

namespace Engine::Module {

class MixModule : public BaseModule, public Parameters {
public:
    MixModule();
    explicit MixModule(std::string name);
    MixModule(std::string name, std::size_t inputCount);
    ~MixModule() override;

    // Same ports (fresh), same counters; shares the level parameters and the strategy.
    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void subscribe() override;
    void accept(IVisitor& visitor) override;

    // The lowest given-back input, else the next input never handed out;
    // empty when every input is in use.
    std::shared_ptr<Port::InputPort> getFree();
    // Gives a handed-out input back (its queue emptied); false for a port
    // that is not one of this mixer's handed-out inputs.
    bool release(const std::shared_ptr<Port::InputPort>& port);

    std::size_t getInputCount() const { return inputCount; }
    std::size_t getNextFree() const { return nextFree; }
    const std::vector<std::shared_ptr<Param<double>>>& getLevels() const { return levels; }
    void setMixStrategy(std::shared_ptr<Core::IMixStrategy> strategy) { mixStrategy = std::move(strategy); }

    nlohmann::json parameterReport() const;
    void handleGetModuleInfo(const nlohmann::json& payload);
    void handleSetParam(const nlohmann::json& payload);

private:
    MixModule(const MixModule& other);
    void initializePorts();

    std::size_t inputCount;
    std::size_t nextFree = 0;
    std::vector<std::size_t> released; // given back, below nextFree, ascending
    std::vector<std::shared_ptr<Param<double>>> levels;
    std::shared_ptr<Core::IMixStrategy> mixStrategy;
    std::vector<std::shared_ptr<Signal::AudioSignal>> present; // reused every block
};

} // namespace Engine::Module
