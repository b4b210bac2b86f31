/*
 * These tests check the project store on three sides: how it builds default and demo projects, how
 * it normalises malformed ones, and how its selection setters keep plain integers and LVGL
 * subjects in step. Each test starts from a newly built store, while LVGL is initialised once for
 * the suite. The usual path is to load or damage a project, call a setter or the normaliser, then
 * read the result back through the UI state and the look-ups. Most selection tests load the demo
 * project first; the last one deliberately does not.
 */
#include <gtest/gtest.h>

#include <lvgl.h>

#include "gui/LVGL/v3/ProjectData.hpp"

using namespace GUI::V3;

namespace {

class ProjectStore : public ::testing::Test {
protected:
    // GoogleTest calls this before it constructs the first fixture, so LVGL is initialised before
    // any store exists or any observer is added.
    static void SetUpTestSuite() { lv_init(); }

    ProjectData store;

    // The project has to go through setProject; on a fresh store the look-ups such as
    // currentSequence() give null whatever is selected.
    void useDemo() { store.setProject(store.createDemoProject()); }
};

bool isDefaultNote(const Note& n) {
    return n.active && n.value == 60 && n.velocity == 100 && n.durationStep == 1;
}

// Counts the notifications after the one that adding an observer makes.
struct Counter {
    // LVGL calls a new observer once straight away, which lifts this from -1 to 0; later calls
    // count real notifications.
    int calls = -1;
    // LVGL takes a plain function pointer, so the counter to increment travels as the observer's
    // user data.
    static void observe(lv_observer_t* observer, lv_subject_t*) {
        ++static_cast<Counter*>(lv_observer_get_user_data(observer))->calls;
    }
    // The observer keeps this object's address, so a Counter must not move and must outlive the
    // last notification.
    void watch(lv_subject_t& subject) { lv_subject_add_observer(&subject, observe, this); }
};

// The UI state holds each selection twice, as an integer and as a subject, and a setter must leave
// both equal. This does not hold after setProject or a direct write to the integers.
void expectPublished(ProjectData& store) {
    UIState& ui = store.getUIState();
    EXPECT_EQ(lv_subject_get_int(&ui.patternSubject), ui.selectedPattern);
    EXPECT_EQ(lv_subject_get_int(&ui.trackSubject), ui.selectedTrack);
    EXPECT_EQ(lv_subject_get_int(&ui.circleSubject), ui.selectedCircle);
    EXPECT_EQ(lv_subject_get_int(&ui.subdivisionSubject), ui.selectedSubdivision);
    EXPECT_EQ(lv_subject_get_int(&ui.stepSubject), ui.selectedStep);
}

}  // namespace

TEST_F(ProjectStore, DefaultRecordsAndDeepCopies) {
    const Sequence track = store.createNewSequence();
    ASSERT_EQ(track.circles.size(), 1u);
    ASSERT_EQ(track.circles[0].subdivisions.size(), 1u);
    const SubDivision& sub = track.circles[0].subdivisions[0];
    EXPECT_EQ(sub.subdivision, 4);
    ASSERT_EQ(sub.notes.size(), 4u);
    for (const Note& n : sub.notes) EXPECT_TRUE(isDefaultNote(n));

    // A bare SubDivision claims 4 steps but holds no notes; createNewSequence() is what fills in
    // the four default notes.
    const SubDivision plain;
    EXPECT_EQ(plain.subdivision, 4);
    EXPECT_TRUE(plain.notes.empty());

    const Project source = store.createDemoProject();
    Project copy = source;
    // The edit sits at the deepest level of the nesting, so storage shared anywhere on the way
    // down would show up as 61 in the source.
    copy.patterns[3].sequences[2].circles[0].subdivisions[0].notes[1].value = 61;
    copy.instruments[1].preset.name = "changed";
    EXPECT_EQ(source.patterns[3].sequences[2].circles[0].subdivisions[0].notes[1].value, 60);
    EXPECT_TRUE(source.instruments[1].preset.name.empty());

    const InstrumentPreset empty;
    EXPECT_TRUE(empty.name.empty() && empty.fileName.empty() && empty.modules.empty());
}

