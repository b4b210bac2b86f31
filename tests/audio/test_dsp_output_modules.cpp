/*
 * Checks the two modules that end a signal chain, the sample printer and the audio output, with
 * recording doubles in place of a sound device. Each test queues signals on an input port, calls
 * process and compares the printed text or the blocks the backend received. The output module
 * opens its backend while it is constructed, and a clone shares that backend without opening or
 * closing it. A wave emitter is optional and gets one event per block written after it has been
 * set.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "AudioTestDoubles.hpp"
#include "common/AudioWaveEvent.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/module/AudioOutModule.hpp"
#include "engine/module/DebugModule.hpp"

using namespace Engine;
using Module::AudioOutModule;
using Module::DebugModule;
using ZvTest::RecordingBackend;

namespace {
// The length is read while s still holds its values, because a moved-from vector cannot be relied
// on to keep its size.
std::shared_ptr<Signal::AudioSignal> audio(std::vector<double> s)
{
    const size_t n = s.size();
    return std::make_shared<Signal::AudioSignal>(std::move(s), n);
}

// Runs a single process call and returns what it wrote to stdout. Messages on stderr are not part
// of the result, so the missing-port test captures those itself.
std::string printed(DebugModule& m)
{
    Core::AudioContext ctx;
    testing::internal::CaptureStdout();
    m.process(ctx);
    return testing::internal::GetCapturedStdout();
}
} // namespace

// ---- debug module

TEST(DebugModule, PrintsOneLinePerSampleInShortestForm)
{
    DebugModule m;
    EXPECT_EQ(m.getName(), "DebugModule");
    ASSERT_EQ(m.getInputPorts().size(), 1u);
    EXPECT_TRUE(m.getOutputPorts().empty());
    auto in = m.getInputPortByName("Debug Input");
    ASSERT_TRUE(in);
    // The values exercise the default stream format of six significant digits: 0.1234567 is
    // rounded to 0.123457, while 0.00001 and 1234567.0 switch to exponent form.
    in->receive(audio({0.5, -0.25, 0.1234567, 0.00001, 1234567.0, 0.0}));
    EXPECT_EQ(printed(m), "DebugModule Sample [0]: 0.5\n"
                          "DebugModule Sample [1]: -0.25\n"
                          "DebugModule Sample [2]: 0.123457\n"
                          "DebugModule Sample [3]: 1e-05\n"
                          "DebugModule Sample [4]: 1.23457e+06\n"
                          "DebugModule Sample [5]: 0\n");
    EXPECT_EQ(printed(m), ""); // nothing queued
}

TEST(DebugModule, SilentForEmptyAndNonAudioSignals)
{
    DebugModule m;
    auto in = m.getInputPortByName("Debug Input");
    in->receive(audio({}));
    in->receive(std::make_shared<Signal::EventSignal>(Signal::EventType::NoteOn, 0, 60, 100));
    in->receive(std::make_shared<Signal::ControlSignal>(std::vector<double>{0.5}));
    // Three signals are queued, so process runs three times. The port must be empty afterwards
    // although nothing was printed.
    EXPECT_EQ(printed(m), "");
    EXPECT_EQ(printed(m), "");
    EXPECT_EQ(printed(m), "");
    EXPECT_TRUE(in->empty()); // each was consumed
}

TEST(DebugModule, MissingInputIsReportedEveryBlock)
{
    DebugModule m;
    // Clearing the list takes away port 0 itself, which is a different case from a port with
    // nothing queued. Two calls must give two lines, so the message is not limited to the first
    // block.
    m.getInputPorts().clear();
    Core::AudioContext ctx;
    testing::internal::CaptureStderr();
    m.process(ctx);
    m.process(ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DebugModule: no input port 0 available\nDebugModule: no input port 0 available\n");
}

TEST(DebugModule, FactoryCloneAndVisitor)
{
    auto made = Module::ModuleFactory::instance().create("debug");
    ASSERT_TRUE(made);
    const int id = made->getId();
    EXPECT_EQ(made->getName(), "debug_" + std::to_string(id));

    auto copy = made->clone();
    EXPECT_EQ(copy->getName(), made->getName());
    EXPECT_EQ(copy->getId(), id);
    // Different port objects mean that a signal queued on the copy cannot turn up in the source.
    // The next three lines prove it by feeding only the copy.
    ASSERT_NE(copy->getInputPortByName("Debug Input"), made->getInputPortByName("Debug Input"));
    copy->getInputPortByName("Debug Input")->receive(audio({0.75}));
    EXPECT_EQ(printed(static_cast<DebugModule&>(*made)), "");
    // The printed prefix is fixed text: this module is named "debug_" plus its id, yet the line
    // still starts with "DebugModule".
    EXPECT_EQ(printed(static_cast<DebugModule&>(*copy)), "DebugModule Sample [0]: 0.75\n");

    ZvTest::RecordingVisitor v;
    made->accept(v);
    // Accepting a visitor leaves no entry for this module, unlike the output module further down.
    EXPECT_TRUE(v.seen.empty());
}

// ---- audio-output module

TEST(AudioOutModule, BackendThatDoesNotOpenThrows)
{
    auto backend = std::make_shared<RecordingBackend>();
    backend->openResult = false;
    try {
        AudioOutModule m("out", backend);
        FAIL() << "constructed without a device";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to open ALSA output backend");
    }
    // The constructor threw, so no destructor runs, and a backend that did not open must not be
    // closed either.
    EXPECT_EQ(backend->closes, 0);
}

TEST(AudioOutModule, WritesOneQueuedBlockPerProcess)
{
    auto backend = std::make_shared<RecordingBackend>();
    AudioOutModule m("out", backend);
    EXPECT_EQ(m.getName(), "out");
    EXPECT_EQ(backend->opens, 1);
    auto in = m.getInputPortByName("AudioIn");
    ASSERT_TRUE(in);
    Core::AudioContext ctx;

    std::vector<double> first(512);
    // Multiples of 1/512 are exact in a double, so the recorded block can be compared with == and
    // needs no tolerance.
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<double>(i) / 512.0;
    in->receive(audio(first));
    // The second block holds two frames, which shows that the length written follows the signal
    // and not a fixed block size.
    in->receive(audio({0.25, -0.25}));
    m.process(ctx);
    ASSERT_EQ(backend->writes.size(), 1u);
    EXPECT_EQ(backend->writes[0], first);
    m.process(ctx);
    ASSERT_EQ(backend->writes.size(), 2u);
    EXPECT_EQ(backend->writes[1], (std::vector<double>{0.25, -0.25}));

    m.process(ctx); // nothing queued
    // Signals of other kinds use up a process call each without reaching the backend, so the write
    // count stays at two and the port ends empty.
    in->receive(std::make_shared<Signal::ControlSignal>(std::vector<double>{0.5}));
    in->receive(std::make_shared<Signal::EventSignal>(Signal::EventType::NoteOn, 0, 60, 100));
    m.process(ctx);
    m.process(ctx);
    EXPECT_EQ(backend->writes.size(), 2u);
    EXPECT_TRUE(in->empty());

    m.getInputPorts().clear();
    m.process(ctx);
    EXPECT_EQ(backend->writes.size(), 2u);
}

TEST(AudioOutModule, OnlyTheOpenerClosesTheSharedBackend)
{
    auto backend = std::make_shared<RecordingBackend>();
    // Held by pointer so that the test can destroy the opener at a chosen moment, with reset()
    // below, and look at the close count before and after.
    auto m = std::make_unique<AudioOutModule>("out", backend);
    {
        auto copy = m->clone();
        auto* out = dynamic_cast<AudioOutModule*>(copy.get());
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getBackend(), backend);
        EXPECT_EQ(out->getName(), "out");
        out->getInputPortByName("AudioIn")->receive(audio({0.5}));
        Core::AudioContext ctx;
        out->process(ctx);
    }
    EXPECT_EQ(backend->opens, 1);
    EXPECT_EQ(backend->closes, 0); // the clone left it open
    m->getInputPortByName("AudioIn")->receive(audio({0.1}));
    Core::AudioContext ctx;
    m->process(ctx);
    // One of these writes came through the clone and one through the source, the second after the
    // clone was destroyed.
    EXPECT_EQ(backend->writes.size(), 2u);
    m.reset();
    EXPECT_EQ(backend->closes, 1);
}

TEST(AudioOutModule, EmitterGetsWaveformOfEachBlock)
{
    auto backend = std::make_shared<RecordingBackend>();
    AudioOutModule m("out", backend);
    ZvTest::RecordingEmitter emitter;
    Core::AudioContext ctx;

    m.getInputPortByName("AudioIn")->receive(audio({0.1, 0.2}));
    m.process(ctx); // no emitter yet
    m.setWaveEmitter(&emitter);
    m.getInputPortByName("AudioIn")->receive(audio({0.3, -0.4, 0.5}));
    m.process(ctx);
    m.process(ctx); // nothing queued: no event
    // Three process calls give a single event: the first ran before an emitter was set and the
    // last found no signal.
    ASSERT_EQ(emitter.events.size(), 1u);
    auto* wave = dynamic_cast<Common::AudioWaveEvent*>(emitter.events[0].get());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->count, 3u);
    EXPECT_EQ(wave->samples, (std::vector<double>{0.3, -0.4, 0.5}));
    // Both blocks reached the backend, so playback does not depend on an emitter being set.
    EXPECT_EQ(backend->writes.size(), 2u);

    ZvTest::RecordingGui gui;
    wave->dispatch(gui);
    EXPECT_EQ(gui.waveformCalls, 1u);
    EXPECT_EQ(gui.waveform, wave->samples);

    // A count beyond the samples held is cut to what is there.
    wave->count = 99;
    wave->dispatch(gui);
    EXPECT_EQ(gui.waveform.size(), 3u);

    ZvTest::RecordingVisitor v;
    m.accept(v);
    EXPECT_EQ(v.seen, std::vector<std::string>{"AudioOut"});
}
