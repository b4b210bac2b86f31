#pragma once
// A polyphonic instrument: its own graph is the per-note template; every
// note-on plays a fresh clone of it on one of sixteen voices, and each block
// the voices are rendered and mixed into "Instrument Audio Output".
// Engine thread only: process inside graph processing, everything else from
// the engine's message handlers.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioSignal.hpp"
#include "engine/ModuleGroup.hpp"
#include "engine/VoiceManager.hpp"

namespace Engine::Module {

class FilterModule;
class InstrumentAudioOutModule;

class Instrument : public ModuleGroup {
public:
    static constexpr std::size_t kVoiceCount = 16;

    Instrument();
    explicit Instrument(std::string name);
    // Template graph cloned and slot copied; the voices start empty.
    Instrument(const Instrument& other);
    ~Instrument() override;

    std::unique_ptr<IModule> clone() const override;
    // Handles the queued note events, renders every voice and sends exactly
    // one block. Writes the voice's frequency, velocity and gate into context.
    void process(Core::AudioContext& context) override;
    void subscribe() override;
    void accept(IVisitor& visitor) override;

    AudioGraph::ParamReport getAllParams() const { return graph.getAllParams(); }

    Core::VoiceManager& getVoiceManager() { return voiceManager; }
    const Core::VoiceManager& getVoiceManager() const { return voiceManager; }

    // Track the instrument was loaded for; -1 until set.
    int slot = -1;

    // Clones of the template made ahead, between blocks, so that a note-on
    // takes one instead of cloning in its block. Off until enabled. A clone
    // made before the templates may have changed (templatesMayHaveChanged)
    // is never used.
    void keepVoicesPrepared(bool on);
    // Whether prepareVoices has a piece to do.
    bool wantsVoices() const {
        return preparing &&
               (preparedEpoch != templateEpoch || lastUnprimed || prepared.size() < voiceManager.getMaxVoices());
    }
    // Up to budget pieces of preparation, each a clone (up to one per voice)
    // or the making of a clone's first block's buffers; returns how many.
    std::size_t prepareVoices(std::size_t budget);
    // Deletes one graph that a voice played before its last note-on, or a
    // prepared clone that went stale; false when none is left. Between blocks.
    bool dropRetiredVoice();
    bool hasRetiredVoices() const { return !retired.empty(); }
    // How long the longer of the last two pieces took (zero before the first).
    std::chrono::steady_clock::duration pieceTime() const { return std::max(cloneTime, primeTime); }
    // Prepared clones that a note-on may still take.
    std::size_t preparedVoices() const { return preparedEpoch == templateEpoch ? prepared.size() : 0; }
    // Called after anything that may have edited an instrument's template
    // (every message the engine handles): every prepared clone is dropped.
    static void templatesMayHaveChanged() { ++templateEpoch; }

private:
    struct VoiceOutput {
        InstrumentAudioOutModule* module = nullptr;
        std::shared_ptr<Port::OutputPort> port;
    };

    void createPorts();
    void reserveScratch();
    void handleEvents();
    // Every playing voice's graph, as its own process() would run it.
    void processVoices();
    void startNote(int note, float velocity);
    // Keeps a graph no voice plays any more for dropRetiredVoice.
    void retire(std::unique_ptr<AudioGraph> old);
    VoiceOutput* outputOf(const Core::Voice* voice);
    // Finds the output module in the template again when the template may
    // have changed since it was last found.
    void resolveOutput();
    // The voice graph's output module and port, at the place the template's
    // were found (a clone keeps the order of modules and ports).
    VoiceOutput findOutput(AudioGraph& voiceGraph) const;

    Core::VoiceManager voiceManager{kVoiceCount};

public:
    std::shared_ptr<Port::InputPort> audioInput;

private:
    std::shared_ptr<Port::InputPort> eventInput;
    std::shared_ptr<Port::OutputPort> audioOutput;

    // Output module of each pool voice, resolved when the voice is given a graph.
    std::vector<VoiceOutput> voiceOutputs;
    // Where the template's output module and its "out" port stand, and what
    // the template looked like when they were found.
    struct OutputPlace {
        static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::size_t module = kNone;
        std::size_t port = 0;
        const IModule* templateModule = nullptr;
        std::size_t moduleCount = 0;
        std::uint64_t epoch = 0;
        bool found = false; // resolved at all
    } outputPlace;
    // Notes started in the current block, and note-offs held back for the
    // next block because their note started in the same block.
    std::array<bool, 256> startedThisBlock{};
    std::vector<int> deferredNoteOffs;
    // Per-block scratch lists, sized once.
    std::vector<std::shared_ptr<Core::Voice>> playing;
    std::vector<std::shared_ptr<Signal::AudioSignal>> blocks;
    // Each playing voice's output and the blocks it had sent before the pass.
    struct SentBefore {
        const VoiceOutput* output;
        std::uint64_t sent;
    };
    std::vector<SentBefore> sentBefore;
    std::vector<FilterModule*> filters;
    std::vector<Core::AudioContext*> filterContexts;

    bool preparing = false;
    // Block size of the voices' buffers made ahead: the last block's.
    std::size_t blockFrames = static_cast<std::size_t>(Core::AudioContext{}.bufferSize);
    std::vector<std::unique_ptr<AudioGraph>> prepared;
    std::uint64_t preparedEpoch = 0; // the epoch the prepared clones were made in
    static inline std::uint64_t templateEpoch = 0;
    // Graphs waiting to be deleted between blocks: a voice's and a stale
    // clone's for every voice, with room to spare.
    static constexpr std::size_t kRetiredRoom = 3 * kVoiceCount;
    std::vector<std::unique_ptr<AudioGraph>> retired;
    // The last prepared clone still lacks its buffers.
    bool lastUnprimed = false;
    std::chrono::steady_clock::duration cloneTime{}, primeTime{};
};

} // namespace Engine::Module
