// The synth editor headless: start-up announcements, the load handshake, the
// preset choice, the parameter panel's controls and what their changes write
// and send, and the carry-over of edited values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "InstrumentScreenFixture.hpp"
#include "common/Event.hpp"
#include "gui/LVGL/v3/Screen/ADSRComponent.hpp"
#include "gui/LVGL/v3/Screen/SynthEditComponent.hpp"
#include "gui/LVGL/v3/Widget/DropdownWidget.hpp"
#include "gui/LVGL/v3/Widget/PotentiometerWidget.hpp"

using namespace GUI::V3;
using json = nlohmann::json;

namespace {

// nlohmann::json sorts object keys, so "data" is dumped before "type" however the initialiser
// lists them. That makes the text fixed, and tests can compare whole messages as strings.
std::string announce(const std::string& name, int track) {
    return json{{"data", {{"instr", name}, {"track", track}}}, {"type", "InstrumentLoaded"}}.dump();
}

// value is passed as json, so its number kind shows in the text: 5.0 dumps as "5.0" while an
// integer 5 would dump as "5". Pass a double for knob values, or the string comparison fails.
std::string moduleUpdate(const std::string& instrument, int track, const std::string& module,
                         const std::string& parameter, const json& value) {
    return json{{"data",
                 {{"instrument", instrument},
                  {"module_name", module},
                  {"parameter", parameter},
                  {"track", track},
                  {"value", value}}},
                {"type", "ModuleUpdated"}}
        .dump();
}

// The four parameter pushes of a preset made by instrumentFile, in key order.
std::vector<std::string> pushOf(const std::string& instrument, int track, const json& env, double cutoff,
                                double pitch, const std::string& wave) {
    // Key order means sorted by module, then by parameter: amp env, filter cutoff, osc pitch, osc
    // waveform. cutoff and pitch are doubles, so whole numbers keep their ".0" in the expected
    // text.
    return {moduleUpdate(instrument, track, "amp", "env", env), moduleUpdate(instrument, track, "filter", "cutoff", cutoff),
            moduleUpdate(instrument, track, "osc", "pitch", pitch), moduleUpdate(instrument, track, "osc", "waveform", wave)};
}

// Envelope in the preset's own unit, seconds for the times. The ADSR panel shows these as
// hundredths: 1, 10, 80 and 5.
const json fileEnv = {{"attack", 0.01}, {"decay", 0.1}, {"sustain", 0.8}, {"release", 0.05}};

// Returns a copy, so a caller can change the slot that receives it without touching the library.
// An unknown name gives an empty preset, so the library has to be loaded before this is called.
InstrumentPreset libraryPreset(const std::string& name) {
    const InstrumentPreset* p = PresetLibrary::getInstance().findByName(name);
    return p ? *p : InstrumentPreset{};
}

// Finds a parameter by module name, key and variant alternative. One with the right key but
// another kind is passed over, so nullptr means either absent or of a different kind. The pointer
// goes into the slot's own vectors: fetch it again after anything that may replace the preset,
// such as build() or pick().
template <typename Kind>
Kind* parameterIn(Instrument& slot, const std::string& module, const std::string& key) {
    for (auto& m : slot.preset.modules)
        if (m.name == module)
            for (auto& p : m.parameters)
                if (auto* k = std::get_if<Kind>(&p); k && k->key == key) return k;
    return nullptr;
}

// LVGL computes positions lazily, so the layout is brought up to date first; otherwise a freshly
// built object could still report old coordinates.
lv_point_t centreOf(lv_obj_t* obj) {
    lv_obj_update_layout(obj);
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    return {(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2};
}

// Fixture that owns one editor on the active screen. Tests prepare the project first, call
// build(), then act through pick(), drag() or deliver() and compare what sentTexts() returns.
// Reading sentTexts() also empties it, so a bare call discards earlier messages and the next read
// shows just what the following step sent.
class SynthEdit : public ZvTest::InstrumentScreenTest {
protected:
    // The editor goes before the base class tears down its part, as its widgets live on the
    // screen. Deleting null is harmless, so tests that never build, or that delete the editor
    // themselves and reset the pointer, end correctly too.
    void TearDown() override {
        delete editor;
        editor = nullptr;
        ZvTest::InstrumentScreenTest::TearDown();
    }

    // Start-up reads the project and sends its announcements here, so presets and the selected
    // track must be set beforehand. The pointer is overwritten without a delete: a test that
    // builds twice must delete the first editor itself.
    SynthEditComponent& build() {
        editor = new SynthEditComponent();
        editor->init(lv_screen_active());
        return *editor;
    }

    // Relies on the preset dropdown being the first widget the editor registers. The cast is
    // unchecked, so a change of that order breaks the helpers built on it.
    DropdownWidget& presetList() { return *static_cast<DropdownWidget*>(editor->widgets.front()); }

    // The user picks entry i of the preset list.
    void pick(unsigned i) {
        // Setting the selection from code raises no event in LVGL, so the value change a user
        // would cause is sent by hand. Without it the editor would not notice the choice.
        lv_dropdown_set_selected(presetList().root, i);
        lv_obj_send_event(presetList().root, LV_EVENT_VALUE_CHANGED, nullptr);
    }

    // Panel controls in build order: selects and knobs, then the ADSR panels.
    PotentiometerWidget* knob(std::size_t i) { return dynamic_cast<PotentiometerWidget*>(editor->getPresetWidgets().at(i)); }
    // Gives nullptr when control i is of another kind, and at() throws past the end. For Alpha, 0
    // is the cutoff knob, 1 the pitch knob and 2 the waveform select.
    DropdownWidget* select(std::size_t i) { return dynamic_cast<DropdownWidget*>(editor->getPresetWidgets().at(i)); }

    // A vertical drag on obj: press at its centre, move by dy, release.
    void drag(lv_obj_t* obj, int dy) {
        // The centre is taken once, before the press, so the move and the release refer to the
        // same starting point. A positive dy moves down the screen and lowers a knob; a negative
        // one raises it.
        const lv_point_t c = centreOf(obj);
        zvl_test_pointer(pointer, c.x, c.y, true);
        zvl_test_pointer(pointer, c.x, c.y + dy, true);
        zvl_test_pointer(pointer, c.x, c.y + dy, false);
    }

    // Owned by the fixture and null until build() runs.
    SynthEditComponent* editor = nullptr;
};

// A saved project: the given presets from the library on the given tracks.
void place(const std::vector<std::pair<int, std::string>>& tracks) {
    // Writes straight into the project, with no event or message. The names are looked up in the
    // library, so loadLibrary() or a build() has to come first, and a track beyond the slots makes
    // at() throw.
    for (const auto& [track, name] : tracks) {
        Instrument& s = GUI::V3::ProjectData::getInstance().getProject().instruments.at(track);
        s.preset = libraryPreset(name);
        s.id = static_cast<uint64_t>(track);
    }
}

// The path is relative, so the current directory must be the one that holds the test presets.
void loadLibrary() { PresetLibrary::getInstance().loadFromDirectory("presets"); }

} // namespace

// Neither the library nor a slot is prepared, so the editor has to load the presets itself, copy
// the first one into the empty slot 0 and announce it once.
TEST_F(SynthEdit, StartUpWithTheDemoProjectPutsTheFirstPresetOnTrackZero) {
    build();
    EXPECT_EQ(sentTexts(), std::vector<std::string>{announce("Alpha", 0)});
    ASSERT_NE(editor->getCurrentPreset(), nullptr);
    EXPECT_EQ(editor->getCurrentPreset()->name, "Alpha");
    EXPECT_EQ(slot(0).preset, libraryPreset("Alpha"));
    EXPECT_EQ(slot(0).type, 0);
    EXPECT_EQ(slot(0).id, 0u);
    EXPECT_EQ(presetList().getItems(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(presetList().getSelectedIndex(), 0);
    // Two selects and knobs, one ADSR panel; building sent nothing more.
    EXPECT_EQ(editor->getPresetWidgets().size(), 3u);
    EXPECT_EQ(editor->getPresetComponents().size(), 1u);
    EXPECT_STREQ(lv_label_get_text(editor->getPresetComponents()[0]->getTitle()), "Amp Envelope");
}

// Just the filled slots are announced, in ascending track order. The selected track is 0, so its
// Beta becomes current, at index 1 of the list.
TEST_F(SynthEdit, StartUpWithASavedProjectAnnouncesEverySlotInOrder) {
    loadLibrary();
    place({{0, "Beta"}, {3, "Alpha"}});
    build();
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{announce("Beta", 0), announce("Alpha", 3)}));
    EXPECT_EQ(editor->getCurrentPreset()->name, "Beta");
    EXPECT_EQ(presetList().getSelectedIndex(), 1);
}

// The slot has the same module, key and kind as Alpha's pitch knob, with the value 7. Because the
// preset's name is not in the library, the slot is replaced outright and pitch ends at the file's
// 0 instead of 7.
TEST_F(SynthEdit, StartUpWithAnUnknownPresetOnTheSelectedTrackReplacesIt) {
    Instrument& s = slot(0);
    s.preset.name = "Vintage";
    s.preset.fileName = "vintage.json";
    s.preset.modules = {PresetModule{"osc", {PresetKnobParameter{{"Pitch", "pitch", 0, 0}, -24, 24, 0, 7}}}};
    build();
    EXPECT_EQ(sentTexts(), std::vector<std::string>{announce("Alpha", 0)});
    EXPECT_EQ(slot(0).preset, libraryPreset("Alpha"));  // the file's values, nothing carried over
}

// The library is loaded long enough to copy Beta into slot 2, then cleared and its directory
// removed, so the editor's own load finds nothing. Announcing and answering then rest on the copy
// kept in the project.
TEST_F(SynthEdit, EmptyLibraryStillAnnouncesAndAnswersFromTheProjectsCopy) {
    loadLibrary();
    place({{2, "Beta"}});
    PresetLibrary::getInstance().presets().clear();
    std::filesystem::remove_all(dir / "presets");
    build();
    EXPECT_EQ(editor->getCurrentPreset(), nullptr);
    EXPECT_TRUE(presetList().getItems().empty());
    EXPECT_EQ(lv_obj_get_child_count(editor->getParameterPanel()), 0u);
    EXPECT_EQ(sentTexts(), std::vector<std::string>{announce("Beta", 2)});

    ASSERT_TRUE(deliver(Event::InstrumentPath, {{"instr", "Beta"}, {"track", 2}}));
    const auto sent = sentTexts();
    ASSERT_EQ(sent.size(), 1u);
    const json reply = json::parse(sent[0]);
    EXPECT_EQ(reply["type"], "instr_path");
    EXPECT_EQ(reply["data"]["instr"], "Beta");
    EXPECT_EQ(reply["data"]["track"], 2);
    // Just the end of the path is compared, whatever directory stands before it. A path shorter
    // than "/beta.json" would make the subtraction wrap and substr throw.
    const std::string path = reply["data"]["path"];
    EXPECT_EQ(path.substr(path.size() - std::string("/beta.json").size()), "/beta.json");
}

// A request is resolved by name in the library first, then by the preset stored in the slot of the
// given track. A missing, negative or non-integer track means the selected one, here 0.
TEST_F(SynthEdit, InstrumentPathIsAnsweredWithThePresetsFile) {
    build();
    place({{3, "Beta"}});
    // "Hand" is not in the library, so the lookup reaches this slot's copy, whose file name climbs
    // out of the presets directory. The request is logged as refused and gets no reply.
    Instrument& hand = slot(4);
    hand.preset.name = "Hand";
    hand.preset.fileName = "../../etc/passwd";
    sentTexts();

    struct Case {
        const char* what;
        json data;
        std::vector<std::string> reply;
        const char* error;
    };
    auto path = [](const std::string& instr, const std::string& file, int track) {
        return json{{"data", {{"instr", instr}, {"path", "presets/" + file}, {"track", track}}}, {"type", "instr_path"}}
            .dump();
    };
    // The rows tell the fallbacks apart. Track 2.0 with the unknown name "x" answers Alpha from
    // slot 0; read as 2 it would meet an empty slot and give an error. "Old" on track 3 is
    // answered with the stored name Beta, not the requested one.
    const std::vector<Case> cases = {
        {"library preset", {{"instr", "Beta"}, {"track", 1}}, {path("Beta", "beta.json", 1)}, nullptr},
        {"floating-point track: the selected one", {{"instr", "x"}, {"track", 2.0}}, {path("Alpha", "alpha.json", 0)}, nullptr},
        {"negative track", {{"instr", "Gamma"}, {"track", -1}}, {path("Gamma", "gamma.json", 0)}, nullptr},
        {"no instr: the current preset", {{"track", 6}}, {path("Alpha", "alpha.json", 6)}, nullptr},
        {"not an object", "junk", {path("Alpha", "alpha.json", 0)}, nullptr},
        {"unknown name, the slot's copy", {{"instr", "Old"}, {"track", 3}}, {path("Beta", "beta.json", 3)}, nullptr},
        {"unknown name, empty slot", {{"instr", "x"}, {"track", 5}}, {}, "No preset found for instrument 'x' (track 5)"},
        {"beyond the slots", {{"instr", "x"}, {"track", 12}}, {}, "No preset found for instrument 'x' (track 12)"},
        {"file name leaving the directory", {{"instr", "Hand"}, {"track", 4}}, {}, "Refused preset file name"},
    };
    for (const Case& c : cases) {
        // Capturing around a single delivery ties a message to its row. deliver() is expected to
        // return true for failed requests as well, so the failure shows just in the missing reply
        // and the error text.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(deliver(Event::InstrumentPath, c.data)) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(sentTexts(), c.reply) << c.what;
        if (c.error) {
            EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
        }
    }
}

// The push is chosen by track, not by name: "Alpha" with track 2 sends Beta's values, and -1 falls
// back to the selected track 0. The edited cutoff 1234.5 shows that values come from the project,
// not the preset file. A track past the slots or an empty slot sends nothing.
TEST_F(SynthEdit, GetCircleUpdatePushesTheProjectsValuesInKeyOrder) {
    build();
    parameterIn<PresetKnobParameter>(slot(0), "filter", "cutoff")->value = 1234.5;
    place({{2, "Beta"}});
    sentTexts();

    ASSERT_TRUE(deliver(Event::GetCircleUpdate, {{"instr", "x"}, {"track", -1}}));
    EXPECT_EQ(sentTexts(), pushOf("Alpha", 0, fileEnv, 1234.5, 0.0, "sawtooth"));
    ASSERT_TRUE(deliver(Event::GetCircleUpdate, {{"instr", "Alpha"}, {"track", 2}}));
    EXPECT_EQ(sentTexts(), pushOf("Beta", 2, fileEnv, 8000.0, -12.0, "sawtooth"));
    ASSERT_TRUE(deliver(Event::GetCircleUpdate, {{"track", 9}}));
    EXPECT_TRUE(sentTexts().empty());
    ASSERT_TRUE(deliver(Event::GetCircleUpdate, {{"track", 5}}));  // a slot without a preset
    EXPECT_TRUE(sentTexts().empty());
}

TEST_F(SynthEdit, ChoosingAPresetHeldByAnotherTrackSelectsThatTrack) {
    loadLibrary();
    place({{0, "Alpha"}, {5, "Beta"}});
    // Beta's file has 8000 here, so a knob showing 700 later proves that the slot's value was
    // used.
    parameterIn<PresetKnobParameter>(slot(5), "filter", "cutoff")->value = 700.0;
    ProjectData::getInstance().setSelectedTrack(2);
    build();
    sentTexts();
    int notified = 0;
    // LVGL calls a new observer once as it is added, which is why the counter goes back to zero
    // before the choice is made.
    lv_observer_t* observer = lv_subject_add_observer(
        &ProjectData::getInstance().getUIState().trackSubject,
        [](lv_observer_t* o, lv_subject_t*) { ++*static_cast<int*>(lv_observer_get_user_data(o)); }, &notified);
    notified = 0;

    pick(1);  // Beta
    EXPECT_EQ(ProjectData::getInstance().getUIState().selectedTrack, 5);
    EXPECT_TRUE(sentTexts().empty());
    EXPECT_EQ(editor->getCurrentPreset()->name, "Beta");
    EXPECT_DOUBLE_EQ(knob(0)->getValue(), 700.0);  // the track's own value
    EXPECT_GE(notified, 1);
    // The observer holds the address of the local counter, while the subject belongs to the
    // project singleton and outlives this test. Left attached, a later track change would write to
    // a dead stack variable.
    lv_observer_remove(observer);
}

// Tracks 0 to 2 are taken, so Beta goes to 3. The same preset may sit on several tracks, and what
// counts as free is an empty slot.
TEST_F(SynthEdit, ChoosingAFreshPresetTakesTheFirstFreeTrack) {
    loadLibrary();
    place({{0, "Alpha"}, {1, "Alpha"}, {2, "Alpha"}});
    build();
    sentTexts();
    pick(1);
    EXPECT_EQ(ProjectData::getInstance().getUIState().selectedTrack, 3);
    EXPECT_EQ(sentTexts(), std::vector<std::string>{announce("Beta", 3)});
    EXPECT_EQ(slot(3).preset, libraryPreset("Beta"));
    EXPECT_EQ(slot(3).id, 3u);
    EXPECT_EQ(presetList().getSelectedIndex(), 1);
}

TEST_F(SynthEdit, ChoosingWithNoFreeTrackOnlyWarnsAndTheListGoesBack) {
    loadLibrary();
    for (int t = 0; t < 8; ++t) place({{t, "Alpha"}});
    build();
    sentTexts();
    // Copied after build(), so changes made at start-up do not count as a difference later.
    const Project before = project();

    testing::internal::CaptureStderr();
    pick(2);  // Gamma
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[SynthEdit] No free track slot for preset 'Gamma'"), std::string::npos) << err;
    EXPECT_TRUE(sentTexts().empty());
    EXPECT_EQ(project(), before);
    EXPECT_EQ(editor->getCurrentPreset()->name, "Alpha");
    // pick() moved LVGL's own selection to 2, so both the widget's index and LVGL's have to be
    // back at 0.
    EXPECT_EQ(presetList().getSelectedIndex(), 0);
    EXPECT_EQ(lv_dropdown_get_selected(presetList().root), 0u);
}

TEST_F(SynthEdit, KnobDragWritesTheProjectAndSendsOneUpdate) {
    build();
    sentTexts();
    // Controls in key order: filter cutoff, osc pitch, osc waveform; the ADSR panel apart.
    PotentiometerWidget* cutoff = knob(0);
    ASSERT_NE(cutoff, nullptr);
    EXPECT_DOUBLE_EQ(cutoff->getValue(), 6000.0);
    // The range 20 to 8000 is 7980 wide and a full sweep takes 150 px. So 75 px down takes off
    // 3990, and 6000 becomes 2010.
    drag(cutoff->root, 75);  // half the range down
    EXPECT_DOUBLE_EQ(parameterIn<PresetKnobParameter>(slot(0), "filter", "cutoff")->value, 2010.0);
    // Written out literally instead of through moduleUpdate(), which pins the exact wire text,
    // including the ".0", independently of the helper.
    EXPECT_EQ(sentTexts(), std::vector<std::string>{R"({"data":{"instrument":"Alpha","module_name":"filter",)"
                                                    R"("parameter":"cutoff","track":0,"value":2010.0},"type":"ModuleUpdated"})"});

    // The select: the user picks "square".
    DropdownWidget* wave = select(2);
    ASSERT_NE(wave, nullptr);
    lv_dropdown_set_selected(wave->root, 1);
    lv_obj_send_event(wave->root, LV_EVENT_VALUE_CHANGED, nullptr);
    EXPECT_EQ(parameterIn<PresetSelectParameter>(slot(0), "osc", "waveform")->value, "square");
    EXPECT_EQ(sentTexts(), std::vector<std::string>{moduleUpdate("Alpha", 0, "osc", "waveform", "square")});

    // Choosing the same preset again keeps the edits.
    pick(0);
    EXPECT_TRUE(sentTexts().empty());
    // The controls are fetched anew, since choosing a preset may rebuild the panel and leave the
    // earlier pointers dangling.
    EXPECT_DOUBLE_EQ(knob(0)->getValue(), 2010.0);
    EXPECT_EQ(select(2)->getSelectedIndex(), 1);
    EXPECT_EQ(parameterIn<PresetSelectParameter>(slot(0), "osc", "waveform")->value, "square");
}

TEST_F(SynthEdit, AdsrKnobChangeSendsHundredthsAsSeconds) {
    build();
    sentTexts();
    ADSRComponent* env = editor->getPresetComponents().at(0);
    EXPECT_EQ(env->getAttack(), 1);
    EXPECT_EQ(env->getDecay(), 10);
    EXPECT_EQ(env->getSustain(), 80);
    EXPECT_EQ(env->getRelease(), 5);

    auto* attack = static_cast<PotentiometerWidget*>(env->widgets.at(0));
    drag(attack->root, -15);  // 15 px up: +20 on 0..200
    EXPECT_EQ(env->getAttack(), 21);
    // One knob moved, yet the whole envelope is sent. The attack is 21 hundredths, hence 0.21, and
    // the other three keep their values.
    const json sent = {{"attack", 0.21}, {"decay", 0.1}, {"release", 0.05}, {"sustain", 0.8}};
    EXPECT_EQ(sentTexts(), std::vector<std::string>{moduleUpdate("Alpha", 0, "amp", "env", sent)});
    const auto* stored = parameterIn<PresetADSRParameter>(slot(0), "amp", "env");
    EXPECT_DOUBLE_EQ(stored->attack, 0.21);
    EXPECT_DOUBLE_EQ(stored->sustain, 0.8);

    // A fractional step: rounded, and sent twice alike.
    drag(attack->root, -1);
    // One pixel is 200 / 150 = 1.33, so 21 becomes 22.33 and settles at 22, stored and sent as
    // 0.22.
    EXPECT_EQ(env->getAttack(), 22);
    const json twice = {{"attack", 0.22}, {"decay", 0.1}, {"release", 0.05}, {"sustain", 0.8}};
    EXPECT_EQ(sentTexts(), std::vector<std::string>(2, moduleUpdate("Alpha", 0, "amp", "env", twice)));
}

// Stored values the panel cannot show: clamped when shown, kept until a change.
TEST_F(SynthEdit, OutOfRangeValuesAreClampedWhenShown) {
    struct Case {
        const char* what;
        double attack, decay, sustain, release;
        int shownA, shownD, shownS, shownR;
        // A change sends all four values as the panel shows them, so this is where a clamped value
        // replaces the stored one: a release of 3.0 goes out as 2.0 although just the decay moved.
        json sentOnChange;  // after a change of the Decay knob to 20
    };
    // Values are scaled by 100, rounded and limited: 0.001 gives 0.1 and shows 0, 3.0 gives 300
    // and shows 200. 1e300 does not fit an int, so limiting has to precede the conversion, which
    // would otherwise be undefined. In the last row 0.29 * 100 is slightly below 29 in binary
    // floating point; truncation would show 28.
    const std::vector<Case> cases = {
        {"a millisecond shows 0", 0.001, 0.1, 0.8, 0.05, 0, 10, 80, 5,
         {{"attack", 0.0}, {"decay", 0.2}, {"release", 0.05}, {"sustain", 0.8}}},
        {"three seconds show 200", 0.01, 0.1, 0.8, 3.0, 1, 10, 80, 200,
         {{"attack", 0.01}, {"decay", 0.2}, {"release", 2.0}, {"sustain", 0.8}}},
        {"huge and negative", 3e7, 0.1, -5.0, 1e300, 200, 10, 0, 200,
         {{"attack", 2.0}, {"decay", 0.2}, {"release", 2.0}, {"sustain", 0.0}}},
        {"written by the panel", 0.29, 0.57, 0.07, 0.35, 29, 57, 7, 35,
         {{"attack", 0.29}, {"decay", 0.2}, {"release", 0.35}, {"sustain", 0.07}}},
    };
    for (const Case& c : cases) {
        resetProject();
        loadLibrary();
        place({{0, "Alpha"}});
        // Used just up to build(), which may replace the slot's modules; the check further down
        // looks the parameter up again.
        auto* stored = parameterIn<PresetADSRParameter>(slot(0), "amp", "env");
        *stored = PresetADSRParameter{{"Amp Envelope", "env", 10, 10}, c.attack, c.decay, c.sustain, c.release};
        parameterIn<PresetKnobParameter>(slot(0), "filter", "cutoff")->value = 1e300;
        build();
        sentTexts();
        ADSRComponent* env = editor->getPresetComponents().at(0);
        EXPECT_EQ(env->getAttack(), c.shownA) << c.what;
        EXPECT_EQ(env->getDecay(), c.shownD) << c.what;
        EXPECT_EQ(env->getSustain(), c.shownS) << c.what;
        EXPECT_EQ(env->getRelease(), c.shownR) << c.what;
        EXPECT_DOUBLE_EQ(knob(0)->getValue(), 8000.0) << c.what;
        // Compared exactly: showing the value must not write the limited one back into the
        // project.
        EXPECT_EQ(parameterIn<PresetADSRParameter>(slot(0), "amp", "env")->attack, c.attack) << c.what;

        static_cast<PotentiometerWidget*>(env->widgets.at(1))->setValue(20.0);
        EXPECT_EQ(sentTexts(), std::vector<std::string>{moduleUpdate("Alpha", 0, "amp", "env", c.sentOnChange)})
            << c.what;
        // Deleted inside the loop because the next build() overwrites the pointer, and set to null
        // so TearDown does not delete it twice.
        delete editor;
        editor = nullptr;
    }
}

TEST_F(SynthEdit, EditedValuesCarryOverOnlyByKeyAndKind) {
    loadLibrary();
    place({{0, "Alpha"}});
    // As saved with an older file: pitch was a select, a parameter since
    // dropped, an envelope record without release, an edited cutoff, and a
    // module the file no longer has.
    Instrument& old = slot(0);
    // "Alpha" is still a library name, so this slot is merged with the file rather than replaced
    // outright. The waveform is left out of osc on purpose of the later check for an added
    // parameter.
    for (auto& m : old.preset.modules) {
        if (m.name == "osc")
            m.parameters = {PresetSelectParameter{{"Pitch", "pitch", 0, 0}, {"low", "high"}, "high"},
                            PresetKnobParameter{{"Gone", "gone", 0, 0}, 0, 1, 0, 0.5}};
        if (m.name == "amp")
            m.parameters = {PresetADSRParameter{{"Amp Envelope", "env", 10, 10}, 0.5, 0.6, 0.4, 0.9}};
        if (m.name == "filter")
            m.parameters = {PresetKnobParameter{{"Cutoff", "cutoff", 0, 0}, 20, 8000, 6000, 321.0}};
    }
    old.preset.modules.push_back(PresetModule{"lfo", {PresetKnobParameter{{"Rate", "rate", 0, 0}, 0, 10, 1, 3}}});
    build();

    Instrument& now = slot(0);
    const InstrumentPreset file = libraryPreset("Alpha");
    ASSERT_EQ(now.preset.modules.size(), file.modules.size());  // "lfo" is gone
    const auto* env = parameterIn<PresetADSRParameter>(now, "amp", "env");
    // All four envelope values match by key and kind, so all four survive, including the release
    // of 0.9.
    EXPECT_EQ((std::vector<double>{env->attack, env->decay, env->sustain, env->release}),
              (std::vector<double>{0.5, 0.6, 0.4, 0.9}));
    EXPECT_DOUBLE_EQ(parameterIn<PresetKnobParameter>(now, "filter", "cutoff")->value, 321.0);
    // The old pitch was the select value "high", which a knob cannot take, so the file's 0 stands.
    EXPECT_DOUBLE_EQ(parameterIn<PresetKnobParameter>(now, "osc", "pitch")->value, 0.0);  // kind changed
    EXPECT_EQ(parameterIn<PresetSelectParameter>(now, "osc", "waveform")->value, "sawtooth");  // added
    EXPECT_EQ(parameterIn<PresetKnobParameter>(now, "osc", "gone"), nullptr);
}

// The dropdown falls back to index 0 for display without writing "sawtooth" to the project. A push
// still sends the stored "triangle", so screen and project differ until the user picks an entry.
TEST_F(SynthEdit, SelectValueMissingFromItsOptionsShowsTheFirstAndIsKept) {
    loadLibrary();
    place({{0, "Alpha"}});
    parameterIn<PresetSelectParameter>(slot(0), "osc", "waveform")->value = "triangle";
    build();
    sentTexts();
    EXPECT_EQ(select(2)->getSelectedIndex(), 0);
    EXPECT_EQ(parameterIn<PresetSelectParameter>(slot(0), "osc", "waveform")->value, "triangle");
    ASSERT_TRUE(deliver(Event::GetCircleUpdate, {{"track", 0}}));
    const auto sent = sentTexts();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3], moduleUpdate("Alpha", 0, "osc", "waveform", "triangle"));
}

