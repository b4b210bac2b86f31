/*
 * Stands in for the output device, the event sink, the window and the module visitor, storing what
 * each is handed in public fields for a test to read afterwards. Samples are copied on arrival, so
 * the records do not depend on the caller's buffers. There is no locking, so a test must not read
 * a record while another thread is still adding to it.
 */
#pragma once
// Test doubles for the audio modules: a recording backend, emitter, GUI and visitor.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/IEventEmitter.hpp"
#include "common/IGUI.hpp"
#include "common/IVisitor.hpp"
#include "engine/backend/IAudioOutputBackend.hpp"

namespace ZvTest {

struct RecordingBackend : Engine::Core::IAudioOutputBackend {
    // Set to false before open to play a device that fails; the attempt is counted all the same.
    bool openResult = true;
    int opens = 0, closes = 0;
    // One entry per write call, so block boundaries survive: two writes of 512 samples give two
    // entries of 512, not one of 1024.
    std::vector<std::vector<double>> writes;
    bool open() override { ++opens; return openResult; }
    void close() override { ++closes; }
    void write(const double* samples, size_t count) override { writes.emplace_back(samples, samples + count); }
};

struct RecordingEmitter : Engine::Core::IEventEmitter {
    // Owns the emitted events, so they stay valid as long as the emitter does.
    std::vector<std::unique_ptr<Common::IEvent>> events;
    void emit(std::unique_ptr<Common::IEvent> event) override { events.push_back(std::move(event)); }
};

struct RecordingGui : GUI::IGUI {
    std::vector<double> waveform;
    size_t waveformCalls = 0;
    void start() override {}
    void stop() override {}
    void process() override {}
    void handleWaveformEvent(const double* samples, std::size_t count) override
    {
        ++waveformCalls;
        // Replaces the previous samples: after calls with 512 and then 256 samples, waveform holds
        // 256 and waveformCalls is 2.
        waveform.assign(samples, samples + count);
    }
    void handleModuleListEvent(const std::map<std::string, Common::ModuleInfo>&) override {}
    void handleConnectionListEvent(const std::vector<std::shared_ptr<Engine::ConnectionInfo>>&,
                                   const std::vector<std::string>&) override {}
    void handleMessageEvent(Common::logType, const std::string&) override {}
};

// Records which overload a module's accept called.
struct RecordingVisitor : Engine::IVisitor {
    // Names in order of the calls, repeats included.
    std::vector<std::string> seen;
    void visit(Engine::Module::ADSRModule&) override { seen.push_back("ADSR"); }
    void visit(Engine::Module::BodyResonatorModule&) override { seen.push_back("BodyResonator"); }
    void visit(Engine::Module::ArpegiatorModule&) override { seen.push_back("Arpegiator"); }
    void visit(Engine::Module::AudioOutModule&) override { seen.push_back("AudioOut"); }
    void visit(Engine::Module::EnvelopeModule&) override { seen.push_back("Envelope"); }
    void visit(Engine::Module::FilterModule&) override { seen.push_back("Filter"); }
    void visit(Engine::Module::Instrument&) override { seen.push_back("Instrument"); }
    void visit(Engine::Module::InstrumentAudioOutModule&) override { seen.push_back("InstrumentAudioOut"); }
    void visit(Engine::Module::MixModule&) override { seen.push_back("Mix"); }
    void visit(Engine::Module::OscillatorModule&) override { seen.push_back("Oscillator"); }
    void visit(Engine::Module::PolyrhythmicSequencerModule&) override { seen.push_back("PolyrhythmicSequencer"); }
    void visit(Engine::Module::SamplerModule&) override { seen.push_back("Sampler"); }
    void visit(Engine::Module::StepSequencerModule&) override { seen.push_back("StepSequencer"); }
    void visit(Engine::Module::WaveguideStringModule&) override { seen.push_back("WaveguideString"); }
};

} // namespace ZvTest
