/*
 * Passes the incoming audio block to an output backend and, when an emitter is set, publishes it
 * as a wave event first. The backend is opened during construction, so a module that exists has
 * had a successful open. Clones share that backend, and ownsBackend marks the one module that
 * closes it.
 */
#include "engine/module/AudioOutModule.hpp"

#include <stdexcept>
#include <vector>

#include "common/AudioWaveEvent.hpp"
#include "common/IEventEmitter.hpp"
#include "common/IVisitor.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/backend/RtAudioOutputBackend.hpp"

namespace Engine::Module {

static AutoRegister audioOutModuleReg("audio_out", [](std::string name) -> std::unique_ptr<IModule> {
    return std::make_unique<AudioOutModule>(std::move(name));
});

AudioOutModule::AudioOutModule() : AudioOutModule(std::string("AudioOutModule")) {}

AudioOutModule::AudioOutModule(std::string moduleName)
    : AudioOutModule(std::move(moduleName), std::make_shared<Core::RtAudioOutputBackend>())
{
}

AudioOutModule::AudioOutModule(std::string moduleName, std::shared_ptr<Core::IAudioOutputBackend> out)
    : backend(std::move(out))
{
    name = std::move(moduleName);
    // A null backend and a failed open end the same way. The destructor does not run after this
    // throw, so close is not called.
    if (!backend || !backend->open())
        throw std::runtime_error("Failed to open ALSA output backend");
    ownsBackend = true;
    inputPorts.push_back(std::make_shared<Port::InputPort>("AudioIn", Signal::SignalType::Audio));
}

// Clearing ownsBackend keeps a clone's destruction from closing the stream the original still
// writes to. The backend object lives as long as any holder, but it is closed when the original
// goes.
AudioOutModule::AudioOutModule(const AudioOutModule& other)
    : BaseModule(other), backend(other.backend), ownsBackend(false)
{
}

AudioOutModule::~AudioOutModule()
{
    if (ownsBackend && backend)
        backend->close();
}

std::unique_ptr<IModule> AudioOutModule::clone() const
{
    return std::unique_ptr<IModule>(new AudioOutModule(*this));
}

void AudioOutModule::process(Core::AudioContext&)
{
    if (inputPorts.empty() || !inputPorts[0])
        return;
    // An empty port and a signal of another kind both give null here, and then nothing is written
    // for this call.
    auto audio = std::dynamic_pointer_cast<Signal::AudioSignal>(inputPorts[0]->get());
    if (!audio)
        return;
    const std::vector<double>& block = audio->peekBuffer();
    if (emitter != nullptr)
        emitter->emit(std::make_unique<Common::AudioWaveEvent>(block));
    // The signal holds the block until write returns; no copy needed.
    backend->write(block.data(), block.size());
}

void AudioOutModule::accept(IVisitor& visitor) { visitor.visit(*this); }

} // namespace Engine::Module
