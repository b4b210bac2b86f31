// The engine's handlers over the real mailboxes, stepped by the test: the
// transport, tempo, the load handshake, loading and deleting instruments,
// malformed requests, and the graph information replies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EngineTestSupport.hpp"
#include "common/Event.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/TransportReport.hpp"
#include "engine/backend/IAudioOutputBackend.hpp"
#include "engine/module/Instrument.hpp"
#include "engine/module/MixModule.hpp"
#include "engine/module/PolyrhythmicSequencerModule.hpp"

using namespace ZvTest;
using Engine::AudioEngine;
namespace fs = std::filesystem;

namespace {

struct DiscardingBackend : Engine::Core::IAudioOutputBackend {
    bool open() override { return true; }
    void close() override {}
    void write(const double*, size_t count) override { written += count; }
    size_t written = 0;
};

// Collects the modules that can be cast to T, in graph order, so index 0 is the one added first.
// The pointers are borrowed from the graph and dangle once it drops the module, so call this again
// after a delete rather than keeping an earlier result.
template <typename T>
std::vector<T*> modulesOf(Engine::AudioGraph& g) {
    std::vector<T*> out;
    for (const auto& m : g.getModules())
        if (auto* t = dynamic_cast<T*>(m.get())) out.push_back(t);
    return out;
}

// Counts matches by restarting one character after each hit, so overlapping ones count too: "aa"
// occurs twice in "aaa".
int countOccurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + 1)) ++n;
    return n;
}

// Runs an engine and a GUI peer joined by real mailboxes, with the test thread doing the stepping.
// A message is handled only when deliver() asks for it and time moves only when a test calls
// advanceTransport(), so block counts and phases can be checked exactly.
class EngineHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        // The member initialisers have already run here, so both engine and gui were built from
        // these names before they are unlinked.
        unlinkSegments(names);
        // Gives the engine its output and mixer modules, which the later tests find at graph
        // positions 0 and 1. The handlers are subscribed afterwards, before any message is sent.
        ASSERT_TRUE(engine.initialize(backend));
        engine.subscribeHandlers();
    }

    // Sends one text and lets the engine handle it: processEvent's result.
    bool deliver(const std::string& text) {
        // This has to be EXPECT rather than ASSERT, because a fatal gtest assertion returns
        // without a value and cannot be used in a function that returns bool.
        EXPECT_TRUE(gui.sendRaw(text));
        auto& in = engine.getIPC().inbound;
        // The message arrives asynchronously, so the inbox is polled for at most 2 seconds. On a
        // timeout the result is false, and callers that wrap deliver() in ASSERT_TRUE stop there.
        const auto until = std::chrono::steady_clock::now() + 2s;
        for (;;) {
            {
                // The lock lives in its own inner block so that it is released before the sleep
                // and before processEvent(). Holding it longer would keep others that need the
                // mutex away from the inbox.
                std::lock_guard<std::mutex> lock(in.inboxMutex);
                if (!in.inbox.empty()) break;
            }
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(100us);
        }
        return engine.getIPC().processEvent();
    }
    // Wraps the data in the type/data envelope that the handlers expect. Use the text overload for
    // input that is not a well-formed envelope.
    bool deliver(const std::string& type, const json& data) {
        return deliver(json{{"type", type}, {"data", data}}.dump());
    }
    bool load(const std::string& instr, const std::string& file, std::optional<int> track) {
        json data = {{"instr", instr}, {"path", presetPath(file)}};
        // With no track the key is left out altogether, which is a different request from sending
        // null. LoadWithoutTrackUsesMinusOne depends on that.
        if (track) data["track"] = *track;
        return deliver("instr_path", data);
    }
    // Looks the type up with find, so asking about an unknown type gives 0 and adds no entry.
    // Comparing counts before and after a load or delete shows whether discarded modules left
    // subscriptions behind.
    std::size_t handlerCount(const std::string& type) {
        auto& h = engine.getDispatcher().handlers;
        auto it = h.find(type);
        return it == h.end() ? 0 : it->second.size();
    }

    // Declaration order matters: engine and gui are initialised from names, so it must come first.
    // Destruction runs in reverse, taking gui down before engine.
    SegmentNames names = uniqueSegments();
    // Shared with the engine, so the test can still read the written total after handing the
    // device over.
    std::shared_ptr<DiscardingBackend> backend = std::make_shared<DiscardingBackend>();
    AudioEngine engine{names.toEngine, names.toGui};
    GuiPeer gui{names};
};

} // namespace

