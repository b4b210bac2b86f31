#pragma once
// Instrument-body colour: three parallel band-pass sections at f, 2.72 f and
// 5.31 f, averaged and mixed with the dry input. Engine thread only: process
// from graph processing, the "get_module_info" and "ModuleUpdated" handlers
// from the message drain.

#include <array>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/Resonance.hpp"

namespace Engine::Module {

class BodyResonatorModule : public BaseModule, public Parameters {
public:
    using Resonance = Util::Resonance;

    BodyResonatorModule();
    explicit BodyResonatorModule(std::string name);
    // Own parameters, fresh ports, silent sections; only the name comes from other.
    BodyResonatorModule(const BodyResonatorModule& other);
    ~BodyResonatorModule() override;

    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void subscribe() override;
    void accept(IVisitor& visitor) override;

    // Clears the section states; the coefficients stay.
    void resetState();
    const std::array<Resonance, 3>& getBands() const { return bands; }

    nlohmann::json parameterReport() const;
    void handleGetModuleInfo(const nlohmann::json& payload);
    void handleModuleUpdated(const nlohmann::json& payload);

    std::shared_ptr<Param<double>> frequency;
    std::shared_ptr<Param<double>> q;
    std::shared_ptr<Param<double>> mix;

private:
    void createPorts();

    std::array<Resonance, 3> bands{};
    // frequency, q and rate the coefficients were designed for
    std::array<double, 3> designedFor{};
    bool designed = false;
};

} // namespace Engine::Module