TEST_F(ProjectStore, DemoProjectShape) {
    const Project demo = store.createDemoProject();
    EXPECT_EQ(demo.bpm, 120u);
    EXPECT_EQ(demo.playheadPhase, 0.0);
    EXPECT_FALSE(demo.isPlaying);
    EXPECT_EQ(demo.sampleRate, 44100.0);
    EXPECT_EQ(demo.bufferSize, 256u);
    EXPECT_TRUE(demo.playbackOrder.empty());
    ASSERT_EQ(demo.patterns.size(), 8u);
    for (std::size_t p = 0; p < 8; ++p) {
        EXPECT_EQ(demo.patterns[p].id, p);
        ASSERT_EQ(demo.patterns[p].sequences.size(), 8u);
        EXPECT_EQ(significantSequenceCount(demo.patterns[p]), 0u) << "every track is a default track";
    }
    ASSERT_EQ(demo.instruments.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(demo.instruments[i].id, i);
        EXPECT_EQ(demo.instruments[i].type, 0);
        EXPECT_TRUE(demo.instruments[i].preset.modules.empty());
        EXPECT_TRUE(demo.instruments[i].preset.name.empty());
    }
}

TEST_F(ProjectStore, NormalisesSubdivisionSteps) {
    struct Case {
        int32_t steps;
        std::size_t notes;
        int32_t wantSteps;
        std::size_t wantNotes;
    };
    // Negative counts end at the upper bound, not the lower: -5 gives 16, whereas 0 gives 1. Notes
    // are added but never cut, so 3 steps with 10 notes keep all 10, and 20 steps with 2 notes
    // become 16 steps with 14 default notes appended.
    const Case cases[] = {
        {0, 0, 1, 1},     {-5, 0, 16, 16}, {3, 10, 3, 10}, {20, 2, 16, 16},
        {16, 0, 16, 16},  {1, 0, 1, 1},    {INT32_MIN, 0, 16, 16},
    };
    for (const Case& c : cases) {
        Project p;
        Pattern pattern;
        Sequence track;
        Circle circle;
        SubDivision sub;
        sub.subdivision = c.steps;
        // This note differs from the default in every field, so a kept note (value 1) cannot be
        // mistaken for an appended one (value 60).
        sub.notes.assign(c.notes, Note{false, 1, 2, 3});
        circle.subdivisions.push_back(sub);
        track.circles.push_back(circle);
        pattern.sequences.push_back(track);
        p.patterns.push_back(pattern);
        // Normalising works in place and appends missing entries at the end, so the subdivision
        // under test is still at index 0 on every level.
        store.normalizeProject(p);

        const SubDivision& out = p.patterns[0].sequences[0].circles[0].subdivisions[0];
        EXPECT_EQ(out.subdivision, c.wantSteps) << "steps " << c.steps;
        ASSERT_EQ(out.notes.size(), c.wantNotes) << "steps " << c.steps;
        for (std::size_t i = 0; i < out.notes.size(); ++i) {
            if (i < c.notes)
                EXPECT_EQ(out.notes[i].value, 1) << "existing notes are kept";
            else
                EXPECT_TRUE(isDefaultNote(out.notes[i])) << "appended notes are default";
        }
    }
}