TEST_F(EngineHandlers, TransportAdvancesPerBlockAndReportsEachQuarter) {
    EXPECT_FALSE(engine.advanceTransport()); // stopped: nothing moves
    EXPECT_EQ(engine.getBarPhase(), 0.0);
    ASSERT_TRUE(deliver("PlayStateChanged", {{"isPlaying", true}}));
    ASSERT_TRUE(engine.advanceTransport());
    // One block of 512 frames at 44100 Hz lasts 512/44100 s. At 120 bpm a bar of four beats is 2
    // s, or 88200 frames, so each block moves the phase by 512/88200 = 0.0058049886...
    EXPECT_DOUBLE_EQ(engine.getBarPhase(), 0.005804988662131519);
    for (int i = 1; i < 344; ++i) engine.advanceTransport(); // just under two bars
    // 344 blocks cover 344 * 512 / 88200 = 1.997 bars. That enters eight quarters and stops short
    // of the ninth, hence eight reports.
    const auto reports = gui.collect("transport_state", 200ms);
    ASSERT_EQ(reports.size(), 8u);
    const double step = 0.005804988662131519;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const json& d = reports[i]["data"];
        const double phase = d["playhead_phase"].get<double>();
        // Reports 0 to 7 run through the quarters twice. Report 5 is quarter 1 of the second bar,
        // so its phase must be at least 0.25 and less than one block past it. A quarter rarely
        // starts exactly on a block edge: 0.25 falls between blocks 43 and 44.
        const int quarter = static_cast<int>(i % 4);
        EXPECT_GE(phase, quarter * 0.25) << d;
        EXPECT_LT(phase, quarter * 0.25 + step) << d;
        // The number's type is checked apart from its value, because the json library treats 120
        // and 120.0 as equal and the comparison alone would let a changed type through.
        EXPECT_TRUE(d["bpm"].is_number_unsigned());
        EXPECT_EQ(d["bpm"], 120);
        EXPECT_TRUE(d["sample_rate"].is_number_float());
        EXPECT_EQ(d["sample_rate"], 44100.0);
        EXPECT_EQ(d["buffer_size"], 512);
        EXPECT_EQ(d["is_playing"], true);
    }
    // A report carries the phase at which its block starts, before the advance, so the first one
    // is exactly 0.
    EXPECT_EQ(reports[0]["data"]["playhead_phase"], 0.0);
    // Every turn rendered a block and handed it to the device.
    EXPECT_EQ(backend->written, 0u); // nothing loaded: the mixer had nothing to send

    // Stop and resume inside the same quarter: no report until the next one.
    ASSERT_TRUE(deliver("PlayStateChanged", {{"isPlaying", false}}));
    // Stopping keeps the phase instead of rewinding it, and a turn taken while stopped must not
    // move it either.
    const double kept = engine.getBarPhase();
    EXPECT_FALSE(engine.advanceTransport());
    EXPECT_EQ(engine.getBarPhase(), kept);
    ASSERT_TRUE(deliver("PlayStateChanged", {{"isPlaying", true}}));
    engine.advanceTransport();
    // The resumed block starts at about 0.997, still in the quarter that was last reported.
    // Resuming therefore must not clear the memory of the last report.
    EXPECT_TRUE(gui.collect("transport_state", 100ms).empty());
    while (engine.getBarPhase() > 0.5) engine.advanceTransport(); // wraps into the next bar
    // The phase has wrapped to a little above 0 by now, but the report is due only with the block
    // that starts there. This extra turn produces it.
    engine.advanceTransport();
    const auto next = gui.collect("transport_state", 100ms);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_LT(next[0]["data"]["playhead_phase"].get<double>(), step);

    // Tempo 0 holds the phase.
    ASSERT_TRUE(deliver("set_bpm", {{"bpm", 0}}));
    const double held = engine.getBarPhase();
    for (int i = 0; i < 50; ++i) engine.advanceTransport();
    EXPECT_EQ(engine.getBarPhase(), held);
    // The held phase stays inside one quarter, so 50 blocks may give one report at most, not one
    // for each block.
    EXPECT_LE(gui.collect("transport_state", 100ms).size(), 1u);
}

// A fractional tempo is cut to a whole number before anything is derived from it, and the
// sequencers take a quarter of that number, one cycle being a bar of four beats.
TEST_F(EngineHandlers, SetBpmTruncatesAndRetunesEverySequencer) {
    ASSERT_TRUE(load("Mallet", "mallet.json", 0));
    ASSERT_TRUE(load("Noise Hit", "noise_hit.json", 1));
    auto seqs = modulesOf<Engine::Module::PolyrhythmicSequencerModule>(engine.getGraph());
    ASSERT_EQ(seqs.size(), 2u);
    // The default of 120 bpm gives 120 / 4 = 30. Sequencers loaded before any set_bpm already
    // carry it.
    for (auto* s : seqs) EXPECT_EQ(s->cpm->value, 30.0f);
    ASSERT_TRUE(deliver("set_bpm", {{"bpm", 90.7}}));
    EXPECT_EQ(engine.getBpm(), 90u);
    // 90.7 becomes 90 and 90 / 4 = 22.5. Dividing before truncating would have given 22.675.
    for (auto* s : seqs) EXPECT_EQ(s->cpm->value, 22.5f);
    ASSERT_TRUE(deliver("set_bpm", {{"bpm", 0}}));
    EXPECT_EQ(engine.getBpm(), 0u);
    for (auto* s : seqs) EXPECT_EQ(s->cpm->value, 0.0f);
    ASSERT_TRUE(deliver("set_bpm", {{"bpm", 1000}}));
    EXPECT_EQ(engine.getBpm(), 1000u);
}

