/*
 * Sends one note event whenever the set period has passed, switching between on and off. The clock
 * is checked once per process call, so an event goes out at the first block after it falls due.
 */
#include "engine/module/EventEmitter.hpp"

#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"

namespace Engine::Module {

EventEmitter::EventEmitter() : BaseModule("EventEmitterModule") { init(); }

EventEmitter::EventEmitter(std::string& moduleName) : BaseModule(std::move(moduleName)) { init(); }

void EventEmitter::init() {
    time = addParam<int>("Time", 1);
    note = addParam<int>("Note", 60);
    outputPorts.push_back(std::make_shared<Port::OutputPort>("Event Emitter Output", Signal::SignalType::Event));
}

EventEmitter::~EventEmitter() = default;

std::unique_ptr<IModule> EventEmitter::clone() const { return std::unique_ptr<IModule>(new EventEmitter(*this)); }

void EventEmitter::accept(IVisitor& /*visitor*/) {}

void EventEmitter::process(Core::AudioContext& /*context*/) {
    const std::int64_t now = clock();
    // Widened before multiplying: 3 seconds are 3000000000 ns, more than a 32-bit int holds.
    const std::int64_t period = static_cast<std::int64_t>(time->value) * 1000000000;
    if (lastTime == 0) {
        lastTime = now - period;
    } else if (now - lastTime < period) {
        return;
    }
    outputPorts.front()->send(std::make_shared<Signal::EventSignal>(
        noteOffNext ? Signal::EventType::NoteOff : Signal::EventType::NoteOn, 0,
        static_cast<std::uint8_t>(note->value), 100));
    // The next period counts from the actual send time: with a period of 1 s, an event sent at
    // 1.02 s is followed at 2.02 s or later.
    lastTime = now;
    noteOffNext = !noteOffNext;
}

namespace {
AutoRegister eventEmitterModuleReg("event_emitter", [](std::string name) {
    return std::unique_ptr<IModule>(new EventEmitter(name));
});
} // namespace

} // namespace Engine::Module
