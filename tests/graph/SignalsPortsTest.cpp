#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AudioBlockPool.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/EventSignal.hpp"
#include "engine/EventSignalPool.hpp"
#include "engine/InputPort.hpp"
#include "engine/OutputPort.hpp"

using namespace Engine::Signal;
using Engine::Port::InputPort;
using Engine::Port::OutputPort;

namespace {

std::shared_ptr<EventSignal> noteOn(std::uint8_t note) {
    return std::make_shared<EventSignal>(EventType::NoteOn, 0, note, 100);
}

} // namespace

// The numbers themselves are fixed, so inserting or reordering enumerators breaks this test even
// if all code uses the names.
TEST(GraphSignals, EnumValuesAreFixed) {
    EXPECT_EQ(static_cast<int>(SignalType::Audio), 1);
    EXPECT_EQ(static_cast<int>(SignalType::Control), 2);
    EXPECT_EQ(static_cast<int>(SignalType::Event), 3);
    EXPECT_EQ(static_cast<int>(EventType::NoteOn), 0);
    EXPECT_EQ(static_cast<int>(EventType::NoteOff), 1);
}

TEST(GraphSignals, AudioBufferCopyPeekAndFrameCount) {
    // The frame count is taken as given and not derived from the data: 512 samples are stored with
    // a count of 256.
    AudioSignal s(std::vector<double>(512, 0.25), 256);
    EXPECT_EQ(s.getType(), SignalType::Audio);
    EXPECT_EQ(s.getBufferSize(), 256u);
    EXPECT_EQ(s.peekBuffer().size(), 512u);

    auto copy = s.getBuffer();
    copy[0] = 9.0;
    EXPECT_EQ(s.peekBuffer()[0], 0.25);
    EXPECT_NE(copy.data(), s.peekBuffer().data());
}

TEST(GraphSignals, AudioTakesSamplesOver) {
    std::vector<double> samples(64, 1.0);
    const double* data = samples.data();
    AudioSignal s(std::move(samples), 64);
    // An equal data pointer proves that the vector was moved all the way in; a copy anywhere on
    // the way would have its own storage.
    EXPECT_EQ(s.peekBuffer().data(), data);
}

TEST(GraphSignals, ControlKeepsValues) {
    ControlSignal c({0.1, 0.2, 0.3});
    EXPECT_EQ(c.getType(), SignalType::Control);
    EXPECT_EQ(c.getControlValues(), (std::vector<double>{0.1, 0.2, 0.3}));
}

TEST(GraphSignals, EventSetDataCopiesAtMostTwoBytes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint8_t note, velocity;
    };
    // Bytes that are not supplied keep the constructor's values: {64} changes the note and leaves
    // velocity at 100. A third byte is ignored, and the empty case changes nothing.
    const Case cases[] = {
        {{}, 60, 100},
        {{64}, 64, 100},
        {{64, 90}, 64, 90},
        {{64, 90, 7}, 64, 90},
    };
    for (const auto& c : cases) {
        EventSignal e(EventType::NoteOff, 17, 60, 100);
        e.setData(c.bytes.data(), c.bytes.size());
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(e.getData()[0], c.note);
        EXPECT_EQ(e.getData()[1], c.velocity);
        EXPECT_EQ(e.getEventType(), EventType::NoteOff);
        EXPECT_EQ(e.getOffset(), 17u);
    }
}

TEST(GraphPorts, SendReachesOnlyInputsOfTheSignalsType) {
    auto out = std::make_shared<OutputPort>("events", SignalType::Event);
    auto eventIn = std::make_shared<InputPort>("ev", SignalType::Event);
    auto audioIn = std::make_shared<InputPort>("au", SignalType::Audio);
    out->connect(eventIn);
    // Connecting a port of another type is accepted; the mismatch takes effect on sending, when
    // this input is skipped.
    out->connect(audioIn);

    auto e = noteOn(60);
    out->send(e);
    EXPECT_EQ(audioIn->get(), nullptr);
    EXPECT_EQ(eventIn->get(), e); // the very object, no copy
    EXPECT_EQ(out->getLastSignal(), e);
    // The last signal is an event, so the audio accessor returns null rather than a wrongly typed
    // block.
    EXPECT_EQ(out->getLastAudioSignal(), nullptr);
}