TEST_F(EngineHandlers, InstrumentLoadedEchoesTheTrackAsItCame) {
    // The same field as text, number, null and absent. A reply that converts "3" to 3, or adds a
    // null where there was no key, differs from the request and fails the whole-object comparison
    // below.
    const json cases[] = {
        {{"instr", "Mallet"}, {"track", "3"}},
        {{"instr", "Mallet"}, {"track", 2}},
        {{"instr", "Mallet"}, {"track", nullptr}},
        {{"instr", "Mallet"}},
    };
    for (const json& data : cases) {
        ASSERT_TRUE(deliver("InstrumentLoaded", data));
        auto reply = gui.waitFor("InstrumentPath");
        ASSERT_TRUE(reply) << data;
        EXPECT_EQ((*reply)["data"], data);
    }
    // InstrumentLoaded only gets an InstrumentPath reply; the loading itself is done by
    // instr_path, so no record may appear here.
    EXPECT_TRUE(engine.getRegistry().empty());
}

TEST_F(EngineHandlers, LoadWiresSequencerToInstrumentToMixer) {
    // New modules are appended, so this count is also the index of the instrument, and the
    // sequencer follows at before + 1.
    const std::size_t before = engine.getGraph().getModules().size();
    ASSERT_TRUE(load("Mallet", "mallet.json", 3));
    auto reply = gui.waitFor("GetCircleUpdate");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["data"], json({{"instr", "Mallet"}, {"track", 3}}));

    auto& g = engine.getGraph();
    ASSERT_EQ(g.getModules().size(), before + 2);
    auto* inst = dynamic_cast<Engine::Module::Instrument*>(g.getModules()[before].get());
    auto* seq = dynamic_cast<Engine::Module::PolyrhythmicSequencerModule*>(g.getModules()[before + 1].get());
    ASSERT_TRUE(inst && seq);
    // rfind with position 0 is a prefix test. The instrument's name is the requested one plus a
    // suffix, so the full name is not compared.
    EXPECT_EQ(inst->getName().rfind("Mallet_", 0), 0u);
    EXPECT_EQ(inst->slot, 3);
    EXPECT_EQ(seq->sequencerTrackIndex, 3);
    // The track must reach the modules inside the instrument's own graph as well as its slot. The
    // cast to a reference throws if one of them is not a BaseModule.
    for (const auto& m : inst->getAudioGraph().getModules())
        EXPECT_EQ(dynamic_cast<Engine::Module::BaseModule&>(*m).getTrackIndex(), 3) << m->getName();
    auto* mix = dynamic_cast<Engine::Module::MixModule*>(g.getModulebyType("mix"));
    ASSERT_TRUE(mix);
    // The mixer's first input, in0, is now taken, so the next free index is 1.
    EXPECT_EQ(mix->getNextFree(), 1u);
    bool seqToInst = false, instToMix = false;
    // The order of the links is left open: each flag stays true once its link has been seen.
    for (const auto& c : g.getConnections()) {
        seqToInst = seqToInst || (c->getSource() == seq->getOutputPorts().front() &&
                                  c->getTarget() == inst->getInputPorts().front());
        instToMix = instToMix || (c->getSource() == inst->getOutputPorts().front() &&
                                  c->getTarget() == mix->getInputPortByName("in0"));
    }
    EXPECT_TRUE(seqToInst);
    EXPECT_TRUE(instToMix);
    ASSERT_EQ(engine.getRegistry().size(), 1u);
    EXPECT_EQ(engine.getRegistry()[0].track, 3);
    EXPECT_EQ(engine.getRegistry()[0].instr, "Mallet");

    // The same pair again: answered, nothing read or built.
    const int created = Engine::Module::ModuleFactory::instance().createdCount();
    // The path does not exist, so a successful answer proves that a known instrument and track
    // pair is answered from the record without opening the file.
    ASSERT_TRUE(deliver("instr_path", {{"instr", "Mallet"}, {"path", "/nonexistent/x.json"}, {"track", 3}}));
    EXPECT_TRUE(gui.waitFor("GetCircleUpdate"));
    EXPECT_EQ(Engine::Module::ModuleFactory::instance().createdCount(), created);
    EXPECT_EQ(g.getModules().size(), before + 2);

    // A playing block now reaches the device.
    ASSERT_TRUE(deliver("PlayStateChanged", {{"isPlaying", true}}));
    engine.advanceTransport();
    // With an instrument loaded the mixer has something to send, so one block hands over 512
    // values. In the transport test, with an empty graph, the total stayed at 0.
    EXPECT_EQ(backend->written, 512u);
}

