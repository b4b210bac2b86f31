#pragma once
// Biquad low-pass / high-pass / band-pass on "in", cutoff swept per sample by
// the "cutoffCV" control input. Engine thread only: process from graph
// processing, the "get_module_info" and "ModuleUpdated" handlers from the
// message drain.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/Biquad.hpp"
#include "engine/util/SweptDesigns.hpp"

namespace Engine::Module {

enum class FilterType : int { LowPass = 0, HighPass = 1, BandPass = 2 };

class FilterModule : public BaseModule, public Parameters {
public:
    FilterModule();
    explicit FilterModule(std::string name);
    // Own parameters and fresh ports; name and filter memory come from other.
    FilterModule(const FilterModule& other);
    ~FilterModule() override;

    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void subscribe() override;
    void accept(IVisitor& visitor) override;

    void setFilterType(FilterType t) { filterType->value = t; }
    void setCutoffFrequency(double f) { cutoff->value = f; }
    void setResonance(double q) { resonance->value = q; }
    FilterType getFilterType() const { return filterType->value; }
    float getCutoffFrequency() const { return static_cast<float>(cutoff->value); }
    float getResonance() const { return static_cast<float>(resonance->value); }

    // Filter memory: last two inputs and outputs.
    const Util::Biquad& memory() const { return biquad; }

    nlohmann::json parameterReport() const;
    void handleGetModuleInfo(const nlohmann::json& payload);
    void handleModuleUpdated(const nlohmann::json& payload);

    std::shared_ptr<Param<FilterType>> filterType; // parameter "type"
    std::shared_ptr<Param<double>> cutoff;
    std::shared_ptr<Param<double>> resonance;
    std::shared_ptr<Param<double>> envamount;

private:
    void createPorts();

    Util::Biquad biquad;
    // Samples filtered so far; the voices' copies share the swept designs.
    std::size_t filtered = 0;
    std::shared_ptr<Util::SweptDesigns> designs;
};

} // namespace Engine::Module
