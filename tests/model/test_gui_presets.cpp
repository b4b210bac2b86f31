/*
 * Checks how JSON preset files are turned into InstrumentPreset values and how PresetLibrary
 * finds, filters, sorts and logs them. The PresetReader tests write a text to a temporary
 * directory, read it back through parsePresetFile, and pick the single resulting control out of a
 * variant to compare its fields. The PresetLibrary tests fill directories with good and bad
 * entries and load them through the shared library instance. That instance keeps its presets from
 * one test to the next, so a test has to load its own directory before it looks at the contents.
 * The search for the default directory depends on the working directory and on where the running
 * program lies, so those tests change the first or run a copy of the program.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include "gui/LVGL/v3/PresetLibrary.hpp"
#include "ModelTestSupport.hpp"

using namespace GUI::V3;
using ModelTest::TempDir;
using ModelTest::writeFile;

namespace {

// Result of one read: the return value and the preset are kept together, so a test can also check
// what a failed read left behind.
struct Parsed {
    bool ok = false;
    InstrumentPreset preset;
};

// Writes the text to a file and reads it back. Calls with the same directory and file name reuse
// one path, so a test may parse many texts in a row. The file name matters only where the preset
// takes its name from it.
Parsed parse(const TempDir& dir, const std::string& text, const std::string& fileName = "inst.json") {
    const auto path = dir / fileName;
    writeFile(path, text);
    Parsed r;
    // Marker for the failure cases: it must survive a refused file, and a successful read replaces
    // it even when the JSON has no name, as "{}" in bass.json shows.
    r.preset.name = "untouched";
    r.ok = PresetLibrary::parsePresetFile(path.string(), r.preset);
    return r;
}

// Returns a reference into p, so the preset must outlive the result and any pointer that get_if
// makes from it.
const PresetParameter& onlyParameter(const InstrumentPreset& p) {
    // Static, because the function returns a reference and the fallback has to exist after the
    // return.
    static const PresetParameter none;
    if (p.modules.size() != 1 || p.modules[0].parameters.size() != 1) {
        // ADD_FAILURE records the error and goes on; the ASSERT macros contain a plain return and
        // do not compile in a function that returns a value.
        ADD_FAILURE() << "expected one module with one parameter";
        return none;
    }
    return p.modules[0].parameters[0];
}

// Returns a copy of the select's value. For another kind of control it returns a text that matches
// no expected option, so the comparison fails with a readable message instead of dereferencing
// null.
std::string selectValue(const InstrumentPreset& p) {
    const auto* s = std::get_if<PresetSelectParameter>(&onlyParameter(p));
    return s ? s->value : "<not a select>";
}

// A bare "params" member without outer braces, meant to be pasted into an object. Index 0 is
// "sine" and index 1 is "saw".
const std::string waveDescriptor =
    R"("params": {"osc": {"wave": {"type": "select", "options": ["sine", "saw"]}}})";

// moduleValue is pasted in as raw JSON, so a string must bring its own quotes. For "1" the module
// part becomes {"name": "osc", "params": {"wave": 1}}, followed by the descriptor of the same
// module and key.
std::string withWave(const std::string& moduleValue) {
    return R"({"modules": [{"name": "osc", "params": {"wave": )" + moduleValue + "}}], " + waveDescriptor + "}";
}

}  // namespace

TEST(PresetReader, RejectsFilesThatBreakTheFormat) {
    TempDir dir;
    // The rows go from broken JSON and a wrong root to members of the wrong type. A descriptor
    // must be an object, so "k": 3 fails the whole file, while a module entry under "params" that
    // is no object is merely passed over (see AcceptsLooseShapes). The "mystery" row shows that
    // the name's type is checked even for an unknown kind.
    const char* rejected[] = {
        "[]",
        "{\"name\": 3",
        "",
        R"({"name": 5})",
        R"({"modules": [{"name": 1}]})",
        R"({"modules": [{"name": "m", "parameters": [{"key": 4, "value": 1}]}]})",
        R"({"modules": [{"name": "m", "parameters": [{"key": "k", "type": 2}]}]})",
        R"({"params": {"m": {"k": 3}}})",
        R"({"params": {"m": {"k": {"type": 1}}}})",
        R"({"params": {"m": {"k": {"type": "knob", "name": []}}}})",
        R"({"params": {"m": {"k": {"type": "knob", "x": "left"}}}})",
        R"({"params": {"m": {"k": {"type": "select", "y": null}}}})",
        R"({"params": {"m": {"k": {"type": "knob", "min": "0"}}}})",
        R"({"params": {"m": {"k": {"type": "knob", "max": true}}}})",
        R"({"params": {"m": {"k": {"type": "mystery", "name": 7}}}})",
        // Placement that does not fit an int is refused, not converted.
        R"({"params": {"m": {"k": {"type": "knob", "x": 1e20}}}})",
        R"({"params": {"m": {"k": {"type": "knob", "y": -3e9}}}})",
        R"({"params": {"m": {"k": {"type": "select", "x": 4294967297}}}})",
    };
    for (const char* text : rejected) {
        const Parsed r = parse(dir, text);
        EXPECT_FALSE(r.ok) << text;
        // A refused file must leave the caller's preset as it was, so a half-read result never
        // shows.
        EXPECT_EQ(r.preset.name, "untouched") << text;
    }
    InstrumentPreset preset;
    EXPECT_FALSE(PresetLibrary::parsePresetFile((dir / "missing.json").string(), preset));
}

TEST(PresetReader, AcceptsLooseShapes) {
    TempDir dir;
    // With no name in the JSON, the file name including its extension becomes the preset's name.
    Parsed r = parse(dir, "{}", "bass.json");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.preset.name, "bass.json");
    EXPECT_EQ(r.preset.fileName, "bass.json");
    EXPECT_TRUE(r.preset.modules.empty());

    // Wrong kinds that are passed over; text after the first value is ignored.
    r = parse(dir, R"({"name": "Keys", "modules": 4, "params": {"a": [], "b": 3, "c": {}}} trailing)");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.preset.name, "Keys");
    ASSERT_EQ(r.preset.modules.size(), 1u) << "only the object member makes a module";
    EXPECT_EQ(r.preset.modules[0].name, "c");
    EXPECT_TRUE(r.preset.modules[0].parameters.empty());

    // Placement: a fraction is truncated, a boolean gives 1.
    r = parse(dir, R"({"params": {"m": {"k": {"type": "knob", "x": 12.9, "y": true}}}})");
    ASSERT_TRUE(r.ok);
    const auto* knob = std::get_if<PresetKnobParameter>(&onlyParameter(r.preset));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->x, 12);
    EXPECT_EQ(knob->y, 1);
    EXPECT_EQ(knob->name, "k") << "no descriptor name: the key";
}

TEST(PresetReader, SelectValue) {
    TempDir dir;
    // Pairs of module value and expected option. An integer is an index: 1 gives "saw", while 5
    // and -1 are out of range and fall back to the first option. A string is taken as it is, even
    // if it is not among the options. 1.0 and true are not integers and fall back too. 4294967297
    // is 2^32 + 1, which would turn into index 1 and give "saw" if it were narrowed to 32 bits
    // before the range check.
    const std::pair<std::string, std::string> cases[] = {
        {"1", "saw"},       {"5", "sine"},     {"\"square\"", "square"}, {"1.0", "sine"},
        {"-1", "sine"},     {"true", "sine"},  {"4294967297", "sine"},   {"0", "sine"},
    };
    for (const auto& [value, want] : cases) {
        const Parsed r = parse(dir, withWave(value));
        ASSERT_TRUE(r.ok) << value;
        EXPECT_EQ(selectValue(r.preset), want) << "module value " << value;
    }

    // Without a module value: the descriptor's value, else the first option, else "".
    Parsed r = parse(dir, R"({"params": {"m": {"k": {"type": "select", "options": ["a", 3, "b"], "value": "b"}}}})");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(selectValue(r.preset), "b");
    const auto* select = std::get_if<PresetSelectParameter>(&onlyParameter(r.preset));
    ASSERT_NE(select, nullptr);
    // The number 3 between the strings is dropped and the remaining options close up, so "b" ends
    // at index 1.
    EXPECT_EQ(select->options, (std::vector<std::string>{"a", "b"}));
    // Options that are not an array count as none, and a numeric descriptor value is not used,
    // which leaves nothing to fall back on.
    r = parse(dir, R"({"params": {"m": {"k": {"type": "select", "options": "abc", "value": 2}}}})");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(selectValue(r.preset), "");
}

TEST(PresetReader, KnobValues) {
    TempDir dir;
    // One row: the descriptor and module value that go in, then the four numbers expected on the
    // knob.
    struct Case {
        std::string descriptor;
        std::string moduleValue;  // empty: no module value
        double min, max, defaultValue, value;
    };
    // Without min and max the range is 0 to 1. A missing default takes the descriptor's value, and
    // a missing value takes the default, so 7 serves as both in the third row. That row also keeps
    // min 20 above max 5 without swapping them. A module value wins over the descriptor and is not
    // clamped: 800 stays 800 in a range of 0 to 1. Texts in place of value or default count as
    // absent, unlike a text for "min", which refuses the file.
    const Case cases[] = {
        {R"({"type": "knob", "value": 0.3})", "", 0.0, 1.0, 0.3, 0.3},
        {R"({"type": "knob", "value": 0.3, "default": 0.5})", "", 0.0, 1.0, 0.5, 0.3},
        {R"({"type": "knob", "min": 20, "max": 5, "default": 7})", "", 20.0, 5.0, 7.0, 7.0},
        {R"({"type": "knob", "default": "x", "value": "y"})", "", 0.0, 1.0, 0.0, 0.0},
        {R"({"type": "knob", "value": 0.3})", "800", 0.0, 1.0, 0.3, 800.0},
        {R"({"type": "knob", "value": 0.3})", "\"loud\"", 0.0, 1.0, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        // The root object stays open here so that a "modules" member can still be appended; the
        // last brace is added in the call to parse.
        std::string text = R"({"params": {"f": {"cutoff": )" + c.descriptor + "}}";
        if (!c.moduleValue.empty())
            text += R"(, "modules": [{"name": "f", "params": {"cutoff": )" + c.moduleValue + "}}]";
        const Parsed r = parse(dir, text + "}");
        ASSERT_TRUE(r.ok) << text;
        const auto* knob = std::get_if<PresetKnobParameter>(&onlyParameter(r.preset));
        ASSERT_NE(knob, nullptr) << text;
        EXPECT_EQ(knob->min, c.min) << text;
        EXPECT_EQ(knob->max, c.max) << text;
        EXPECT_EQ(knob->defaultValue, c.defaultValue) << text;
        EXPECT_EQ(knob->value, c.value) << text;
    }
}

TEST(PresetReader, ADSRReadsTheFixedModuleKeys) {
    TempDir dir;
    // The envelope's stages come from the module's own keys "attack", "decay" and so on, not from
    // an object stored under the descriptor's key. So the 9 inside "env" is ignored and attack is
    // 0.1. Release is 0.4 from the module, although the descriptor holds a boolean there.
    const Parsed r = parse(dir, R"({
        "modules": [{"name": "amp", "params": {"env": {"attack": 9}, "attack": 0.1, "decay": "slow", "release": 0.4}}],
        "params": {"amp": {"env": {"type": "ADSR", "decay": 0.2, "sustain": 0.7, "release": true}}}})");
    ASSERT_TRUE(r.ok);
    const auto* adsr = std::get_if<PresetADSRParameter>(&onlyParameter(r.preset));
    ASSERT_NE(adsr, nullptr);
    EXPECT_EQ(adsr->attack, 0.1);
    EXPECT_EQ(adsr->decay, 0.2) << "module value of the wrong kind: the descriptor's";
    EXPECT_EQ(adsr->sustain, 0.7);
    EXPECT_EQ(adsr->release, 0.4);

    // The "parameters" form stores an envelope item under its key, which changes no control.
    const Parsed items = parse(dir, R"({
        "modules": [{"name": "amp", "parameters": [{"key": "env", "type": "adsr", "attack": 3}, {"key": "attack", "value": 0.25}, 5, {"value": 1}]}],
        "params": {"amp": {"env": {"type": "adsr"}}}})");
    ASSERT_TRUE(items.ok);
    const auto* fromItems = std::get_if<PresetADSRParameter>(&onlyParameter(items.preset));
    ASSERT_NE(fromItems, nullptr);
    EXPECT_EQ(fromItems->attack, 0.25);
    // Neither the module nor the descriptor gives a decay, so it stays 0.
    EXPECT_EQ(fromItems->decay, 0.0);
}

TEST(PresetReader, ModuleAndParameterOrder) {
    TempDir dir;
    // Modules come out sorted by name, so "osc" precedes "zeta" although the file describes zeta
    // first. The nameless entry and the text "junk" add nothing, and "lonely" has values but no
    // descriptors.
    const Parsed r = parse(dir, R"({
        "modules": [{"name": "osc", "params": {"a": 1}}, {"name": "osc", "params": {"a": 2, "b": 3}},
                    {"name": "", "params": {"a": 9}}, "junk", {"name": "lonely", "params": {"x": 1}}],
        "params": {"zeta": {"q": {"type": "Knob"}, "p": {"type": "knob"}},
                   "osc": {"b": {"type": "knob"}, "a": {"type": "knob"}}}})");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.preset.modules.size(), 2u) << "a module without descriptors gets no entry";
    EXPECT_EQ(r.preset.modules[0].name, "osc");
    EXPECT_EQ(r.preset.modules[1].name, "zeta");

    const auto& osc = r.preset.modules[0].parameters;
    ASSERT_EQ(osc.size(), 2u);
    EXPECT_EQ(std::get<PresetKnobParameter>(osc[0]).value, 2.0) << "a later entry of the same module wins";
    EXPECT_EQ(std::get<PresetKnobParameter>(osc[1]).value, 3.0);

    const auto& zeta = r.preset.modules[1].parameters;
    ASSERT_EQ(zeta.size(), 2u);
    // Kind names are matched with their case here: "Knob" is not "knob", so q becomes an empty
    // entry. It sorts before p although its key comes later in the alphabet.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(zeta[0])) << "unknown kinds sort first";
    EXPECT_EQ(std::get<PresetKnobParameter>(zeta[1]).key, "p");
}

TEST(PresetReader, SkipsFilesAboveTheSizeLimit) {
    TempDir dir;
    const std::string head = R"({"name": "Big", "pad": ")";
    const std::string tail = "\"}";
    const std::size_t limit = PresetLibrary::maxPresetFileSize;
    // The padding makes the file exactly as long as the limit, which is still accepted; one more
    // byte is refused. With a limit of 1048576 bytes, 24 for the head and 2 for the tail leave
    // 1048550 for the padding.
    EXPECT_TRUE(parse(dir, head + std::string(limit - head.size() - tail.size(), 'x') + tail).ok);
    EXPECT_FALSE(parse(dir, head + std::string(limit - head.size() - tail.size() + 1, 'x') + tail).ok);
}

TEST(PresetReader, RefusesNestingBeyondTheLimit) {
    TempDir dir;
    // A value under a module's "params" is copied while reading; the root is
    // level 1, the module list 2, its entry 3, "params" 4.
    auto withValueNested = [](std::size_t levels) {
        return R"({"modules": [{"name": "osc", "params": {"wave": )" + std::string(levels, '[') +
               std::string(levels, ']') + "}}]}";
    };
    EXPECT_TRUE(parse(dir, withValueNested(60)).ok) << "64 levels";
    EXPECT_FALSE(parse(dir, withValueNested(61)).ok) << "65 levels";
    // Under the size limit and deep enough to exhaust a stack when copied.
    const std::string deep = withValueNested(87000);
    // Guards the test itself: 174000 brackets are about a sixth of the size limit, so the refusal
    // has to come from the depth and not from the length.
    ASSERT_LT(deep.size(), PresetLibrary::maxPresetFileSize);
    EXPECT_FALSE(parse(dir, deep).ok);
    // Nesting in a member nobody reads counts as well.
    EXPECT_FALSE(parse(dir, R"({"name": "N", "unused": )" + std::string(64, '[') + std::string(64, ']') + "}").ok);
}

TEST(PresetLibrary, ListsJsonFilesSortedByName) {
    TempDir dir;
    // Four of the entries expected in the list have names that clash with another's, and the files
    // are not written in name order, so the result shows the sorting rather than the order of
    // creation.
    writeFile(dir / "b.json", R"({"name": "Alpha"})");
    writeFile(dir / "a.json", R"({"name": "Beta"})");
    writeFile(dir / "bass.json", "{}");
    writeFile(dir / "z.json", R"({"name": "Alpha"})");
    writeFile(dir / "c.json", R"({"name": "Alpha"})");
    // The suffix is compared with its case, so this file and Mixed.Json are left out.
    writeFile(dir / "UPPER.JSON", R"({"name": "Upper"})");
    writeFile(dir / "Mixed.Json", R"({"name": "Mixed"})");
    writeFile(dir / "old.json.bak", R"({"name": "Old"})");
    // For std::filesystem a name that is only a leading dot and letters has no extension, so this
    // file is not a preset.
    writeFile(dir / ".json", R"({"name": "Dot"})");
    writeFile(dir / "broken.json", R"({"name": )");
    writeFile(dir / "array.json", "[1]");
    writeFile(dir / "notes.txt", R"({"name": "Text"})");
    // A directory whose name ends in ".json" is neither read as a preset nor searched for presets
    // inside it.
    writeFile(dir / "sub.json" / "inner.json", R"({"name": "Inner"})");
    // A link to a regular file is listed under the link's own name, while the content, here
    // "Beta", comes from its target. The second link has no target and is left out.
    std::filesystem::create_symlink(dir / "a.json", dir / "link.json");
    std::filesystem::create_symlink(dir / "nowhere.json", dir / "dangling.json");

    PresetLibrary& library = PresetLibrary::getInstance();
    ASSERT_TRUE(library.loadFromDirectory(dir.path().string()));
    std::vector<std::string> files;
    for (const auto& p : library.presets()) files.push_back(p.name + "/" + p.fileName);
    // Equal names are ordered by file name, so the three "Alpha" presets come as b, c, z. Names
    // compare by character code: capitals precede small letters, which puts "Beta" before
    // "bass.json".
    EXPECT_EQ(files, (std::vector<std::string>{"Alpha/b.json", "Alpha/c.json", "Alpha/z.json", "Beta/a.json",
                                               "Beta/link.json", "bass.json/bass.json"}));
    EXPECT_EQ(library.presetNames(),
              (std::vector<std::string>{"Alpha", "Alpha", "Alpha", "Beta", "Beta", "bass.json"}));
    ASSERT_NE(library.findByName("Alpha"), nullptr);
    // Among presets of the same name the first in sorted order is found, which makes the answer
    // independent of the order in which the directory is read.
    EXPECT_EQ(library.findByName("Alpha")->fileName, "b.json");
    EXPECT_EQ(library.findByName(""), nullptr);
    EXPECT_EQ(library.findByName("alpha"), nullptr);

    // A rescan drops what left the directory.
    std::filesystem::remove(dir / "b.json");
    ASSERT_TRUE(library.loadFromDirectory(dir.path().string()));
    // Six entries less b.json. The link stays valid because its target a.json is still there.
    EXPECT_EQ(library.presets().size(), 5u);
}

TEST(PresetLibrary, EmptyOrMissingDirectories) {
    TempDir dir;
    PresetLibrary& library = PresetLibrary::getInstance();
    writeFile(dir / "one" / "ok.json", "{}");
    // Fills the shared instance first, so that the first failing load below has something to drop.
    ASSERT_TRUE(library.loadFromDirectory((dir / "one").string()));

    std::filesystem::create_directories(dir / "empty");
    writeFile(dir / "invalid" / "x.json", "nope");
    writeFile(dir / "invalid" / "y.json", "[]");
    writeFile(dir / "plain-file", "{}");
    // A load that finds no usable preset returns false and leaves the list empty; it does not keep
    // the presets of the directory loaded before.
    for (const char* name : {"empty", "invalid", "missing", "plain-file"}) {
        EXPECT_FALSE(library.loadFromDirectory((dir / name).string())) << name;
        EXPECT_TRUE(library.presets().empty()) << name;
    }
    // An empty name counts as none: the file name stands in for it.
    writeFile(dir / "named" / "e.json", R"({"name": ""})");
    ASSERT_TRUE(library.loadFromDirectory((dir / "named").string()));
    EXPECT_EQ(library.findByName(""), nullptr);
    ASSERT_NE(library.findByName("e.json"), nullptr);
    EXPECT_EQ(library.findByName("e.json")->fileName, "e.json");
}

// Every ".json" entry left out is named once, with why; others stay silent.
TEST(PresetLibrary, SkippedFilesAreLoggedOnce) {
    TempDir dir;
    const std::string big = R"({"name": "Big", "pad": ")" + std::string(PresetLibrary::maxPresetFileSize, 'x') + "\"}";
    // Seven regular files that fail for their content. The padding alone in big.json fills the
    // limit, so the text around it exceeds it; deep.json nests 70 levels where 64 are allowed; the
    // bytes ff and fe never occur in valid UTF-8.
    const std::pair<std::string, std::string> broken[] = {
        {"truncated.json", R"({"name": "T", "params": {)"},
        {"empty.json", ""},
        {"big.json", big},
        {"deep.json", std::string(70, '[') + std::string(70, ']')},
        {"utf8.json", "{\"name\": \"\xff\xfe\"}"},
        {"types.json", R"({"params": {"m": {"k": {"type": "knob", "min": "0"}}}})"},
        {"root.json", "[1]"},
    };
    for (const auto& [name, text] : broken) writeFile(dir / name, text);
    writeFile(dir / "good.json", R"({"name": "Good"})");
    writeFile(dir / "notes.txt", "not a preset");
    std::filesystem::create_directories(dir / "folder.json");
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // entry's type therefore has to be checked before it is opened, or the test would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    // The link is followed before the type is judged, so this counts as a device, not as a link.
    std::filesystem::create_symlink("/dev/null", dir / "device.json");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.json");

    // Name and reason for each of the eleven entries that must be logged. Size, depth and root
    // checks differ in wording: too much nesting is reported as invalid JSON, just like a
    // truncated file.
    const std::pair<std::string, std::string> expected[] = {
        {"truncated.json", "not valid JSON"},
        {"empty.json", "not valid JSON"},
        {"big.json", "larger than 1048576 bytes"},
        {"deep.json", "not valid JSON"},
        {"utf8.json", "not valid JSON"},
        {"types.json", "\"min\" is not a number"},
        {"root.json", "its root is not an object"},
        {"folder.json", "not a regular file"},
        {"fifo.json", "not a regular file"},
        {"device.json", "not a regular file"},
        {"dangling.json", "cannot be read"},
    };
    // Scanned twice, as a start with a project file does.
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(PresetLibrary::getInstance().loadFromDirectory(dir.path().string()));
    ASSERT_TRUE(PresetLibrary::getInstance().loadFromDirectory(dir.path().string()));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(PresetLibrary::getInstance().presetNames(), std::vector<std::string>{"Good"});
    std::size_t lines = 0;
    for (auto at = err.find("Preset file skipped: "); at != std::string::npos;
         at = err.find("Preset file skipped: ", at + 1))
        ++lines;
    // Eleven lines after two scans. Logging again on the second scan would give 22, so the library
    // has to remember what it already reported.
    EXPECT_EQ(lines, std::size(expected)) << err;
    for (const auto& [name, reason] : expected)
        EXPECT_NE(err.find("Preset file skipped: " + name + ": " + reason), std::string::npos)
            << name << " / " << reason << " in\n" << err;
    EXPECT_EQ(err.find("notes.txt"), std::string::npos);
    EXPECT_EQ(err.find("good.json"), std::string::npos);
}

TEST(PresetLibrary, DefaultDirectorySearch) {
    TempDir dir;
    // The working directory lies two levels below "a", so that "../presets" and "../../presets"
    // both fall inside the temporary directory.
    ModelTest::WorkingDirectory cwd(dir / "a" / "b" / "work");
    // Unless the test program's own directory holds presets, the working
    // directory's candidates are tried in order.
    const std::filesystem::path own = std::filesystem::canonical("/proc/self/exe").parent_path() / "presets";
    // A presets directory beside the program wins over the working directory, as
    // OwnDirectoryComesFirst checks, and would hide the candidates tested below.
    if (std::filesystem::is_directory(own)) GTEST_SKIP() << own << " exists";

    EXPECT_EQ(PresetLibrary::defaultPresetDirectory(), "presets") << "nothing found";
    // The farthest candidate is created first and the nearest last, so each step shows that a
    // nearer directory takes over from one that still exists.
    std::filesystem::create_directories(dir / "a" / "presets");
    EXPECT_EQ(PresetLibrary::defaultPresetDirectory(), "../../presets");
    std::filesystem::create_directories(dir / "a" / "b" / "presets");
    EXPECT_EQ(PresetLibrary::defaultPresetDirectory(), "../presets");
    // A plain file named "presets" must not end the search, so the answer stays "../presets" until
    // a real directory takes its place.
    writeFile(dir / "a" / "b" / "work" / "presets", "a file, not a directory");
    EXPECT_EQ(PresetLibrary::defaultPresetDirectory(), "../presets");
    std::filesystem::remove(dir / "a" / "b" / "work" / "presets");
    std::filesystem::create_directories(dir / "a" / "b" / "work" / "presets");
    EXPECT_EQ(PresetLibrary::defaultPresetDirectory(), "presets");
}

// Run by OwnDirectoryComesFirst from a copy of this program.
TEST(PresetLibrary, DISABLED_PrintDefaultDirectory) {
    const std::string result = PresetLibrary::defaultPresetDirectory();
    std::cout << "result=" << result << std::endl;
}

TEST(PresetLibrary, OwnDirectoryComesFirst) {
    TempDir dir;
    // The blank and the double quotes in the name test both the shell command and the escaping in
    // the log line.
    const std::filesystem::path bin = dir / "my \"bin\"";
    std::filesystem::create_directories(bin / "presets");
    // A real copy is needed: the program finds its own directory from where its executable lies,
    // and a link would lead back to the original place.
    std::filesystem::copy_file("/proc/self/exe", bin / "copy");
    std::filesystem::permissions(bin / "copy", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    ModelTest::WorkingDirectory cwd(dir / "work");
    std::filesystem::create_directories("presets");  // must lose against the program's own

    // Single quotes make the shell pass the blank and the double quotes of the path unchanged. The
    // child inherits the working directory, so it sees the competing "presets" there as well.
    const std::string command = "'" + (bin / "copy").string() +
                                "' --gtest_also_run_disabled_tests --gtest_filter=PresetLibrary.DISABLED_PrintDefaultDirectory";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
    // pclose waits for the child and returns its exit status; 0 means that the inner test run
    // passed.
    ASSERT_EQ(::pclose(out), 0) << text;

    const std::string own = (bin / "presets").string();
    // Rebuilds the form in which a std::filesystem::path is streamed: in double quotes, with a
    // backslash before each quote or backslash. The part my "bin" thus appears as my \"bin\". The
    // "result=" line prints a plain string and has no such quoting.
    std::string quoted = "\"";
    for (char c : own) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    EXPECT_NE(text.find("[PresetLibrary] Checking SDL base path for presets: " + quoted + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("result=" + own + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("SDL base path not found"), std::string::npos) << text;
}

TEST(PresetLibrary, InstrumentFilePathRefusesEscapes) {
    std::string path = "unchanged";
    EXPECT_TRUE(PresetLibrary::instrumentFilePath("presets", "Bass.json", path));
    EXPECT_EQ(path, "presets/Bass.json");
    // The name must be a plain file name. "a..json" has no separator and is refused all the same.
    // The name with a zero byte needs its length of 8 given, or the string would end after "x".
    for (const std::string& name : {std::string("../secret.json"), std::string("sub/x.json"),
                                   std::string("/etc/passwd"), std::string("a..json"),
                                   std::string("x\0y.json", 8), std::string("..")}) {
        path = "unchanged";
        EXPECT_FALSE(PresetLibrary::instrumentFilePath("presets", name, path)) << name;
        // On refusal the output argument keeps its old value, so a caller must look at the return
        // value before using the path.
        EXPECT_EQ(path, "unchanged");
    }
}

// The presets shipped with the program, if the build copied them, all read.
TEST(PresetLibrary, ShippedPresetsRead) {
    const std::filesystem::path shipped = std::filesystem::path(ZV_SOURCE_DIR) / "presets";
    std::size_t files = 0;
    std::error_code ec;
    // With an error code a missing directory gives an empty loop instead of an exception, so the
    // count stays 0 and the test is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(shipped, ec))
        if (entry.path().extension() == ".json") ++files;
    if (files == 0) GTEST_SKIP() << "no shipped presets yet";
    PresetLibrary& library = PresetLibrary::getInstance();
    ASSERT_TRUE(library.loadFromDirectory(shipped.string()));
    // Unreadable presets are left out of the list, so equal counts mean that none of the shipped
    // files was refused.
    EXPECT_EQ(library.presets().size(), files);
    for (const auto& preset : library.presets()) {
        EXPECT_FALSE(preset.name.empty()) << preset.fileName;
        EXPECT_FALSE(preset.modules.empty()) << preset.fileName << " has no editor controls";
    }
}