// A missing track becomes -1, and that value has to agree in the reply, the instrument's slot, the
// sequencer and the inner modules.
TEST_F(EngineHandlers, LoadWithoutTrackUsesMinusOne) {
    ASSERT_TRUE(load("Mallet", "mallet.json", std::nullopt));
    auto reply = gui.waitFor("GetCircleUpdate");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["data"]["track"], -1);
    auto inst = modulesOf<Engine::Module::Instrument>(engine.getGraph());
    auto seq = modulesOf<Engine::Module::PolyrhythmicSequencerModule>(engine.getGraph());
    ASSERT_EQ(inst.size(), 1u);
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(inst[0]->slot, -1);
    EXPECT_EQ(seq[0]->sequencerTrackIndex, -1);
    for (const auto& m : inst[0]->getAudioGraph().getModules())
        EXPECT_EQ(dynamic_cast<Engine::Module::BaseModule&>(*m).getTrackIndex(), -1);
}

TEST_F(EngineHandlers, NinthLoadFailsWithoutTrace) {
    for (int t = 0; t < 8; ++t) {
        ASSERT_TRUE(load("Mallet", "mallet.json", t));
        // Takes each reply off the queue. A leftover one would later be mistaken for an answer to
        // the ninth load.
        ASSERT_TRUE(gui.waitFor("GetCircleUpdate")) << t;
    }
    auto& g = engine.getGraph();
    // Taken while the mixer is full, these five counts are the state that the failed load must
    // restore exactly.
    const auto modules = g.getModules().size();
    const auto connections = g.getConnections().size();
    const auto circleHandlers = handlerCount("CircleUpdated");
    const auto moduleHandlers = handlerCount("ModuleUpdated");
    const auto infoHandlers = handlerCount("get_module_info");

    // gtest allows one stderr capture at a time, so each capture is ended by its GetCapturedStderr
    // before another begins.
    testing::internal::CaptureStderr();
    // deliver() still returns true: the message was handled, and the failed load shows only as an
    // error line on stderr and a missing reply.
    ASSERT_TRUE(load("Mallet", "mallet.json", 8));
    const std::string err = testing::internal::GetCapturedStderr();
    // With all eight inputs in use the mixer has no port to offer, and linking to a null port is
    // what ends the load.
    EXPECT_NE(err.find("Error loading instrument from path: Cannot connect null ports"), std::string::npos) << err;
    EXPECT_FALSE(gui.waitFor("GetCircleUpdate", 300ms));
    EXPECT_EQ(g.getModules().size(), modules);
    EXPECT_EQ(g.getConnections().size(), connections);
    EXPECT_EQ(engine.getRegistry().size(), 8u);
    // Modules built for the failed load must have given up their subscriptions, or a later message
    // would call into a destroyed object.
    EXPECT_EQ(handlerCount("CircleUpdated"), circleHandlers);
    EXPECT_EQ(handlerCount("ModuleUpdated"), moduleHandlers);
    EXPECT_EQ(handlerCount("get_module_info"), infoHandlers);
    // Messages for that track reach no discarded module.
    EXPECT_TRUE(deliver(Event::CircleUpdated, circleUpdate(8, {60, 62, 64, 65})));
}

// Two pairs share track 2 here, so the delete has to choose: it takes the one loaded last, Noise
// Hit, and leaves Mallet running.
TEST_F(EngineHandlers, DeleteRemovesTheLaterPairOfTheTrack) {
    ASSERT_TRUE(load("Mallet", "mallet.json", 2));
    ASSERT_TRUE(load("Noise Hit", "noise_hit.json", 2));
    ASSERT_TRUE(load("Mallet", "mallet.json", 1));
    auto& g = engine.getGraph();
    const auto circleHandlers = handlerCount("CircleUpdated");
    const auto moduleHandlers = handlerCount("ModuleUpdated");

    // A fractional slot is truncated, not rounded: 2.9 means track 2.
    ASSERT_TRUE(deliver("instr_delete", {{"slot", 2.9}}));
    // Fetched only after the delete, so none of these pointers refers to a removed module.
    auto insts = modulesOf<Engine::Module::Instrument>(g);
    auto seqs = modulesOf<Engine::Module::PolyrhythmicSequencerModule>(g);
    ASSERT_EQ(insts.size(), 2u);
    ASSERT_EQ(seqs.size(), 2u);
    EXPECT_EQ(insts[0]->getName().rfind("Mallet_", 0), 0u);
    EXPECT_EQ(insts[0]->slot, 2);
    EXPECT_EQ(insts[1]->slot, 1);
    EXPECT_EQ(seqs[0]->sequencerTrackIndex, 2);
    // Records are dropped by track: both entries for track 2 leave although one of its pairs stays
    // in the graph, so only the entry for track 1 remains.
    ASSERT_EQ(engine.getRegistry().size(), 1u);
    EXPECT_EQ(engine.getRegistry()[0].track, 1);
    // One sequencer left, taking one CircleUpdated handler with it. For ModuleUpdated only a drop
    // is checked, not an exact number.
    EXPECT_EQ(handlerCount("CircleUpdated"), circleHandlers - 1);
    EXPECT_LT(handlerCount("ModuleUpdated"), moduleHandlers);
    for (const auto& c : g.getConnections())
        EXPECT_NE(c->getSource()->getName(), "") << "dangling link";

    // The remaining pair of track 2 still follows its messages and plays.
    ASSERT_TRUE(deliver(Event::CircleUpdated, circleUpdate(2, {60, 62, 64, 65})));
    // The message must reach the surviving sequencer of track 2, so removing its neighbour's
    // handler may not have removed this one too.
    ASSERT_EQ(seqs[0]->circles->value.size(), 1u);
    ASSERT_TRUE(deliver("PlayStateChanged", {{"isPlaying", true}}));
    for (int i = 0; i < 4; ++i) engine.advanceTransport();
    EXPECT_EQ(backend->written, 4u * 512u);
    // The pair may be loaded again: the record went with it.
    ASSERT_TRUE(load("Noise Hit", "noise_hit.json", 2));
    EXPECT_EQ(engine.getRegistry().size(), 2u);
}