TEST(GraphPorts, DuplicateLinkDeliversTwiceAndDisconnectDropsBoth) {
    auto out = std::make_shared<OutputPort>("out", SignalType::Event);
    auto in = std::make_shared<InputPort>("in", SignalType::Event);
    auto other = std::make_shared<InputPort>("other", SignalType::Event);
    out->connect(in);
    out->connect(other);
    // The second link to the same input is kept, with another input between the two, so disconnect
    // has to remove matches that are not adjacent.
    out->connect(in);

    auto e = noteOn(60);
    out->send(e);
    EXPECT_EQ(in->queued(), 2u);
    EXPECT_EQ(in->get(), e);
    EXPECT_EQ(in->get(), e);

    auto stranger = std::make_shared<InputPort>("in", SignalType::Event);
    out->disconnect(stranger); // same name, other object: nothing changes
    EXPECT_EQ(out->getConnections().size(), 3u);

    out->disconnect(in);
    ASSERT_EQ(out->getConnections().size(), 1u);
    EXPECT_EQ(out->getConnections()[0], other);
    out->send(noteOn(61));
    EXPECT_TRUE(in->empty());
    // This input was never read, so it holds both events, 60 and 61.
    EXPECT_EQ(other->queued(), 2u);
}

TEST(GraphPorts, InputQueueIsFirstInFirstOut) {
    InputPort in("in", SignalType::Event);
    // Reading an empty queue returns null and does not block or throw, so callers have to test the
    // result.
    EXPECT_EQ(in.get(), nullptr);
    EXPECT_TRUE(in.empty());

    auto a = noteOn(1), b = noteOn(2), c = noteOn(3);
    in.receive(a);
    in.receive(b);
    in.receive(c);
    EXPECT_EQ(in.get(), a);
    EXPECT_EQ(in.get(), b);
    EXPECT_EQ(in.get(), c);
    EXPECT_EQ(in.get(), nullptr);
}

TEST(GraphPorts, NullSignalIsIgnored) {
    auto out = std::make_shared<OutputPort>("out", SignalType::Audio);
    auto in = std::make_shared<InputPort>("in", SignalType::Audio);
    out->connect(in);
    auto block = std::make_shared<AudioSignal>(std::vector<double>(4, 1.0), 4);
    out->send(block);
    // A null is neither queued nor remembered: one block stays in the queue and the last signal is
    // still that block.
    out->send(nullptr);
    EXPECT_EQ(in->queued(), 1u);
    EXPECT_EQ(out->getLastAudioSignal(), block);
}

TEST(GraphPorts, AReusedBlockIsTheCallersUntilSentAndOnlyAudioIsReused) {
    auto out = std::make_shared<OutputPort>("out", SignalType::Audio);
    // The block is passed as a temporary, so afterwards the port is its only owner, which is what
    // makes it reusable.
    out->send(std::make_shared<AudioSignal>(std::vector<double>(4, 1.0), 4));
    const auto* kept = out->getLastSignal().get();
    auto block = out->reuseAudio(4);
    EXPECT_EQ(block.get(), kept);
    // The port gives up its own reference when it hands the block out. Its last signal therefore
    // stays empty until the block is sent again.
    EXPECT_EQ(block.use_count(), 1);
    EXPECT_FALSE(out->getLastSignal());
    EXPECT_FALSE(out->getLastAudioSignal());
    out->send(block);
    EXPECT_EQ(out->getLastAudioSignal(), block);

    // a control curve sent last stays; the audio block is new
    auto control = std::make_shared<OutputPort>("cv", SignalType::Control);
    auto curve = std::make_shared<ControlSignal>(std::vector<double>(4, 0.5));
    control->send(curve);
    // Drops the test's reference so that the port alone holds the curve. The new block is then due
    // to the signal's type and not to sharing.
    curve.reset();
    auto fresh = control->reuseAudio(4);
    EXPECT_NE(static_cast<const void*>(fresh.get()), static_cast<const void*>(control->getLastSignal().get()));
    EXPECT_TRUE(control->getLastSignal());
    EXPECT_FALSE(control->getLastAudioSignal());
}

TEST(GraphPorts, ReuseAudioOnlyWhenNobodyElseHoldsTheBlock) {
    auto out = std::make_shared<OutputPort>("out", SignalType::Audio);
    auto in = std::make_shared<InputPort>("in", SignalType::Audio);
    out->connect(in);

    auto first = out->reuseAudio(8);
    EXPECT_EQ(first->peekBuffer().size(), 8u);
    out->send(first);
    const AudioSignal* firstAddr = first.get();
    // Without this reset the test itself would still hold the block, and the queue would not be
    // the only reason for refusing reuse.
    first.reset();

    // Still queued at the input: a new block is needed.
    auto second = out->reuseAudio(8);
    EXPECT_NE(second.get(), firstAddr);
    out->send(second);
    // Two reads are needed: the queue holds first and second, and the results are discarded, which
    // releases the input's references.
    in->get();
    in->get(); // both blocks consumed and released
    const AudioSignal* secondAddr = second.get();
    second.reset();

    // Now only the port holds the second block, so the same object comes back, resized from 8 to
    // 16 samples with its frame count updated to match.
    auto third = out->reuseAudio(16);
    EXPECT_EQ(third.get(), secondAddr);
    EXPECT_EQ(third->peekBuffer().size(), 16u);
    EXPECT_EQ(third->getBufferSize(), 16u);
}

