// The sequencer screen on the demo project, driven through the layer's
// pointers and keys; every message checked as its exact wire text.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "SequencerHarness.hpp"
#include "common/Event.hpp"
#include "gui/LVGL/v3/Screen/CircleSelectionComponent.hpp"
#include "gui/LVGL/v3/Screen/CircleViewComponent.hpp"
#include "gui/LVGL/v3/Screen/KeyboardComponent.hpp"
#include "gui/LVGL/v3/Screen/PatternSelectorComponent.hpp"
#include "gui/LVGL/v3/Screen/SubCircleComponent.hpp"
#include "gui/LVGL/v3/Screen/SubCircleTileComponent.hpp"
#include "gui/LVGL/v3/Screen/TopBarComponent.hpp"
#include "gui/LVGL/v3/Widget/AddElementWidget.hpp"
#include "gui/LVGL/v3/Widget/ButtonWidget.hpp"
#include "gui/LVGL/v3/Widget/CircleSelectionWidget.hpp"
#include "gui/LVGL/v3/Widget/Incrementer.hpp"
#include "gui/LVGL/v3/Widget/NoteKeyWidget.hpp"
#include "gui/LVGL/v3/Widget/PlayheadWidget.hpp"
#include "gui/LVGL/v3/Widget/PolyCircleWidget.hpp"
#include "gui/LVGL/v3/Widget/SelectorWidget.hpp"
#include "gui/LVGL/v3/Widget/SliderWidget.hpp"
#include "gui/LVGL/v3/Widget/SubCircleWidget.hpp"

using namespace GUI::V3;
using ZvTest::SequencerHarness;
using Texts = std::vector<std::string>;

namespace {

// Wire texts written out by hand.
const std::string N = R"({"active":true,"duration":1,"value":60,"velocity":100})";
// Builds a JSON array by repeating one note text: notes(2) gives "[" + N + "," + N + "]" and
// notes(0) gives "[]". The comma goes in front of each element but the first, so none trails.
std::string notes(int n, const std::string& note = N) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + note;
    return s + "]";
}
// The keys stand in alphabetical order, the order in which nlohmann::json writes an object's keys.
// Messages are compared as text, so a key added here has to go in its sorted place.
std::string sub(int steps, const std::string& mod = "default") {
    return R"({"mod":")" + mod + R"(","notes":)" + notes(steps) + R"(,"subdivision":)" + std::to_string(steps) + "}";
}
// The circle's own mute and solo are fixed at false; a subdivision's state travels in its "mod"
// instead.
std::string circle(const std::vector<std::string>& subs) {
    std::string s = R"({"mute":false,"solo":false,"subdivisions":[)";
    for (std::size_t i = 0; i < subs.size(); ++i) s += (i ? "," : "") + subs[i];
    return s + "]}";
}
// Built from N while the program's statics are initialised, so it must stay below N in this file:
// objects in one translation unit are initialised in the order they are defined.
const std::string C4 = circle({sub(4)});
// One circle per message, with circle_idx telling its place in the track. A track with four
// circles therefore takes four of these, and deleted_circle_idx stays at -1.
std::string resetForm(int track, int idx, const std::string& c) {
    return R"({"data":{"circle_idx":)" + std::to_string(idx) + R"(,"circles":[)" + c +
           R"(],"deleted":false,"deleted_circle_idx":-1,"reset":true,"track":)" + std::to_string(track) +
           R"(},"type":"CircleUpdated"})";
}
// Carries the whole list of circles left in the track, with no circle_idx and no reset key. An idx
// of -1 is the form used when the list is sent without a removal.
std::string deletedForm(int track, int idx, const std::vector<std::string>& cs) {
    std::string list;
    for (std::size_t i = 0; i < cs.size(); ++i) list += (i ? "," : "") + cs[i];
    return R"({"data":{"circles":[)" + list + R"(],"deleted":true,"deleted_circle_idx":)" + std::to_string(idx) +
           R"(,"track":)" + std::to_string(track) + R"(},"type":"CircleUpdated"})";
}

// Returns a copy, so a test can reshape the circle before putting it into a project. front()
// requires that a new sequence holds at least one circle.
Circle defaultCircle() { return ProjectData::getInstance().createNewSequence().circles.front(); }

// Drives the complete screen. The component accessors read what h.build() created, so a test calls
// build() or buildWith() before using them; googletest makes a fresh fixture object for each test.
class GuiSequencer : public ::testing::Test {
protected:
    SequencerHarness h;

    // The number is the component's position in the screen's list. Reordering the components means
    // changing these accessors together; the startup test checks the types at 0, 2 and 5.
    TopBarComponent* bar() { return h.component<TopBarComponent>(0); }
    CircleViewComponent* view() { return h.component<CircleViewComponent>(2); }
    CircleSelectionComponent* selection() { return h.component<CircleSelectionComponent>(3); }
    KeyboardComponent* keyboard() { return h.component<KeyboardComponent>(4); }
    SubCircleComponent* panel() { return h.component<SubCircleComponent>(5); }
    // Slots 0 to 3 stand for circles and slot 4 is the add slot. at() throws on a bad index, but
    // the static_cast checks nothing, so each entry of widgets has to be a CircleSelectionWidget.
    CircleSelectionWidget* slot(int i) { return static_cast<CircleSelectionWidget*>(selection()->widgets.at(i)); }
    // A reference to the live data: writing through it changes the model without telling any
    // observer.
    Project& project() { return h.store().getProject(); }
    UIState& ui() { return h.store().getUIState(); }

    // The project is put in place before the screen is built, so that the widgets start from it.
    // Taking the messages afterwards drops those of the startup, and the test then sees just what
    // its own actions send.
    void buildWith(const Project& p) {
        SequencerHarness::resetProject(p);
        h.build();
        h.sender.take();
    }
};

} // namespace

TEST_F(GuiSequencer, StartupSendsTheTempoOnlyAndBuildsSixComponents) {
    h.build();
    // The full list is compared, so an additional startup message fails the test as much as a
    // different one.
    EXPECT_EQ(h.sender.take(), Texts{R"({"data":{"bpm":120},"type":"set_bpm"})"});
    // ASSERT rather than EXPECT, because the lines below index into the list.
    ASSERT_EQ(h.screen->components.size(), 6u);
    EXPECT_NE(dynamic_cast<TopBarComponent*>(h.screen->components[0]), nullptr);
    EXPECT_NE(dynamic_cast<CircleViewComponent*>(h.screen->components[2]), nullptr);
    EXPECT_NE(dynamic_cast<SubCircleComponent*>(h.screen->components[5]), nullptr);
    EXPECT_STREQ(lv_label_get_text(view()->getTempoCaption()), "BPM 120");
    EXPECT_EQ(view()->getTempoSlider()->getValue(), 120);
    // The grid gives the left column 55 / 100 of the content width.
    lv_obj_t* leftCell = lv_obj_get_parent(lv_obj_get_parent(view()->root));
    lv_obj_t* content = lv_obj_get_parent(leftCell);
    // One pixel of tolerance covers the rounding of the percentage to whole pixels.
    EXPECT_NEAR(lv_obj_get_width(leftCell), lv_obj_get_content_width(content) * 55 / 100, 1);
    // The circle view is four times as wide as the selection column. A rounding of one pixel in
    // the column counts fourfold here, hence the tolerance of 4.
    EXPECT_NEAR(lv_obj_get_width(view()->root), 4 * lv_obj_get_width(selection()->root), 4);
}