// A mixer input belongs to an instrument only while that instrument is loaded. Deleting returns
// the input, and returned inputs are handed out again in ascending order.
TEST_F(EngineHandlers, RemovedInstrumentsGiveTheirMixerInputBack) {
    auto* mixer = dynamic_cast<Engine::Module::MixModule*>(engine.getGraph().getModulebyType("mix"));
    ASSERT_TRUE(mixer);
    // Names the mixer input that the first instrument on a track plays into. It gives "none" if
    // the track has no instrument and "?" if the output does not have exactly one target, so a
    // failed comparison shows which case occurred.
    auto feeding = [&](int track) -> std::string {
        for (auto* inst : modulesOf<Engine::Module::Instrument>(engine.getGraph())) {
            if (inst->slot != track) continue;
            const auto& targets = inst->getOutputPorts().front()->getConnections();
            return targets.size() == 1 ? targets.front()->getName() : "?";
        }
        return "none";
    };
    // Many loads and removals in one engine's life.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(load("Mallet", "mallet.json", 0));
        ASSERT_TRUE(gui.waitFor("GetCircleUpdate")) << round;
        // There are eight inputs and twenty rounds. If deletes did not return the input, round 1
        // would already get in1 and the ninth load would be refused.
        EXPECT_EQ(feeding(0), "in0") << round;
        ASSERT_TRUE(deliver("instr_delete", {{"slot", 0}}));
    }
    // Loading tracks 0 to 7 in order puts track t on input t, so the two deletes below free in5
    // first and then in2.
    for (int t = 0; t < 8; ++t) ASSERT_TRUE(load("Mallet", "mallet.json", t));
    ASSERT_TRUE(deliver("instr_delete", {{"slot", 5}}));
    ASSERT_TRUE(deliver("instr_delete", {{"slot", 2}}));
    // Given-back inputs first, the lowest first.
    ASSERT_TRUE(load("Noise Hit", "noise_hit.json", 9));
    // in5 was returned earlier, yet in2 is handed out: the lowest number wins, not the order of
    // return.
    EXPECT_EQ(feeding(9), "in2");
    ASSERT_TRUE(load("Noise Hit", "noise_hit.json", 10));
    EXPECT_EQ(feeding(10), "in5");
    // Eight loads, two deletes and two new loads: 8 - 2 + 2 = 8 records, and the mixer is full
    // again.
    EXPECT_EQ(engine.getRegistry().size(), 8u);

    // A full mixer still refuses the next load and keeps nothing of it.
    const auto modules = engine.getGraph().getModules().size();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load("Noise Hit", "noise_hit.json", 11));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error loading instrument from path: Cannot connect null ports"), std::string::npos) << err;
    EXPECT_EQ(engine.getGraph().getModules().size(), modules);
    EXPECT_EQ(engine.getRegistry().size(), 8u);
    EXPECT_EQ(mixer->getFree(), nullptr);

    // The reused inputs carry their new instruments' sound.
    for (int t : {9, 10}) ASSERT_TRUE(deliver(Event::CircleUpdated, circleUpdate(t, {60, 64, 67, 72})));
    ASSERT_TRUE(deliver("PlayStateChanged", {{"isPlaying", true}}));
    for (int i = 0; i < 8; ++i) engine.advanceTransport();
    EXPECT_EQ(backend->written, 8u * 512u);
    // Eight blocks were rendered, so an input whose data was not consumed in every block would
    // have piled up more than one entry.
    for (const auto& port : mixer->getInputPorts()) EXPECT_LE(port->queued(), 1u) << port->getName();
}

