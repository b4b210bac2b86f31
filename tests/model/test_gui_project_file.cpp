/*
 * Checks that a project survives the way through its JSON file and that a failure on either side
 * does no damage. A test edits the store or writes a text by hand, saves or loads it, and compares
 * the text, the log on stderr or the Project that a ProjectData then holds. A refused load must
 * leave the store unchanged, and a failed save must leave the old file unchanged. Loading also
 * matches the saved instrument slots against the preset files in "presets". SetUp has to run
 * first, since the file names are relative to the directory it enters.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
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
    // rootExtra goes in front of "patterns" and has to end with a comma unless it is empty; the
    // other three each replace members of one level. Passing a note alone, for example, keeps
    // noteMode 0 and subdivision 4.
    return R"({"bpm": 100, )" + rootExtra + R"("patterns": [{"id": 0, "sequences": [{)" + trackExtra +
           R"(, "circles": [{"mute": false, "solo": false, "subdivisions": [{)" + subdivisionExtra +
           R"(, "mute": false, "solo": false, "notes": [{)" + note + "}]}]}]}]}]}";
}

// Takes the first element at each level without a check, so the project must have one everywhere
// on this path.
const Note& firstNote(const Project& p) { return p.patterns[0].sequences[0].circles[0].subdivisions[0].notes[0]; }

// `levels` arrays one inside the other.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A project whose one slot carries a saved value nested `levels` deep; the
// whole text is nested levels + 7 deep.
std::string projectWithNestedValue(std::size_t levels) {
    // The seven outer levels are the root, "instruments", the slot, "preset", "modules", the
    // module and "params". With 57 levels inside, the total is 64.
    return R"({"bpm": 120, "instruments": [{"id": 0, "type": 0, "preset": {"fileName": "x.json", "modules": [{"name": "m", "params": {"k": )" +
           nested(levels) + "}}]}}]}";
}

// Scratch directory two levels deep, so the preset directory search stays inside it.
class ProjectFile : public ::testing::Test {
protected:
    // Runs once, before the first fixture object and the store in it are built.
    static void SetUpTestSuite() { lv_init(); }

    void SetUp() override {
        const fs::path own = fs::canonical("/proc/self/exe").parent_path() / "presets";
        if (fs::is_directory(own)) GTEST_SKIP() << own << " would take the place of the test's presets";
        // Entered here and not at construction, so a skipped test leaves the working directory
        // alone.
        cwd.emplace(dir / "a" / "b" / "work");
        // Created in the new working directory, where the default search looks before it goes on
        // to the parents.
        fs::create_directories("presets");
        store.setProject(store.createDemoProject());
    }

    void addPreset(const std::string& file, const std::string& text) { writeFile(fs::path("presets") / file, text); }

    std::string saveText() {
        store.saveProjectToFile("project_save.json");
        return readFile("project_save.json");
    }

    // Saves the store, loads it into a fresh store and returns that project.
    Project roundTrip() {
        store.saveProjectToFile("project_save.json");
        ProjectData other;
        EXPECT_TRUE(other.loadProjectFromFile("project_save.json"));
        return other.getProject();
    }

    // Lists the names in the working directory, without "presets". They are sorted because a
    // directory is read in no fixed order.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename() != "presets") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed from the last to the first: the old working directory is restored
    // through cwd before dir deletes the tree around it.
    ModelTest::TempDir dir;
    std::optional<ModelTest::WorkingDirectory> cwd;
    ProjectData store;
};

// The library sorts the modules, so tests find amp at index 0, filter at 1 and osc at 2. The
// cutoff value 500 and its default 450 differ, so a mix-up of the two would show.
const char* const synthPreset = R"({"name": "Synth",
    "modules": [{"name": "osc", "params": {"wave": "saw"}}, {"name": "filter", "params": {"cutoff": 500}},
                {"name": "amp", "params": {"attack": 0.1, "decay": 0.2, "sustain": 0.5, "release": 0.3}}],
    "params": {"osc": {"wave": {"type": "select", "name": "Wave", "x": 1, "y": 2, "options": ["sine", "saw", "square"]}},
               "filter": {"cutoff": {"type": "knob", "name": "Cutoff", "x": 3, "y": 4, "min": 20, "max": 8000, "default": 450}},
               "amp": {"env": {"type": "ADSR", "name": "Env", "x": 5, "y": 6}}}})";

}  // namespace

TEST_F(ProjectFile, DemoProjectText) {
    const std::string text = saveText();
    // An unused slot; the object keys are written in alphabetical order.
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
    // rfind with position 0 looks at the start alone, so a result of 0 means that the text begins
    // with this part.
    EXPECT_EQ(text.rfind("{\n    \"bpm\": 120,\n    \"instruments\": [\n" + slot, 0), 0u) << text.substr(0, 400);
    const std::string end =
        "    ],\n    \"isPlaying\": false,\n    \"patterns\": [],\n    \"playbackOrder\": [],\n    \"playheadPhase\": 0.0\n}";
    // A shorter text would make the subtraction below wrap round.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << "no newline after the closing brace";
    const json saved = json::parse(text);
    ASSERT_EQ(saved["instruments"].size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(saved["instruments"][i]["id"], i);

    ProjectData loaded;
    ASSERT_TRUE(loaded.loadProjectFromFile("project_save.json"));
    // "patterns" was saved as an empty list, so loading has to bring back the demo patterns by
    // itself.
    EXPECT_EQ(loaded.getProject(), store.createDemoProject());
}

TEST_F(ProjectFile, ChangedProjectRoundTrip) {
    Project& p = store.getProject();
    p.bpm = 97;
    p.playheadPhase = 0.5;
    p.isPlaying = true;
    p.playbackOrder = {2, 0, 1};
    p.sampleRate = 48000.0;
    p.bufferSize = 512;
    // One changed note in track 5 of pattern 2 causes tracks 0 to 5 to be written, hence the 6
    // sequences below.
    p.patterns[2].sequences[5].circles[0].subdivisions[0].notes[2].value = 72;
    Sequence& track = p.patterns[4].sequences[0];
    track.noteMode = 3;
    // The reference sub is taken after this call because push_back may move the circles to new
    // memory.
    track.circles.push_back(track.circles[0]);
    track.circles[1].mute = true;
    SubDivision& sub = track.circles[1].subdivisions[0];
    sub.subdivision = 3;
    sub.solo = true;
    sub.notes.push_back(Note{false, 0, 127, 8});  // five notes for three steps
    track.circles[0].solo = true;
    p.instruments[3].type = 2;

    const json saved = json::parse(saveText());
    // Pattern 4 is the last one with a change, so 0 to 4 are written; 0 and 1 are there with no
    // tracks, to keep the later indexes right.
    ASSERT_EQ(saved["patterns"].size(), 5u) << "patterns up to the last with a changed track";
    EXPECT_TRUE(saved["patterns"][0]["sequences"].empty());
    EXPECT_TRUE(saved["patterns"][1]["sequences"].empty());
    EXPECT_EQ(saved["patterns"][2]["sequences"].size(), 6u);
    EXPECT_EQ(saved["patterns"][4]["sequences"][0]["circles"][1]["subdivisions"][0]["notes"].size(), 5u);

    ProjectData loaded;
    ASSERT_TRUE(loaded.loadProjectFromFile("project_save.json"));
    // A load does not bring back playback state and audio settings: want is p with these four
    // fields at the values a loaded project has.
    Project want = p;
    want.playheadPhase = 0.0;
    want.isPlaying = false;
    want.sampleRate = 44100.0;
    want.bufferSize = 256;
    EXPECT_EQ(loaded.getProject(), want);
}

TEST_F(ProjectFile, LoadConversions) {
    struct Case {
        std::string text;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*check)(const Project&);
    };
    const Case cases[] = {
        {R"({"bpm": 128.9})", [](const Project& p) { EXPECT_EQ(p.bpm, 128u); }},
        {R"({"bpm": 90, "playheadPhase": 0.5, "isPlaying": true, "patterns": null, "instruments": null})",
         [](const Project& p) {
             EXPECT_EQ(p.playheadPhase, 0.0);
             EXPECT_FALSE(p.isPlaying);
             EXPECT_EQ(p.patterns.size(), 8u);
             EXPECT_EQ(significantSequenceCount(p.patterns[0]), 0u);
         }},
        {R"({"bpm": 90} {"bpm": "second value ignored")", [](const Project& p) { EXPECT_EQ(p.bpm, 90u); }},
        {projectWith("", R"("active": true, "value": 300, "velocity": true, "durationStep": 12.7)"),
         [](const Project& p) {
             // The value is cut to its low byte: 300 - 256 = 44. In the next case -1 becomes 255
             // and a noteMode of 258 becomes 2.
             EXPECT_EQ(firstNote(p).value, 44);
             EXPECT_EQ(firstNote(p).velocity, 1);
             EXPECT_EQ(firstNote(p).durationStep, 12);
         }},
        {projectWith("", R"("active": false, "value": -1, "velocity": 0, "durationStep": 0)", R"("subdivision": true)",
                     R"("noteMode": 258)"),
         [](const Project& p) {
             EXPECT_EQ(firstNote(p).value, 255);
             EXPECT_EQ(p.patterns[0].sequences[0].noteMode, 2);
             EXPECT_EQ(p.patterns[0].sequences[0].circles[0].subdivisions[0].subdivision, 1);
         }},
        {R"({"bpm": 1, "playbackOrder": [3, 1.5], "patterns": {"b": {"id": 9, "sequences": []}, "a": {"id": 7, "sequences": {"x": {"noteMode": 5, "circles": null}}}}})",
         [](const Project& p) {
             EXPECT_EQ(p.playbackOrder, (std::vector<uint64_t>{3, 1}));
             EXPECT_EQ(p.patterns[0].id, 0u) << "renumbered";
             // Key "a" comes before "b", so the pattern written second in the text becomes pattern
             // 0; its noteMode 5 shows this.
             EXPECT_EQ(p.patterns[0].sequences[0].noteMode, 5) << "an object list is read in key order";
             // "circles" is null, and the track keeps its one default circle.
             EXPECT_EQ(p.patterns[0].sequences[0].circles.size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        writeFile("project_save.json", c.text);
        ProjectData loaded;
        ASSERT_TRUE(loaded.loadProjectFromFile("project_save.json")) << c.text;
        c.check(loaded.getProject());
        EXPECT_EQ(loaded.getProject().instruments.size(), 8u);
    }
}

TEST_F(ProjectFile, LoadFailuresLeaveTheStore) {
    struct Case {
        std::string text;
        std::string logged;
    };
    // Small integers are cut to a byte, as LoadConversions shows, but an integer that does not fit
    // an int is refused: 4294967298 is 2^32 + 2 and would otherwise pass as 2, and -2147483649 is
    // one below the smallest int. A number written with a decimal point has to fit its target
    // directly, so 256.0 is refused for a note value where the integer 300 loads as 44.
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
    Project& before = store.getProject();
    before.bpm = 77;
    store.setSelectedPattern(3);
    store.setSelectedNote(0, 2);
    // A copy, because before is a reference into the store and would change along with it.
    const Project kept = before;
    for (const Case& c : cases) {
        writeFile("project_save.json", c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(store.loadProjectFromFile("project_save.json")) << c.text;
        // Ends the capture begun for this case, so that the next round can start a new one.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Erreur lors du chargement du projet: "), std::string::npos) << c.text;
        EXPECT_NE(err.find(c.logged), std::string::npos) << c.text << "\n" << err;
        // A refused load must change neither the project nor the selected pattern and step set
        // above.
        EXPECT_EQ(store.getProject(), kept) << c.text;
        EXPECT_EQ(store.getUIState().selectedPattern, 3);
        EXPECT_EQ(store.getUIState().selectedStep, 2);
    }

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.loadProjectFromFile("absent.json"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Impossible d'ouvrir le fichier pour lecture: absent.json"),
              std::string::npos);
}

TEST_F(ProjectFile, NestingUpToTheLimitLoads) {
    writeFile("project_save.json", projectWithNestedValue(57));
    EXPECT_TRUE(store.loadProjectFromFile("project_save.json"));
}

TEST_F(ProjectFile, SlotsMatchLibraryPresetsOrAreRebuilt) {
    addPreset("synth.json", synthPreset);
    addPreset("other.json", R"({"name": "Other", "params": {"m": {}}})");
    // The slots below all have id 0, yet they are found at positions 0 to 4: the place in the list
    // decides, not the id.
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
    // The library's name replaces the saved "Renamed".
    EXPECT_EQ(byFile.name, "Synth");
    EXPECT_EQ(byFile.fileName, "synth.json");
    // The saved module "ghost" is not in the library preset and adds nothing.
    ASSERT_EQ(byFile.modules.size(), 3u);  // amp, filter, osc
    // The saved 2 is an index: option 2 of sine, saw, square.
    EXPECT_EQ(std::get<PresetSelectParameter>(byFile.modules[2].parameters[0]).value, "square");
    EXPECT_EQ(std::get<PresetKnobParameter>(byFile.modules[1].parameters[0]).value, 500.0) << "a string is no knob value";
    const auto& env = std::get<PresetADSRParameter>(byFile.modules[0].parameters[0]);
    EXPECT_EQ(env.attack, 1.5);
    // The saved sustain is a string, so the library's 0.5 stays.
    EXPECT_EQ(env.sustain, 0.5);

    EXPECT_EQ(slots[1].preset.fileName, "synth.json");
    EXPECT_EQ(std::get<PresetKnobParameter>(slots[1].preset.modules[1].parameters[0]).value, 800.0);
    EXPECT_EQ(std::get<PresetADSRParameter>(slots[1].preset.modules[0].parameters[0]).attack, 0.1)
        << "an envelope item under its key changes nothing";

    EXPECT_EQ(slots[2].preset.name, "Other");
    EXPECT_EQ(slots[3].preset, InstrumentPreset{});

    const InstrumentPreset& rebuilt = slots[4].preset;
    // No name was saved, so the file name is used.
    EXPECT_EQ(rebuilt.name, "gone.json");
    // The modules come from the saved "params", sorted by key. Here a null or an array makes a
    // module too, while the preset reader passes over an array.
    ASSERT_EQ(rebuilt.modules.size(), 4u);
    EXPECT_EQ(rebuilt.modules[0].name, "a");
    EXPECT_EQ(rebuilt.modules[1].name, "arr");
    EXPECT_EQ(rebuilt.modules[2].name, "n");
    EXPECT_EQ(rebuilt.modules[3].name, "z");
    // The "tri" saved for z belongs to that module alone, although the key "wave" is the same.
    EXPECT_EQ(std::get<PresetSelectParameter>(rebuilt.modules[0].parameters[0]).value, "p") << "first option";
    const auto& arrayKnob = std::get<PresetKnobParameter>(rebuilt.modules[1].parameters[0]);
    // Array elements take their index as the key.
    EXPECT_EQ(arrayKnob.key, "0");
    // "value" stands in for the missing default.
    EXPECT_EQ(arrayKnob.defaultValue, 0.25);
    EXPECT_TRUE(rebuilt.modules[2].parameters.empty());
    const auto& z = rebuilt.modules[3].parameters;
    ASSERT_EQ(z.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(z[0])) << "unknown kinds sort first";
    const auto& cut = std::get<PresetKnobParameter>(z[1]);
    EXPECT_EQ(cut.min, 1.0);
    EXPECT_EQ(cut.max, 9.0);
    // Neither "default" nor "value" is given, so this is 0, even though min is 1.
    EXPECT_EQ(cut.defaultValue, 0.0);
    EXPECT_EQ(cut.value, 5.0);
    const auto& wave = std::get<PresetSelectParameter>(z[2]);
    EXPECT_EQ(wave.value, "tri");
    EXPECT_EQ(wave.x, 7);
    EXPECT_EQ(wave.y, 1);
}

TEST_F(ProjectFile, PresetValuesSurviveASaveWithoutTheLibrary) {
    addPreset("synth.json", synthPreset);
    ASSERT_TRUE(PresetLibrary::getInstance().loadFromDirectory("presets"));
    // A copy, so the changes below do not reach the library's preset.
    InstrumentPreset preset = *PresetLibrary::getInstance().findByName("Synth");
    // A second envelope in the same module shares the four value keys.
    PresetADSRParameter second = std::get<PresetADSRParameter>(preset.modules[0].parameters[0]);
    // The saved form has one "attack" per module. "env2" is written after "env", so its 2.0 is
    // what both envelopes read back.
    second.key = "env2";
    second.attack = 2.0;
    preset.modules[0].parameters.push_back(second);
    // Differs from the library's 500, so the check below shows that the saved value came back.
    std::get<PresetKnobParameter>(preset.modules[1].parameters[0]).value = 1234.5;
    store.getProject().instruments[6].preset = preset;

    fs::remove_all("presets");  // nothing to match: the slot is rebuilt
    const Project loaded = roundTrip();
    const InstrumentPreset& back = loaded.instruments[6].preset;
    EXPECT_EQ(back.name, "Synth");
    EXPECT_EQ(back.fileName, "synth.json");
    ASSERT_EQ(back.modules.size(), 3u);
    ASSERT_EQ(back.modules[0].parameters.size(), 2u);
    for (const auto& p : back.modules[0].parameters)
        EXPECT_EQ(std::get<PresetADSRParameter>(p).attack, 2.0) << "the envelope written last wins";
    const auto& cutoff = std::get<PresetKnobParameter>(back.modules[1].parameters[0]);
    EXPECT_EQ(cutoff.value, 1234.5);
    EXPECT_EQ(cutoff.min, 20.0);
    EXPECT_EQ(cutoff.max, 8000.0);
    EXPECT_EQ(cutoff.defaultValue, 450.0) << "the default is saved with the descriptor";
    EXPECT_EQ(std::get<PresetSelectParameter>(back.modules[2].parameters[0]).value, "saw");
    EXPECT_EQ(std::get<PresetSelectParameter>(back.modules[2].parameters[0]).options,
              (std::vector<std::string>{"sine", "saw", "square"}));
}

TEST_F(ProjectFile, SaveFailuresKeepTheOldFile) {
    writeFile("project_save.json", "old contents");

    // Serialisation fails (a name that is not UTF-8): nothing is written.
    store.getProject().instruments[0].preset.name = "bad \xff name";
    ::testing::internal::CaptureStderr();
    // The byte 0xff occurs in no UTF-8 text, so turning the project into JSON fails before the
    // file is touched.
    store.saveProjectToFile("project_save.json");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Erreur lors de la sauvegarde du projet: "), std::string::npos) << err;
    EXPECT_EQ(readFile("project_save.json"), "old contents");
    // Clears the bad name, which would make the saves below fail too.
    store.getProject().instruments[0].preset.name.clear();

    // The disk fills half-way through the write.
    store.getProject().instruments[1].preset.name = std::string(20000, 'n');
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // The name of 20000 characters alone is longer than the 4096 bytes allowed, so the write fails
    // part of the way through.
    small.rlim_cur = 4096;
    // Going over the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
    // the write returns an error instead.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ::testing::internal::CaptureStderr();
    store.saveProjectToFile("project_save.json");
    err = ::testing::internal::GetCapturedStderr();
    // Lifted before the checks, so that test output written to a file is not cut off. Raising the
    // soft limit back up to the hard one needs no privilege.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(err.find("Erreur lors de la sauvegarde du projet: write"), std::string::npos) << err;
    EXPECT_EQ(readFile("project_save.json"), "old contents");
    // The text goes to a ".tmp" file beside the target first, and a failed write has to remove it.
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"project_save.json"})) << "no temporary file is left";

    // A directory that does not exist.
    ::testing::internal::CaptureStderr();
    store.saveProjectToFile("missing/project_save.json");
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Impossible d'ouvrir le fichier pour écriture: missing/project_save.json"), std::string::npos);
    EXPECT_NE(err.find("Erreur lors de la sauvegarde du projet: open missing/project_save.json.tmp"), std::string::npos)
        << err;
    // The save must not create the missing directory.
    EXPECT_FALSE(fs::exists("missing"));

    // A file the user may not write is not replaced (root may write anything).
    if (::geteuid() != 0) {
        // Replacing a file by renaming needs rights on the directory alone, so the file's own
        // write permission has to be checked for this save to fail.
        fs::permissions("project_save.json", fs::perms::owner_read);
        ::testing::internal::CaptureStderr();
        store.saveProjectToFile("project_save.json");
        err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Impossible d'ouvrir le fichier pour écriture: project_save.json"), std::string::npos);
        EXPECT_EQ(readFile("project_save.json"), "old contents");
        fs::permissions("project_save.json", fs::perms::owner_read | fs::perms::owner_write);
    }

    // Once the save succeeds, the file holds the project.
    store.saveProjectToFile("project_save.json");
    ProjectData loaded;
    ASSERT_TRUE(loaded.loadProjectFromFile("project_save.json"));
    // The long name set for the full-disk part is still in the store.
    EXPECT_EQ(loaded.getProject().instruments[1].preset.name.size(), 20000u);
}

TEST_F(ProjectFile, SaveWritesThroughASymbolicLink) {
    fs::create_directories("real");
    writeFile("real/project.json", "{}");
    // The link's target is relative to the directory that holds the link.
    fs::create_symlink("real/project.json", "project_save.json");
    store.saveProjectToFile("project_save.json");
    // A rename onto the link itself would leave a plain file in its place.
    EXPECT_TRUE(fs::is_symlink("project_save.json"));
    ProjectData loaded;
    // The file began as "{}", which has no bpm and would be refused, so a successful load proves
    // that the save reached it.
    EXPECT_TRUE(loaded.loadProjectFromFile("real/project.json"));
}

TEST_F(ProjectFile, UnreadableSaveIsKeptBeforeTheFirstSave) {
    // Valid JSON, but the pattern has no "sequences", so the load is refused.
    const std::string broken = "{\"bpm\": 120, \"patterns\": [{\"id\": 0}]}";
    writeFile("project_save.json", broken);
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(store.loadProjectFromFile("project_save.json"));
    ::testing::internal::GetCapturedStderr();
    // Setting a new project does not cancel the backup: the first save still keeps the unreadable
    // file that is on disk.
    store.setProject(store.createDemoProject());

    ::testing::internal::CaptureStderr();
    store.saveProjectToFile("project_save.json");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("project_save.json.bak"), std::string::npos) << err;
    EXPECT_EQ(readFile("project_save.json.bak"), broken);
    ProjectData loaded;
    EXPECT_TRUE(loaded.loadProjectFromFile("project_save.json"));

    // Later saves replace the file only.
    store.getProject().bpm = 140;
    store.saveProjectToFile("project_save.json");
    // The backup still holds the broken text and not the first good save.
    EXPECT_EQ(readFile("project_save.json.bak"), broken);
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"project_save.json", "project_save.json.bak"}));

    // A second unreadable file does not replace the first backup.
    writeFile("project_save.json", "not json");
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(store.loadProjectFromFile("project_save.json"));
    store.saveProjectToFile("project_save.json");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile("project_save.json.bak"), broken);
    // With .bak already in use, the next backup gets a number.
    EXPECT_EQ(readFile("project_save.json.bak.1"), "not json");

    // A missing file is no unreadable one: no backup.
    ProjectData fresh;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(fresh.loadProjectFromFile("other.json"));
    ::testing::internal::GetCapturedStderr();
    fresh.setProject(fresh.createDemoProject());
    fresh.saveProjectToFile("other.json");
    EXPECT_FALSE(fs::exists("other.json.bak"));
}
