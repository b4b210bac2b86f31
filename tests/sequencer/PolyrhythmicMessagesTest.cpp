/*
 * Checks how a PolyrhythmicSequencerModule changes its circles, tempo and phase when JSON messages
 * reach the handlers it registered with an EventDispatcher. Most of the work is in one table: a
 * case sends setup messages to a fresh sequencer, then one message under test, and compares the
 * resulting circles as text, the standard-error output and whether a JSON type error escaped. The
 * remaining tests cover the step limit, the track filter between two sequencers, which edits keep
 * a division's playback memory, and the sync message.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/EventDispatcher.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/module/PolyrhythmicSequencerModule.hpp"

using namespace Engine::Module;
using nlohmann::json;

namespace {

// "sub:mode:[note.velocity.active.duration ...]@lastStep" per division,
// "(...)" per circle.
std::string dump(const PolyrhythmicSequencerModule& seq) {
    std::string out;
    for (const auto& c : seq.circles->value) {
        out += "(";
        for (std::size_t d = 0; d < c.divisions.size(); ++d) {
            const auto& div = c.divisions[d];
            if (d) out += " ";
            out += std::to_string(div.subdivision) + ":" + std::to_string(div.mode) + ":[";
            for (std::size_t n = 0; n < div.notes.size(); ++n) {
                const auto& note = div.notes[n];
                if (n) out += " ";
                out += std::to_string(note.note) + "." + std::to_string(note.velocity) + "." +
                       std::to_string(note.active) + "." + std::to_string(note.durationMode);
            }
            out += "]@" + std::to_string(div.lastStep);
        }
        out += ")";
    }
    return out;
}

// Delivers a message the way the dispatcher does: every handler of its type.
void deliver(Engine::EventDispatcher& d, const std::string& type, const json& payload) {
    for (auto& entry : d.handlers[type]) entry.handler(payload);
}

struct Fixture {
    // Declared before the module so that it is destroyed after it: a sequencer removes its
    // handlers from the dispatcher when it goes away.
    Engine::EventDispatcher dispatcher{nullptr, nullptr};
    std::unique_ptr<IModule> owned;
    // Points into owned and doesn't keep the module alive.
    PolyrhythmicSequencerModule* seq = nullptr;

    explicit Fixture(int track = 0) {
        owned = ModuleFactory::instance().create("polyrhythmic_sequencer", &dispatcher);
        seq = dynamic_cast<PolyrhythmicSequencerModule*>(owned.get());
        // Messages that name another track are ignored, so the default 0 matches the "track":0 in
        // the payloads below.
        seq->sequencerTrackIndex = track;
    }
};

// One circle with one division of one note. The duration is left out and comes back as 4 in the
// dumps.
const std::string one61 = R"({"subdivisions":[{"notes":[{"value":61,"velocity":100,"active":true}]}]})";
const std::string one62 = R"({"subdivisions":[{"notes":[{"value":62,"velocity":100,"active":true}]}]})";
const std::string one63 = R"({"subdivisions":[{"notes":[{"value":63,"velocity":100,"active":true}]}]})";
// One circle with two divisions, unlike two circles sent side by side.
const std::string two = R"({"subdivisions":[{"notes":[{"value":61,"velocity":100,"active":true}]},)"
                        R"({"notes":[{"value":62,"velocity":100,"active":true}]}]})";
// The velocities 1 to 4 differ so that a change to the wrong note would show, and the last note
// has a duration of its own.
const std::string four = R"({"subdivisions":[{"notes":[{"value":60,"velocity":1,"active":true},)"
                         R"({"value":62,"velocity":2,"active":true},{"value":64,"velocity":3,"active":true},)"
                         R"({"value":65,"velocity":4,"active":true,"duration":1}]}]})";

// The text in extra stands between two commas, so it must hold at least one JSON member. Cases
// that want no circle_idx pass a filler such as "x":0.
std::string circleMsg(const std::string& circle, const std::string& extra = R"("circle_idx":0)") {
    return R"({"track":0,"reset":true,"deleted":false,)" + extra + R"(,"circles":[)" + circle + "]}";
}
// With "deleted":true the circles given here take the place of the whole list. An empty string
// makes an empty array, which clears it.
std::string replaceAll(const std::string& circles) { return R"({"track":0,"deleted":true,"circles":[)" + circles + "]}"; }

// The dump puts nothing between circles, so A + B stands for two circles of one division, while AB
// is one circle of two.
const std::string A = "(1:2:[61.100.1.4]@-1)";
const std::string B = "(1:2:[62.100.1.4]@-1)";
const std::string C = "(1:2:[63.100.1.4]@-1)";
const std::string AB = "(1:2:[61.100.1.4]@-1 1:2:[62.100.1.4]@-1)";
const std::string F = "(4:2:[60.1.1.4 62.2.1.4 64.3.1.4 65.4.1.1]@-1)";
// \33 is the octal escape for ESC, so this starts red terminal text. Refused messages are logged
// between this and the reset in end.
const std::string red = "\33[31m";
const std::string end = "\33[0m\n";

struct Msg {
    std::string type;
    std::string payload;
};

struct Case {
    const char* what;
    // Sent before capture starts and outside the try block, so the log text of these messages
    // isn't compared and an error in them fails the test.
    std::vector<Msg> setup;
    Msg message;
    std::string circles;    // dump after the message
    std::string err;        // exact standard-error text of the message
    // When set, circles must still show the state from before the message, as the payload is
    // expected to fail before anything is stored.
    bool typeError = false; // the message raises the JSON library's type error
};

} // namespace

// Circle messages use the index to replace an existing circle; an index of -1, none at all or one
// past the end appends. Indexes 2, 1, 0 therefore append A, append B at position 1, then replace
// position 0, which leaves C + B. A non-empty notes list sets the step count, so three notes beat
// "subdivision":8. Without notes the count is filled with rests, four if no count is given. A
// count below 0 or above 1024 refuses the whole message, and a list sent as a replacement then
// leaves the old circles standing.
TEST(PolyrhythmicMessages, CaseTable) {
    // Subdivision messages need a sub_id even with "new", although a new division goes to the end
    // whatever its value, and "new" wins over "deleted". Notes for a new division may be partial:
    // missing members become 60, velocity 100, active and duration 4, so {} gives 60.100.1.4. A
    // change in place takes the count from "subdivision" and the list from "notes", which may
    // differ in length, and solo wins over mute. Deleting a division that doesn't exist is logged;
    // changing one is silently ignored.
    const std::string CU = "CircleUpdated", SU = "SubdivisionUpdated", NU = "NoteUpdated";
    // Note messages check circle, then division, then note, so with several bad indexes just the
    // circle is reported. Indexes are read as numbers and truncated, 1.7 to 1, and -1 appears in
    // the log as the largest unsigned 64-bit value. Members that are left out keep their old
    // values. The fields are read before any is written, so a valid "midi" isn't stored when
    // "velocity" in the same message is a string.
    const std::vector<Case> cases = {
        // CircleUpdated
        {"reset idx 0 on empty appends", {}, {CU, circleMsg(one61)}, A, ""},
        {"idx 0,1,2 build in order", {{CU, circleMsg(one61)}, {CU, circleMsg(one62, R"("circle_idx":1)")}},
         {CU, circleMsg(one63, R"("circle_idx":2)")}, A + B + C, ""},
        {"idx 2,1,0 leave two", {{CU, circleMsg(one61, R"("circle_idx":2)")}, {CU, circleMsg(one62, R"("circle_idx":1)")}},
         {CU, circleMsg(one63)}, C + B, ""},
        {"idx -1 appends", {{CU, circleMsg(one61)}}, {CU, circleMsg(one62, R"("circle_idx":-1)")}, A + B, ""},
        {"no idx appends", {{CU, circleMsg(one61)}}, {CU, circleMsg(one62, R"("x":0)")}, A + B, ""},
        {"deleted with empty list clears", {{CU, circleMsg(one61)}}, {CU, replaceAll("")}, "", ""},
        {"deleted replaces the whole list", {{CU, circleMsg(one61)}}, {CU, replaceAll(one62 + "," + one63)}, B + C, ""},
        {"other track ignored", {{CU, circleMsg(one61)}}, {CU, R"({"track":1,"reset":true,"circles":[)" + one62 + "]}"}, A, ""},
        {"no track: applied", {}, {CU, R"({"reset":true,"circles":[)" + one62 + "]}"}, B, ""},
        {"non-object payload ignored", {}, {CU, "[1,2]"}, "", ""},
        {"circles not an array ignored", {}, {CU, R"({"track":0,"circles":{}})"}, "", ""},
        {"notes length wins over subdivision", {},
         {CU, circleMsg(R"({"subdivisions":[{"subdivision":8,"notes":[{"value":1,"velocity":2,"active":false},{"value":3,"velocity":4,"active":true},{"value":5,"velocity":6,"active":true,"duration":2}]}]})")},
         "(3:2:[1.2.0.4 3.4.1.4 5.6.1.2]@-1)", ""},
        {"empty notes: subdivision rests", {}, {CU, circleMsg(R"({"subdivisions":[{"subdivision":3,"notes":[],"mod":"mute"}]})")},
         "(3:1:[0.0.0.4 0.0.0.4 0.0.0.4]@-1)", ""},
        {"no notes, no count: four rests", {}, {CU, circleMsg(R"({"subdivisions":[{"mod":"solo"}]})")},
         "(4:0:[0.0.0.4 0.0.0.4 0.0.0.4 0.0.0.4]@-1)", ""},
        {"mod Solo is normal", {}, {CU, circleMsg(R"({"subdivisions":[{"subdivision":1,"mod":"Solo"}]})")}, "(1:2:[0.0.0.4]@-1)", ""},
        {"missing subdivisions: no divisions", {}, {CU, circleMsg(R"({"mute":false})")}, "()", ""},
        {"oversized count refused", {{CU, circleMsg(one61)}},
         {CU, circleMsg(R"({"subdivisions":[{"subdivision":1025}]})")}, A,
         red + "Invalid subdivision count in CircleUpdated event: 1025" + end},
        {"negative count refused", {{CU, circleMsg(one61)}},
         {CU, replaceAll(R"({"subdivisions":[{"subdivision":-1}]})")}, A,
         red + "Invalid subdivision count in CircleUpdated event: -1" + end},
        {"note without value ignored", {{CU, circleMsg(one61)}},
         {CU, circleMsg(R"({"subdivisions":[{"notes":[{"velocity":1,"active":true}]}]})")}, A, ""},
        {"subdivision not an object: type error", {{CU, circleMsg(one61)}}, {CU, circleMsg(R"({"subdivisions":[5]})")}, A, "", true},
        {"note not an object: type error", {}, {CU, circleMsg(R"({"subdivisions":[{"notes":["x"]}]})")}, "", "", true},
        {"mod not a string: type error", {}, {CU, circleMsg(R"({"subdivisions":[{"mod":1}]})")}, "", "", true},
        {"velocity as float out of int range: type error", {},
         {CU, circleMsg(R"({"subdivisions":[{"notes":[{"value":60,"velocity":1e30,"active":true}]}]})")}, "", "", true},

        // SubdivisionUpdated
        {"new and deleted: added", {{CU, circleMsg(two)}},
         {SU, R"({"track":0,"circle":0,"sub_id":0,"subdivision":1,"new":true,"deleted":true,"notes":[{"value":64}]})"},
         "(1:2:[61.100.1.4]@-1 1:2:[62.100.1.4]@-1 1:2:[64.100.1.4]@-1)", ""},
        {"new without notes: rests, last place, normal", {{CU, circleMsg(two)}},
         {SU, R"({"circle":0,"sub_id":0,"subdivision":5,"new":true,"mute":true})"},
         "(1:2:[61.100.1.4]@-1 1:2:[62.100.1.4]@-1 5:2:[0.0.0.4 0.0.0.4 0.0.0.4 0.0.0.4 0.0.0.4]@-1)", ""},
        {"new with partial notes", {{CU, circleMsg(one61)}},
         {SU, R"({"circle":0,"sub_id":9,"subdivision":2,"new":true,"notes":[{"velocity":7,"active":false,"duration":1},{}]})"},
         "(1:2:[61.100.1.4]@-1 2:2:[60.7.0.1 60.100.1.4]@-1)", ""},
        {"delete division 0", {{CU, circleMsg(two)}}, {SU, R"({"circle":0,"sub_id":0,"subdivision":1,"deleted":true})"}, B, ""},
        {"delete out of range", {{CU, circleMsg(two)}}, {SU, R"({"circle":0,"sub_id":5,"subdivision":1,"deleted":true})"},
         AB, red + "Invalid division index in SubdivisionUpdated delete event: 5" + end},
        {"circle out of range", {{CU, circleMsg(two)}}, {SU, R"({"circle":3,"sub_id":0,"subdivision":1,"new":true})"},
         AB, red + "Invalid circle index in SubdivisionUpdated event: 3" + end},
        {"change out of range: silent", {{CU, circleMsg(two)}},
         {SU, R"({"circle":0,"sub_id":2,"subdivision":1,"notes":[]})"}, AB, ""},
        {"change in place: solo wins, count and notes from two keys", {{CU, circleMsg(two)}},
         {SU, R"({"circle":0,"sub_id":1,"subdivision":4,"solo":true,"mute":true,"notes":[{"value":70,"velocity":5,"active":false}]})"},
         "(1:2:[61.100.1.4]@-1 4:0:[70.5.0.4]@-1)", ""},
        {"change in place: mute", {{CU, circleMsg(two)}},
         {SU, R"({"circle":0,"sub_id":0,"subdivision":1,"solo":false,"mute":true,"notes":[{"value":70,"velocity":5,"active":true,"duration":8}]})"},
         "(1:1:[70.5.1.8]@-1 1:2:[62.100.1.4]@-1)", ""},
        {"change in place: null notes empty the division", {{CU, circleMsg(two)}},
         {SU, R"({"circle":0,"sub_id":0,"subdivision":1,"notes":null})"}, "(1:2:[]@-1 1:2:[62.100.1.4]@-1)", ""},
        {"change in place: notes as object members", {{CU, circleMsg(one61)}},
         {SU, R"({"circle":0,"sub_id":0,"subdivision":1,"notes":{"a":{"value":1,"velocity":2,"active":true}}})"},
         "(1:2:[1.2.1.4]@-1)", ""},
        {"change in place without notes ignored", {{CU, circleMsg(two)}}, {SU, R"({"circle":0,"sub_id":0,"subdivision":3})"}, AB, ""},
        {"change in place: notes a number is a type error", {{CU, circleMsg(two)}},
         {SU, R"({"circle":0,"sub_id":0,"subdivision":3,"notes":7})"}, AB, "", true},
        {"missing sub_id ignored", {{CU, circleMsg(two)}}, {SU, R"({"circle":0,"subdivision":1,"new":true})"}, AB, ""},
        {"other track ignored", {{CU, circleMsg(two)}}, {SU, R"({"track":2,"circle":0,"sub_id":0,"subdivision":1,"deleted":true})"}, AB, ""},
        {"new oversized count refused", {{CU, circleMsg(two)}},
         {SU, R"({"circle":0,"sub_id":0,"subdivision":100000000,"new":true})"}, AB,
         red + "Invalid subdivision count in SubdivisionUpdated event: 100000000" + end},
        {"new negative count refused", {{CU, circleMsg(two)}}, {SU, R"({"circle":0,"sub_id":0,"subdivision":-4,"new":true})"}, AB,
         red + "Invalid subdivision count in SubdivisionUpdated event: -4" + end},
        {"changed oversized count refused", {{CU, circleMsg(two)}},
         {SU, R"({"circle":0,"sub_id":0,"subdivision":2000,"notes":[]})"}, AB,
         red + "Invalid subdivision count in SubdivisionUpdated event: 2000" + end},
        {"new note not an object: type error", {{CU, circleMsg(two)}},
         {SU, R"({"circle":0,"sub_id":0,"subdivision":1,"new":true,"notes":[true]})"}, AB, "", true},

        // NoteUpdated
        {"note index out of range", {{CU, circleMsg(four)}}, {NU, R"({"circle":0,"subdivision":0,"note":7,"midi":1})"},
         F, red + "Invalid note index in NoteUpdated event: 7" + end},
        {"note index -1", {{CU, circleMsg(four)}}, {NU, R"({"circle":0,"subdivision":0,"note":-1})"},
         F, red + "Invalid note index in NoteUpdated event: 18446744073709551615" + end},
        {"division index out of range", {{CU, circleMsg(four)}}, {NU, R"({"circle":0,"subdivision":1,"note":0})"},
         F, red + "Invalid division index in NoteUpdated event: 1" + end},
        {"circle index out of range", {{CU, circleMsg(four)}}, {NU, R"({"circle":4,"subdivision":9,"note":9})"},
         F, red + "Invalid circle index in NoteUpdated event: 4" + end},
        {"only active changes", {{CU, circleMsg(four)}}, {NU, R"({"circle":0,"subdivision":0,"note":2,"active":false})"},
         "(4:2:[60.1.1.4 62.2.1.4 64.3.0.4 65.4.1.1]@-1)", ""},
        {"every field", {{CU, circleMsg(four)}},
         {NU, R"({"track":0,"circle":0,"subdivision":0,"note":3,"midi":72,"velocity":90,"active":true,"durationStep":16})"},
         "(4:2:[60.1.1.4 62.2.1.4 64.3.1.4 72.90.1.16]@-1)", ""},
        {"fractional index truncated", {{CU, circleMsg(four)}}, {NU, R"({"circle":0.2,"subdivision":0,"note":1.7,"midi":50})"},
         "(4:2:[60.1.1.4 50.2.1.4 64.3.1.4 65.4.1.1]@-1)", ""},
        {"velocity string: nothing changes", {{CU, circleMsg(four)}},
         {NU, R"({"circle":0,"subdivision":0,"note":0,"midi":99,"velocity":"loud"})"}, F, "", true},
        {"huge float index: type error", {{CU, circleMsg(four)}}, {NU, R"({"circle":0,"subdivision":0,"note":1e30,"midi":1})"}, F, "", true},
        {"huge float track: type error", {{CU, circleMsg(four)}}, {NU, R"({"track":-1e300,"circle":0,"subdivision":0,"note":0,"midi":1})"}, F, "", true},
        {"missing note key ignored", {{CU, circleMsg(four)}}, {NU, R"({"circle":0,"subdivision":0,"midi":1})"}, F, ""},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dispatcher and sequencer per case keep the circles of one case out of the next.
        Fixture f;
        for (const auto& m : c.setup) deliver(f.dispatcher, m.type, json::parse(m.payload));
        // Started after the setup so that err holds the text of the tested message alone.
        testing::internal::CaptureStderr();
        bool threw = false;
        try {
            deliver(f.dispatcher, c.message.type, json::parse(c.message.payload));
        } catch (const json::type_error&) {
            threw = true;
        }
        // Read after the try block so that capture also ends when the handler threw. GoogleTest
        // allows one stderr capture at a time, so an open one would break the next case.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(threw, c.typeError);
        // Compared after a throw as well, which shows that a failed message leaves no half-made
        // change behind.
        EXPECT_EQ(dump(*f.seq), c.circles);
        EXPECT_EQ(err, c.err);
    }
}

TEST(PolyrhythmicMessages, LargestStepCountIsAccepted) {
    Fixture f;
    // 1024 is the upper limit itself; the table has 1025 refused. Neither message brings notes, so
    // both divisions are filled with 1024 rests, once through each of the two ways to add a
    // division.
    deliver(f.dispatcher, "CircleUpdated", json::parse(circleMsg(R"({"subdivisions":[{"subdivision":1024}]})")));
    deliver(f.dispatcher, "SubdivisionUpdated", json::parse(R"({"circle":0,"sub_id":0,"subdivision":1024,"new":true})"));
    ASSERT_EQ(f.seq->circles->value.size(), 1u);
    ASSERT_EQ(f.seq->circles->value[0].divisions.size(), 2u);
    for (const auto& d : f.seq->circles->value[0].divisions) {
        EXPECT_EQ(d.subdivision, 1024);
        EXPECT_EQ(d.notes.size(), 1024u);
    }
}

TEST(PolyrhythmicMessages, TrackFilterAcrossSequencers) {
    // Declared before the two sequencers so that it outlives them and their handlers can still be
    // removed.
    Engine::EventDispatcher dispatcher(nullptr, nullptr);
    auto a = ModuleFactory::instance().create("polyrhythmic_sequencer", &dispatcher);
    auto b = ModuleFactory::instance().create("polyrhythmic_sequencer", &dispatcher);
    auto* s0 = dynamic_cast<PolyrhythmicSequencerModule*>(a.get());
    auto* s1 = dynamic_cast<PolyrhythmicSequencerModule*>(b.get());
    s0->sequencerTrackIndex = 0;
    s1->sequencerTrackIndex = 1;
    // Names no track, so both sequencers apply it and start from the same four notes. The next
    // message names track 1 and changes s1 alone, which leaves 60 in s0 and 40 in s1.
    deliver(dispatcher, "CircleUpdated", json::parse(R"({"reset":true,"circles":[)" + four + "]}"));
    deliver(dispatcher, "NoteUpdated", json::parse(R"({"track":1,"circle":0,"subdivision":0,"note":0,"midi":40})"));
    EXPECT_EQ(s0->circles->value[0].divisions[0].notes[0].note, 60);
    EXPECT_EQ(s1->circles->value[0].divisions[0].notes[0].note, 40);
    deliver(dispatcher, "NoteUpdated", json::parse(R"({"circle":0,"subdivision":0,"note":0,"midi":41})"));
    EXPECT_EQ(s0->circles->value[0].divisions[0].notes[0].note, 41);
    EXPECT_EQ(s1->circles->value[0].divisions[0].notes[0].note, 41);

    // Destroying a sequencer removes its handlers.
    b.reset();
    for (const char* type : {"CircleUpdated", "NoteUpdated", "SubdivisionUpdated", "sync"})
        EXPECT_EQ(dispatcher.handlers[type].size(), 1u) << type;
}

TEST(PolyrhythmicMessages, EditsInPlaceKeepMemoryReplacementsReset) {
    Fixture f;
    deliver(f.dispatcher, "CircleUpdated", json::parse(circleMsg(two)));
    Engine::Core::AudioContext ctx{};
    f.seq->holdPhase = true;
    // Both divisions have a single step, so a pass at this phase writes step 0 into their memory.
    // The -1 of an unplayed division is gone, and a later reset can be seen.
    f.seq->phase = 0.1;
    f.seq->process(ctx);
    ASSERT_EQ(f.seq->circles->value[0].divisions[1].lastStep, 0);
    // Editing a note or changing a division in place must not touch lastStep; with it back at -1
    // the current step would trigger again in the middle of playing.
    deliver(f.dispatcher, "NoteUpdated", json::parse(R"({"circle":0,"subdivision":1,"note":0,"active":false})"));
    deliver(f.dispatcher, "SubdivisionUpdated",
            json::parse(R"({"circle":0,"sub_id":0,"subdivision":1,"notes":[{"value":1,"velocity":1,"active":true}]})"));
    EXPECT_EQ(f.seq->circles->value[0].divisions[0].lastStep, 0);
    EXPECT_EQ(f.seq->circles->value[0].divisions[1].lastStep, 0);
    // Replacing the circle builds new divisions, so the memory starts over at -1 even though the
    // notes are the same as in the first message.
    deliver(f.dispatcher, "CircleUpdated", json::parse(circleMsg(two)));
    EXPECT_EQ(f.seq->circles->value[0].divisions[0].lastStep, -1);
}

TEST(PolyrhythmicMessages, SyncSetsTempoAndWrapsPhase) {
    struct Row {
        std::string payload;
        float cpm;
        double phase;
        std::string err;
        bool typeError;
    };
    // The tempo is cut to a whole number, 60.9 to 60, and the phase is wrapped into 0 to 1, so
    // 1.25 becomes 0.25 and -0.25 becomes 0.75. Without playhead_phase the phase stays as it was.
    // The log line comes after both, so a bad phase stops it although the tempo has changed.
    const Row rows[] = {
        {R"({"bpm":120,"playhead_phase":1.25,"track":7})", 120.0f, 0.25, "Sync event received: BPM set to 120\n", false},
        {R"({"bpm":90,"playhead_phase":-0.25})", 90.0f, 0.75, "Sync event received: BPM set to 90\n", false},
        {R"({"bpm":60.9})", 60.0f, 0.5, "Sync event received: BPM set to 60\n", false},
        {R"({"playhead_phase":0.1})", 30.0f, 0.5, "", false},                  // no bpm: ignored
        {R"({"bpm":100,"playhead_phase":"x"})", 100.0f, 0.5, "", true},        // tempo already stored
        {R"({"bpm":1e40})", 30.0f, 0.5, "", true},
        {R"([120])", 30.0f, 0.5, "", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.payload);
        // Track 3 differs from the "track":7 in the first row, which is applied all the same: sync
        // doesn't filter by track.
        Fixture f(3);
        // Differs from the wrapped phases in the rows, so an untouched phase can be told from a
        // stored one.
        f.seq->phase = 0.5;
        testing::internal::CaptureStderr();
        bool threw = false;
        try {
            deliver(f.dispatcher, "sync", json::parse(r.payload));
        } catch (const json::type_error&) {
            threw = true;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err);
        EXPECT_EQ(threw, r.typeError);
        EXPECT_EQ(f.seq->cpm->value, r.cpm);
        EXPECT_DOUBLE_EQ(f.seq->phase, r.phase);
    }
}
