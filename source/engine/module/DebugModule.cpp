/*
 * Reads the signal on its first input port once per process call and writes the samples of an
 * audio block as indexed text lines; other signals are ignored without a message.
 */
#include "engine/module/DebugModule.hpp"

#include <cstdio>

#include "engine/AudioSignal.hpp"
#include "engine/ModuleFactory.hpp"

namespace Engine::Module {

static AutoRegister debugModuleReg("debug", [](std::string name) -> std::unique_ptr<IModule> {
    return std::make_unique<DebugModule>(std::move(name));
});

DebugModule::DebugModule() : DebugModule(std::string("DebugModule")) {}

DebugModule::DebugModule(std::string moduleName)
{
    name = std::move(moduleName);
    inputPorts.push_back(std::make_shared<Port::InputPort>("Debug Input", Signal::SignalType::Audio));
}

DebugModule::~DebugModule() = default;

std::unique_ptr<IModule> DebugModule::clone() const
{
    // The copy constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<IModule>(new DebugModule(*this));
}

void DebugModule::process(Core::AudioContext&)
{
    if (inputPorts.empty() || !inputPorts[0]) {
        std::fputs("DebugModule: no input port 0 available\n", stderr);
        return;
    }
    auto signal = inputPorts[0]->get();
    if (!signal || signal->getType() != Signal::SignalType::Audio)
        return;
    auto audio = std::dynamic_pointer_cast<Signal::AudioSignal>(signal);
    if (!audio)
        return;
    const auto& block = audio->peekBuffer();
    for (std::size_t i = 0; i < block.size(); ++i) {
        std::printf("DebugModule Sample [%zu]: %g\n", i, block[i]);
        // Flushed line by line so that what was printed is out before the next sample, at the
        // price of one flush per sample.
        std::fflush(stdout);
    }
}

void DebugModule::accept(IVisitor&) {}

} // namespace Engine::Module