TEST_F(ProjectStore, NormalisesListSizes) {
    Project p;
    p.patterns.resize(3);
    // Ids are rewritten to the list position, so 40 must come back as 0.
    p.patterns[0].id = 40;
    p.patterns[0].sequences.resize(11);
    p.patterns[0].sequences[0].circles.resize(6);
    // The mark sits on the last of six circles. Cutting to four from the end removes it; cutting
    // from the front would keep it.
    p.patterns[0].sequences[0].circles[5].mute = true;
    p.patterns[0].sequences[1].circles.resize(1);
    p.patterns[0].sequences[1].circles[0].subdivisions.resize(7);
    p.instruments.resize(12);
    // The names show which instruments survive: slots 0 to 7 in their old order, with 8 to 11
    // dropped.
    for (std::size_t i = 0; i < 12; ++i) p.instruments[i].preset.name = "slot" + std::to_string(i);
    store.normalizeProject(p);

    ASSERT_EQ(p.patterns.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(p.patterns[i].id, i);
        ASSERT_EQ(p.patterns[i].sequences.size(), 8u);
        for (const Sequence& s : p.patterns[i].sequences) {
            ASSERT_GE(s.circles.size(), 1u);
            ASSERT_LE(s.circles.size(), 4u);
            for (const Circle& c : s.circles) {
                ASSERT_GE(c.subdivisions.size(), 1u);
                ASSERT_LE(c.subdivisions.size(), 4u);
            }
        }
    }
    EXPECT_EQ(p.patterns[0].sequences[0].circles.size(), 4u);
    for (const Circle& c : p.patterns[0].sequences[0].circles) EXPECT_FALSE(c.mute) << "the tail is cut";
    EXPECT_EQ(p.patterns[0].sequences[1].circles[0].subdivisions.size(), 4u);
    // Appended patterns hold default tracks; a track without circles gets the default circle.
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(significantSequenceCount(p.patterns[i]), 0u);

    ASSERT_EQ(p.instruments.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(p.instruments[i].id, i);
        EXPECT_EQ(p.instruments[i].preset.name, "slot" + std::to_string(i));
    }
}

// The count is the index of the last track that differs from the default, plus one, not the number
// of such tracks. Changing only track 2 gives 3, because default tracks 0 and 1 before it are
// included.
TEST_F(ProjectStore, SignificantSequenceCount) {
    const Project demo = store.createDemoProject();
    struct Case {
        const char* what;
        void (*change)(Pattern&);
        unsigned want;
    };
    const Case cases[] = {
        {"all default", [](Pattern&) {}, 0},
        {"track 2 differs", [](Pattern& p) { p.sequences[2].noteMode = 1; }, 3},
        {"velocity on track 7",
         [](Pattern& p) { p.sequences[7].circles[0].subdivisions[0].notes[3].velocity = 99; }, 8},
        {"two circles on track 0",
         [](Pattern& p) { p.sequences[0].circles.push_back(p.sequences[0].circles[0]); }, 1},
        {"two subdivisions on track 4",
         [](Pattern& p) {
             auto& c = p.sequences[4].circles[0];
             // A vector must accept a push_back of its own element even when it reallocates, so no
             // temporary copy is needed.
             c.subdivisions.push_back(c.subdivisions[0]);
         },
         5},
        {"muted circle on track 1", [](Pattern& p) { p.sequences[1].circles[0].mute = true; }, 2},
        {"soloed subdivision on track 3",
         [](Pattern& p) { p.sequences[3].circles[0].subdivisions[0].solo = true; }, 4},
        {"inactive note on track 6",
         [](Pattern& p) { p.sequences[6].circles[0].subdivisions[0].notes[0].active = false; }, 7},
        {"fifth note on track 5",
         [](Pattern& p) { p.sequences[5].circles[0].subdivisions[0].notes.push_back(Note{true, 60, 100, 1}); }, 6},
        {"no tracks", [](Pattern& p) { p.sequences.clear(); }, 0},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy; otherwise the change to track 7 would hold every later
        // count at 8.
        Pattern pattern = demo.patterns[0];
        c.change(pattern);
        EXPECT_EQ(significantSequenceCount(pattern), c.want) << c.what;
    }
}

