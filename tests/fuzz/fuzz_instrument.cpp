// An instrument file read, built and played: notes on and off over a few blocks.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "FuzzSupport.hpp"
#include "common/EventDispatcher.hpp"
#include "engine/AudioContext.hpp"
#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/config/InstrumentBuilder.hpp"
#include "engine/config/InstrumentParser.hpp"

// Input that throws a std::exception while being parsed or built ends the run with 0. An
// instrument that does get built must pass every check below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Engine;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Config::InstrumentConfig config;
    try {
        config = Config::InstrumentParser::parseFromString(text);
    } catch (const std::exception&) {
        return 0;
    }
    // Declared ahead of the instrument and so destroyed after it: modules take their handlers out
    // of the dispatcher when they go.
    EventDispatcher dispatcher(nullptr, nullptr);
    Config::InstrumentBuilder builder(Module::ModuleFactory::instance(), dispatcher);
    std::unique_ptr<Module::IModule> instrument;
    try {
        instrument = builder.build(config);
    } catch (const std::exception&) {
        return 0;
    }
    // The loop calls front() on both port lists, which is undefined on an empty one.
    ZV_FUZZ_CHECK(instrument && !instrument->getInputPorts().empty() && !instrument->getOutputPorts().empty());

    Core::AudioContext context;
    auto events = instrument->getInputPorts().front();
    // Five notes for six blocks: the test on block < 5 keeps the index in range, and the last
    // block runs with no new event.
    const uint8_t notes[] = {60, 64, 67, 127, 0};
    for (int block = 0; block < 6; ++block) {
        if (block < 5)
            events->receive(std::make_shared<Signal::EventSignal>(Signal::EventType::NoteOn, block * 7,
                                                                  notes[block], 100));
        // In block 3 this follows the note-on for 127 and releases 60, the note started in block
        // 0.
        if (block == 3)
            events->receive(std::make_shared<Signal::EventSignal>(Signal::EventType::NoteOff, 0, 60, 0));
        instrument->process(context);
        // Every block sends one whole block.
        const auto out = instrument->getOutputPorts().front()->getLastAudioSignal();
        ZV_FUZZ_CHECK(out && out->peekBuffer().size() == static_cast<std::size_t>(context.bufferSize));
        // Without this, a block that sent nothing would pass the check on the previous block's
        // signal.
        instrument->getOutputPorts().front()->clearLastSignal();
    }
    return 0;
}
