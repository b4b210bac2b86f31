#pragma once
// Linear ADSR control curve driven by the context gate, sent on "out".
// Clears the context gate when its release ends. Engine thread only: process
// from graph processing, the "get_module_info" and "ModuleUpdated" handlers
// from the message drain.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/BaseModule.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/LinearEnvelope.hpp"

namespace Engine::Module {

using EnvelopeStage = Util::EnvelopeStage;

class EnvelopeModule : public BaseModule, public Parameters {
public:
    EnvelopeModule();
    explicit EnvelopeModule(std::string name);
    // Own parameters and a fresh port; name and running state come from other.
    EnvelopeModule(const EnvelopeModule& other);
    ~EnvelopeModule() override;

    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void subscribe() override;
    void accept(IVisitor& visitor) override;

    EnvelopeStage getStage() const { return env.stage; }
    double getLevel() const { return env.level; }
    double getStageTime() const { return env.stageTime; }
    double getReleaseStartLevel() const { return env.releaseStartLevel; }

    nlohmann::json parameterReport() const;
    void handleGetModuleInfo(const nlohmann::json& payload);
    void handleModuleUpdated(const nlohmann::json& payload);

    std::shared_ptr<Param<double>> attack;
    std::shared_ptr<Param<double>> decay;
    std::shared_ptr<Param<double>> sustain;
    std::shared_ptr<Param<double>> release;

private:
    Util::LinearEnvelope env;
    std::vector<double> scratch; // the curve when there is no output port
    // The first block's curve, made with the module (a voice's copy is made
    // between blocks), so that the first block allocates nothing.
    std::shared_ptr<Signal::ControlSignal> firstCurve;
};

} // namespace Engine::Module