TEST_F(SynthEdit, PresetWithoutControlsLeavesThePanelEmpty) {
    build();
    pick(2);  // Gamma, to the free track 1
    EXPECT_EQ(slot(1).preset, libraryPreset("Gamma"));
    EXPECT_EQ(slot(1).preset.fileName, "gamma.json");
    EXPECT_TRUE(editor->getPresetWidgets().empty());
    EXPECT_TRUE(editor->getPresetComponents().empty());
    EXPECT_EQ(lv_obj_get_child_count(editor->getParameterPanel()), 0u);
    ASSERT_TRUE(deliver(Event::GetCircleUpdate, {{"track", 1}}));
    // Nothing was drained since build(), so this list covers the whole test: two announcements,
    // and no message from the update request for a preset without parameters.
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{announce("Alpha", 0), announce("Gamma", 1)}));
}

// Rebuilding the panel between presets and tearing the editor down never
// reaches a deleted widget (the sanitizer build checks the memory).
TEST_F(SynthEdit, RebuildingThePanelLeavesOnlyTheNewControls) {
    build();
    // Taken as the baseline from the first build, so controls left behind by a rebuild would show
    // up as a higher count.
    const uint32_t alphaChildren = lv_obj_get_child_count(editor->getParameterPanel());
    for (int round = 0; round < 3; ++round) {
        // The first round places Beta on track 1 and Gamma on track 2. After that each preset is
        // already held, so later rounds just switch tracks, and the panel is still rebuilt. A
        // round ends on Gamma, which has no controls.
        pick(1);
        pick(0);
        pick(2);
    }
    EXPECT_EQ(lv_obj_get_child_count(editor->getParameterPanel()), 0u);
    pick(0);
    EXPECT_EQ(lv_obj_get_child_count(editor->getParameterPanel()), alphaChildren);
    // Events on the new controls still work after the rebuilds.
    sentTexts();
    // setValue() from code reports the change just as a drag does. Track 0 is selected again after
    // pick(0), so the message names Alpha there.
    knob(1)->setValue(5.0);
    EXPECT_EQ(sentTexts(), std::vector<std::string>{moduleUpdate("Alpha", 0, "osc", "pitch", 5.0)});
}
