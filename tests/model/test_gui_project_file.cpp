/*
 * Exercises saving a project to a JSON file and loading it back through ProjectData, using real
 * files in a scratch working directory. The fixture moves into that directory and fills a store
 * with the demo project; the tests then save, rewrite or damage project_save.json, load it again
 * and compare whole projects, stderr text and the files left on disk. Helpers build project texts
 * around one pattern, one slot or one deeply nested value. Relative paths are used nearly
 * throughout, so the tests depend on the fixture's set-up having run first. Capturing stderr
 * surrounds just the call whose messages are checked.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <string>

#include <lvgl.h>
#include <nlohmann/json.hpp>

#include "gui/LVGL/v3/PresetLibrary.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "ModelTestSupport.hpp"

using namespace GUI::V3;
using ModelTest::readFile;
using ModelTest::writeFile;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A minimal project file around the given members of one pattern's track.
std::string projectWith(const std::string& rootExtra, const std::string& note = R"("active": true, "value": 61, "velocity": 90, "durationStep": 2)",
                        const std::string& subdivisionExtra = R"("subdivision": 4)",
                        const std::string& trackExtra = R"("noteMode": 0)") {
    // The arguments are bare member lists, pasted between braces that are already here. rootExtra
    // stands before "patterns" and so has to end in its own comma; the others must not. No
    // "instruments" member is written, so a load has to fill the slots by itself.
    return R"({"bpm": 100, )" + rootExtra + R"("patterns": [{"id": 0, "sequences": [{)" + trackExtra +
           R"(, "circles": [{"mute": false, "solo": false, "subdivisions": [{)" + subdivisionExtra +
           R"(, "mute": false, "solo": false, "notes": [{)" + note + "}]}]}]}]}]}";
}

// Indexes every level without a check, so it suits projects loaded from projectWith, where each
// list holds exactly one element.
const Note& firstNote(const Project& p) { return p.patterns[0].sequences[0].circles[0].subdivisions[0].notes[0]; }

// `levels` arrays one inside the other.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A project whose one slot carries a saved value nested `levels` deep; the
// whole text is nested levels + 7 deep.
std::string projectWithNestedValue(std::size_t levels) {
    // The seven outer levels are the root, the instruments list, the slot, the preset, the modules
    // list, the module and its params. With levels = 57 the text is therefore 64 deep.
    return R"({"bpm": 120, "instruments": [{"id": 0, "type": 0, "preset": {"fileName": "x.json", "modules": [{"name": "m", "params": {"k": )" +
           nested(levels) + "}}]}}]}";
}

// Scratch directory two levels deep, so the preset directory search stays inside it.
class ProjectFile : public ::testing::Test {
protected:
    // Runs once, before the first fixture object of this suite, so LVGL is initialised before the
    // store member is constructed.
    static void SetUpTestSuite() { lv_init(); }

    void SetUp() override {
        // /proc/self/exe resolves to the running test binary. If a presets folder lies beside it,
        // the skip returns from SetUp before anything is created, and the test body does not run.
        const fs::path own = fs::canonical("/proc/self/exe").parent_path() / "presets";
        if (fs::is_directory(own)) GTEST_SKIP() << own << " would take the place of the test's presets";
        // Built here rather than in the member list so that the skip above comes first. The
        // relative paths below, "presets" included, resolve against this directory, so nothing may
        // be created before this line.
        cwd.emplace(dir / "a" / "b" / "work");
        fs::create_directories("presets");
        // Tests index deep into patterns, tracks and notes without checks, so the store needs a
        // fully populated project from the start.
        store.setProject(store.createDemoProject());
    }

    // Writes into the presets folder of the scratch directory. A later project load picks the file
    // up; the tests need no separate library call for that.
    void addPreset(const std::string& file, const std::string& text) { writeFile(fs::path("presets") / file, text); }

    std::string saveText() {
        store.saveProjectToFile("project_save.json");
        return readFile("project_save.json");
    }

    // Saves the store, loads it into a fresh store and returns that project.
    Project roundTrip() {
        // A second ProjectData does the loading, so the result comes from the file and cannot be
        // state left in the first store.
        store.saveProjectToFile("project_save.json");
        ProjectData other;
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_TRUE(other.loadProjectFromFile("project_save.json"));
        return other.getProject();
    }

    // Lists the names directly in the working directory, without subfolder contents. Temporary or
    // backup files left by a save show up here.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename() != "presets") names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so sorting makes the comparison with a literal
        // list reliable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order: the store first, then the working directory object,
    // and the temporary directory last. Keep dir declared before cwd, which points into it.
    ModelTest::TempDir dir;
    std::optional<ModelTest::WorkingDirectory> cwd;
    ProjectData store;
};

// Modules are written as osc, filter, amp but are expected back in name order, so index 0 is amp,
// 1 is filter and 2 is osc. The cutoff value 500 differs from its default 450 so that a test can
// tell which of the two was used.
const char* const synthPreset = R"({"name": "Synth",
    "modules": [{"name": "osc", "params": {"wave": "saw"}}, {"name": "filter", "params": {"cutoff": 500}},
                {"name": "amp", "params": {"attack": 0.1, "decay": 0.2, "sustain": 0.5, "release": 0.3}}],
    "params": {"osc": {"wave": {"type": "select", "name": "Wave", "x": 1, "y": 2, "options": ["sine", "saw", "square"]}},
               "filter": {"cutoff": {"type": "knob", "name": "Cutoff", "x": 3, "y": 4, "min": 20, "max": 8000, "default": 450}},
               "amp": {"env": {"type": "ADSR", "name": "Env", "x": 5, "y": 6}}}})";

}  // namespace

// Pins the exact text of a saved demo project: keys in alphabetical order, four spaces of
// indentation and an empty pattern list, since no track differs from its default.
TEST_F(ProjectFile, DemoProjectText) {
    const std::string text = saveText();
    const std::string slot =
        "        {\n"
        "            \"id\": 0,\n"
        "            \"preset\": {\n"
        "                \"fileName\": \"\",\n"
        "                \"modules\": [],\n"
        "                \"name\": \"\",\n"
        "                \"params\": {}\n"
        "            },\n"
        "            \"type\": 0\n"
        "        },\n";
    // rfind with position 0 can match at the very start only, which makes this a prefix test. Just
    // the first slot is compared as text; the ids of all eight are checked on the parsed JSON
    // below.
    EXPECT_EQ(text.rfind("{\n    \"bpm\": 120,\n    \"instruments\": [\n" + slot, 0), 0u) << text.substr(0, 400);
    const std::string end =
        "    ],\n    \"isPlaying\": false,\n    \"patterns\": [],\n    \"playbackOrder\": [],\n    \"playheadPhase\": 0.0\n}";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << "no newline after the closing brace";
    const json saved = json::parse(text);
    ASSERT_EQ(saved["instruments"].size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(saved["instruments"][i]["id"], i);

    ProjectData loaded;
    ASSERT_TRUE(loaded.loadProjectFromFile("project_save.json"));
    // The file holds no patterns, yet the loaded project equals the demo project, so the load has
    // to fill in the default patterns.
    EXPECT_EQ(loaded.getProject(), store.createDemoProject());
}

// Changes values at several depths, then checks both what is written and what comes back. The
// written lists are cut after the last changed element, and the load has to restore the rest as
// defaults.
TEST_F(ProjectFile, ChangedProjectRoundTrip) {
    Project& p = store.getProject();
    p.bpm = 97;
    p.playheadPhase = 0.5;
    p.isPlaying = true;
    p.playbackOrder = {2, 0, 1};
    p.sampleRate = 48000.0;
    p.bufferSize = 512;
    // One changed note in track 5 of pattern 2 forces tracks 0 to 5 into the file, hence the six
    // sequences expected below. Patterns 0 and 1 are then written with empty track lists to keep
    // the positions right.
    p.patterns[2].sequences[5].circles[0].subdivisions[0].notes[2].value = 72;
    Sequence& track = p.patterns[4].sequences[0];
    track.noteMode = 3;
    // The copy is made before either circle is changed, so the mute on circle 1 and the solo on
    // circle 0 stay separate and a mix-up of the two would show.
    track.circles.push_back(track.circles[0]);
    track.circles[1].mute = true;
    // Taken after the push_back, which may move the circles and would leave an earlier reference
    // dangling.
    SubDivision& sub = track.circles[1].subdivisions[0];
    sub.subdivision = 3;
    sub.solo = true;
    // The notes beyond step three still count as data: the comparison at the end expects all five
    // to come back.
    sub.notes.push_back(Note{false, 0, 127, 8});  // five notes for three steps
    track.circles[0].solo = true;
    p.instruments[3].type = 2;

    const json saved = json::parse(saveText());
    // The last change is in pattern 4, so patterns 0 to 4 are written and 5 to 7 are left out.
    ASSERT_EQ(saved["patterns"].size(), 5u) << "patterns up to the last with a changed track";
    EXPECT_TRUE(saved["patterns"][0]["sequences"].empty());
    EXPECT_TRUE(saved["patterns"][1]["sequences"].empty());
    EXPECT_EQ(saved["patterns"][2]["sequences"].size(), 6u);
    EXPECT_EQ(saved["patterns"][4]["sequences"][0]["circles"][1]["subdivisions"][0]["notes"].size(), 5u);

    ProjectData loaded;
    ASSERT_TRUE(loaded.loadProjectFromFile("project_save.json"));
    Project want = p;
    // Four fields are not expected to survive a load. Playback position and play state come back
    // as stopped at zero, although both are in the file, and the audio settings come back as 44100
    // and 256 instead of the 48000 and 512 set above.
    want.playheadPhase = 0.0;
    want.isPlaying = false;
    want.sampleRate = 44100.0;
    want.bufferSize = 256;
    EXPECT_EQ(loaded.getProject(), want);
}

// Covers input that is accepted but altered on the way in: fractions are cut off, integers wrap to
// the width of the field, booleans become 0 or 1, and lists may be null or objects.
TEST_F(ProjectFile, LoadConversions) {
    struct Case {
        std::string text;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*check)(const Project&);
    };
    const Case cases[] = {
        {R"({"bpm": 128.9})", [](const Project& p) { EXPECT_EQ(p.bpm, 128u); }},
        {R"({"bpm": 90, "playheadPhase": 0.5, "isPlaying": true, "patterns": null, "instruments": null})",
         [](const Project& p) {
             EXPECT_EQ(p.playheadPhase, 0.0);
             EXPECT_FALSE(p.isPlaying);
             // A null pattern list is treated like a missing one: the eight default patterns
             // stand, without a track that differs from its default.
             EXPECT_EQ(p.patterns.size(), 8u);
             EXPECT_EQ(significantSequenceCount(p.patterns[0]), 0u);
         }},
        {R"({"bpm": 90} {"bpm": "second value ignored")", [](const Project& p) { EXPECT_EQ(p.bpm, 90u); }},
        {projectWith("", R"("active": true, "value": 300, "velocity": true, "durationStep": 12.7)"),
         [](const Project& p) {
             // The integer 300 wraps in eight bits: 300 - 256 = 44. A floating-point number out of
             // range is refused instead, as 256.0 in the failure table shows.
             EXPECT_EQ(firstNote(p).value, 44);
             EXPECT_EQ(firstNote(p).velocity, 1);
             EXPECT_EQ(firstNote(p).durationStep, 12);
         }},
        {projectWith("", R"("active": false, "value": -1, "velocity": 0, "durationStep": 0)", R"("subdivision": true)",
                     R"("noteMode": 258)"),
         [](const Project& p) {
             // -1 wraps to 255 in an unsigned byte.
             EXPECT_EQ(firstNote(p).value, 255);
             // 258 - 256 = 2, the same wrap for the note mode.
             EXPECT_EQ(p.patterns[0].sequences[0].noteMode, 2);
             EXPECT_EQ(p.patterns[0].sequences[0].circles[0].subdivisions[0].subdivision, 1);
         }},
        {R"({"bpm": 1, "playbackOrder": [3, 1.5], "patterns": {"b": {"id": 9, "sequences": []}, "a": {"id": 7, "sequences": {"x": {"noteMode": 5, "circles": null}}}}})",
         [](const Project& p) {
             // The fraction is dropped, so [3, 1.5] becomes 3, 1.
             EXPECT_EQ(p.playbackOrder, (std::vector<uint64_t>{3, 1}));
             // The file gives id 7 to the pattern that ends up first; ids follow position after a
             // load and not the saved number.
             EXPECT_EQ(p.patterns[0].id, 0u) << "renumbered";
             // The pattern under "a" comes first although "b" is written before it, so its track
             // with note mode 5 lands in pattern 0.
             EXPECT_EQ(p.patterns[0].sequences[0].noteMode, 5) << "an object list is read in key order";
             // Null circles leave the track with its one default circle.
             EXPECT_EQ(p.patterns[0].sequences[0].circles.size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        writeFile("project_save.json", c.text);
        ProjectData loaded;
        ASSERT_TRUE(loaded.loadProjectFromFile("project_save.json")) << c.text;
        c.check(loaded.getProject());
        // None of the texts holds an instrument array, so the eight slots have to come from the
        // load itself.
        EXPECT_EQ(loaded.getProject().instruments.size(), 8u);
    }
}

// A load is all or nothing: a fault found anywhere, even in the last slot field read, must leave
// the project and the selection exactly as they were.
TEST_F(ProjectFile, LoadFailuresLeaveTheStore) {
    struct Case {
        std::string text;
        // A fragment of the reason on stderr. It ties each text to its own fault, so a load that
        // fails for a different reason does not pass.
        std::string logged;
    };
    // A missing member reads as null, which is why the first text complains about null. Some
    // numbers sit just outside a range: -2147483649 is one below the smallest 32-bit int, and
    // 4294967298 is 2^32 + 2, which would turn into a plausible 2 if its upper bits were cut off.
    // The nested texts are 58 + 7 = 65 and 175007 levels deep, so both exceed the limit of 64.
    const Case cases[] = {
        {R"({"patterns": []})", "type must be number, but is null"},
        {R"({"bpm": "fast"})", "type must be number, but is string"},
        {R"({"bpm": true})", "type must be number"},
        {R"({"bpm": -1})", "does not fit"},
        {R"({"bpm": -3.5})", "does not fit"},
        {R"({"bpm": 1e20})", "does not fit"},
        {R"({"bpm": 120, "playbackOrder": null})", "type must be array"},
        {R"({"bpm": 120, "playbackOrder": [-2]})", "does not fit"},
        {R"({"bpm": 120, "patterns": 5})", "type must be array"},
        {R"({"bpm": 120, "patterns": [7]})", "type must be object"},
        {R"({"bpm": 120, "patterns": [{"id": 0}]})", "sequences"},
        {R"({"bpm": 120, "instruments": [{"id": 0, "type": 0}]})", "type must be object, but is null"},
        {R"({"bpm": 120, "instruments": [{"id": 0, "type": 0, "preset": {"name": 5}}]})", "type must be string"},
        {R"({"bpm": 120, "instruments": [{"id": 0, "type": 1e12, "preset": {}}]})", "does not fit"},
        {R"({"bpm": 120, "instruments": [{"id": 0, "type": 0, "preset": {"params": {"m": {"k": {"type": "knob", "x": 1e20}}}}}]})", "does not fit"},
        {R"({"bpm": 120, "instruments": [{"id": 0, "type": 0, "preset": {"params": {"m": {"k": {"type": 3}}}}}]})", "type must be string"},
        {R"({"bpm": 120, "instruments": [{"id": 0, "type": 0, "preset": {"params": {"m": {"k": {"type": "knob", "min": "low"}}}}}]})", "type must be number"},
        {R"({"bpm": 120, "instruments": [{"id": 0, "type": 0, "preset": {"params": {"m": {"k": 4}}}}]})", "type must be object"},
        {R"({"bpm": 120, "instruments": [{"id": 0, "type": 0, "preset": {"modules": [{"name": 2}]}}]})", "type must be string"},
        {projectWith("", R"("active": 1, "value": 60, "velocity": 100, "durationStep": 1)"), "type must be boolean, but is number"},
        {projectWith("", R"("active": true, "value": 1e12, "velocity": 100, "durationStep": 1)"), "does not fit"},
        {projectWith("", R"("active": true, "value": 256.0, "velocity": 100, "durationStep": 1)"), "does not fit"},
        {projectWith("", R"("active": true, "velocity": 100, "durationStep": 1)"), "type must be number, but is null"},
        {projectWith("", R"("active": true, "value": 60, "velocity": 100, "durationStep": 1)", R"("subdivision": 3e9)"), "does not fit"},
        {projectWith("", R"("active": true, "value": 60, "velocity": 100, "durationStep": 1)", R"("subdivision": -2147483649)"), "does not fit"},
        {projectWith("", R"("active": true, "value": 60, "velocity": 100, "durationStep": 1)", R"("subdivision": 4)", R"("noteMode": 4294967298)"), "does not fit"},
        {projectWith("", R"("active": true, "value": 60, "velocity": 100, "durationStep": 1)", R"("subdivision": 4)", R"("noteMode": 1e12)"), "does not fit"},
        {"[1, 2]", "type must be object, but is array"},
        {R"({"bpm": 120 // tempo
           })", "parse"},
        {"", "parse"},
        {projectWithNestedValue(58), "nesting deeper than 64 levels"},
        {projectWithNestedValue(175000), "nesting deeper than 64 levels"},
    };
    // This is a reference to the live project in the store, so the changes made through it are the
    // state the failed loads must not touch.
    Project& before = store.getProject();
    // No text in the table uses 77 as its tempo, so a partly applied load would be visible.
    before.bpm = 77;
    store.setSelectedPattern(3);
    store.setSelectedNote(0, 2);
    // A real copy. Comparing the store with the reference above would compare the project with
    // itself.
    const Project kept = before;
    for (const Case& c : cases) {
        // The same store goes through all the failures in turn, so damage done by one case would
        // also show up in those after it.
        writeFile("project_save.json", c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(store.loadProjectFromFile("project_save.json")) << c.text;
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The common prefix proves that the error went through the load's own reporting; the next
        // check looks for the particular cause.
        EXPECT_NE(err.find("Erreur lors du chargement du projet: "), std::string::npos) << c.text;
        EXPECT_NE(err.find(c.logged), std::string::npos) << c.text << "\n" << err;
        EXPECT_EQ(store.getProject(), kept) << c.text;
        EXPECT_EQ(store.getUIState().selectedPattern, 3);
        EXPECT_EQ(store.getUIState().selectedStep, 2);
    }

    ::testing::internal::CaptureStderr();
    // A file that cannot be opened is reported with a different message from one that opens but
    // has bad contents.
    EXPECT_FALSE(store.loadProjectFromFile("absent.json"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Impossible d'ouvrir le fichier pour lecture: absent.json"),
              std::string::npos);
}

// The accepting side of the depth limit: 57 + 7 = 64 levels load, while one level more is in the
// failure table.
TEST_F(ProjectFile, NestingUpToTheLimitLoads) {
    writeFile("project_save.json", projectWithNestedValue(57));
    EXPECT_TRUE(store.loadProjectFromFile("project_save.json"));
}

// Shows how a saved slot finds its preset: by file name or name in the library, otherwise rebuilt
// from the descriptors stored in the project. Presets are added after SetUp and not loaded by
// hand, so the project load has to read the folder.
TEST_F(ProjectFile, SlotsMatchLibraryPresetsOrAreRebuilt) {
    addPreset("synth.json", synthPreset);
    // Written second, yet it counts as the earlier preset for slot 2 below, so library order is
    // not the order in which the files were created.
    addPreset("other.json", R"({"name": "Other", "params": {"m": {}}})");
    // Every entry carries id 0, so its place in the array is what decides the slot it fills.
    const std::string slot = R"({"id": 0, "type": 0, "preset": )";
    writeFile("project_save.json",
              R"({"bpm": 120, "instruments": [)" +
                  // 0: found by file name; saved values applied on top.
                  slot + R"({"fileName": "synth.json", "name": "Renamed", "modules": [
                      {"name": "osc", "params": {"wave": 2}}, {"name": "filter", "params": {"cutoff": "loud"}},
                      {"name": "amp", "params": {"attack": 1.5, "sustain": "x"}}, {"name": "ghost", "params": {"a": 1}}]}}, )" +
                  // 1: unknown file name, known name: the library preset and its file name.
                  slot + R"({"fileName": "moved.json", "name": "Synth", "modules": [{"name": "filter", "parameters": [{"key": "cutoff", "value": 800}, {"key": "env", "type": "adsr", "attack": 0.2}]}]}}, )" +
                  // 2: an earlier preset matching by name wins over a later one by file name.
                  slot + R"({"fileName": "synth.json", "name": "Other"}}, )" +
                  // 3: an empty slot stays empty.
                  slot + R"({"fileName": "", "name": "", "modules": [], "params": {}}}, )" +
                  // 4: no longer in the library: rebuilt from the saved descriptors.
                  slot + R"({"fileName": "gone.json", "modules": [{"name": "z", "params": {"wave": "tri", "cut": 5}}, {"name": "a", "params": {}}],
                      "params": {"z": {"wave": {"type": "select", "name": "W", "options": ["sin", "tri"], "x": 7, "y": true},
                                       "cut": {"type": "knob", "name": "C", "min": 1, "max": 9, "x": 0, "y": 0},
                                       "odd": {"type": "dial"}},
                                 "a": {"wave": {"type": "select", "options": ["p", "q"]}},
                                 "n": null, "arr": [{"type": "knob", "value": 0.25}]}}})"
                  "]}");
    ASSERT_TRUE(store.loadProjectFromFile("project_save.json"));
    const auto& slots = store.getProject().instruments;

    const InstrumentPreset& byFile = slots[0].preset;
    // The library's name replaces the saved "Renamed"; saved parameter values are applied, but the
    // saved name is not.
    EXPECT_EQ(byFile.name, "Synth");
    EXPECT_EQ(byFile.fileName, "synth.json");
    // The saved "ghost" module has no counterpart in the library preset and adds nothing.
    ASSERT_EQ(byFile.modules.size(), 3u);  // amp, filter, osc
    // A number saved for a select is an index counted from zero: 2 picks the third of sine, saw,
    // square.
    EXPECT_EQ(std::get<PresetSelectParameter>(byFile.modules[2].parameters[0]).value, "square");
    // The value stays at the 500 of the library preset; it does not fall back to the descriptor's
    // default of 450.
    EXPECT_EQ(std::get<PresetKnobParameter>(byFile.modules[1].parameters[0]).value, 500.0) << "a string is no knob value";
    const auto& env = std::get<PresetADSRParameter>(byFile.modules[0].parameters[0]);
    // The envelope is filled field by field: attack takes the saved 1.5, while the string given
    // for sustain is passed over and 0.5 remains.
    EXPECT_EQ(env.attack, 1.5);
    EXPECT_EQ(env.sustain, 0.5);

    EXPECT_EQ(slots[1].preset.fileName, "synth.json");
    // Values saved as a list of key and value items are read as well as the params object used by
    // slot 0.
    EXPECT_EQ(std::get<PresetKnobParameter>(slots[1].preset.modules[1].parameters[0]).value, 800.0);
    EXPECT_EQ(std::get<PresetADSRParameter>(slots[1].preset.modules[0].parameters[0]).attack, 0.1)
        << "an envelope item under its key changes nothing";

    EXPECT_EQ(slots[2].preset.name, "Other");
    // Without a name, a file name or modules there is nothing to match or rebuild, so the slot
    // equals a default-constructed preset.
    EXPECT_EQ(slots[3].preset, InstrumentPreset{});

    const InstrumentPreset& rebuilt = slots[4].preset;
    // No name was saved, so the file name serves as one.
    EXPECT_EQ(rebuilt.name, "gone.json");
    // The modules come from the keys of "params", sorted by name. "n" and "arr" appear although
    // the saved module list mentions just "z" and "a".
    ASSERT_EQ(rebuilt.modules.size(), 4u);
    EXPECT_EQ(rebuilt.modules[0].name, "a");
    EXPECT_EQ(rebuilt.modules[1].name, "arr");
    EXPECT_EQ(rebuilt.modules[2].name, "n");
    EXPECT_EQ(rebuilt.modules[3].name, "z");
    // The saved module "a" has no value for wave, so the select starts on its first option.
    EXPECT_EQ(std::get<PresetSelectParameter>(rebuilt.modules[0].parameters[0]).value, "p") << "first option";
    const auto& arrayKnob = std::get<PresetKnobParameter>(rebuilt.modules[1].parameters[0]);
    // Descriptors given as an array have no keys, so the position becomes the key.
    EXPECT_EQ(arrayKnob.key, "0");
    // This descriptor has no "default"; its "value" of 0.25 is used in that place.
    EXPECT_EQ(arrayKnob.defaultValue, 0.25);
    // A null descriptor group still produces a module, just an empty one.
    EXPECT_TRUE(rebuilt.modules[2].parameters.empty());
    const auto& z = rebuilt.modules[3].parameters;
    ASSERT_EQ(z.size(), 3u);
    // By key the order would be cut, odd, wave. The unknown "dial" is kept as an empty variant and
    // placed ahead of the knob and the select.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(z[0])) << "unknown kinds sort first";
    const auto& cut = std::get<PresetKnobParameter>(z[1]);
    EXPECT_EQ(cut.min, 1.0);
    EXPECT_EQ(cut.max, 9.0);
    // Without a default the field is 0.0, even though that lies below the minimum of 1; it is not
    // clamped.
    EXPECT_EQ(cut.defaultValue, 0.0);
    // The saved module value is laid over the rebuilt descriptor, so 5 is the value while the
    // default stays 0.
    EXPECT_EQ(cut.value, 5.0);
    const auto& wave = std::get<PresetSelectParameter>(z[2]);
    EXPECT_EQ(wave.value, "tri");
    EXPECT_EQ(wave.x, 7);
    // The saved y is true, which converts to 1 like the booleans in LoadConversions.
    EXPECT_EQ(wave.y, 1);
}

// Checks that a project file carries enough to rebuild a preset by itself: descriptors, ranges,
// options and current values.
TEST_F(ProjectFile, PresetValuesSurviveASaveWithoutTheLibrary) {
    addPreset("synth.json", synthPreset);
    ASSERT_TRUE(PresetLibrary::getInstance().loadFromDirectory("presets"));
    // Works on a copy, so the edits below do not reach the preset held by the shared library
    // instance.
    InstrumentPreset preset = *PresetLibrary::getInstance().findByName("Synth");
    // A second envelope in the same module shares the four value keys.
    PresetADSRParameter second = std::get<PresetADSRParameter>(preset.modules[0].parameters[0]);
    second.key = "env2";
    // The first envelope has attack 0.1. The two must differ, or the test could not tell which one
    // won.
    second.attack = 2.0;
    preset.modules[0].parameters.push_back(second);
    std::get<PresetKnobParameter>(preset.modules[1].parameters[0]).value = 1234.5;
    store.getProject().instruments[6].preset = preset;

    // Has to come before the load: a library match would supply ranges and options by itself and
    // hide anything the project file failed to save.
    fs::remove_all("presets");  // nothing to match: the slot is rebuilt
    const Project loaded = roundTrip();
    const InstrumentPreset& back = loaded.instruments[6].preset;
    EXPECT_EQ(back.name, "Synth");
    EXPECT_EQ(back.fileName, "synth.json");
    ASSERT_EQ(back.modules.size(), 3u);
    ASSERT_EQ(back.modules[0].parameters.size(), 2u);
    // Both envelopes save into the same attack key of the module, so the second overwrites the
    // first and the load hands 2.0 to both.
    for (const auto& p : back.modules[0].parameters)
        EXPECT_EQ(std::get<PresetADSRParameter>(p).attack, 2.0) << "the envelope written last wins";
    const auto& cutoff = std::get<PresetKnobParameter>(back.modules[1].parameters[0]);
    // Value and default travel separately: 1234.5 was set in the slot, while 450 below comes from
    // the descriptor.
    EXPECT_EQ(cutoff.value, 1234.5);
    EXPECT_EQ(cutoff.min, 20.0);
    EXPECT_EQ(cutoff.max, 8000.0);
    EXPECT_EQ(cutoff.defaultValue, 450.0) << "the default is saved with the descriptor";
    EXPECT_EQ(std::get<PresetSelectParameter>(back.modules[2].parameters[0]).value, "saw");
    EXPECT_EQ(std::get<PresetSelectParameter>(back.modules[2].parameters[0]).options,
              (std::vector<std::string>{"sine", "saw", "square"}));
}

// Each failure must leave the earlier contents readable and no debris behind. The causes are set
// up and undone one after another, so that a later failure is not the echo of an earlier one.
TEST_F(ProjectFile, SaveFailuresKeepTheOldFile) {
    writeFile("project_save.json", "old contents");

    // Serialisation fails (a name that is not UTF-8): nothing is written.
    store.getProject().instruments[0].preset.name = "bad \xff name";
    ::testing::internal::CaptureStderr();
    // The JSON library throws on invalid UTF-8 when it produces text, so this save fails before it
    // has anything to write.
    store.saveProjectToFile("project_save.json");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Erreur lors de la sauvegarde du projet: "), std::string::npos) << err;
    EXPECT_EQ(readFile("project_save.json"), "old contents");
    // Undone here, otherwise the next save would fail for this reason again and never reach the
    // write.
    store.getProject().instruments[0].preset.name.clear();

    // The disk fills half-way through the write.
    store.getProject().instruments[1].preset.name = std::string(20000, 'n');
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Copying first keeps the hard limit unchanged, which lets the soft limit be raised again
    // afterwards without privileges.
    struct rlimit small = saved;
    // 4096 bytes is well below the 20000-character name set above, so the write must run into the
    // limit.
    small.rlim_cur = 4096;
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, write reports an error instead.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ::testing::internal::CaptureStderr();
    store.saveProjectToFile("project_save.json");
    err = ::testing::internal::GetCapturedStderr();
    // Restored before the checks, because the limit applies to every file this process writes,
    // including redirected test output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // The word after the prefix names the step that failed, which separates this case from the
    // failed open below.
    EXPECT_NE(err.find("Erreur lors de la sauvegarde du projet: write"), std::string::npos) << err;
    EXPECT_EQ(readFile("project_save.json"), "old contents");
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"project_save.json"})) << "no temporary file is left";

    // A directory that does not exist.
    ::testing::internal::CaptureStderr();
    store.saveProjectToFile("missing/project_save.json");
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Impossible d'ouvrir le fichier pour écriture: missing/project_save.json"), std::string::npos);
    // The temporary file belongs beside the target, so a missing folder already stops the save
    // when that file is opened.
    EXPECT_NE(err.find("Erreur lors de la sauvegarde du projet: open missing/project_save.json.tmp"), std::string::npos)
        << err;
    // The save must not create missing folders by itself.
    EXPECT_FALSE(fs::exists("missing"));

    // A file the user may not write is not replaced (root may write anything).
    if (::geteuid() != 0) {
        // Renaming a new file over an old one needs write permission on the folder, not on the
        // file. This case makes sure that the file's own mode is respected too.
        fs::permissions("project_save.json", fs::perms::owner_read);
        ::testing::internal::CaptureStderr();
        store.saveProjectToFile("project_save.json");
        err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Impossible d'ouvrir le fichier pour écriture: project_save.json"), std::string::npos);
        EXPECT_EQ(readFile("project_save.json"), "old contents");
        // Write permission has to return, or the last save of the test would be refused as well.
        fs::permissions("project_save.json", fs::perms::owner_read | fs::perms::owner_write);
    }

    // Once the save succeeds, the file holds the project.
    store.saveProjectToFile("project_save.json");
    ProjectData loaded;
    ASSERT_TRUE(loaded.loadProjectFromFile("project_save.json"));
    EXPECT_EQ(loaded.getProject().instruments[1].preset.name.size(), 20000u);
}

TEST_F(ProjectFile, SaveWritesThroughASymbolicLink) {
    fs::create_directories("real");
    writeFile("real/project.json", "{}");
    // A relative link target is resolved from the folder of the link, here the working directory.
    fs::create_symlink("real/project.json", "project_save.json");
    store.saveProjectToFile("project_save.json");
    // Renaming a new file onto the link's own name would have replaced the link with a regular
    // file.
    EXPECT_TRUE(fs::is_symlink("project_save.json"));
    ProjectData loaded;
    // The target started as "{}", which cannot load for lack of a tempo, so a successful load
    // proves that the new contents arrived there.
    EXPECT_TRUE(loaded.loadProjectFromFile("real/project.json"));
}

// When a project file could not be loaded, the first save over it must keep the old text under a
// .bak name, since the user may still want to repair it.
TEST_F(ProjectFile, UnreadableSaveIsKeptBeforeTheFirstSave) {
    // Valid JSON whose pattern lacks "sequences", so the parse succeeds and the failure comes from
    // reading the project.
    const std::string broken = "{\"bpm\": 120, \"patterns\": [{\"id\": 0}]}";
    writeFile("project_save.json", broken);
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(store.loadProjectFromFile("project_save.json"));
    ::testing::internal::GetCapturedStderr();
    // Putting a new project in the store between the failed load and the save must not cancel the
    // backup.
    store.setProject(store.createDemoProject());

    ::testing::internal::CaptureStderr();
    store.saveProjectToFile("project_save.json");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("project_save.json.bak"), std::string::npos) << err;
    // The backup is compared as text, because it must be the original file and not a re-serialised
    // version.
    EXPECT_EQ(readFile("project_save.json.bak"), broken);
    ProjectData loaded;
    EXPECT_TRUE(loaded.loadProjectFromFile("project_save.json"));

    // Later saves replace the file only.
    store.getProject().bpm = 140;
    store.saveProjectToFile("project_save.json");
    // The file now replaced is one the store saved itself, so the backup has to stay untouched.
    EXPECT_EQ(readFile("project_save.json.bak"), broken);
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"project_save.json", "project_save.json.bak"}));

    // A second unreadable file does not replace the first backup.
    writeFile("project_save.json", "not json");
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(store.loadProjectFromFile("project_save.json"));
    store.saveProjectToFile("project_save.json");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile("project_save.json.bak"), broken);
    // With .bak already taken, the next backup gets a numbered name.
    EXPECT_EQ(readFile("project_save.json.bak.1"), "not json");

    // A missing file is no unreadable one: no backup.
    ProjectData fresh;
    ::testing::internal::CaptureStderr();
    // This load fails too, but there is no file to lose, so a failed load alone is not a reason
    // for a backup.
    EXPECT_FALSE(fresh.loadProjectFromFile("other.json"));
    ::testing::internal::GetCapturedStderr();
    fresh.setProject(fresh.createDemoProject());
    fresh.saveProjectToFile("other.json");
    EXPECT_FALSE(fs::exists("other.json.bak"));
}

namespace {

// What sits at a path, without following a final link.
struct Node {
    bool exists = false;
    mode_t kind = 0;
    ino_t inode = 0;
};

// follow selects stat, which looks through a final link, or lstat, which describes the link
// itself. When the call fails for whatever reason, the result says that nothing exists.
Node nodeAt(const fs::path& path, bool follow) {
    struct stat st {};
    const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return {};
    return {true, static_cast<mode_t>(st.st_mode & S_IFMT), st.st_ino};
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Every name in the scratch folder, its subfolders included, left by a save.
std::vector<std::string> strayNames(const fs::path& root) {
    std::vector<std::string> names;
    // With an error code the walk ends on a problem instead of throwing; the loop tests it before
    // looking at the iterator.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find(".bak") != std::string::npos || name.find(".tmp.") != std::string::npos)
            names.push_back(it->path().string());
    }
    return names;
}

}  // namespace

// A save never replaces what is not a regular file: the node stays, nothing
// is made beside it, one line says why.
TEST_F(ProjectFile, SaveRefusesWhatIsNotARegularFile) {
    fs::create_directories("scratch");
    // The nodes live in a subfolder so that project_save.json stays free for the links.
    ASSERT_EQ(::mkfifo("scratch/fifo", 0600), 0);
    fs::create_directories("scratch/folder");

    struct Row {
        const char* what;
        fs::path target;   // the node that must stay as it was
        bool viaLink;
        bool needsRoot;
    };
    const Row rows[] = {
        {"a FIFO", "scratch/fifo", false, false},
        {"a link to a FIFO", "scratch/fifo", true, false},
        {"a link to a folder", "scratch/folder", true, false},
        {"a link to a character device", "scratch/chardev", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot) {
            // A node of its own in the scratch folder (the numbers of the null
            // device), never a device of the machine's /dev.
            if (::geteuid() != 0) {
                std::cout << "[ SKIPPED  ] " << row.what << ": needs root for mknod\n";
                // Leaves out this row alone; the other rows do not need root.
                continue;
            }
            ASSERT_EQ(::mknod(row.target.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0) << std::strerror(errno);
        }
        // For a link the save is given the link's name, but the checks below still watch the node
        // behind it.
        const fs::path name = row.viaLink ? fs::path("project_save.json") : row.target;
        if (row.viaLink) {
            // The link of the previous row has to go first, because creating a link fails when the
            // name is taken.
            fs::remove(name);
            fs::create_symlink(fs::absolute(row.target), name);
        }
        const Node before = nodeAt(row.target, false);
        ASSERT_TRUE(before.exists);

        ::testing::internal::CaptureStderr();
        // Opening a FIFO for writing blocks until a reader turns up, so the save has to find out
        // the file type before such an open or the test would hang here.
        store.saveProjectToFile(name.string());
        const std::string err = ::testing::internal::GetCapturedStderr();

        const Node after = nodeAt(row.target, false);
        EXPECT_TRUE(after.exists);
        EXPECT_EQ(after.kind, before.kind);
        EXPECT_EQ(after.inode, before.inode);
        if (row.viaLink) {
            EXPECT_TRUE(fs::is_symlink(name));
        }
        EXPECT_EQ(strayNames("."), std::vector<std::string>{});
        EXPECT_EQ(count(err, "is not a regular file; the project was not saved"), 1u) << err;
        // The "| " separator stands in for a log line, so exactly one means that the refusal was
        // reported once with no second message.
        EXPECT_EQ(count(err, "| "), 1u) << "one line only: " << err;
    }
}

// The saved file can always be read again by its owner; the other bits stay.
TEST_F(ProjectFile, SaveKeepsTheModeButAlwaysOwnerReadWrite) {
    // Each expected mode is the old one with 0600 added: 0244 gains owner read and becomes 0644,
    // while 0640 and 0751 already contain both bits.
    const std::pair<fs::perms, fs::perms> rows[] = {
        {fs::perms(0200), fs::perms(0600)},
        {fs::perms(0244), fs::perms(0644)},
        {fs::perms(0640), fs::perms(0640)},
        {fs::perms(0751), fs::perms(0751)},
    };
    for (const auto& [old, expected] : rows) {
        // The trace prints the mode in decimal, so 0640 appears as 416.
        SCOPED_TRACE(static_cast<int>(old));
        writeFile("project_save.json", "old");
        fs::permissions("project_save.json", old);
        store.saveProjectToFile("project_save.json");
        EXPECT_EQ(fs::status("project_save.json").permissions() & fs::perms::mask, expected);
        // Mode bits are checked before this line, which changes them so that the contents can be
        // read back.
        fs::permissions("project_save.json", fs::perms(0600));
        // Without this, a save that did nothing would pass for the rows whose mode does not
        // change.
        EXPECT_NE(readFile("project_save.json"), "old");
        fs::remove("project_save.json");
    }
}

// Whatever the project file turns out to be, the load returns at once; only
// a file that exists is kept for a backup before the first save.
TEST_F(ProjectFile, LoadOfAnyFileKindReturnsAtOnce) {
    fs::create_directories("scratch");
    struct Row {
        const char* what;
        // Creates the node under project_save.json, which must be free at that moment; the
        // clean-up at the end of the loop sees to that.
        std::function<void()> make;
        bool saveAfter;    // a save here may only touch the scratch folder
        bool keepsBackup;
        const char* reason;
    };
    const Row rows[] = {
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("project_save.json", 0600), 0); }, true, false,
         "n'est pas un fichier ordinaire"},
        {"a folder", [] { fs::create_directories("project_save.json"); }, true, false,
         "n'est pas un fichier ordinaire"},
        {"a dangling link", [] { fs::create_symlink("scratch/nowhere.json", "project_save.json"); }, true, false,
         nullptr},
        // Never saved through: with a save that follows links, the machine's
        // device would be at stake.
        {"a link to /dev/null", [] { fs::create_symlink("/dev/null", "project_save.json"); }, false, false,
         "n'est pas un fichier ordinaire"},
        {"a file over the size limit",
         [] {
             writeFile("project_save.json", "{\"bpm\": 120}");
             // Growing the file by resizing fills it with zero bytes. One byte over the limit is
             // the smallest size that must be refused, whatever the text at the start says.
             fs::resize_file("project_save.json", ProjectData::maxProjectFileSize + 1);
         },
         true, true, "dépasse la taille maximale"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.make();
        ProjectData fresh;
        ::testing::internal::CaptureStderr();
        // The load runs on a thread of its own, so the test can notice a blocked open instead of
        // hanging in it.
        auto loading = std::async(std::launch::async, [&fresh] { return fresh.loadProjectFromFile("project_save.json"); });
        const bool inTime = loading.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
        if (!inTime) {
            // Free a reader held in the open of a FIFO, so the test can end.
            const int fd = ::open("project_save.json", O_WRONLY | O_NONBLOCK);
            // A writer's open releases a reader waiting on the FIFO, and closing it gives that
            // reader end of file. O_NONBLOCK makes the open fail rather than wait when no reader
            // is there.
            if (fd >= 0) ::close(fd);
        }
        // Must follow the release above, since get waits for the thread without a time limit.
        // Capturing ends afterwards, so that the thread's messages are all included.
        const bool loaded = loading.get();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(inTime) << "the load was held up";
        EXPECT_FALSE(loaded);
        EXPECT_NE(err.find("Impossible d'ouvrir le fichier pour lecture: project_save.json"), std::string::npos) << err;
        // The dangling link has no reason of its own; the general message checked above is enough
        // for it.
        if (row.reason) {
            EXPECT_NE(err.find(row.reason), std::string::npos) << err;
        }

        if (row.saveAfter) {
            fresh.setProject(fresh.createDemoProject());
            ::testing::internal::CaptureStderr();
            fresh.saveProjectToFile("project_save.json");
            ::testing::internal::GetCapturedStderr();
            // symlink_status looks at the name itself, so a backup that was a link to nothing
            // would also be noticed.
            EXPECT_EQ(fs::exists(fs::symlink_status("project_save.json.bak")), row.keepsBackup);
        }
        // remove_all deletes a link and not its target, so /dev/null is untouched, and it also
        // handles the folder row.
        fs::remove_all("project_save.json");
        fs::remove_all("project_save.json.bak");
        // The save through the dangling link may have created its target, which would no longer be
        // dangling if the row were run again.
        fs::remove_all("scratch/nowhere.json");
    }
}

// A load that drops part of the file keeps the file whole before the first
// save, and says so once.
TEST_F(ProjectFile, TrimmedLoadKeepsTheOriginal) {
    json circle = json::parse(R"({"mute": false, "solo": true, "subdivisions": [{"subdivision": 3, "mute": false,
        "solo": false, "notes": [{"active": true, "value": 64, "velocity": 90, "durationStep": 1}]}]})");
    // nlohmann reads a brace list of pairs that start with a string as an object and other lists
    // as arrays, so the extra braces make one-element arrays of patterns and sequences.
    json file = {{"bpm", 120},
                 {"patterns", {{{"id", 0}, {"sequences", {{{"noteMode", 0}, {"circles", json::array()}}}}}}}};
    for (int i = 0; i < 9; ++i) file["patterns"][0]["sequences"][0]["circles"].push_back(circle);
    // Kept as the exact text, because the backup is compared with it character by character.
    const std::string original = file.dump();
    writeFile("project_save.json", original);

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(store.loadProjectFromFile("project_save.json"));
    const std::string loadErr = ::testing::internal::GetCapturedStderr();
    // Nine circles are in the file and four are kept, which gives the five reported as surplus
    // below.
    EXPECT_EQ(store.getProject().patterns[0].sequences[0].circles.size(), 4u);
    EXPECT_EQ(count(loadErr, "Projet ramené aux limites au chargement"), 1u) << loadErr;
    EXPECT_NE(loadErr.find("cercles en trop: 5"), std::string::npos) << loadErr;

    ::testing::internal::CaptureStderr();
    store.saveProjectToFile("project_save.json");
    // The second save replaces a file that the first one wrote, so it must neither make nor
    // announce another backup.
    store.saveProjectToFile("project_save.json");
    const std::string saveErr = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile("project_save.json.bak"), original);
    EXPECT_EQ(count(saveErr, "project_save.json.bak"), 1u) << saveErr;
    // The trimming is reported by the load; the saves do not repeat it.
    EXPECT_EQ(count(saveErr, "Projet ramené"), 0u);
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"project_save.json", "project_save.json.bak"}));

    // What else a load may drop is named in the same line.
    json more = file;
    json crowded = circle;  // 3 steps, 5 notes
    // One note plus four copies makes five on three steps, so two lie beyond the last step.
    for (int i = 0; i < 4; ++i) crowded["subdivisions"][0]["notes"].push_back(circle["subdivisions"][0]["notes"][0]);
    // Two circles replace the nine, so this file has no surplus circles and the other kinds of
    // loss stand alone.
    more["patterns"][0]["sequences"][0]["circles"] = {circle, crowded};
    more["patterns"][0]["sequences"][0]["circles"][0]["subdivisions"][0]["subdivision"] = 900000;
    more["patterns"][0]["colour"] = "red";
    // Adds nine patterns to the first, ten in all. A project holds eight, hence the two reported
    // as surplus.
    for (int i = 1; i < 10; ++i) more["patterns"].push_back({{"id", i}, {"sequences", json::array()}});
    writeFile("other.json", more.dump());
    ProjectData fresh;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(fresh.loadProjectFromFile("other.json"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // All four kinds of loss must share a single line instead of producing one message each.
    EXPECT_EQ(count(err, "Projet ramené aux limites"), 1u) << err;
    for (const char* part : {"motifs en trop: 2", "nombres de pas hors de 1..16: 1", "membres inconnus: 1 (\"colour\")",
                             "notes au-delà du nombre de pas: 2"})
        EXPECT_NE(err.find(part), std::string::npos) << part << " in " << err;

    // A file the load keeps whole says nothing.
    ::testing::internal::CaptureStderr();
    // This file was saved from the trimmed project, so it is already within the limits and loading
    // it must not warn again.
    ASSERT_TRUE(fresh.loadProjectFromFile("project_save.json"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("WARN"), std::string::npos);
}
