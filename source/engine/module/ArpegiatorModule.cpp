/*
 * Steps through a list of notes, driven by a clock and not by the audio context. Each process call
 * compares the time since the last step with the interval and, once it has passed, sends a
 * note-off for the sounding note and a note-on for the next. lastTime, lastNote and noteIndex
 * carry the state between calls. Messages replace the interval or the list while it runs, without
 * resetting the position.
 */
#include "engine/module/ArpegiatorModule.hpp"

#include "common/IVisitor.hpp"
#include "common/MessageKeys.hpp"
#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/util/JsonRead.hpp"

namespace Engine::Module {

ArpegiatorModule::ArpegiatorModule() : BaseModule("arpegiator") { init(); }

ArpegiatorModule::ArpegiatorModule(std::string& moduleName) : BaseModule(std::move(moduleName)) { init(); }

void ArpegiatorModule::init() {
    tint = addParam<float>("tint", 500.0f);
    noteseq = addParam<std::vector<int>>("noteseq", {60, 64, 67});
    outputPorts.push_back(std::make_shared<Port::OutputPort>("Arpeggiator Output", Signal::SignalType::Event));
}

ArpegiatorModule::~ArpegiatorModule() = default;

std::unique_ptr<IModule> ArpegiatorModule::clone() const { return std::unique_ptr<IModule>(new ArpegiatorModule(*this)); }

void ArpegiatorModule::accept(IVisitor& visitor) { visitor.visit(*this); }

void ArpegiatorModule::send(bool noteOn, int note) {
    // The note is narrowed to eight bits, so 300 would go out as 44.
    outputPorts.front()->send(std::make_shared<Signal::EventSignal>(
        noteOn ? Signal::EventType::NoteOn : Signal::EventType::NoteOff, 0, static_cast<std::uint8_t>(note), 100));
}

void ArpegiatorModule::process(Core::AudioContext& /*context*/) {
    const std::int64_t now = clock();
    // The first call only starts the timer. With the default 500 ms the limit is 500000000 ns:
    // started at 1 s, note 60 sounds at the first call from 1.5 s on, and 64 replaces it half a
    // second later.
    if (lastTime == 0) {
        lastTime = now;
        return;
    }
    // Subtracted as 64-bit integers before the conversion, since a float could not hold a large
    // clock reading precisely.
    const auto elapsed = static_cast<float>(now - lastTime);
    const float limit = tint->value * 1000000.0f;
    if (elapsed < limit) return;

    const std::vector<int>& sequence = noteseq->value;
    // Has to precede the modulo below, which would divide by zero.
    if (sequence.empty()) {
        lastTime = now;
        return;
    }
    // Uses the stored note, not the list, which may have changed since. Sending the off first lets
    // a repeated note start anew.
    if (lastNote != -1) send(false, lastNote);
    // The index only grows and is reduced here, so index 4 with three notes picks entry 1, and a
    // shortened list stays in range.
    const int note = sequence[noteIndex % sequence.size()];
    send(true, note);
    ++noteIndex;
    lastNote = note;
    // Counts from now, not from the due time, so a late call delays later notes instead of causing
    // a burst.
    lastTime = now;
}

void ArpegiatorModule::subscribe() {
    subscribeHandler(std::string(Message::GetModuleInfo), [this](const nlohmann::json& j) { onGetModuleInfo(j); });
    subscribeHandler(std::string(Message::SetParam), [this](const nlohmann::json& j) { onSetParam(j); });
}

void ArpegiatorModule::onGetModuleInfo(const nlohmann::json& payload) {
    if (!isAddressedByName(payload)) return;
    sendModuleInfo({{Key::TimeInterval, static_cast<double>(tint->value)}, {Key::NoteSequence, noteseq->value}});
}

void ArpegiatorModule::onSetParam(const nlohmann::json& payload) {
    if (!isAddressedByName(payload)) return;
    auto params = payload.find(Key::Parameters);
    if (params == payload.end() || !params->is_object()) return;
    // Members in key order: "noteSequence" before "timeInterval".
    for (const auto& [key, value] : params->items()) {
        if (key == Key::NoteSequence) {
            if (!value.is_array())
                Util::throwTypeError(302, std::string("type must be array, but is ") + value.type_name(), value);
            // Built aside so that a throw while reading an element leaves the old list in place.
            std::vector<int> sequence;
            sequence.reserve(value.size());
            for (const auto& n : value) sequence.push_back(Util::readInt(n));
            noteseq->value = std::move(sequence);
        } else if (key == Key::TimeInterval) {
            tint->value = Util::readFloat(value);
        }
    }
}

namespace {
AutoRegister arpegiatorModuleReg("arpegiator", [](std::string name) {
    // The constructor takes a non-const reference and moves from it; here that is the lambda's own
    // copy.
    return std::unique_ptr<IModule>(new ArpegiatorModule(name));
});
} // namespace

} // namespace Engine::Module
