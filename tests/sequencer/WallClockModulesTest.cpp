/*
 * Tests the arpeggiator and the event emitter, whose timing comes from a nanosecond clock rather
 * than from counted samples. FakeClock replaces that clock, runAt moves it and runs one block per
 * advance, and an EventSink tags what came out with the running block number. Parameter changes
 * and info requests go straight to the dispatcher's handlers through deliver, and replies are read
 * from the recording sender. setClock has to come before the first process call, as that call
 * takes the starting time.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/EventDispatcher.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/module/ArpegiatorModule.hpp"
#include "engine/module/EventEmitter.hpp"
#include "ipc/SharedMemory/IIPC.hpp"
#include "sequencer/SequencerTestSupport.hpp"
#include "support/RecordingSender.hpp"

using namespace Engine::Module;
using nlohmann::json;
using SeqTest::EventSink;
using SeqTest::Seen;

namespace {

constexpr std::int64_t ms = 1000000;

// A clock the test moves by hand; starts well away from 0 ("not started").
struct FakeClock {
    // The functions handed out by source share this counter, so a module that already holds one
    // sees later advances, and so do its clones.
    std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t>(1000 * ms);
    int block = 0; // blocks run so far
    Engine::Util::MonotonicClock source() const {
        auto t = now;
        return [t] { return *t; };
    }
    void advance(std::int64_t ns) { *now += ns; }
};

// Calls the handlers directly, so an exception thrown by one reaches the test.
void deliver(Engine::EventDispatcher& d, const std::string& type, const json& payload) {
    for (auto& entry : d.handlers[type]) entry.handler(payload);
}

// Steps the module at the given clock advances (ns), one block each.
template <typename M>
void runAt(M& module, FakeClock& clock, EventSink& sink, const std::vector<std::int64_t>& advances) {
    Engine::Core::AudioContext ctx{};
    for (std::int64_t a : advances) {
        // Time moves before the block runs, so a leading advance of 0 runs the first block at the
        // starting time. The block number lives in the clock and goes on counting across runAt
        // calls.
        clock.advance(a);
        module.process(ctx);
        sink.collect(clock.block++);
    }
}

struct Arp {
    // Declaration order matters: the dispatcher takes the sender's address and the module is
    // created with the dispatcher's, so both must be built before the module and destroyed after
    // it.
    ZvTest::RecordingSender sender;
    Engine::EventDispatcher dispatcher{&sender, nullptr};
    FakeClock clock;
    std::unique_ptr<IModule> owned = ModuleFactory::instance().create("arpegiator", &dispatcher);
    ArpegiatorModule& arp = *dynamic_cast<ArpegiatorModule*>(owned.get());
    EventSink sink{arp};
    Arp() { arp.setClock(clock.source()); }
    json named(json j) const {
        j["module_name"] = arp.getName();
        return j;
    }
};

} // namespace

TEST(Arpeggiator, PlaysSequenceAtInterval) {
    Arp a;
    // The first call just starts the timer, so the first note comes after 499 + 1 = 500 ms, in
    // block 2. Later notes are timed from the previous firing: 400 + 100 ms leads to block 4. A
    // late call, 600 ms on, still fires once.
    runAt(a.arp, a.clock, a.sink, {0, 499 * ms, 1 * ms, 400 * ms, 100 * ms, 500 * ms, 600 * ms});
    const std::vector<Seen> expected = {
        {2, true, 0, 60, 100},
        {4, false, 0, 60, 100}, {4, true, 0, 64, 100},
        {5, false, 0, 64, 100}, {5, true, 0, 67, 100},
        {6, false, 0, 67, 100}, {6, true, 0, 60, 100},
    };
    EXPECT_EQ(a.sink.events, expected);
    // The index counts firings without wrapping: four notes from a three-note sequence leave it at
    // 4, and the last one was picked by 3 % 3 = 0.
    EXPECT_EQ(a.arp.noteIndex, 4u);
}

TEST(Arpeggiator, IntervalAndSequenceEdgeValues) {
    {
        Arp a;
        a.arp.tint->value = 0.0f; // every call after the first
        runAt(a.arp, a.clock, a.sink, {0, 0, 0});
        EXPECT_EQ(a.sink.ons().size(), 2u);
    }
    {
        Arp a;
        // Notes go out as their low byte, so 300 becomes 300 - 256 = 44. The negative interval has
        // always elapsed after the first call, just as 0 has.
        a.arp.noteseq->value = {-1, 300};
        a.arp.tint->value = -5.0f;
        runAt(a.arp, a.clock, a.sink, {0, 1, 1, 1});
        // -1 goes out as 255 and, as it also means "none", gets no note-off.
        const std::vector<Seen> expected = {
            {1, true, 0, 255, 100}, {2, true, 0, 44, 100}, {3, false, 0, 44, 100}, {3, true, 0, 255, 100}};
        EXPECT_EQ(a.sink.events, expected);
    }
    {
        Arp a;
        a.arp.noteseq->value = {};
        runAt(a.arp, a.clock, a.sink, {0, 500 * ms, 300 * ms});
        EXPECT_TRUE(a.sink.events.empty());
        a.arp.noteseq->value = {50};
        runAt(a.arp, a.clock, a.sink, {199 * ms, 1 * ms}); // clock restarted at the empty firing
        EXPECT_EQ(a.sink.events, (std::vector<Seen>{{4, true, 0, 50, 100}}));
    }
}

TEST(Arpeggiator, SetParamMessages) {
    struct Row {
        const char* what;
        json parameters;
        float tint;
        std::vector<int> seq;
        bool typeError;
    };
    // The sequence is applied before the interval, and a value that fails to convert leaves its
    // parameter as it was and stops the rest. So a bad interval still leaves {5} in place, while a
    // bad sequence keeps the interval of 20 from being applied. In {1, 1e12} the valid first
    // element is not kept either.
    const std::vector<Row> rows = {
        {"interval", {{"timeInterval", 250}}, 250.0f, {60, 64, 67}, false},
        {"true counts as 1", {{"timeInterval", true}}, 1.0f, {60, 64, 67}, false},
        {"sequence", {{"noteSequence", {72}}}, 500.0f, {72}, false},
        {"both", {{"noteSequence", {1, 2}}, {"timeInterval", 10.5}, {"other", 3}}, 10.5f, {1, 2}, false},
        {"sequence applied before failing interval", {{"noteSequence", {5}}, {"timeInterval", "x"}}, 500.0f, {5}, true},
        {"failing sequence leaves interval", {{"noteSequence", "x"}, {"timeInterval", 20}}, 500.0f, {60, 64, 67}, true},
        {"element out of int range", {{"noteSequence", {1, 1e12}}}, 500.0f, {60, 64, 67}, true},
        {"interval out of float range", {{"timeInterval", 1e300}}, 500.0f, {60, 64, 67}, true},
        {"parameters not an object", json::array({1}), 500.0f, {60, 64, 67}, false},
    };
    for (const auto& r : rows) {
        Arp a;
        bool threw = false;
        try {
            deliver(a.dispatcher, "set_param", a.named({{"parameters", r.parameters}}));
        } catch (const json::type_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, r.typeError) << r.what;
        EXPECT_EQ(a.arp.tint->value, r.tint) << r.what;
        EXPECT_EQ(a.arp.noteseq->value, r.seq) << r.what;
    }

    Arp a;
    // These three messages must be ignored without throwing, because nothing here catches an
    // exception.
    deliver(a.dispatcher, "set_param", a.named(json::object()));                       // no "parameters"
    deliver(a.dispatcher, "set_param", {{"module_name", "other"}, {"parameters", {{"timeInterval", 1}}}});
    deliver(a.dispatcher, "set_param", json::array());
    EXPECT_EQ(a.arp.tint->value, 500.0f);
}

TEST(Arpeggiator, NewSequenceContinuesAtIndex) {
    Arp a;
    // Three firings leave the index at 3; 3 % 1 = 0 keeps it in range for the one-note sequence
    // that follows.
    runAt(a.arp, a.clock, a.sink, {0, 500 * ms, 500 * ms, 500 * ms});
    deliver(a.dispatcher, "set_param", a.named({{"parameters", {{"noteSequence", {72}}}}}));
    runAt(a.arp, a.clock, a.sink, {500 * ms, 500 * ms});
    const auto ons = a.sink.ons();
    const auto offs = a.sink.offs();
    ASSERT_EQ(ons.size(), 5u);
    EXPECT_EQ(ons[3].note, 72);
    EXPECT_EQ(ons[4].note, 72);
    // The note-off follows the remembered last note, 67, although the new sequence no longer
    // contains it.
    EXPECT_EQ(offs[2].note, 67);
    EXPECT_EQ(offs[3].note, 72);
}

TEST(Arpeggiator, ModuleInfoReply) {
    Arp a;
    deliver(a.dispatcher, "get_module_info", {{"module_name", "someone_else"}});
    EXPECT_TRUE(a.sender.texts.empty());
    // A request may use the full name or the name without its trailing number; the reply carries
    // the full name in both cases.
    const std::string base = a.arp.getName().substr(0, a.arp.getName().rfind('_'));
    for (const std::string& name : {a.arp.getName(), base}) {
        a.sender.texts.clear();
        deliver(a.dispatcher, "get_module_info", {{"module_name", name}});
        ASSERT_EQ(a.sender.texts.size(), 1u) << name;
        const json reply = json::parse(a.sender.texts[0]);
        EXPECT_EQ(reply.at("type"), "module_info");
        EXPECT_EQ(reply.at("module_name"), a.arp.getName());
        EXPECT_EQ(reply.at("parameters"), (json{{"timeInterval", 500.0}, {"noteSequence", {60, 64, 67}}}));
    }
}

TEST(Arpeggiator, CloneSharesParametersAndContinuesTimer) {
    Arp a;
    runAt(a.arp, a.clock, a.sink, {0, 500 * ms});
    // The copy takes over the last note, the index and the timer, so 500 ms later it ends 60 and
    // plays 64, the second note.
    auto copy = a.arp.clone();
    auto& c = dynamic_cast<ArpegiatorModule&>(*copy);
    EXPECT_EQ(c.tint, a.arp.tint);
    EXPECT_EQ(c.lastNote, 60);
    EventSink sink(c);
    a.clock.advance(500 * ms);
    Engine::Core::AudioContext ctx{};
    c.process(ctx);
    sink.collect(0);
    EXPECT_EQ(sink.events, (std::vector<Seen>{{0, false, 0, 60, 100}, {0, true, 0, 64, 100}}));
    // Progress is copied while parameters are shared, so the copy's firing leaves this index at 1.
    EXPECT_EQ(a.arp.noteIndex, 1u);
}

TEST(EventEmitterModule, TogglesAtPeriod) {
    FakeClock clock;
    auto owned = ModuleFactory::instance().create("event_emitter");
    auto& em = dynamic_cast<EventEmitter&>(*owned);
    EXPECT_EQ(em.getType(), "event_emitter");
    em.setClock(clock.source());
    EventSink sink(em);
    // Unlike the arpeggiator, the emitter plays in its first block, then toggles once its period
    // has passed: off after 999 + 1 = 1000 ms.
    runAt(em, clock, sink, {0, 999 * ms, 1 * ms, 500 * ms});
    em.note->value = 62;
    runAt(em, clock, sink, {500 * ms});
    const std::vector<Seen> expected = {{0, true, 0, 60, 100}, {2, false, 0, 60, 100}, {4, true, 0, 62, 100}};
    EXPECT_EQ(sink.events, expected);
}

TEST(EventEmitterModule, EdgeValues) {
    // Periods of 0 and below toggle the note in each block, even while the clock stands still.
    for (int period : {0, -3}) {
        FakeClock clock;
        EventEmitter em;
        em.setClock(clock.source());
        em.time->value = period;
        em.note->value = 300;
        EventSink sink(em);
        runAt(em, clock, sink, {0, 0, 0});
        const std::vector<Seen> expected = {{0, true, 0, 44, 100}, {1, false, 0, 44, 100}, {2, true, 0, 44, 100}};
        EXPECT_EQ(sink.events, expected) << period;
    }

    FakeClock clock;
    EventEmitter em;
    EXPECT_EQ(em.getName(), "EventEmitterModule");
    EXPECT_EQ(em.getParameters()[0]->getName(), "Time");
    EXPECT_EQ(em.getParameters()[1]->getName(), "Note");
    em.setClock(clock.source());
    Engine::Core::AudioContext ctx{};
    // This note-on goes out before a sink is attached. The copy inherits the sounding note, its
    // start time and the fake clock, so after 999 + 1 ms it sends the note-off and no second
    // note-on.
    em.process(ctx);
    auto copy = em.clone();
    EventSink sink(*copy);
    runAt(*copy, clock, sink, {999 * ms, 1 * ms});
    EXPECT_EQ(sink.events, (std::vector<Seen>{{1, false, 0, 60, 100}}));
    EXPECT_EQ(dynamic_cast<EventEmitter&>(*copy).note, em.note);
}