// initialize() is not called, so the graph has neither output nor mixer. A load still builds its
// two modules, is recorded and is answered, but makes no links at all, not even between sequencer
// and instrument.
TEST(EngineWithoutMixer, LoadsStayUnconnected) {
    const SegmentNames names = uniqueSegments();
    AudioEngine engine(names.toEngine, names.toGui);
    engine.subscribeHandlers();
    GuiPeer gui(names);
    unlinkSegments(names);
    ASSERT_TRUE(gui.send("instr_path", {{"instr", "Mallet"}, {"path", presetPath("mallet.json")}, {"track", 0}}));
    // Without the fixture's deliver(), the test calls drain() until it reports a handled message
    // or 2 seconds have passed.
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (engine.drain() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(gui.waitFor("GetCircleUpdate"));
    EXPECT_EQ(engine.getGraph().getModules().size(), 2u);
    EXPECT_TRUE(engine.getGraph().getConnections().empty());
    EXPECT_EQ(engine.getRegistry().size(), 1u);
}

TEST_F(EngineHandlers, MalformedRequestsChangeNothing) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() / ("zv_engine_bad_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto cases = malformedRequests(dir);
    auto& g = engine.getGraph();
    const auto modules = g.getModules().size();
    const int created = Engine::Module::ModuleFactory::instance().createdCount();
    // The cases run on one engine with no reset in between, so a change that slipped through would
    // also fail the cases after it.
    for (const Malformed& m : cases) {
        testing::internal::CaptureStderr();
        // The result is ignored on purpose, since this test judges a bad message by the state it
        // leaves behind.
        deliver(m.text);
        const std::string err = testing::internal::GetCapturedStderr();
        // An empty error text means that no particular message is required; the state checks below
        // still apply.
        if (!m.error.empty()) {
            EXPECT_NE(err.find(m.error), std::string::npos) << m.text << "\n" << err;
        }
        EXPECT_EQ(engine.getBpm(), 120u) << m.text;
        EXPECT_FALSE(engine.isPlaying()) << m.text;
        EXPECT_EQ(g.getModules().size(), modules) << m.text;
        EXPECT_TRUE(engine.getRegistry().empty()) << m.text;
    }
    // Reads whatever has arrived without waiting for a given type, so a reply of any kind to a bad
    // request is reported as a failure.
    gui.pump();
    for (const auto& r : gui.received) ADD_FAILURE() << "unexpected reply " << r;
    // Failed builds created modules and discarded them; none kept a handler.
    EXPECT_GT(Engine::Module::ModuleFactory::instance().createdCount(), created);
    // The graph holds just the output and mixer here, and neither listens to ModuleUpdated, so a
    // count above 0 would come from a discarded module.
    EXPECT_EQ(handlerCount("ModuleUpdated"), 0u);
    fs::remove_all(dir);
}

// An endpoint must be one module, ':' and one port: anything else is refused
// with a line naming the connection, never the library's exception text.
TEST_F(EngineHandlers, MalformedConnectionsAreRefusedWithALineNamingThem) {
    struct Case {
        const char* from;
        const char* to;
        const char* line; // after "Error loading instrument from path: "
    };
    // Each case spoils one endpoint and keeps the other valid, so the line must name the right
    // side. In "instrument_audio_out::in" the second colon is what gets reported; splitting at the
    // first one would have accepted ":in" as a port.
    const Case cases[] = {
        {"oscout", "instrument_audio_out:in",
         R"(ParseError: Connection "oscout" -> "instrument_audio_out:in": "from" is not a module:port pair (no ':'))"},
        {"osc:out", "instrument_audio_outin",
         R"(ParseError: Connection "osc:out" -> "instrument_audio_outin": "to" is not a module:port pair (no ':'))"},
        {"", "instrument_audio_out:in",
         R"(ParseError: Connection "" -> "instrument_audio_out:in": "from" is not a module:port pair (empty))"},
        {":out", "instrument_audio_out:in",
         R"(ParseError: Connection ":out" -> "instrument_audio_out:in": "from" is not a module:port pair (no module before ':'))"},
        {"osc:out", "instrument_audio_out:",
         R"(ParseError: Connection "osc:out" -> "instrument_audio_out:": "to" is not a module:port pair (no port after ':'))"},
        {"osc:out:x", "instrument_audio_out:in",
         R"(ParseError: Connection "osc:out:x" -> "instrument_audio_out:in": "from" is not a module:port pair (more than one ':'))"},
        {"osc:out", "instrument_audio_out::in",
         R"(ParseError: Connection "osc:out" -> "instrument_audio_out::in": "to" is not a module:port pair (more than one ':'))"},
    };
    const fs::path file = fs::temp_directory_path() / ("zv_engine_connection_" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file before loadFile() reads it, and each call replaces the previous contents.
    auto write = [&](const std::string& from, const std::string& to) {
        std::ofstream(file) << json{{"name", "C"},
                                    {"modules", {{{"type", "oscillator"}, {"name", "osc"}},
                                                 {{"type", "instrument_audio_out"}, {"name", "instrument_audio_out"}}}},
                                    {"connections", {{{"from", from}, {"to", to}}}}}
                                   .dump();
    };
    // Instrument and track are the same every time. That works because a failed load leaves no
    // record; with one, the next request would be answered without reading the rewritten file.
    auto loadFile = [&] {
        return deliver("instr_path", {{"instr", "C"}, {"path", file.string()}, {"track", 0}});
    };
    for (const Case& c : cases) {
        write(c.from, c.to);
        testing::internal::CaptureStderr();
        loadFile();
        const std::string err = testing::internal::GetCapturedStderr();
        // Exactly one error line per failure: an error caught and printed at two levels would give
        // 2.
        EXPECT_EQ(countOccurrences(err, "Error loading instrument from path: "), 1) << err;
        // The trailing newline is part of the search, so nothing may be appended after the
        // expected text.
        EXPECT_NE(err.find(std::string("Error loading instrument from path: ") + c.line + "\n"), std::string::npos)
            << c.from << " -> " << c.to << "\n" << err;
        EXPECT_EQ(err.find("bad optional access"), std::string::npos) << err;
        EXPECT_TRUE(engine.getRegistry().empty()) << c.from << " -> " << c.to;
    }
    gui.pump();
    for (const auto& r : gui.received) ADD_FAILURE() << "unexpected reply " << r;
    // The same file with a well-formed connection loads.
    write("osc:out", "instrument_audio_out:in");
    loadFile();
    // Shows that the refusals came from the endpoints alone, since the rest of the file is
    // unchanged.
    EXPECT_EQ(engine.getRegistry().size(), 1u);
    fs::remove(file);
}

TEST_F(EngineHandlers, SceneGraphAndModuleInfoReplies) {
    auto& g = engine.getGraph();
    // initialize() adds the output first and the mixer second; the expected documents below rely
    // on that order.
    const std::string out = g.getModules()[0]->getName();
    const std::string mix = g.getModules()[1]->getName();
    ASSERT_TRUE(deliver("get_scene", nullptr));
    auto scene = gui.waitFor("scene_info");
    ASSERT_TRUE(scene);
    ASSERT_TRUE((*scene)["data"].is_string());
    // The data field is a string that itself holds JSON, so it has to be parsed a second time.
    const std::string text = (*scene)["data"];
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("  "), std::string::npos); // one member per line, no indentation
    EXPECT_EQ(json::parse(text), json({{"modules", {{{"name", out}, {"type", "audio_out"}},
                                                    {{"name", mix}, {"type", "mix"}}}}}));

    ASSERT_TRUE(deliver("get_graph", {{"ignored", 1}}));
    auto graph = gui.waitFor("graph_info");
    ASSERT_TRUE(graph);
    const json doc = json::parse((*graph)["data"].get<std::string>());
    // The output module has no parameters key at all, while the mixer has one that is an empty
    // object. Readers must handle both.
    EXPECT_FALSE(doc["modules"][0].contains("parameters"));
    EXPECT_EQ(doc["modules"][1]["parameters"], json::object());
    bool chain = false;
    // A connection is a five-element array with the source module and port before the target
    // module and port. The mixer feeding the output must be among them, at any position.
    for (const auto& r : doc["connections"]) chain = chain || r == json({"A", mix, "out", out, "AudioIn"});
    EXPECT_TRUE(chain) << doc["connections"];

    ASSERT_TRUE(load("Mallet", "mallet.json", 0));
    const std::string inst = g.getModules()[2]->getName();
    // The instrument can be asked for by its plain name or by its full name with the suffix. The
    // reply carries the full name in both cases.
    for (const std::string& asked : {std::string("Mallet"), inst}) {
        ASSERT_TRUE(deliver("get_module_info", {{"module_name", asked}}));
        auto info = gui.waitFor("module_info");
        ASSERT_TRUE(info) << asked;
        // Unlike the scene and graph replies, this one has no data envelope: module_name and
        // parameters sit beside type at the top level, which makes three keys.
        EXPECT_EQ(info->size(), 3u);
        EXPECT_EQ((*info)["module_name"], inst);
        const json tpl = json::parse((*info)["parameters"].get<std::string>());
        ASSERT_EQ(tpl["modules"].size(), 4u);
        // Inner modules take the ids after their instrument's, so an instrument with id 7 would
        // have an oscillator named osc_8.
        EXPECT_EQ(tpl["modules"][0], json({{"name", "osc_" + std::to_string(g.getModules()[2]->getId() + 1)},
                                           {"type", "oscillator"}}));
    }
    ASSERT_TRUE(deliver("get_module_info", {{"module_name", "nothing_like_it"}}));
    // An unknown name gets silence rather than an error reply, so a sender has to rely on its own
    // timeout.
    EXPECT_FALSE(gui.waitFor("module_info", 200ms));

    ASSERT_TRUE(deliver("get_graph", nullptr));
    auto full = gui.waitFor("graph_info");
    ASSERT_TRUE(full);
    const json withInstrument = json::parse((*full)["data"].get<std::string>());
    // An instrument's inner modules are nested under submodules and do not appear in the outer
    // list, so the sequencer is still at index 3.
    EXPECT_EQ(withInstrument["modules"][2]["submodules"]["modules"].size(), 4u);
    EXPECT_EQ(withInstrument["modules"][3]["type"], "polyrhythmic_sequencer");
}

// Messages that arrive before subscribeHandlers() stay queued and are handled later in the order
// they were sent, so a GUI that starts first loses nothing.
TEST(EngineBeforeStart, MessagesWaitForTheHandlers) {
    const SegmentNames names = uniqueSegments();
    AudioEngine engine(names.toEngine, names.toGui);
    GuiPeer gui(names);
    unlinkSegments(names);
    ASSERT_TRUE(gui.send(Event::InstrumentLoaded, {{"instr", "early"}}));
    ASSERT_TRUE(gui.send(Event::InstrumentLoaded, {{"instr", "later"}}));
    // Gives both messages time to arrive. Without the pause, the missing reply would prove little
    // and drain() might find fewer than two.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(gui.waitFor(Event::InstrumentPath, 100ms));
    engine.subscribeHandlers();
    EXPECT_EQ(engine.drain(), 2u);
    auto first = gui.waitFor(Event::InstrumentPath);
    auto second = gui.waitFor(Event::InstrumentPath);
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)["data"]["instr"], "early");
    EXPECT_EQ((*second)["data"]["instr"], "later");
}

