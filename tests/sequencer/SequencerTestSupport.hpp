/*
 * Gathers the events leaving a module's first output port so that a test can compare them as plain
 * values. An EventSink connects its own input port to the module on construction. After a process
 * call the test calls collect with a block number, which drains the port into events. Tests read
 * that list in arrival order, or split it through ons and offs.
 */
#pragma once
// Collects the events a module sends, block by block.

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "engine/EventSignal.hpp"
#include "engine/IModule.hpp"
#include "engine/InputPort.hpp"

namespace SeqTest {

struct Seen {
    int block;
    bool on;
    std::uint32_t offset;
    int note;
    int velocity;
    bool operator==(const Seen&) const = default;
};

inline void PrintTo(const Seen& e, std::ostream* os) {
    *os << "{block " << e.block << (e.on ? " on" : " off") << " @" << e.offset << " note " << e.note << " vel "
        << e.velocity << "}";
}

class EventSink {
public:
    explicit EventSink(Engine::Module::IModule& module)
        : input(std::make_shared<Engine::Port::InputPort>("sink", Engine::Signal::SignalType::Event)) {
        module.getOutputPorts().front()->connect(input);
    }

    // Moves what arrived since the last call into `events`, tagged with block.
    void collect(int block) {
        // Draining until get returns null keeps one block's events from being tagged with the next
        // block's number.
        while (auto s = input->get()) {
            auto e = std::dynamic_pointer_cast<Engine::Signal::EventSignal>(s);
            if (!e) continue;
            // An event of another type than NoteOn is recorded as off.
            events.push_back({block, e->getEventType() == Engine::Signal::EventType::NoteOn, e->getOffset(),
                              e->getData()[0], e->getData()[1]});
        }
    }

    std::vector<Seen> ons() const { return filter(true); }
    std::vector<Seen> offs() const { return filter(false); }

    std::vector<Seen> events;

private:
    std::vector<Seen> filter(bool on) const {
        std::vector<Seen> out;
        for (const auto& e : events)
            if (e.on == on) out.push_back(e);
        return out;
    }
    std::shared_ptr<Engine::Port::InputPort> input;
};

} // namespace SeqTest
