#pragma once
// Switches one note on and off at a fixed period of wall-clock time,
// starting with a note-on at the first block. Engine thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/MonotonicClock.hpp"

namespace Engine::Module {

class EventEmitter : public BaseModule, public Parameters {
public:
    EventEmitter();
    // Moves from name.
    explicit EventEmitter(std::string& name);
    EventEmitter(const EventEmitter&) = default;
    ~EventEmitter() override;

    // Shares "Time" and "Note"; continues this module's timer and on/off phase.
    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    // Nothing to visit.
    void accept(IVisitor& visitor) override;

    // Replaces the time source (steady clock by default).
    void setClock(Util::MonotonicClock source) { clock = std::move(source); }

    std::shared_ptr<Param<int>> time; // period, whole seconds
    std::shared_ptr<Param<int>> note;
    std::int64_t lastTime = 0; // ns; 0 = not started
    bool noteOffNext = false;

private:
    void init();
    Util::MonotonicClock clock = Util::steadyNanoseconds;
};

} // namespace Engine::Module