TEST_F(ProjectStore, SelectionSettersClamp) {
    useDemo();
    // This refers to the store's own project, so the edits below take effect at once and the
    // look-ups can be compared by address with its elements.
    Project& p = store.getProject();
    // Track 3 of pattern 5 gets two circles; its second circle two subdivisions.
    auto& circles = p.patterns[5].sequences[3].circles;
    circles.push_back(circles[0]);
    // The copy was made first, so circle 0 keeps one subdivision and only circle 1 has two.
    circles[1].subdivisions.push_back(circles[1].subdivisions[0]);
    UIState& ui = store.getUIState();

    store.setSelectedPattern(-3);
    EXPECT_EQ(ui.selectedPattern, 0);
    store.setSelectedPattern(20);
    EXPECT_EQ(ui.selectedPattern, 7);
    expectPublished(store);

    // The last pair leaves track 3 selected, which the check after switching to pattern 5 depends
    // on.
    for (const auto& [given, want] : {std::pair{9, 7}, {-1, 0}, {3, 3}}) {
        // A note is selected first so that its reset by the track setter can be seen.
        store.setSelectedNote(0, 1);
        ASSERT_TRUE(store.hasNoteSelection());
        store.setSelectedTrack(given);
        EXPECT_EQ(ui.selectedTrack, want) << given;
        EXPECT_EQ(ui.selectedCircle, 0);
        EXPECT_EQ(ui.selectedSubdivision, -1);
        EXPECT_EQ(ui.selectedStep, -1);
        expectPublished(store);
    }

    store.setSelectedPattern(5);
    EXPECT_EQ(ui.selectedTrack, 3) << "the pattern keeps the track";
    store.setSelectedCircle(5);
    EXPECT_EQ(ui.selectedCircle, 1);
    EXPECT_EQ(store.currentCircle(), &circles[1]);
    // An index past the end is clamped for circles but not for subdivisions: 2 of two becomes -1,
    // and the step goes with it.
    store.setSelectedNote(2, 0);
    EXPECT_EQ(ui.selectedSubdivision, -1);
    EXPECT_EQ(ui.selectedStep, -1);
    // Only the step is out of range here, 9 of four notes, so the subdivision stays selected while
    // the step becomes -1.
    store.setSelectedNote(0, 9);
    EXPECT_EQ(ui.selectedSubdivision, 0);
    EXPECT_EQ(ui.selectedStep, -1);
    EXPECT_EQ(store.currentNote(), nullptr);
    store.setSelectedNote(1, 3);
    EXPECT_EQ(store.currentNote(), &circles[1].subdivisions[1].notes[3]);
    expectPublished(store);
    store.setSelectedNote(-1, 2);
    EXPECT_EQ(ui.selectedStep, -1) << "no step without a subdivision";
    // Because -4 is stored as given, code that reads selectedStep must test for a negative value
    // rather than compare with -1.
    store.setSelectedNote(1, -4);
    EXPECT_EQ(ui.selectedStep, -4) << "a negative step stays";
    EXPECT_FALSE(store.hasNoteSelection());
    EXPECT_EQ(store.currentNote(), nullptr);

    store.setSelectedCircle(-2);
    EXPECT_EQ(ui.selectedCircle, 0);
    EXPECT_EQ(ui.selectedSubdivision, -1);
    store.setSelectedNote(0, 2);
    store.clearNoteSelection();
    EXPECT_FALSE(store.hasNoteSelection());
    expectPublished(store);
}

TEST_F(ProjectStore, PublishesOnlyChanges) {
    useDemo();
    UIState& ui = store.getUIState();
    Counter pattern, track, circle, subdivision, step;
    pattern.watch(ui.patternSubject);
    track.watch(ui.trackSubject);
    circle.watch(ui.circleSubject);
    subdivision.watch(ui.subdivisionSubject);
    step.watch(ui.stepSubject);

    store.setSelectedPattern(0);
    // Every counter is at least 0 once it is watching, so a zero sum means that all five are 0.
    EXPECT_EQ(pattern.calls + track.calls + circle.calls + subdivision.calls + step.calls, 0)
        << "re-selecting the selected pattern notifies nobody";

    store.setSelectedPattern(2);
    EXPECT_EQ(pattern.calls, 1);
    EXPECT_EQ(track.calls + circle.calls + subdivision.calls + step.calls, 0);

    // Both values leave -1, to 0 and 2, so each subject notifies once.
    store.setSelectedNote(0, 2);
    EXPECT_EQ(subdivision.calls, 1);
    EXPECT_EQ(step.calls, 1);
    store.setSelectedPattern(2);
    EXPECT_EQ(subdivision.calls, 2) << "re-selecting resets the note selection";
    EXPECT_EQ(pattern.calls, 1);

    // setProject clamps the ints but publishes nothing.
    store.setSelectedTrack(6);
    ASSERT_EQ(track.calls, 1);
    // Writing the integers directly bypasses the setters, so the subjects do not move. Subdivision
    // 0 exists in the demo project, which leaves only step 50 out of range.
    ui.selectedStep = 50;
    ui.selectedSubdivision = 0;
    Project shorter = store.createDemoProject();
    store.setProject(shorter);
    EXPECT_EQ(ui.selectedStep, -1);
    EXPECT_EQ(lv_subject_get_int(&ui.trackSubject), 6);
    EXPECT_EQ(lv_subject_get_int(&ui.patternSubject), 2);
    EXPECT_EQ(track.calls, 1);
    EXPECT_EQ(subdivision.calls, 2);

    // The store never sets the circles-changed subject.
    EXPECT_EQ(lv_subject_get_int(&ui.circlesChangedSubject), 0);
}

