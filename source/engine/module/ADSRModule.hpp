#pragma once
// Exponential ADSR amplifier: multiplies the "in" block by an envelope driven
// by the context gate. Engine thread only: process from graph processing, the
// "get_module_info" and "ModuleUpdated" handlers from the message drain.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/ExpADSR.hpp"

namespace Engine::Module {

using ADSRState = Util::ADSRStage;

class ADSRModule : public BaseModule, public Parameters {
public:
    ADSRModule();
    explicit ADSRModule(std::string name);
    // Own parameters and fresh ports; name, stage and level come from other.
    ADSRModule(const ADSRModule& other);
    ~ADSRModule() override;

    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void subscribe() override;
    void accept(IVisitor& visitor) override;

    void setState(ADSRState s) { env.state = s; }
    ADSRState getState() const { return env.state; }
    double getLevel() const { return env.level; }

    nlohmann::json parameterReport() const;
    void handleGetModuleInfo(const nlohmann::json& payload);
    void handleModuleUpdated(const nlohmann::json& payload);

    std::shared_ptr<Param<double>> attack;
    std::shared_ptr<Param<double>> decay;
    std::shared_ptr<Param<double>> sustain;
    std::shared_ptr<Param<double>> release;

private:
    void createPorts();

    Util::ExpADSR env;
};

} // namespace Engine::Module