TEST_F(EngineHandlers, ScopedGraphsAndConnectionsByName) {
    ASSERT_TRUE(load("Mallet", "mallet.json", 0));
    auto& g = engine.getGraph();
    auto* inst = modulesOf<Engine::Module::Instrument>(g).at(0);
    // Scope 0 and an unknown id both give the engine's own graph, never null.
    EXPECT_EQ(engine.getScopedAudioGraph(0), &g);
    EXPECT_EQ(engine.getScopedAudioGraph(9999), &g);
    // "Mallet_<id>" holds no "instrument_<id>": scoped lookups fall back to the engine graph.
    EXPECT_EQ(engine.getScopedAudioGraph(static_cast<unsigned>(inst->getId())), &g);

    const auto links = g.getConnections().size();
    testing::internal::CaptureStderr();
    // Failures in creating or removing a connection go to stderr and leave the links unchanged; no
    // exception reaches the caller.
    engine.createConnection("audio_out", "nope", "mix", "in1", 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[AudioEngine] Error creating connection: Invalid module ID or port name."),
              std::string::npos);
    EXPECT_EQ(g.getConnections().size(), links);
    // in1 is used because loading Mallet already took in0. This adds a second link from the same
    // output, and the count rises by one.
    engine.createConnection("Mallet", "Instrument Audio Output", "mix", "in1", 0);
    ASSERT_EQ(g.getConnections().size(), links + 1);
    engine.removeConnection("Mallet", "Instrument Audio Output", "mix", "in1", 0);
    EXPECT_EQ(g.getConnections().size(), links);
    testing::internal::CaptureStderr();
    // Removing the same link twice is an error the second time, not a silent success.
    engine.removeConnection("Mallet", "Instrument Audio Output", "mix", "in1", 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[AudioEngine] Error removing connection"),
              std::string::npos);
}

