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
    // process(*contexts[i]) for filters[i], i < count (the same filter of
    // several voices, each in its own graph). The filters whose cutoff holds
    // for the block run side by side (Biquad::runLanes), which gives the
    // samples step() gives; the others run one by one. An input block that
    // only the graph's pool and the filter hold is filtered in place and sent
    // on. Graph processing (engine thread): short inputs are padded in
    // scratch shared by all calls.
    static constexpr std::size_t kSideBySide = Util::Biquad::kLanes;
    static void processVoices(FilterModule* const* filters, Core::AudioContext* const* contexts,
                              std::size_t count);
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

    // Cache hints for the parameter values a block reads (engine thread).
    void prefetchParameters() const {
        __builtin_prefetch(&filterType->value);
        __builtin_prefetch(&cutoff->value);
        __builtin_prefetch(&resonance->value);
        __builtin_prefetch(&envamount->value);
    }

    nlohmann::json parameterReport() const;
    void handleGetModuleInfo(const nlohmann::json& payload);
    void handleModuleUpdated(const nlohmann::json& payload);

    std::shared_ptr<Param<FilterType>> filterType; // parameter "type"
    std::shared_ptr<Param<double>> cutoff;
    std::shared_ptr<Param<double>> resonance;
    std::shared_ptr<Param<double>> envamount;

private:
    // What a block needs of the ports, taken from their queues.
    struct Taken {
        std::shared_ptr<Signal::ISignal> inSignal, cvSignal;
        const double* x = nullptr;
        std::size_t xCount = 0;
        const std::vector<double>* cv = nullptr;
    };
    Taken take();
    // The block's filtering and sending, one filter alone.
    void render(Core::AudioContext& context, Taken& taken);
    void createPorts();

    // The coefficients that last ran side by side, and what they were designed for.
    struct HeldDesign {
        int type = -1;
        double fc = 0.0, sampleRate = 0.0, twoQ = 0.0;
        Util::Biquad::Coefs coefs{};
    } held;
    const Util::Biquad::Coefs& heldCoefs(double fc, int sampleRate);

    Util::Biquad biquad;
    // Samples filtered so far; the voices' copies share the swept designs.
    std::size_t filtered = 0;
    std::shared_ptr<Util::SweptDesigns> designs;
};

} // namespace Engine::Module
