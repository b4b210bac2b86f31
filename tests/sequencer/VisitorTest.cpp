/*
 * Checks that the module factory builds the listed sequencing types with the right type string,
 * name and single event output, and that accept reaches the matching visitor overload. Each table
 * row goes through create, the port checks and then accept with a fresh RecordingVisitor, whose
 * list is compared with the row. A second test checks the startup line of the polyrhythmic
 * sequencer.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/IVisitor.hpp"
#include "engine/ModuleFactory.hpp"

using namespace Engine::Module;

namespace {

// Records which overload each accept called.
class RecordingVisitor : public Engine::IVisitor {
public:
    void visit(ADSRModule&) override { seen.push_back("adsr"); }
    void visit(BodyResonatorModule&) override { seen.push_back("body_resonator"); }
    void visit(ArpegiatorModule&) override { seen.push_back("arpegiator"); }
    void visit(AudioOutModule&) override { seen.push_back("audio_out"); }
    void visit(EnvelopeModule&) override { seen.push_back("envelope"); }
    void visit(FilterModule&) override { seen.push_back("filter"); }
    void visit(Instrument&) override { seen.push_back("instrument"); }
    void visit(InstrumentAudioOutModule&) override { seen.push_back("instrument_audio_out"); }
    void visit(MixModule&) override { seen.push_back("mix"); }
    void visit(OscillatorModule&) override { seen.push_back("oscillator"); }
    void visit(PolyrhythmicSequencerModule&) override { seen.push_back("polyrhythmic_sequencer"); }
    void visit(SamplerModule&) override { seen.push_back("sampler"); }
    void visit(StepSequencerModule&) override { seen.push_back("step_sequencer"); }
    void visit(WaveguideStringModule&) override { seen.push_back("waveguide_string"); }
    // Holds one tag per visit call in call order, so a wrong overload, a missing call or a
    // repeated call all change the list.
    std::vector<std::string> seen;
};

} // namespace

TEST(SequencingModules, FactoryTypesAndVisitorOverloads) {
    struct Row {
        const char* type;
        const char* port;
        std::vector<std::string> visited;
    };
    // An empty visited list means that accept must not reach any of the recorded overloads.
    const Row rows[] = {
        {"polyrhythmic_sequencer", "PolyrhythmicSequencer Event Output", {"polyrhythmic_sequencer"}},
        {"step_sequencer", "StepSequencer Event Output", {"step_sequencer"}},
        {"arpegiator", "Arpeggiator Output", {"arpegiator"}},
        {"event_emitter", "Event Emitter Output", {}},
        {"poly_rhythm", "PolyRhythm Event Output", {}},
    };
    for (const auto& r : rows) {
        // Some of these modules write a startup line to stderr while being created; the capture
        // keeps it out of the test output and the text is dropped.
        testing::internal::CaptureStderr();
        auto m = ModuleFactory::instance().create(r.type);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(m->getType(), r.type);
        EXPECT_EQ(m->getName(), std::string(r.type) + "_" + std::to_string(m->getId()));
        EXPECT_TRUE(m->getInputPorts().empty()) << r.type;
        // Fatal on a wrong count, since the following checks index port 0.
        ASSERT_EQ(m->getOutputPorts().size(), 1u) << r.type;
        EXPECT_EQ(m->getOutputPorts()[0]->getName(), r.port);
        EXPECT_EQ(m->getOutputPorts()[0]->getType(), Engine::Signal::SignalType::Event);
        RecordingVisitor v;
        m->accept(v);
        EXPECT_EQ(v.seen, r.visited) << r.type;
    }
}

TEST(SequencingModules, SequencerAnnouncesItsTempo) {
    testing::internal::CaptureStderr();
    auto m = ModuleFactory::instance().create("polyrhythmic_sequencer");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PolyrhythmicSequencerModule initialized with 30 CPM\n");
}
