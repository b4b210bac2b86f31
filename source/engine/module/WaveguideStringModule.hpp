#pragma once
// Plucked string: two detuned waveguide loops excited by a noise burst on the
// rising gate, through a strike-position comb. Optional audio on "in" joins the
// excitation. Engine thread only: process from graph processing, the
// "get_module_info" and "ModuleUpdated" handlers from the message drain.

#include <array>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/PluckedString.hpp"

namespace Engine::Module {

class WaveguideStringModule : public BaseModule, public Parameters {
public:
    using StringLoop = Util::StringLoop;

    WaveguideStringModule();
    explicit WaveguideStringModule(std::string name);
    // Own parameters, fresh ports, silent loops; only the name comes from other.
    WaveguideStringModule(const WaveguideStringModule& other);
    ~WaveguideStringModule() override;

    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void subscribe() override;
    void accept(IVisitor& visitor) override;

    void resetState() { string.resetState(); }
    double nextNoise() { return string.nextNoise(); }

    // The block values process would use for this context.
    Util::PluckedStringBlock blockSettings(const Core::AudioContext& context) const;
    const Util::PluckedString& state() const { return string; }

    nlohmann::json parameterReport() const;
    void handleGetModuleInfo(const nlohmann::json& payload);
    void handleModuleUpdated(const nlohmann::json& payload);

    std::shared_ptr<Param<double>> decay;
    std::shared_ptr<Param<double>> damping;
    std::shared_ptr<Param<double>> noise;
    std::shared_ptr<Param<double>> velbrightness;
    std::shared_ptr<Param<double>> strikeposition;
    std::shared_ptr<Param<double>> detune;

private:
    void createPorts();
    std::array<std::shared_ptr<Param<double>>, 6> numberParams() const;

    Util::PluckedString string;

    // The last derived block values and what they came from (compared bit for bit).
    std::array<double, 9> derivedFrom{};
    bool derivedValid = false;
    Util::PluckedStringBlock derived;
};

} // namespace Engine::Module
