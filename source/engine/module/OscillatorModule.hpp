#pragma once
// Pitched sound source: sine, square, triangle, sawtooth or noise at the
// context frequency, transposed by "pitch" and by the "freqcv" control input.
// Engine thread only: process from graph processing, the "ModuleUpdated"
// handler from the message drain.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/WaveOscillator.hpp"

namespace Engine::Module {

enum class WaveformType : int { Sine = 0, Square = 1, Triangle = 2, Sawtooth = 3, Noise = 4 };

class OscillatorModule : public BaseModule, public Parameters {
public:
    OscillatorModule();
    explicit OscillatorModule(std::string name);
    // Own parameters and fresh ports; only the name and phase come from other.
    OscillatorModule(const OscillatorModule& other);
    ~OscillatorModule() override;

    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void subscribe() override;
    void accept(IVisitor& visitor) override;

    void setWaveform(WaveformType type) { waveform->value = type; }
    WaveformType getWaveform() const { return waveform->value; }
    double getPhase() const { return osc.phase; }

    // "ModuleUpdated" payload handler.
    void handleModuleUpdated(const nlohmann::json& payload);

    std::shared_ptr<Param<WaveformType>> waveform;
    std::shared_ptr<Param<double>> pitch;

private:
    void createPorts();

    Util::WaveOscillator osc;
};

} // namespace Engine::Module
