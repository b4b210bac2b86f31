#pragma once
// End of the main graph: every audio block on "AudioIn" goes to the output
// backend, whose write waits while its ring is full (this paces the engine
// loop to the device). Engine thread only; the backend's consumer runs on
// the audio callback thread.
#include <memory>
#include <string>

#include "engine/BaseModule.hpp"
#include "engine/backend/IAudioOutputBackend.hpp"

namespace Engine::Module {

class AudioOutModule : public BaseModule {
public:
    // Open the default device through RtAudio; throw std::runtime_error
    // "Failed to open ALSA output backend" when it does not open.
    AudioOutModule();
    explicit AudioOutModule(std::string name);
    // The same on a given backend (opened here, closed by this module).
    AudioOutModule(std::string name, std::shared_ptr<Core::IAudioOutputBackend> backend);
    // Closes the backend when this module opened it; clones never do.
    ~AudioOutModule() override;

    // Shares the backend; no second device is opened.
    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void accept(IVisitor& visitor) override;

    void setWaveEmitter(Core::IEventEmitter* target) { emitter = target; }
    const std::shared_ptr<Core::IAudioOutputBackend>& getBackend() const { return backend; }

private:
    AudioOutModule(const AudioOutModule& other);

    std::shared_ptr<Core::IAudioOutputBackend> backend;
    bool ownsBackend = false;
};

} // namespace Engine::Module
