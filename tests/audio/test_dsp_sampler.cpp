/*
 * Plays short in-memory samples through the sampler and compares the blocks it sends out. The
 * fixture fills the module's sample map, queues note events on the input port, and takes the mixed
 * block from a sink connected to the output. Queued events take effect at the next process call,
 * and voices keep their position between calls, so the order of event() and block() in a test
 * decides what is heard.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "AudioTestDoubles.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/module/SamplerModule.hpp"

using namespace Engine;
using Module::SamplerModule;
using Signal::EventType;

namespace {

// GoogleTest builds a new fixture for each test, so loaded samples, playing voices and queued
// events do not carry over.
struct SamplerFixture : testing::Test {
    SamplerModule sampler{"sampler"};
    Core::AudioContext ctx;
    std::shared_ptr<Port::InputPort> sink = std::make_shared<Port::InputPort>("sink", Signal::SignalType::Audio);

    void SetUp() override
    {
        ctx.bufferSize = 8;
        sampler.getOutputPortByName("Sampler Audio Output")->connect(sink);
    }
    // Puts the values straight into the map held by the "samples" parameter, without a WAV file,
    // and replaces an entry already there for that note.
    void load(int note, std::vector<double> values)
    {
        auto p = sampler.getParam<SamplerModule::SampleMap>("samples");
        ASSERT_TRUE(p);
        Util::WavData d;
        d.samples = std::move(values);
        // Counted from d.samples because values has already been moved from. One value is one
        // frame here.
        d.frames = static_cast<uint32_t>(d.samples.size());
        p->value[note] = d;
    }
    // Only queues the event. The default velocity of 127 gives a gain of 127/127, so samples come
    // out at their stored level.
    void event(EventType type, uint8_t note, uint8_t velocity = 127)
    {
        sampler.getInputPortByName("Sampler Event Input")
            ->receive(std::make_shared<Signal::EventSignal>(type, 0, note, velocity));
    }
    // Renders one block and takes it from the sink. A missing signal is recorded as a failure and
    // gives an empty vector.
    std::vector<double> block()
    {
        sampler.process(ctx);
        auto s = std::dynamic_pointer_cast<Signal::AudioSignal>(sink->get());
        EXPECT_TRUE(s);
        return s ? s->getBuffer() : std::vector<double>{};
    }
    // Counts occupied voices, including those that play at zero gain.
    size_t active() const
    {
        size_t n = 0;
        for (const auto& v : sampler.getVoices())
            n += v.active ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(SamplerFixture, NoteWithoutSampleIsReportedAndSilent)
{
    testing::internal::CaptureStderr();
    event(EventType::NoteOn, 60);
    auto out = block();
    event(EventType::NoteOn, 60); // reported once per note
    block();
    std::string err = testing::internal::GetCapturedStderr();
    // A note without a sample still yields a full block, filled with zeros.
    EXPECT_EQ(out, std::vector<double>(8, 0.0));
    size_t at = err.find("[SamplerModule] No sample loaded for note 60");
    ASSERT_NE(at, std::string::npos) << err;
    // The search starts 20 characters past the first match, which is already inside the words "No
    // sample loaded", so only a second message could be found.
    EXPECT_EQ(err.find("No sample loaded", at + 20), std::string::npos);
    EXPECT_NE(err.find("ERROR"), std::string::npos);
    EXPECT_EQ(active(), 0u);
}

TEST_F(SamplerFixture, SamplePlaysOncePerFrameAndEnds)
{
    load(60, {0.5, 0.5, 0.5, 0.5});
    event(EventType::NoteOn, 60);
    EXPECT_EQ(block(), (std::vector<double>{0.5, 0.5, 0.5, 0.5, 0, 0, 0, 0}));
    EXPECT_EQ(active(), 0u);

    // A sample exactly one block long stays active until the next block finds it done.
    load(61, std::vector<double>(8, 0.25));
    event(EventType::NoteOn, 61, 0); // velocity 0: silent but occupies a voice
    event(EventType::NoteOn, 61);
    EXPECT_EQ(block(), std::vector<double>(8, 0.25));
    EXPECT_EQ(active(), 2u);
    EXPECT_EQ(block(), std::vector<double>(8, 0.0));
    EXPECT_EQ(active(), 0u);
}

TEST_F(SamplerFixture, PeakAboveOneScalesTheBlock)
{
    // Two voices add up to 2.0, 1.0, 2.0. The peak of 2.0 is above 1, so the block is divided by
    // it and becomes 1.0, 0.5, 1.0.
    load(60, {1.0, 0.5, 1.0});
    event(EventType::NoteOn, 60);
    event(EventType::NoteOn, 60);
    EXPECT_EQ(block(), (std::vector<double>{1.0, 0.5, 1.0, 0, 0, 0, 0, 0}));

    load(62, {1.0, -0.5});
    event(EventType::NoteOn, 62, 64); // gain 64/127, below 1: unchanged
    auto out = block();
    EXPECT_DOUBLE_EQ(out[0], 64.0 / 127.0);
    EXPECT_DOUBLE_EQ(out[1], -0.5 * 64.0 / 127.0);
}

TEST_F(SamplerFixture, SeventeenthVoiceIsDropped)
{
    // Notes 40 to 56 make 17 voices for 16 places. Each sample lasts 100 frames, far beyond the
    // block of 8, so no place becomes free in time.
    for (int note = 40; note < 57; ++note)
        load(note, std::vector<double>(100, 0.01));
    testing::internal::CaptureStderr();
    for (uint8_t note = 40; note < 57; ++note)
        event(EventType::NoteOn, note);
    block();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(active(), 16u);
    EXPECT_NE(err.find("[SamplerModule] No free voices available"), std::string::npos) << err;
    // The note dropped is the last one to arrive; voices already playing are not taken over for
    // it.
    for (const auto& v : sampler.getVoices())
        EXPECT_NE(v.note, 56);
    EXPECT_EQ(sampler.findFreeVoice(), nullptr);
}

TEST_F(SamplerFixture, NoteOffStopsEveryVoiceOfThatNote)
{
    load(60, std::vector<double>(100, 0.1));
    load(64, std::vector<double>(100, 0.2));
    event(EventType::NoteOn, 60);
    event(EventType::NoteOn, 60);
    event(EventType::NoteOn, 64);
    block();
    EXPECT_EQ(active(), 3u);
    event(EventType::NoteOff, 60);
    event(EventType::NoteOff, 70); // plays nowhere: nothing
    auto out = block();
    EXPECT_EQ(active(), 1u);
    // Only note 64 is left from the first frame on; a surviving voice of note 60 would add 0.1.
    EXPECT_DOUBLE_EQ(out[0], 0.2);

    // On and off in one block: nothing heard.
    event(EventType::NoteOn, 60);
    // Events are handled before the block is rendered, so this note-off cancels the note-on queued
    // just before it.
    event(EventType::NoteOff, 60);
    event(EventType::NoteOff, 64);
    EXPECT_EQ(block(), std::vector<double>(8, 0.0));
}

TEST_F(SamplerFixture, OtherSignalEndsTheEventDrain)
{
    load(60, {0.5});
    auto in = sampler.getInputPortByName("Sampler Event Input");
    in->receive(std::make_shared<Signal::ControlSignal>(std::vector<double>{1.0}));
    event(EventType::NoteOn, 60);
    // Draining stops at the first signal that is not an event. That signal is consumed, and the
    // note behind it starts one block later.
    EXPECT_EQ(block()[0], 0.0); // the note waits behind the dropped signal
    EXPECT_EQ(block()[0], 0.5);
}

TEST_F(SamplerFixture, BlockSizes)
{
    ctx.bufferSize = 0;
    // A block of zero frames still sends a signal, with an empty buffer.
    EXPECT_TRUE(block().empty());
    ctx.bufferSize = -1;
    EXPECT_THROW(sampler.process(ctx), std::length_error);
    // The exception comes before anything is sent, so the sink has nothing queued.
    EXPECT_TRUE(sink->empty());
}

TEST_F(SamplerFixture, CloneSharesSamplesButNotVoices)
{
    load(60, std::vector<double>(50, 0.3));
    event(EventType::NoteOn, 60);
    block();
    auto copy = sampler.clone();
    auto* other = dynamic_cast<SamplerModule*>(copy.get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getName(), "sampler");
    EXPECT_EQ(other->getVoices()[0].position, 8u); // voices copied as they were

    load(72, {0.9}); // visible to the clone: same map
    EXPECT_EQ(other->getLoadedSamplesCount(), 2u);
    EXPECT_EQ(other->getParam<SamplerModule::SampleMap>("samples"),
              sampler.getParam<SamplerModule::SampleMap>("samples"));

    // Stops the clone's copy of the voice only. The sample map is shared, so clearSamples() on the
    // clone below empties the source's map as well.
    other->stopSample(60);
    EXPECT_EQ(active(), 1u); // the source's voice plays on
    EXPECT_EQ(sampler.getSamples().size(), 2u);
    other->clearSamples();
    EXPECT_EQ(sampler.getLoadedSamplesCount(), 0u);

    ZvTest::RecordingVisitor v;
    sampler.accept(v);
    EXPECT_EQ(v.seen, std::vector<std::string>{"Sampler"});

    auto made = Module::ModuleFactory::instance().create("sampler");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getName(), "sampler_" + std::to_string(made->getId()));
}