TEST_F(ProjectStore, SetProjectWithItsOwnProjectRenormalises) {
    useDemo();
    Project& p = store.getProject();
    // Clearing first matters: resize alone would keep the old circle 0 with its subdivision, and
    // the last check would pass without anything being filled in.
    p.patterns[1].sequences[0].circles.clear();
    p.patterns[1].sequences[0].circles.resize(5);
    // The argument is the very object being replaced, so setProject must cope with the alias and
    // still normalise: five empty circles become four, the first with one subdivision.
    store.setProject(store.getProject());
    EXPECT_EQ(p.patterns[1].sequences[0].circles.size(), 4u);
    EXPECT_EQ(p.patterns[1].sequences[0].circles[0].subdivisions.size(), 1u);
}

// The setters and look-ups stay within the lists on a project that is not
// normalised (the fresh store, a track left without circles).
TEST_F(ProjectStore, SelectionOnProjectsNotNormalised) {
    UIState& ui = store.getUIState();
    for (int i : {-7, 0, 3, 100}) {
        store.setSelectedPattern(i);
        store.setSelectedTrack(i);
        store.setSelectedCircle(i);
        store.setSelectedNote(i, i);
        store.clampSelection();
        EXPECT_EQ(ui.selectedPattern, 0);
        // With no patterns loaded the track is still held to 0 to 7, so a valid-looking index does
        // not prove that a track exists; callers have to check the look-ups for null.
        EXPECT_GE(ui.selectedTrack, 0);
        EXPECT_LE(ui.selectedTrack, 7);
        EXPECT_EQ(ui.selectedCircle, 0);
        EXPECT_EQ(store.currentSequence(), nullptr);
        EXPECT_EQ(store.currentCircle(), nullptr);
        EXPECT_EQ(store.currentNote(), nullptr);
        EXPECT_EQ(store.sequenceAt(i, i), nullptr);
        EXPECT_EQ(store.circleAt(i, i, i), nullptr);
    }

    // Editing through the reference skips normalisation, which is how the short and empty lists
    // below reach the setters.
    Project& p = store.getProject();
    p.patterns.resize(2);
    p.patterns[1].sequences.resize(3);      // track 2 has no circles
    p.patterns[1].sequences[1].circles.resize(1);  // a circle without subdivisions
    store.setSelectedPattern(1);
    store.setSelectedTrack(2);
    store.setSelectedCircle(3);
    // Circle 0 is also the result for a track with no circles, hence the null look-up that
    // follows.
    EXPECT_EQ(ui.selectedCircle, 0);
    EXPECT_EQ(store.currentCircle(), nullptr);
    store.setSelectedNote(0, 0);
    EXPECT_EQ(ui.selectedSubdivision, -1);
    store.setSelectedTrack(1);
    store.setSelectedNote(0, 0);
    EXPECT_EQ(ui.selectedSubdivision, -1);
    EXPECT_EQ(store.currentSubdivision(), nullptr);
    store.setSelectedTrack(5);  // beyond the three tracks of the list
    store.setSelectedCircle(2);
    // A null here shows that track 5 was not pulled back to the last existing track, 2; the circle
    // setter then has no list to measure against and falls back to 0.
    EXPECT_EQ(store.currentSequence(), nullptr);
    EXPECT_EQ(ui.selectedCircle, 0);
    expectPublished(store);
}
