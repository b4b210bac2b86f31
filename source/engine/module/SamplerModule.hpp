#pragma once
// Plays one recorded sample per MIDI note on note events, in up to sixteen
// voices summed into one block. Engine thread only.
#include <bitset>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioSignal.hpp"
#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/WavLoader.hpp"

namespace Engine::Module {

struct SampleVoice {
    std::vector<double> data; // copy of the sample being played
    size_t position = 0;      // next index of data to play
    int note = -1;
    double gain = 0.0;
    bool active = false;
    int sampleRate = 44100; // kept from the sample; playback ignores it
};

class SamplerModule : public BaseModule, public Parameters {
public:
    using SampleMap = std::map<int, Util::WavData>;

    SamplerModule();
    explicit SamplerModule(std::string name);
    ~SamplerModule() override;

    // Shares the sample map and parameter list, copies the voices.
    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void accept(IVisitor& visitor) override;

    // Starts the note's sample in the first free voice at gain (0..1).
    void triggerSample(int note, double gain);
    // Silences every voice playing note, at once.
    void stopSample(int note);
    // First inactive voice; null when all are active.
    SampleVoice* findFreeVoice();
    // Sums the active voices for one block; a peak above 1 scales the block
    // back to 1. A negative block size throws std::length_error.
    std::shared_ptr<Signal::AudioSignal> mixVoices(const Core::AudioContext& context);

    SampleMap getSamples() const { return samples->value; }
    size_t getLoadedSamplesCount() const { return samples->value.size(); }
    // Empties the sample map (shared with clones); sounding voices play on.
    void clearSamples() { samples->value.clear(); }

    const std::vector<SampleVoice>& getVoices() const { return voices; }

private:
    SamplerModule(const SamplerModule& other);

    std::shared_ptr<Param<SampleMap>> samples;
    std::vector<SampleVoice> voices;
    size_t maxVoices = 16;
    // Notes already reported as having no sample: one report per note.
    std::bitset<128> reportedMissing;
};

} // namespace Engine::Module