TEST_F(GuiSequencer, PlayPauseByClickAndSpaceAndSaveKeys) {
    h.build();
    h.sender.take();
    lv_obj_t* play = bar()->playButton->root;
    EXPECT_STREQ(lv_label_get_text(bar()->playButton->getLabel()), "PLAY");
    h.click(play);
    EXPECT_STREQ(lv_label_get_text(bar()->playButton->getLabel()), "PAUSE");
    h.click(play);
    // 32 is the character code of the space bar, which toggles just as the button does: after play
    // and pause by click, this starts playing again.
    h.key(32);
    EXPECT_EQ(h.sender.take(), (Texts{R"({"data":{"isPlaying":true},"type":"PlayStateChanged"})",
                                      R"({"data":{"isPlaying":false},"type":"PlayStateChanged"})",
                                      R"({"data":{"isPlaying":true},"type":"PlayStateChanged"})"}));
    EXPECT_TRUE(project().isPlaying);

    namespace fs = std::filesystem;
    // The save is expected in the current directory, so the test moves into one of its own first.
    // The process id in the name keeps simultaneous runs apart.
    const fs::path old = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("zv_seq_save_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    // 83 is a capital S and must not save; 115 is the small s, which does.
    h.key(83);
    EXPECT_FALSE(fs::exists(dir / "project_save.json"));
    h.key(115);
    EXPECT_TRUE(fs::exists(dir / "project_save.json"));
    EXPECT_GT(fs::file_size(dir / "project_save.json"), 100u);
    // The working directory is process-wide, so it is restored for the tests that follow, and
    // before the directory the process stands in is removed.
    fs::current_path(old);
    fs::remove_all(dir);
    EXPECT_TRUE(h.sender.take().empty());  // neither key sends anything
}

TEST_F(GuiSequencer, PatternSelectionBringsTheEngineInStepWithTheShownPattern) {
    Project p = h.store().createDemoProject();
    Circle three = defaultCircle();
    three.subdivisions[0].subdivision = 3;
    // The step count and the note list are separate fields. Both are cut to 3 so that the wire
    // text, which carries both, is that of sub(3).
    three.subdivisions[0].notes.resize(3);
    // Pattern 2 differs from the default on track 1 alone, which shows that the lists sent come
    // from the new pattern and from the right track.
    p.patterns[2].sequences[1].circles = {defaultCircle(), three};
    buildWith(p);
    auto* selector = bar()->patternSelector;
    h.click(selector->patternButtons[0]);  // the pattern already shown
    EXPECT_TRUE(h.sender.take().empty());
    h.click(selector->patternButtons[2]);
    // First the selection with its zero-based index, then one message for each of the eight
    // tracks, in track order. These use the deleted form with index -1, which hands over complete
    // lists: two circles for track 1, one for the others.
    Texts expected{R"({"data":{"patternIdx":2},"type":"PatternSelected"})"};
    for (int t = 0; t < 8; ++t)
        expected.push_back(deletedForm(t, -1, t == 1 ? std::vector<std::string>{C4, circle({sub(3)})}
                                                     : std::vector<std::string>{C4}));
    EXPECT_EQ(h.sender.take(), expected);
    h.pass();
    EXPECT_EQ(ui().selectedPattern, 2);
    // A marker is visible for the selected pattern alone, so the hidden flag must be set for each
    // index other than 2.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lv_obj_has_flag(selector->patternMarkers[i], LV_OBJ_FLAG_HIDDEN), i != 2);
}

TEST_F(GuiSequencer, CircleAddOnThreeCirclesAndRemoval) {
    Project p = h.store().createDemoProject();
    Circle five = defaultCircle();
    five.subdivisions[0].subdivision = 5;
    // The fifth note is a copy of the first, not a value-initialised one, so the circle's text
    // equals circle({sub(5)}).
    five.subdivisions[0].notes.resize(5, five.subdivisions[0].notes[0]);
    p.patterns[0].sequences[0].circles = {defaultCircle(), five, defaultCircle()};
    buildWith(p);
    // Three circles occupy slots 0 to 2, slot 3 stays hidden, and the add slot takes the free
    // fourth row, at y = 3 row heights.
    EXPECT_FALSE(lv_obj_has_flag(slot(2)->root, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(slot(3)->root, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_obj_get_y(slot(4)->root), 3 * slot(4)->getRowHeight());  // the add slot in row 4

    h.click(slot(4)->root);
    const std::string C5 = circle({sub(5)});
    // Adding sends the three existing circles again along with the new one, each under its own
    // index, and the new default circle comes last.
    EXPECT_EQ(h.sender.take(), (Texts{resetForm(0, 0, C4), resetForm(0, 1, C5), resetForm(0, 2, C4),
                                      resetForm(0, 3, C4)}));
    // The new circle becomes the selected one, both in the store and in the column. With four
    // circles the add slot is gone.
    EXPECT_EQ(ui().selectedCircle, 3);
    EXPECT_EQ(selection()->selectedSlot, 3);
    EXPECT_TRUE(lv_obj_has_flag(slot(4)->root, LV_OBJ_FLAG_HIDDEN));
    h.pass();

    // Clicking the selected slot again does nothing.
    h.click(slot(3)->root);
    EXPECT_TRUE(h.sender.take().empty());

    // Removing circle 0 while circle 3 is selected: one message with the remaining list.
    h.click(slot(0)->getDeleteButton()->root);
    EXPECT_EQ(h.sender.take(), (Texts{deletedForm(0, 0, {C5, C4, C4})}));
    // The indices above the removed circle move down by one, so selected circle 3 becomes 2 and is
    // still the same circle.
    EXPECT_EQ(ui().selectedCircle, 2);
    EXPECT_EQ(project().patterns[0].sequences[0].circles.size(), 3u);
    h.pass();
    // The removal of the only circle of a track is refused silently.
    buildWith(h.store().createDemoProject());
    h.click(slot(0)->getDeleteButton()->root);
    EXPECT_TRUE(h.sender.take().empty());
}

TEST_F(GuiSequencer, GetCircleUpdateAnswersWithTheRequestedTrack) {
    Project p = h.store().createDemoProject();
    Circle soloMute = defaultCircle();
    // Both flags are set on purpose. The wire has one "mod" for the two, and solo wins, as the
    // expected text shows.
    soloMute.subdivisions[0].mute = true;
    soloMute.subdivisions[0].solo = true;
    p.patterns[0].sequences[2].circles = {defaultCircle(), soloMute};
    buildWith(p);
    // Calls the registered handlers directly and synchronously, so their answers can be taken on
    // the next line. at() throws if nothing is registered for the event.
    auto deliver = [&](const nlohmann::json& data) {
        for (auto& e : h.dispatcher->handlers.at(Event::GetCircleUpdate)) e.handler(data);
    };
    // With a second handler registered, each answer would be sent twice.
    ASSERT_EQ(h.dispatcher->handlers.at(Event::GetCircleUpdate).size(), 1u);
    deliver({{"instr", "X"}, {"track", 2}});
    // A request for track 2 gets one reset message per circle of that track.
    EXPECT_EQ(h.sender.take(), (Texts{resetForm(2, 0, C4), resetForm(2, 1, circle({sub(4, "solo")}))}));
    // Requests that get no answer: a track below 0, track 8 where the last is 7, no track at all,
    // a number far beyond the range of int, and data that is not an object.
    for (const nlohmann::json& data :
         {nlohmann::json{{"instr", "X"}, {"track", -1}}, nlohmann::json{{"track", 8}}, nlohmann::json{{"instr", "X"}},
          nlohmann::json{{"track", 1e300}}, nlohmann::json("text")}) {
        deliver(data);
        EXPECT_TRUE(h.sender.take().empty()) << data.dump();
    }
    // A track given as text is not converted or ignored: the json type error travels out of the
    // handler to its caller.
    EXPECT_THROW(deliver({{"track", "2"}}), nlohmann::json::type_error);
}

TEST_F(GuiSequencer, SubdivisionAddRemoveStepsModeAndRightClick) {
    Project p = h.store().createDemoProject();
    // Loaded as muted, so the selector has to take its first state from the project and not from a
    // click.
    p.patterns[0].sequences[0].circles[0].subdivisions[0].mute = true;
    buildWith(p);
    SubCircleComponent* pnl = panel();
    ASSERT_EQ(pnl->tiles.size(), 1u);
    // The selector shows the loaded state.
    EXPECT_EQ(pnl->tiles[0]->getSelector()->getSelection(), 1);

    // The "x" of the only tile does nothing.
    h.click(pnl->tiles[0]->removeButton->root);
    EXPECT_TRUE(h.sender.take().empty());

    // Two additions without a pass in between: the second already counts the first and gets sub_id
    // 2. The tiles are checked after the pass below.
    h.click(pnl->addBox->root);
    h.click(pnl->addBox->root);
    const std::string add1 =
        R"({"data":{"circle":0,"mute":false,"new":true,"notes":)" + notes(4) +
        R"(,"solo":false,"sub_id":1,"subdivision":4,"track":0},"type":"SubdivisionUpdated"})";
    const std::string add2 =
        R"({"data":{"circle":0,"mute":false,"new":true,"notes":)" + notes(4) +
        R"(,"solo":false,"sub_id":2,"subdivision":4,"track":0},"type":"SubdivisionUpdated"})";
    EXPECT_EQ(h.sender.take(), (Texts{add1, add2}));
    h.pass();
    ASSERT_EQ(pnl->tiles.size(), 3u);

    // The text for a change to an existing subdivision of circle 0 on track 0. It differs from the
    // add messages in "new":false, and from a removal, which has "deleted" in place of "new".
    auto update = [](int subId, int steps, const std::string& noteList, bool mute, bool solo) {
        return R"({"data":{"circle":0,"mute":)" + std::string(mute ? "true" : "false") + R"(,"new":false,"notes":)" +
               noteList + R"(,"solo":)" + (solo ? "true" : "false") + R"(,"sub_id":)" + std::to_string(subId) +
               R"(,"subdivision":)" + std::to_string(steps) + R"(,"track":0},"type":"SubdivisionUpdated"})";
    };
    // Steps up and down on tile 2, down to 1 and not below.
    Incrementer* inc = pnl->tiles[1]->incrementer;
    // From 4 steps, one plus gives 5 and four minuses give 4, 3, 2 and 1. The note list in each
    // message has as many entries as there are steps.
    h.click(inc->getPlusButton());
    for (int i = 0; i < 4; ++i) h.click(inc->getMinusButton());
    EXPECT_EQ(h.sender.take(), (Texts{update(1, 5, notes(5), false, false), update(1, 4, notes(4), false, false),
                                      update(1, 3, notes(3), false, false), update(1, 2, notes(2), false, false),
                                      update(1, 1, notes(1), false, false)}));
    // At the lower limit a minus leaves the value at 1, yet the message goes out once more with
    // the unchanged state.
    h.click(inc->getMinusButton());
    EXPECT_EQ(h.sender.take(), Texts{update(1, 1, notes(1), false, false)});
    EXPECT_EQ(inc->getValue(), 1);
    EXPECT_EQ(project().patterns[0].sequences[0].circles[0].subdivisions[1].subdivision, 1);
    h.pass();

    // Mute, solo, solo: muted, then soloed, then neither; tile 1 was loaded muted.
    SelectorWidget* sel = pnl->tiles[0]->getSelector();
    // Starting from muted, the first click on mute clears it. Solo then goes on and off again, and
    // the last click mutes the tile, which is why the right-click message further down expects
    // mute to be true.
    h.click(sel->getMuteButton());
    h.click(sel->getSoloButton());
    h.click(sel->getSoloButton());
    h.click(sel->getMuteButton());
    EXPECT_EQ(h.sender.take(), (Texts{update(0, 4, notes(4), false, false), update(0, 4, notes(4), false, true),
                                      update(0, 4, notes(4), false, false), update(0, 4, notes(4), true, false)}));

    // A right click on dot 2 of tile 1 turns that step off and sends the tile.
    SubCircleWidget* ring = pnl->tiles[0]->getRing();
    // Dots are counted from 0, so at(2) is the third step. The message carries all four notes,
    // with "active" false for that one.
    h.click(ring->getDots().at(2), true);
    const std::string off = R"({"active":false,"duration":1,"value":60,"velocity":100})";
    EXPECT_EQ(h.sender.take(), Texts{update(0, 4, "[" + N + "," + N + "," + off + "," + N + "]", true, false)});
    // An inactive step is drawn hollow: no fill and a border 2 pixels wide.
    EXPECT_EQ(lv_obj_get_style_bg_opa(ring->getDots().at(2), LV_PART_MAIN), LV_OPA_TRANSP);
    EXPECT_EQ(lv_obj_get_style_border_width(ring->getDots().at(2), LV_PART_MAIN), 2);
    h.pass();

    // Select a step, then remove tile 2 of 3: the former third becomes second and the selection is gone.
    h.click(pnl->tiles[2]->getRing()->getDots().at(1));
    EXPECT_EQ(ui().selectedSubdivision, 2);
    EXPECT_EQ(ui().selectedStep, 1);
    h.click(pnl->tiles[1]->removeButton->root);
    // A click on another tile before the rebuild acts on nothing.
    h.click(pnl->tiles[2]->incrementer->getPlusButton());
    h.click(pnl->tiles[2]->removeButton->root);
    // Three clicks but one message. It describes the removed subdivision as it last was, with one
    // step and one note, under its former index 1.
    EXPECT_EQ(h.sender.take(),
              Texts{R"({"data":{"circle":0,"deleted":true,"mute":false,"notes":)" + notes(1) +
                    R"(,"solo":false,"sub_id":1,"subdivision":1,"track":0},"type":"SubdivisionUpdated"})"});
    EXPECT_EQ(ui().selectedStep, -1);
    h.pass();
    ASSERT_EQ(pnl->tiles.size(), 2u);
    // tileNumber counts from 1 while the list counts from 0. The 4 steps checked below show that
    // the one-step subdivision left and the former third moved up.
    EXPECT_EQ(pnl->tiles[1]->tileNumber, 2);
    EXPECT_EQ(project().patterns[0].sequences[0].circles[0].subdivisions.size(), 2u);
    EXPECT_EQ(project().patterns[0].sequences[0].circles[0].subdivisions[1].subdivision, 4);
}

TEST_F(GuiSequencer, KeyboardEditsTheSelectedNote) {
    Project p = h.store().createDemoProject();
    Circle c = defaultCircle();
    c.subdivisions.assign(3, c.subdivisions[0]);
    c.subdivisions[2].notes[3].durationStep = 4;
    c.subdivisions[2].notes[3].velocity = 90;
    // The values are picked for the octave checks below: 72 lies just above the keys shown from
    // C3, while 127 and 20 lie at the two ends of what the keyboard can reach.
    c.subdivisions[2].notes[1].value = 72;
    c.subdivisions[2].notes[2].value = 127;
    c.subdivisions[1].notes[0].value = 20;
    p.patterns[0].sequences[1].circles = {c};
    buildWith(p);
    KeyboardComponent* kb = keyboard();
    // With no step selected the keyboard has no note to edit, so its labels show dashes and its
    // controls are disabled.
    EXPECT_STREQ(lv_label_get_text(kb->durationLabel), "--");
    EXPECT_STREQ(lv_label_get_text(kb->velocityLabel), "--");
    EXPECT_FALSE(kb->whiteKeys[0]->isEnabled());
    EXPECT_FALSE(kb->velocitySlider->isEnabled());

    // The track is changed through the store. The pass then lets the panel build the tiles of
    // track 1; its third tile is needed on the next line.
    h.store().setSelectedTrack(1);
    h.pass();
    h.click(panel()->tiles.at(2)->getRing()->getDots().at(3));
    ASSERT_EQ(ui().selectedStep, 3);
    // Two octaves are shown from C3, which is notes 48 to 71. The selected note 60 falls in the
    // upper one.
    EXPECT_EQ(kb->octave, 3);
    EXPECT_STREQ(lv_label_get_text(kb->durationLabel), "1/4");
    EXPECT_STREQ(lv_label_get_text(kb->velocityLabel), "90");
    EXPECT_TRUE(kb->whiteKeys[7]->isSelected());  // C4
    // E4 is the third white key of the upper octave.
    h.click(kb->whiteKeys[7 + 2]->root);
    // Just the pitch changes; length 4 and velocity 90 are sent as loaded. The length is called
    // "durationStep" here, while notes inside a circle message call it "duration".
    EXPECT_EQ(h.sender.take(),
              Texts{R"({"data":{"active":true,"circle":0,"durationStep":4,"midi":64,"note":3,"subdivision":2,)"
                    R"("track":1,"velocity":90},"type":"NoteUpdated"})"});
    EXPECT_TRUE(kb->whiteKeys[9]->isSelected());
    EXPECT_FALSE(kb->whiteKeys[7]->isSelected());
    h.click(kb->whiteKeys[9]->root);  // the same key again still sends
    EXPECT_EQ(h.sender.take().size(), 1u);

    // One row per selected step, with the octave the keyboard must show. Note 72 gives octave 5,
    // which starts at 72. Note 20 lies below C1 = 24 and ends at the lowest octave, 1; note 127 is
    // in octave 9 but ends at the highest start, 8.
    struct Case {
        int subdivision, step, octave;
        std::string lowest;
    } cases[] = {{2, 0, 3, "C3"}, {2, 1, 5, "C5"}, {1, 0, 1, "C1"}, {2, 2, 8, "C8"}};
    for (const Case& k : cases) {
        h.click(panel()->tiles.at(k.subdivision)->getRing()->getDots().at(k.step));
        EXPECT_EQ(kb->octave, k.octave) << k.lowest;
        EXPECT_STREQ(lv_label_get_text(kb->whiteKeys[0]->getLabel()), k.lowest.c_str());
    }
    // At octave 8 the keys above 127 stay disabled.
    EXPECT_TRUE(kb->whiteKeys[7 + 4]->isEnabled());   // G9 = 127
    EXPECT_FALSE(kb->whiteKeys[7 + 5]->isEnabled());  // A9 = 129
    // An octave has five black keys, and the fourth of the upper one is G sharp: 120 + 8 = 128,
    // one past the highest MIDI note.
    EXPECT_FALSE(kb->blackKeys[5 + 3]->isEnabled());  // G#9 = 128
    // Octave 8 shows notes 108 to 131. Notes 128 to 131 do not exist in MIDI, which makes two
    // white and two black keys, four in all.
    int disabled = 0;
    for (auto* k : kb->whiteKeys) disabled += !k->isEnabled();
    for (auto* k : kb->blackKeys) disabled += !k->isEnabled();
    EXPECT_EQ(disabled, 4);
    EXPECT_TRUE(h.sender.take().empty());  // selecting and following octaves send nothing
}

TEST_F(GuiSequencer, KeyboardLetsGoOfAStepThatNoLongerExists) {
    h.build();
    h.click(panel()->addBox->root);
    h.pass();
    ASSERT_EQ(panel()->tiles.size(), 2u);
    KeyboardComponent* kb = keyboard();
    // Checks the state without a note in one place, for both ways a step can vanish below. The
    // text given tells the failures apart.
    auto showsNoNote = [&](const char* what) {
        EXPECT_FALSE(kb->durationSlider->isEnabled()) << what;
        EXPECT_FALSE(kb->velocitySlider->isEnabled()) << what;
        EXPECT_FALSE(kb->octaveSlider->isEnabled()) << what;
        EXPECT_FALSE(kb->whiteKeys[7]->isEnabled()) << what;
        EXPECT_FALSE(kb->whiteKeys[7]->isSelected()) << what;
        EXPECT_STREQ(lv_label_get_text(kb->durationLabel), "--") << what;
        EXPECT_STREQ(lv_label_get_text(kb->velocityLabel), "--") << what;
    };
    // The same sequence runs on a tile created with the screen and on one created later, since
    // both have to be connected to the keyboard in the same way.
    struct Row {
        const char* what;
        int tile;
    } rows[] = {{"tile built at start", 0}, {"tile added with +", 1}};
    for (const Row& r : rows) {
        // Six steps, step 4 selected, then down to three.
        Incrementer* inc = panel()->tiles.at(r.tile)->incrementer;
        // 4 + 2 = 6 steps. The pass gives the ring its new dots, so that at(4), the fifth, exists.
        h.click(inc->getPlusButton());
        h.click(inc->getPlusButton());
        h.pass();
        h.click(panel()->tiles.at(r.tile)->getRing()->getDots().at(4));
        ASSERT_EQ(ui().selectedStep, 4) << r.what;
        EXPECT_TRUE(kb->velocitySlider->isEnabled()) << r.what;
        EXPECT_STREQ(lv_label_get_text(kb->velocityLabel), "100") << r.what;
        // 6 - 3 = 3 steps leaves indices 0 to 2, so the selected step 4 is gone and the selection
        // has to become -1.
        for (int i = 0; i < 3; ++i) h.click(inc->getMinusButton());
        h.pass();
        EXPECT_EQ(ui().selectedStep, -1) << r.what;
        showsNoNote(r.what);
        // Drops the messages of the step changes, so that the next take() shows the effect of the
        // key click alone. A disabled key must send nothing.
        h.sender.take();
        h.click(kb->whiteKeys[7]->root);
        EXPECT_TRUE(h.sender.take().empty()) << r.what;
    }

    // A selection left outside the lists, as a shrink without a clamp leaves it.
    h.click(panel()->tiles.at(0)->getRing()->getDots().at(2));
    ASSERT_STREQ(lv_label_get_text(kb->velocityLabel), "100");
    // Cuts the notes directly in the model, so selected step 2 stays set while the list ends at
    // index 1. The notification makes the observers run without a new value, and the keyboard must
    // check the index before it reads the note.
    project().patterns[0].sequences[0].circles[0].subdivisions[0].notes.resize(2);
    lv_subject_notify(&ui().circleSubject);
    showsNoNote("index outside the notes");
}

TEST_F(GuiSequencer, TempoDragSendsEveryValueAndEndsAt240) {
    h.build();
    h.sender.take();
    lv_obj_t* slider = view()->getTempoSlider()->getSlider();
    // LVGL computes positions lazily; the layout has to be brought up to date before the
    // coordinates are read.
    lv_obj_update_layout(slider);
    lv_area_t a;
    lv_obj_get_coords(slider, &a);
    const int x = (a.x1 + a.x2) / 2;
    // The press must land on the knob at 120. With 240 at the top edge and 210 units over the
    // height, 120 lies 120 / 210, about 57 %, of the way down.
    int y = a.y1 + (a.y2 - a.y1) * (240 - 120) / 210;
    zvl_test_pointer(h.left, x, y, true);
    // Moves up 3 pixels at a time and on past the top edge by up to 20 pixels, so the value must
    // stop at its maximum although the pointer goes on.
    for (; y >= a.y1 - 20; y -= 3) zvl_test_pointer(h.left, x, y, true);
    zvl_test_pointer(h.left, x, y, false);
    const Texts sent = h.sender.take();
    ASSERT_FALSE(sent.empty());
    // Starts at a value no tempo has, so the first message passes the comparison too.
    int last = 0;
    for (const std::string& t : sent) {
        const auto j = nlohmann::json::parse(t);
        ASSERT_EQ(j["type"], "set_bpm");
        const int v = j["data"]["bpm"];
        // Neighbouring messages must differ: a movement that leaves the tempo unchanged sends
        // nothing.
        EXPECT_NE(v, last);
        last = v;
    }
    EXPECT_EQ(sent.back(), R"({"data":{"bpm":240},"type":"set_bpm"})");
    EXPECT_STREQ(lv_label_get_text(view()->getTempoCaption()), "BPM 240");
    EXPECT_EQ(project().bpm, 240u);
}

TEST_F(GuiSequencer, NothingIsCutOff) {
    Project p = h.store().createDemoProject();
    Circle c = defaultCircle();
    c.subdivisions.assign(4, c.subdivisions[0]);
    // Four circles of four subdivisions fill the slots and the tile panel, which is where objects
    // would run out of room first.
    p.patterns[0].sequences[0].circles = {c, c, c, c};
    buildWith(p);
    h.pass();
    // Compares absolute coordinates. LVGL areas include their last pixel, so equal edges still
    // count as inside.
    auto inside = [](lv_obj_t* o, lv_obj_t* box) {
        lv_area_t a, b;
        lv_obj_get_coords(o, &a);
        lv_obj_get_coords(box, &b);
        return a.x1 >= b.x1 && a.y1 >= b.y1 && a.x2 <= b.x2 && a.y2 <= b.y2;
    };
    KeyboardComponent* kb = keyboard();
    for (auto* k : kb->whiteKeys) EXPECT_TRUE(inside(k->root, kb->root)) << lv_label_get_text(k->getLabel());
    for (auto* k : kb->blackKeys) EXPECT_TRUE(inside(k->root, kb->root)) << lv_label_get_text(k->getLabel());
    EXPECT_TRUE(inside(kb->velocityLabel, kb->root));
    ASSERT_EQ(panel()->tiles.size(), 4u);
    for (auto* t : panel()->tiles) EXPECT_TRUE(inside(t->root, panel()->root)) << t->tileNumber;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(inside(slot(i)->root, selection()->root)) << i;
    // The last of the eight buttons; it would be the first to stick out if the row grew too long.
    EXPECT_TRUE(inside(bar()->patternSelector->patternButtons[7], bar()->root));
}

TEST_F(GuiSequencer, NoStrayMarksInTheTopBarOrTheCircleSlots) {
    Project p = h.store().createDemoProject();
    p.patterns[0].sequences[0].circles.assign(4, defaultCircle());
    buildWith(p);
    h.pass();
    // Brings the layout up to date first, because the slots are changed between the measurements.
    auto coords = [](lv_obj_t* o) {
        lv_obj_update_layout(o);
        lv_area_t a;
        lv_obj_get_coords(o, &a);
        return a;
    };
    // Only the bar's own colour between the pattern buttons: the caption under them stays covered.
    const uint16_t barColour = lv_color_to_u16(lv_color_hex(0xF0F0F0));
    auto& buttons = bar()->patternSelector->patternButtons;
    for (std::size_t i = 0; i + 1 < buttons.size(); ++i) {
        const lv_area_t a = coords(buttons[i]), b = coords(buttons[i + 1]);
        // Demands a gap of at least one pixel. If the buttons touched, the loops below would
        // compare nothing and pass.
        ASSERT_LT(a.x2 + 1, b.x1) << i;
        for (int32_t x = a.x2 + 1; x < b.x1; ++x)
            for (int32_t y = a.y1; y <= a.y2; ++y)
                ASSERT_EQ(zvl_test_get_pixel(h.disp, x, y), barColour) << "gap " << i << " at " << x << "," << y;
    }
    // The "x" of each slot, selected or not, stays 18 px from the slot's right edge,
    // inside the slot and on top of the slot's other objects.
    for (int selected = 0; selected < 4; ++selected) {
        h.click(slot(selected)->root);
        h.pass();
        for (int i = 0; i < 4; ++i) {
            lv_obj_t* x = slot(i)->getDeleteButton()->root;
            const lv_area_t xa = coords(x), sa = coords(slot(i)->root);
            // The position is relative to the slot. It must not move when the slot is selected,
            // which is why each of the four selections is gone through.
            EXPECT_EQ(lv_obj_get_x(x), lv_obj_get_width(slot(i)->root) - 18) << selected << " " << i;
            EXPECT_EQ(lv_obj_get_y(x), 2) << selected << " " << i;
            // LVGL draws children in index order, so the last child lies on top and is also the
            // first to receive a click.
            EXPECT_EQ(lv_obj_get_index(x), static_cast<int32_t>(lv_obj_get_child_count(slot(i)->root)) - 1) << i;
            EXPECT_TRUE(xa.x1 >= sa.x1 && xa.x2 <= sa.x2 && xa.y1 >= sa.y1 && xa.y2 <= sa.y2) << i;
        }
    }
}

// ---------------------------------------------------------------- geometry

namespace {

// Tests single widgets without building the screen. The harness still provides the display, the
// store and the dispatcher that the widgets work with.
class GuiSequencerWidgets : public ::testing::Test {
protected:
    SequencerHarness h;
    // A parent with neither padding nor border, so positions inside it count from its very corner
    // and its whole size is available to the widget.
    lv_obj_t* box(int w, int h) {
        lv_obj_t* o = lv_obj_create(lv_screen_active());
        lv_obj_set_style_pad_all(o, 0, 0);
        lv_obj_set_style_border_width(o, 0, 0);
        lv_obj_set_size(o, w, h);
        return o;
    }
    // The centre relative to the parent's outer corner. The + 1 accounts for the inclusive last
    // pixel: an object covering 0 to 23 has its centre at (0 + 23 + 1) / 2 = 12.
    static lv_point_t centreOf(lv_obj_t* o) {
        lv_obj_update_layout(o);
        lv_area_t a;
        lv_obj_get_coords(o, &a);
        lv_area_t p;
        lv_obj_get_coords(lv_obj_get_parent(o), &p);
        return {(a.x1 + a.x2 + 1) / 2 - p.x1, (a.y1 + a.y2 + 1) / 2 - p.y1};
    }
};

} // namespace

TEST_F(GuiSequencerWidgets, CircleSlotInA72PixelColumn) {
    CircleSelectionWidget w;
    w.init(box(72, 220));
    w.setCircleInfo(1);
    // The indicator sits at the left edge, or at the right one when selected: 72 - 24 = 48. The
    // colour bar keeps its distance of 10 from the indicator's left edge, which gives 10 and 58.
    struct Look {
        bool selected;
        int32_t indicatorX, barX;
    } looks[] = {{false, 0, 10}, {true, 48, 58}};
    for (const Look& l : looks) {
        w.setCircleSelected(l.selected);
        lv_obj_update_layout(w.root);
        EXPECT_EQ(lv_obj_get_width(w.getIndicator()), 24);
        EXPECT_EQ(lv_obj_get_height(w.getIndicator()), 55);
        EXPECT_EQ(lv_obj_get_x(w.getIndicator()), l.indicatorX) << l.selected;
        EXPECT_EQ(lv_obj_get_width(w.getColorBar()), 4);
        // Centred in the indicator's height of 55: 5 above, 45 for the bar and 5 below.
        EXPECT_EQ(lv_obj_get_height(w.getColorBar()), 45);
        EXPECT_EQ(lv_obj_get_x(w.getColorBar()), l.barX) << l.selected;
        EXPECT_EQ(lv_obj_get_y(w.getColorBar()), 5);
        lv_obj_t* x = w.getDeleteButton()->root;
        // 54 + 16 = 70, which leaves 2 pixels to the right edge of the 72 pixel slot in both
        // states.
        EXPECT_EQ(lv_obj_get_x(x), 54) << l.selected;
        EXPECT_EQ(lv_obj_get_y(x), 2) << l.selected;
        EXPECT_EQ(lv_obj_get_width(x), 16);
        EXPECT_EQ(lv_obj_get_height(x), 16);
    }
}

TEST_F(GuiSequencerWidgets, RingRadiiAndDotPositions) {
    Project p = h.store().createDemoProject();
    Circle c = defaultCircle();
    Circle three = c;
    three.subdivisions[0].subdivision = 3;
    three.subdivisions[0].notes.resize(3);
    p.patterns[0].sequences[0].circles = {c, three, c, c};
    SequencerHarness::resetProject(p);
    PolyCircleWidget w;
    w.init(box(440, 220));
    w.setSequence(0, 0);
    // The layout runs before update(), so that the widget knows its size when it computes the
    // rings, and again afterwards, so that the new rings have coordinates to measure.
    lv_obj_update_layout(w.root);
    w.update();
    lv_obj_update_layout(w.root);
    ASSERT_EQ(w.getRings().size(), 4u);
    // Diameters from the outermost ring inwards, one ring per circle.
    const int sizes[4] = {180, 140, 102, 66};
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(lv_obj_get_width(w.getRings()[e]), sizes[e]) << e;
        // The offset makes up for the root's own padding and border: rings centred in the root.
        EXPECT_EQ(centreOf(w.getRings()[e]).x, 220) << e;
        EXPECT_EQ(centreOf(w.getRings()[e]).y, 110) << e;
    }
    // The helpers are checked on a small box too: the outer radius is 24 of the 30 pixels
    // available, and rings 1 to 3 shrink from there in whole pixels.
    EXPECT_EQ(PolyCircleWidget::outerRadius(60, 60), 24);
    EXPECT_EQ(PolyCircleWidget::ringRadius(24, 1), 18);
    EXPECT_EQ(PolyCircleWidget::ringRadius(24, 2), 13);
    EXPECT_EQ(PolyCircleWidget::ringRadius(24, 3), 10);
    // Four steps at 12, 3, 6, 9 o'clock on ring 0 (r 88); three at 12, 4, 8 on ring 1 (r 68).
    const lv_point_t four[4] = {{220, 22}, {308, 110}, {220, 198}, {132, 110}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(centreOf(w.getDots().at(0)[i]).x, four[i].x) << i;
        EXPECT_EQ(centreOf(w.getDots().at(0)[i]).y, four[i].y) << i;
    }
    // 68 * sin 120° is about 58.9 and -68 * cos 120° is 34, so the lower two dots lie 58 or 59 to
    // the side and 34 below the centre. The tolerance of 1 allows for either rounding.
    const lv_point_t thirds[3] = {{220, 42}, {220 + 58, 110 + 34}, {220 - 58, 110 + 34}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(centreOf(w.getDots().at(1)[i]).x, thirds[i].x, 1) << i;
        EXPECT_NEAR(centreOf(w.getDots().at(1)[i]).y, thirds[i].y, 1) << i;
    }
    // A velocity change rebuilds at the next update; nothing changed rebuilds nothing.
    const int builds = w.getRebuildCount();
    w.update();
    EXPECT_EQ(w.getRebuildCount(), builds);
    // Written straight into the project, with no notification. The widget has to notice the
    // difference by itself when update() runs.
    h.store().getProject().patterns[0].sequences[0].circles[2].subdivisions[0].notes[1].velocity = 40;
    w.update();
    EXPECT_EQ(w.getRebuildCount(), builds + 1);
    // An inactive note is hollow; a step without a note is filled; 0 steps draw nothing.
    SubDivision& s = h.store().getProject().patterns[0].sequences[0].circles[0].subdivisions[0];
    s.notes[1].active = false;
    // Six steps with four notes leaves steps 4 and 5 without one. They still get dots, filled like
    // active notes, and the lookup must not read past the list.
    s.subdivision = 6;
    w.update();
    ASSERT_EQ(w.getDots().at(0).size(), 6u);
    EXPECT_EQ(lv_obj_get_style_border_width(w.getDots().at(0)[1], LV_PART_MAIN), 2);
    EXPECT_EQ(lv_obj_get_style_border_width(w.getDots().at(0)[5], LV_PART_MAIN), 0);
    // With 0 steps there is no angle between dots to compute; the circle keeps its entry in the
    // list of dots, and that entry is empty.
    s.subdivision = 0;
    w.update();
    EXPECT_TRUE(w.getDots().at(0).empty());
}

TEST_F(GuiSequencerWidgets, SubdivisionRingGeometryAndSelection) {
    SequencerHarness::resetProject(h.store().createDemoProject());
    // Declared outside the inner block, so that the widgets observing them are destroyed before
    // the subjects are released at the end.
    lv_subject_t steps, colour;
    lv_subject_init_int(&steps, 4);
    lv_subject_init_int(&colour, 0xAD1F95);
    {
        SubCircleWidget w;
        w.init(lv_screen_active());
        w.setSize(126, 100);
        w.setIndices(0, 0);
        // LVGL calls a new observer once at subscription, which is how the dots exist on the
        // following lines without a change of the value.
        w.subscribeToSubdivisionChanges(&steps);
        w.subscribeToColorChanges(&colour);
        ASSERT_EQ(w.getDots().size(), 4u);
        lv_obj_update_layout(w.root);
        // The ring is 76 wide in a 126 by 100 box and centred at its middle, (63, 50). The dots
        // lie at radius 37, one less than half the ring's width.
        EXPECT_EQ(lv_obj_get_width(w.getRing()), 76);
        EXPECT_EQ(centreOf(w.getRing()).x, 63);
        EXPECT_EQ(centreOf(w.getRing()).y, 50);
        // Dots on the ring: 12, 3, 6, 9 o'clock around its centre.
        const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
        for (int i = 0; i < 4; ++i) {
            const lv_point_t c = centreOf(w.getDots()[i]);
            const double r = std::hypot(c.x - 63.0, c.y - 50.0);
            EXPECT_NEAR(r, 37.0, 1.5) << i;
            // Dividing by the measured radius leaves the direction alone, so a rounding of the
            // radius does not disturb the check of the angle.
            EXPECT_NEAR((c.x - 63.0) / r, dx[i], 0.05) << i;
            EXPECT_NEAR((c.y - 50.0) / r, dy[i], 0.05) << i;
        }
        // Setting the same count again must not add a second set of dots.
        lv_subject_set_int(&steps, 4);
        EXPECT_EQ(w.getDots().size(), 4u);
        lv_subject_set_int(&steps, 5);
        EXPECT_EQ(w.getDots().size(), 5u);
        lv_subject_set_int(&colour, 0x00297B);
        for (lv_obj_t* d : w.getDots())
            EXPECT_EQ(lv_color_to_u16(lv_obj_get_style_bg_color(d, LV_PART_MAIN)),
                      lv_color_to_u16(lv_color_hex(0x00297B)));
        // Selects subdivision 0, step 2, which matches the indices given to this widget. The
        // outline has to appear at once, without an update call.
        h.store().setSelectedNote(0, 2);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(lv_obj_get_style_outline_width(w.getDots()[i], LV_PART_MAIN), i == 2 ? 2 : 0) << i;
        EXPECT_EQ(lv_obj_get_style_outline_pad(w.getDots()[2], LV_PART_MAIN), 2);
        h.store().clearNoteSelection();
        EXPECT_EQ(lv_obj_get_style_outline_width(w.getDots()[2], LV_PART_MAIN), 0);

        // The lower end of the size range: in a 20 pixel box the fourth ring still has a width of
        // 4 and does not collapse to nothing.
        SubCircleWidget tiny;
        tiny.init(lv_screen_active());
        tiny.setSize(20, 20);
        tiny.setCircle(3);
        lv_obj_update_layout(tiny.root);
        EXPECT_EQ(lv_obj_get_width(tiny.getRing()), 4);
    }
    // The inner block has ended, so no widget is subscribed any more when the subjects are torn
    // down.
    lv_subject_deinit(&steps);
    lv_subject_deinit(&colour);
}

// A pause seen through the widget's update with a fake clock and an engine that
// reports every quarter bar: the hand holds still while stopped and, from the
// first frame after the resume, turns at bpm / 240 within 1/32 turn of the engine.
TEST_F(GuiSequencerWidgets, PlayheadHoldsThroughAPauseAndResumesAtTheTempo) {
    using namespace std::chrono;
    // All in seconds: a frame lasts 16.7 ms, an audio block 11.6 ms, and a message takes 2 ms. A
    // report is thus at most about 14 ms old on arrival, or 0.007 of a turn at 120 bpm, well
    // within the 1/32 allowed.
    const double frame = 1.0 / 60.0, block = 512.0 / 44100.0, latency = 0.002;
    double now = 0.0;
    PlayheadWidget w;
    // Reads now by reference at each call, so advancing that variable is all it takes to let time
    // pass for the widget.
    w.setClock([&]() { return steady_clock::time_point{} + duration_cast<steady_clock::duration>(duration<double>(now)); });
    w.init(box(440, 220));
    Project& project = h.store().getProject();
    project.bpm = 120;
    project.playheadPhase = 0.0;

    // The engine: a bar phase stepped per block while playing, reported when its quarter changes.
    struct Engine {
        bool playing = false;
        double bpm = 120, phase = 0.0, blockAt = 0.0;
        int quarter = 0;
        std::vector<std::pair<double, double>> sent;  // (arrival time, phase)
        // The exact phase at time t, carried on from the last block. A bar of four beats lasts 240
        // / bpm seconds, so 120 bpm is half a turn per second. While stopped the phase stands
        // still.
        double at(double t) const { return playing ? std::fmod(phase + (t - blockAt) * bpm / 240.0, 1.0) : phase; }
    } engine;
    // Plays the blocks that are complete by the given time. The quarter is tested with the phase
    // at the block's start and the phase is stepped afterwards, so a report leaves one block after
    // the phase it names.
    auto runEngine = [&](double until, double blk) {
        while (engine.playing && engine.blockAt + blk <= until) {
            engine.blockAt += blk;
            const int q = static_cast<int>(engine.phase * 4.0);
            if (q != engine.quarter) {
                engine.quarter = q;
                engine.sent.push_back({engine.blockAt + latency, engine.phase});
            }
            engine.phase = std::fmod(engine.phase + blk * engine.bpm / 240.0, 1.0);
        }
    };
    // The shortest signed way round the circle: from 0.98 to 0.01 the plain difference is -0.97,
    // and this makes it +0.03.
    auto wrapped = [](double d) { return d - std::round(d); };
    int delivered = 0;
    // One GUI loop pass at `now`: drain the reports that arrived, then update.
    auto pass = [&]() {
        runEngine(now, block);
        // Reports that are still on their way stay in the queue for a later pass; the queue is in
        // order of arrival.
        while (!engine.sent.empty() && engine.sent.front().first <= now) {
            ++delivered;
            nlohmann::json d = {{"playhead_phase", engine.sent.front().second}, {"bpm", engine.bpm}};
            engine.sent.erase(engine.sent.begin());
            for (auto& e : h.dispatcher->handlers.at("transport_state")) e.handler(d);
        }
        w.update();
        return project.playheadPhase;
    };
    // The space key between passes; the engine follows after the message's way.
    auto toggle = [&]() {
        // The GUI changes state at once, while the engine plays on until the message reaches it.
        // It is therefore run up to that moment in its old state before the flag flips, and its
        // clock restarts there.
        project.isPlaying = !project.isPlaying;
        runEngine(now + latency, block);
        engine.playing = project.isPlaying;
        engine.blockAt = now + latency;
    };
    auto play = [&](double seconds, const char* when) {
        double last = -1.0;
        int frames = 0;
        for (const double end = now + seconds; now < end; now += frame, ++frames) {
            // Remembers the count so that frames with a report can be told apart. On those the
            // hand may correct itself, and the even-rate check is left out.
            const int before = delivered;
            const double shown = pass();
            EXPECT_LE(std::abs(wrapped(engine.at(now) - shown)), 1.0 / 32) << when << " frame " << frames;
            // Between reports the hand turns at the tempo's rate.
            if (last >= 0.0 && delivered == before) {
                EXPECT_NEAR(wrapped(shown - last), frame * project.bpm / 240.0, 0.002) << when << " frame " << frames;
            }
            last = shown;
        }
    };

    toggle();
    // 2.3 seconds at half a turn per second is 1.15 turns, so the run crosses the bar line.
    play(2.3, "first run");
    const double lastShown = project.playheadPhase;
    toggle();
    // Held still through the pause, where it last was (give or take one frame).
    double held = -1.0;
    for (const double end = now + 3.0; now < end; now += frame) {
        const double shown = pass();
        if (held < 0.0) held = shown;
        // Exact equality: while stopped the phase must be kept, not computed anew from the time.
        EXPECT_DOUBLE_EQ(shown, held);
    }
    // The hand may have moved on from the last frame to the moment of the stop, but not backwards,
    // and by no more than one frame at half a turn per second.
    EXPECT_GE(wrapped(held - lastShown), 0.0);
    EXPECT_LE(wrapped(held - lastShown), frame * 0.5 + 1e-9);
    EXPECT_LE(std::abs(wrapped(engine.at(now) - held)), 1.0 / 32);
    // A new tempo set while stopped is the rate of the resumed hand.
    project.bpm = 150;
    engine.bpm = 150;
    toggle();
    play(2.5, "resumed");
    // A stop seen only later (another screen shown) runs the hand no further than
    // the quarter the engine was in.
    toggle();
    // No pass for two seconds. Carried on at 150 bpm, the hand would make 1.25 turns in that time.
    now += 2.0;
    const double late = pass(), stoppedAt = engine.phase;
    EXPECT_GE(wrapped(late - stoppedAt), -1.0 / 32);
    // The limit is the end of the quarter in which the engine stopped: for a stop at 0.6 it is (2
    // + 1) / 4 = 0.75.
    EXPECT_GE(wrapped((std::floor(stoppedAt * 4.0) + 1.0) / 4.0 - late), -1e-9);
}

TEST_F(GuiSequencerWidgets, PlayheadFollowsReportsWithTheInjectedClock) {
    using namespace std::chrono;
    steady_clock::time_point t{};
    PlayheadWidget w;
    w.setClock([&]() { return t; });
    w.init(box(440, 220));
    Project& project = h.store().getProject();
    project.isPlaying = true;
    // The clock moves before the report is delivered, so the given time is the distance from the
    // report before it.
    auto report = [&](double phase, double afterSeconds) {
        t += duration_cast<steady_clock::duration>(duration<double>(afterSeconds));
        nlohmann::json d = {{"playhead_phase", phase}, {"bpm", 120}, {"is_playing", true}};
        for (auto& e : h.dispatcher->handlers.at("transport_state")) e.handler(d);
    };
    // The expected rate is the shortest way round between two reports divided by the time between
    // them: 0.5 to 0.9 in one second is 0.4. In the last row 0.01 in 5 ms would mean two turns per
    // second, so the old rate stays.
    struct Row {
        double phase, after, wantPhase, wantRate;
    } rows[] = {
        {0.0, 1.0, 0.0, 0.5},                          // first of a run: the tempo's rate is kept
        {0.25, 1.0, 0.25, 0.25}, {0.5, 1.0, 0.5, 0.25},
        {0.9, 1.0, 0.9, 0.4}, {0.1, 1.0, 0.1, 0.2},     // across the bar line: +0.2
        {-0.25, 1.0, 0.75, -0.35},                     // wrapped into [0, 1)
        {0.76, 0.005, 0.76, -0.35},                    // drained in the same pass: rate kept
    };
    for (const Row& r : rows) {
        report(r.phase, r.after);
        EXPECT_NEAR(w.getPhase(), r.wantPhase, 1e-9) << r.phase;
        EXPECT_NEAR(w.getRate(), r.wantRate, 1e-9) << r.phase;
        EXPECT_NEAR(project.playheadPhase, r.wantPhase, 1e-9);
    }
    // Between reports the line extrapolates; the shown phase goes into the project.
    report(0.0, 1.0);
    report(0.25, 1.0);
    t += milliseconds(500);
    w.update();
    EXPECT_NEAR(project.playheadPhase, 0.375, 1e-9);
    lv_obj_update_layout(w.root);
    const lv_point_precise_t end = w.getEnd();
    // The line reaches 10 pixels beyond the outer dots at radius 88. Phase 0 points up, hence the
    // quarter turn taken off. Phase 0.375 gives 45° to the lower right: 98 * 0.707 = 69.3, cut to
    // 69, so the end is (289, 179).
    const double L = 88 + 10, a = 2 * M_PI * 0.375 - M_PI / 2;
    EXPECT_EQ(end.x, 220 + static_cast<int>(std::trunc(L * std::cos(a))));
    EXPECT_EQ(end.y, 110 + static_cast<int>(std::trunc(L * std::sin(a))));
    // Stopped: the hand keeps the phase it showed; reports change nothing and
    // update writes the stored phase.
    project.isPlaying = false;
    w.update();
    report(0.9, 1.0);
    EXPECT_NEAR(w.getPhase(), 0.375, 1e-9);
    w.update();
    EXPECT_NEAR(project.playheadPhase, 0.375, 1e-9);
    // The same event also brings the audio settings, which go into the project.
    nlohmann::json rates = {{"sample_rate", 48000}, {"buffer_size", 512}, {"playhead_phase", 0.5}};
    project.isPlaying = true;
    for (auto& e : h.dispatcher->handlers.at("transport_state")) e.handler(rates);
    EXPECT_EQ(project.sampleRate, 48000.0);
    EXPECT_EQ(project.bufferSize, 512u);
}

// ---------------------------------------------------------------- redraws

namespace {

// Copies the 800 by 480 display row by row, so two copies can be compared index by index.
std::vector<uint16_t> frameOf(lv_display_t* disp) {
    std::vector<uint16_t> v;
    v.reserve(800 * 480);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 800; ++x) v.push_back(zvl_test_get_pixel(disp, x, y));
    return v;
}

// Pixels of the pass just drawn that a full redraw paints differently.
int staleAfterPass(lv_display_t* disp) {
    const std::vector<uint16_t> shown = frameOf(disp);
    lv_obj_invalidate(lv_screen_active());
    lv_refr_now(disp);
    const std::vector<uint16_t> full = frameOf(disp);
    int wrong = 0;
    for (std::size_t i = 0; i < full.size(); ++i) wrong += shown[i] != full[i];
    return wrong;
}

} // namespace

TEST_F(GuiSequencer, PassesRedrawOnlyWhatChangedAndShowWhatAFullRedrawShows) {
    Project p = h.store().createDemoProject();
    Circle c = defaultCircle();
    c.subdivisions.assign(2, c.subdivisions[0]);
    p.patterns[0].sequences[0].circles.assign(2, c);
    buildWith(p);
    h.pass();
    SubCircleComponent* pnl = panel();
    ASSERT_EQ(pnl->tiles.size(), 2u);
    PlayheadWidget* head = view()->getPlayhead();
    // Time stands still, so a playing hand moves only with a report.
    head->setClock([t = std::chrono::steady_clock::now()] { return t; });
    // The project counts as playing just while the report is delivered, because a stopped hand
    // ignores reports. The passes afterwards draw a hand at rest in the new place.
    auto movePlayhead = [&](double phase) {
        project().isPlaying = true;
        for (auto& e : h.dispatcher->handlers.at("transport_state")) e.handler({{"playhead_phase", phase}});
        project().isPlaying = false;
    };
    // The steps build on one another: each starts from the state the one before left, so "solo
    // off" needs "solo" first. Moving an entry changes what the others test.
    struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"idle", [] {}},
        {"mute", [&] { h.click(pnl->tiles[0]->getSelector()->getMuteButton()); }},
        {"solo", [&] { h.click(pnl->tiles[0]->getSelector()->getSoloButton()); }},
        {"solo off", [&] { h.click(pnl->tiles[0]->getSelector()->getSoloButton()); }},
        {"add tile", [&] { h.click(pnl->addBox->root); }},
        {"step on", [&] { h.click(pnl->tiles[1]->getRing()->getDots().at(2), true); }},
        {"step selected", [&] { h.click(pnl->tiles[0]->getRing()->getDots().at(1)); }},
        {"circle 2", [&] { h.click(slot(1)->root); }},
        {"play", [&] { h.click(bar()->playButton->root); }},
        {"pause", [&] { h.click(bar()->playButton->root); }},
        {"playhead 0.1", [&] { movePlayhead(0.1); }},
        {"playhead 0.4", [&] { movePlayhead(0.4); }},
        {"playhead 0.85", [&] { movePlayhead(0.85); }},
    };
    for (const Step& s : steps) {
        // Taken before the action, since the old line's box has to be repainted as well and the
        // hand has moved by the time it is needed.
        const lv_point_precise_t endBefore = head->getEnd();
        s.act();
        h.pass();
        // Read before the next pass, which replaces the number with its own.
        const uint32_t drawn = zvl_test_last_refresh_pixels(h.disp);
        h.pass();
        EXPECT_EQ(staleAfterPass(h.disp), 0) << s.what;
        // With nothing changing a pass draws nothing.
        h.pass();
        EXPECT_EQ(zvl_test_last_refresh_pixels(h.disp), 0u) << s.what;
        // rfind with position 0 tests whether the text starts with the word.
        if (std::string(s.what).rfind("playhead", 0) == 0) {
            // Only the boxes around the old and the new line are drawn.
            lv_area_t box;
            lv_obj_get_coords(head->root, &box);
            const lv_point_precise_t centre = lv_line_get_points(head->root)[0];
            // The box of a line from the centre to its end, one more pixel for the inclusive edge
            // and 3 on either side. An end 69 right and 69 down gives 76 * 76 = 5776 pixels.
            auto area = [&](lv_point_precise_t end) {
                const int32_t w = std::abs(end.x - centre.x) + 1 + 2 * 3;
                const int32_t hh = std::abs(end.y - centre.y) + 1 + 2 * 3;
                return static_cast<uint32_t>(w * hh);
            };
            EXPECT_GT(drawn, 0u) << s.what;
            // An upper limit: both boxes contain the centre, so the part they share is counted
            // twice in the sum.
            EXPECT_LE(drawn, area(endBefore) + area(head->getEnd())) << s.what;
        }
    }
}
