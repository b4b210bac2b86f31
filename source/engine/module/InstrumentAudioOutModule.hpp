#pragma once
// End of an instrument's per-note graph: passes the voice's block on with
// the note velocity applied as a squared gain. The instrument reads the last
// block sent on "out". Engine thread only (inside graph processing).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"

namespace Engine::Module {

class InstrumentAudioOutModule : public BaseModule, public Parameters {
public:
    InstrumentAudioOutModule();
    explicit InstrumentAudioOutModule(std::string name);
    InstrumentAudioOutModule(const InstrumentAudioOutModule& other) = default;

    std::unique_ptr<IModule> clone() const override;
    // Takes one block from "in"; sends it unchanged for velocity >= 1 (or
    // above), scaled by velocity squared otherwise (0 for negative velocity).
    // Sends nothing without an audio input block.
    void process(Core::AudioContext& context) override;
    void accept(IVisitor& visitor) override;

    // Blocks sent so far; tells the instrument whether this pass sent one.
    std::uint64_t blocksSent() const { return sent; }
    // After the instrument has taken the block: a block passed on unchanged
    // is let go of on "out", so its producer can reuse it next block.
    void releasePassedBlock();

private:
    void createPorts();
    void sendPassed(Port::OutputPort& port, std::shared_ptr<Signal::AudioSignal> audio);

    std::uint64_t sent = 0;
    // The port whose last block is the input's own, passed on; null otherwise.
    Port::OutputPort* passedOn = nullptr;
};

} // namespace Engine::Module