// The report text is produced without the json library, so it is compared with what the library
// would write for the same values.
TEST(TransportReport, TextIsWhatTheJsonWriterGives) {
    // One object formats all the cases, so text left over from a longer report would show up in a
    // shorter one that follows.
    Engine::TransportReport report;
    struct Case {
        double phase;
        std::uint64_t bpm;
        double rate;
        int block;
    };
    // The values press on number formatting: the largest 64-bit tempo, a negative block size,
    // whole rates that must keep their ".0", and 0.1 + 0.2, which needs 17 significant digits to
    // read back as the same double.
    const std::vector<Case> cases = {
        {0.0, 120, 44100.0, 512},          {0.005804988662131519, 120, 44100.0, 512},
        {0.25, 240, 48000.0, 256},         {0.999999999999, 0, 44100.0, 512},
        {1e-7, 1000, 44100.5, 1},          {0.5, 18446744073709551615u, 96000.0, -1},
        {0.1 + 0.2, 30, 0.0, 0},
    };
    for (const Case& c : cases) {
        const json expected = {{"type", "transport_state"},
                               {"data",
                                {{"playhead_phase", c.phase},
                                 {"bpm", c.bpm},
                                 {"is_playing", true},
                                 {"sample_rate", c.rate},
                                 {"buffer_size", c.block}}}};
        const std::string text(report.format(c.phase, c.bpm, c.rate, c.block));
        // With exceptions turned off, unreadable text gives a discarded value. The comparison then
        // fails and prints the text instead of the test ending in a throw.
        const json parsed = json::parse(text, nullptr, false);
        EXPECT_EQ(parsed, expected) << text;
        // The same bytes, but for how a tiny number's exponent is spelled.
        if (c.phase == 0.0 || c.phase >= 1e-3) {
            EXPECT_EQ(text, expected.dump()) << text;
        }
        // Needed beside the equality above, because a rate written as 44100 would still compare
        // equal to 44100.0.
        EXPECT_EQ(parsed["data"]["sample_rate"].is_number_float(), true) << text;
    }
}