// A block made ahead is what the first reuse gives, of its kind only, once;
// nothing is sent or kept meanwhile.
TEST(GraphPorts, ABlockMadeAheadIsTakenByTheFirstReuse) {
    struct Case {
        SignalType type;
        bool audio;
        bool control;
    };
    for (const Case& c : {Case{SignalType::Audio, true, false}, Case{SignalType::Control, false, true},
                          Case{SignalType::Event, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto out = std::make_shared<OutputPort>("out", c.type);
        out->prepareBlock(8);
        EXPECT_FALSE(out->getLastSignal());

        auto block = out->reuseAudio(6);
        auto curve = out->reuseControl(6);
        ASSERT_TRUE(block && curve);
        EXPECT_EQ(block->peekBuffer(), std::vector<double>(6, 0.0));
        EXPECT_EQ(block->getBufferSize(), 6u);
        EXPECT_EQ(curve->getControlValues(), std::vector<double>(6, 0.0));
        // made ahead: the samples sit in the 8-sample buffer written then
        EXPECT_EQ(block->peekBuffer().capacity() >= 8, c.audio);
        EXPECT_EQ(curve->getControlValues().capacity() >= 8, c.control);

        // taken once: the next reuse makes a new one
        EXPECT_NE(out->reuseAudio(6), block);
        EXPECT_NE(out->reuseControl(6), curve);
    }
}

TEST(GraphPorts, ReuseControlOnlyWhenNobodyElseHoldsTheCurve) {
    auto out = std::make_shared<OutputPort>("cv", SignalType::Control);
    auto in = std::make_shared<InputPort>("in", SignalType::Control);
    out->connect(in);
    auto first = out->reuseControl(4);
    const ControlSignal* firstAddr = first.get();
    out->send(std::move(first));
    EXPECT_NE(out->reuseControl(4).get(), firstAddr); // still queued
    in->get();
    auto again = out->reuseControl(5);
    EXPECT_EQ(again.get(), firstAddr);
    EXPECT_EQ(again->getControlValues().size(), 5u);
    EXPECT_FALSE(out->getLastSignal());
}

// An event comes back from the pool only once every queue and holder has let
// go of it; while all are held the pool grows up to its limit, then makes
// events of its own, so no event is ever handed out twice or lost.
TEST(GraphSignals, EventPoolReusesOnlyReleasedEvents) {
    EventSignalPool pool;
    auto queue = std::make_shared<InputPort>("queue", SignalType::Event);
    OutputPort out("out", SignalType::Event);
    out.connect(queue);

    const std::size_t held = EventSignalPool::kMaxSize + 40;
    std::vector<const EventSignal*> seen;
    for (std::size_t i = 0; i < held; ++i) {
        auto e = pool.acquire(i % 2 ? EventType::NoteOff : EventType::NoteOn, static_cast<std::uint32_t>(i),
                              static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(i % 100));
        seen.push_back(e.get());
        out.send(std::move(e));
    }
    out.clearLastSignal();
    EXPECT_EQ(pool.size(), EventSignalPool::kMaxSize);
    std::vector<const EventSignal*> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "an event was handed out twice";
    for (std::size_t i = 0; i < held; ++i) {
        auto e = std::dynamic_pointer_cast<EventSignal>(queue->get());
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->getEventType(), i % 2 ? EventType::NoteOff : EventType::NoteOn) << i;
        EXPECT_EQ(e->getOffset(), i) << i;
        EXPECT_EQ(e->getData()[0], i % 128) << i;
        EXPECT_EQ(e->getData()[1], i % 100) << i;
    }

    // All let go: the pool's own events come back, and no more are made.
    auto first = pool.acquire(EventType::NoteOn, 0, 60, 90);
    const auto pooled = seen.begin() + EventSignalPool::kMaxSize; // the rest were made apart
    EXPECT_LT(std::find(seen.begin(), seen.end(), first.get()), pooled);
    auto kept = first;
    first.reset();
    for (int i = 0; i < 1000; ++i) {
        auto e = pool.acquire(EventType::NoteOff, 7, 61, 0);
        ASSERT_NE(e.get(), kept.get()) << "handed out while still held";
        EXPECT_LT(std::find(seen.begin(), seen.end(), e.get()), pooled);
    }
    EXPECT_EQ(kept->getEventType(), EventType::NoteOn);
    EXPECT_EQ(kept->getData()[0], 60);
    EXPECT_EQ(pool.size(), EventSignalPool::kMaxSize);

    // A copy has events of its own.
    EventSignalPool copy(pool);
    auto mine = copy.acquire(EventType::NoteOn, 0, 1, 1);
    EXPECT_EQ(std::find(seen.begin(), pooled, mine.get()), pooled);
}

// A port drawing from a pool: the first block nobody else holds, a new one
// only when all are held; a block that reached an input is not kept and
// comes back once its receiver lets go; one that reached none stays.
TEST(GraphPorts, PooledBlocksComeBackWhenTheReceiversLetGo) {
    auto pool = std::make_shared<AudioBlockPool>();
    pool->reserve(2, 16);
    ASSERT_EQ(pool->size(), 2u);
    OutputPort linked("out", SignalType::Audio), alone("out", SignalType::Audio);
    auto in = std::make_shared<InputPort>("in", SignalType::Audio);
    linked.connect(in);
    linked.drawBlocksFrom(pool);
    alone.drawBlocksFrom(pool);

    auto first = linked.reuseAudio(8);
    EXPECT_EQ(first->getBufferSize(), 8u);
    EXPECT_EQ(first->peekBuffer().size(), 8u);
    const AudioSignal* firstBlock = first.get();
    linked.send(first);
    first.reset();
    EXPECT_FALSE(linked.getLastSignal());
    EXPECT_EQ(in->queued(), 1u);

    // the queued block is held: the other one, then a new one
    auto second = alone.reuseAudio(16);
    EXPECT_NE(second.get(), firstBlock);
    alone.send(second);
    EXPECT_EQ(alone.getLastSignal(), second); // reached no input: kept
    second.reset();
    auto third = linked.reuseAudio(16);
    EXPECT_EQ(pool->size(), 3u);
    third.reset();

    // the receiver lets go: the first block is the first free one again
    in->get();
    auto again = linked.reuseAudio(16);
    EXPECT_EQ(again.get(), firstBlock);
    EXPECT_EQ(again->getBufferSize(), 16u);
    EXPECT_EQ(pool->size(), 3u);
}

// A received block is taken over in place only when it is the port's pool's,
// only the pool and the taker hold it, and it is long enough.
TEST(GraphPorts, TakeOverOnlyABlockOfThePoolNobodyElseHolds) {
    auto pool = std::make_shared<AudioBlockPool>();
    auto otherPool = std::make_shared<AudioBlockPool>();
    pool->reserve(1, 16);
    OutputPort pooled("out", SignalType::Audio), other("out", SignalType::Audio), plain("out", SignalType::Audio);
    pooled.drawBlocksFrom(pool);
    other.drawBlocksFrom(otherPool);

    auto fromPool = [&] { return std::shared_ptr<ISignal>(pooled.reuseAudio(16)); };
    struct Case {
        const char* what;
        OutputPort* port;
        std::size_t frames;
        bool heldElsewhere;
        bool taken;
    };
    const Case cases[] = {
        {"sole holder", &pooled, 8, false, true},
        {"the whole block", &pooled, 16, false, true},
        {"held elsewhere too", &pooled, 8, true, false},
        {"longer than the block", &pooled, 17, false, false},
        {"another pool's port", &other, 8, false, false},
        {"a port without a pool", &plain, 8, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<ISignal> input = fromPool();
        const ISignal* block = input.get();
        std::shared_ptr<ISignal> elsewhere = c.heldElsewhere ? input : nullptr;
        auto taken = c.port->takeOver(input, c.frames);
        EXPECT_EQ(taken != nullptr, c.taken);
        if (c.taken) {
            EXPECT_EQ(taken.get(), block);
            EXPECT_FALSE(input);
            EXPECT_EQ(taken->getBufferSize(), c.frames);
            EXPECT_EQ(taken->peekBuffer().size(), c.frames);
        } else {
            EXPECT_EQ(input.get(), block);
        }
    }
    // not a pool's block at all
    std::shared_ptr<ISignal> made = std::make_shared<AudioSignal>(std::vector<double>(8, 0.0), 8);
    EXPECT_FALSE(pooled.takeOver(made, 8));
    EXPECT_TRUE(made);
}
