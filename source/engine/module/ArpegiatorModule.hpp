#pragma once
// Plays a note sequence in turn at a fixed interval of wall-clock time,
// ending each note when the next starts. Engine thread only: process, clone
// and the "get_module_info" / "set_param" handlers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/MonotonicClock.hpp"

namespace Engine::Module {

class ArpegiatorModule : public BaseModule, public Parameters {
public:
    ArpegiatorModule();
    // Moves from name.
    explicit ArpegiatorModule(std::string& name);
    ArpegiatorModule(const ArpegiatorModule&) = default;
    ~ArpegiatorModule() override;

    // Shares "tint" and "noteseq"; continues this module's timer and position.
    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void subscribe() override;
    void accept(IVisitor& visitor) override;

    void onGetModuleInfo(const nlohmann::json& payload);
    void onSetParam(const nlohmann::json& payload);

    // Replaces the time source (steady clock by default).
    void setClock(Util::MonotonicClock source) { clock = std::move(source); }

    std::shared_ptr<Param<float>> tint;                 // interval, ms
    std::shared_ptr<Param<std::vector<int>>> noteseq;   // notes in turn
    int lastNote = -1;
    std::uint64_t noteIndex = 0;
    std::int64_t lastTime = 0; // ns; 0 = not started

private:
    void init();
    void send(bool noteOn, int note);
    Util::MonotonicClock clock = Util::steadyNanoseconds;
};

} // namespace Engine::Module
