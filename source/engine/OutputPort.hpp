#pragma once
// Output port: hands each sent signal to every connected input of the same
// signal type, and keeps the last one sent for its owner. A port drawing its
// audio blocks from a pool keeps no audio block that reached an input: the
// block goes back to the pool once its receivers let go of it. Engine thread
// only.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioBlockPool.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/ISignal.hpp"
#include "engine/InputPort.hpp"
#include "engine/Port.hpp"

namespace Engine::Port {

class OutputPort : public Port {
public:
    OutputPort(const std::string& name, Signal::SignalType type) : Port(name, type) {}

    // Appends the input; duplicates and mismatched types are allowed.
    void connect(std::shared_ptr<InputPort> input);
    // Removes every entry that is this very input object.
    void disconnect(const std::shared_ptr<InputPort>& input);
    const std::vector<std::shared_ptr<InputPort>>& getConnections() const { return connections; }

    // Delivers to matching inputs in connection order. A null signal is ignored.
    void send(std::shared_ptr<Signal::ISignal> signal);

    // The last signal sent on this port (empty before the first send).
    const std::shared_ptr<Signal::ISignal>& getLastSignal() const { return last; }
    // The same, as audio; empty when it is no audio signal.
    std::shared_ptr<Signal::AudioSignal> getLastAudioSignal() const;
    void clearLastSignal() { last.reset(); }

    // An audio signal of `frames` samples to fill and send: the last one sent
    // when nobody else holds it any more, else a new one. Contents are stale;
    // the caller writes every sample. A reused block is the caller's alone
    // (getLastSignal() is empty) until it is sent.
    std::shared_ptr<Signal::AudioSignal> reuseAudio(std::size_t frames);
    // The block input holds, taken over from it, to be rewritten in place and
    // sent on: when this port draws from a pool that holds the block, nobody
    // but the pool and input holds it, and it has at least `frames` samples
    // (it is cut to them). Else empty, and input is left as it was.
    std::shared_ptr<Signal::AudioSignal> takeOver(std::shared_ptr<Signal::ISignal>& input, std::size_t frames);
    // The same for a control curve.
    std::shared_ptr<Signal::ControlSignal> reuseControl(std::size_t frames);

    // Makes (and writes) now a block of `frames` zeros of the port's kind, for
    // the first reuse to take in place of a new one: a voice prepared between
    // blocks then allocates nothing in its first block. Nothing for events.
    void prepareBlock(std::size_t frames);

    // Cache hint: the list of connections will be read soon.
    void prefetchConnections() const { __builtin_prefetch(connections.data()); }

    // From now on reuseAudio takes its blocks from pool (see above).
    void drawBlocksFrom(std::shared_ptr<Signal::AudioBlockPool> pool);

private:
    std::vector<std::shared_ptr<InputPort>> connections;
    std::shared_ptr<Signal::ISignal> last;
    std::shared_ptr<Signal::ISignal> spare;
    std::shared_ptr<Signal::AudioBlockPool> pool;
};

} // namespace Engine::Port
