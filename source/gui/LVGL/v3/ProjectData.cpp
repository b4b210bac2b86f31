/*
 * Keeps the GUI's project, the current selection and the LVGL subjects that announce it. The
 * selection setters first bring all selection fields into a valid state and only then set the
 * subjects, because LVGL calls observers from inside lv_subject_set_int. normalizeProject gives a
 * project the fixed shape the rest relies on; setProject applies it and clamps the selection
 * again, but sets no subject. Lookups by index return null instead of failing when an index is out
 * of range.
 */
#include "gui/LVGL/v3/ProjectData.hpp"

#include <algorithm>
#include <variant>

namespace GUI::V3 {

namespace {

// These numbers are repeated in isDefaultNote, and the shape built from them in isDefaultSequence.
// Changed on one side only, untouched tracks would count as significant in
// significantSequenceCount.
Note makeDefaultNote() { return Note{true, 60, 100, 1}; }

SubDivision makeDefaultSubDivision() {
    SubDivision s;
    s.subdivision = 4;
    s.notes.assign(4, makeDefaultNote());
    return s;
}

Circle makeDefaultCircle() {
    Circle c;
    c.subdivisions.push_back(makeDefaultSubDivision());
    return c;
}

bool isDefaultNote(const Note& n) {
    return n.active && n.value == 60 && n.velocity == 100 && n.durationStep == 1;
}

// True only for a track equal to what createNewSequence returns: one circle with one four-step
// subdivision of default notes, nothing muted or soloed. Extra notes beyond the four steps also
// make it non-default.
bool isDefaultSequence(const Sequence& s) {
    if (s.noteMode != 0 || s.circles.size() != 1) return false;
    const Circle& c = s.circles.front();
    if (c.mute || c.solo || c.subdivisions.size() != 1) return false;
    const SubDivision& d = c.subdivisions.front();
    if (d.mute || d.solo || d.subdivision != 4 || d.notes.size() != 4) return false;
    return std::all_of(d.notes.begin(), d.notes.end(), isDefaultNote);
}

// The pointer leads into the vector and is invalid once the vector grows, shrinks or is replaced.
template <typename T>
T* itemAt(std::vector<T>& list, int index) {
    // The size is capped before the cast, since a larger one could turn into a negative int and
    // refuse valid indexes.
    if (index < 0 || index >= static_cast<int>(std::min<std::size_t>(list.size(), INT32_MAX)))
        return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

// Clamps into 0..count-1; 0 for an empty list or a negative index.
int clampIndex(int index, std::size_t count) {
    if (index < 0 || count == 0) return 0;
    // The early return for an empty list keeps this subtraction from wrapping. With count 4, index
    // 9 gives 3.
    const int last = static_cast<int>(std::min<std::size_t>(count, INT32_MAX) - 1);
    return std::min(index, last);
}

}  // namespace

// Drops default tracks from the end only, because the position of a sequence is its track number.
// With eight tracks and only track 2 edited the result is 3: tracks 0 and 1 still count.
unsigned significantSequenceCount(const Pattern& pattern) {
    std::size_t count = pattern.sequences.size();
    while (count > 0 && isDefaultSequence(pattern.sequences[count - 1])) --count;
    return static_cast<unsigned>(count);
}

ProjectData& ProjectData::getInstance() {
    // Created on first use and held by pointer, so it is not destroyed at program exit and
    // lv_subject_deinit does not run during static destruction.
    static ProjectData* instance = new ProjectData();
    return *instance;
}

ProjectData::ProjectData() {
    lv_subject_init_int(&ui.patternSubject, 0);
    lv_subject_init_int(&ui.trackSubject, 0);
    lv_subject_init_int(&ui.circleSubject, 0);
    lv_subject_init_int(&ui.circlesChangedSubject, 0);
    // -1 stands for nothing selected; subdivision and step use it, while pattern, track and circle
    // have an index at all times.
    lv_subject_init_int(&ui.subdivisionSubject, -1);
    lv_subject_init_int(&ui.stepSubject, -1);
}

ProjectData::~ProjectData() {
    lv_subject_deinit(&ui.patternSubject);
    lv_subject_deinit(&ui.trackSubject);
    lv_subject_deinit(&ui.circleSubject);
    lv_subject_deinit(&ui.circlesChangedSubject);
    lv_subject_deinit(&ui.subdivisionSubject);
    lv_subject_deinit(&ui.stepSubject);
}

// The base of the lookup chain: circleAt and the current... accessors build on it, so a bad index
// at any level gives null further down.
Sequence* ProjectData::sequenceAt(int pattern, int track) {
    Pattern* p = itemAt(project.patterns, pattern);
    return p ? itemAt(p->sequences, track) : nullptr;
}

Circle* ProjectData::circleAt(int pattern, int track, int circle) {
    Sequence* s = sequenceAt(pattern, track);
    return s ? itemAt(s->circles, circle) : nullptr;
}

Sequence* ProjectData::currentSequence() { return sequenceAt(ui.selectedPattern, ui.selectedTrack); }

Circle* ProjectData::currentCircle() {
    return circleAt(ui.selectedPattern, ui.selectedTrack, ui.selectedCircle);
}

SubDivision* ProjectData::currentSubdivision() {
    Circle* c = currentCircle();
    return c ? itemAt(c->subdivisions, ui.selectedSubdivision) : nullptr;
}

Note* ProjectData::currentNote() {
    SubDivision* s = currentSubdivision();
    return s ? itemAt(s->notes, ui.selectedStep) : nullptr;
}

// Looks only at the signs; that the indexes exist is the work of clampSelection.
bool ProjectData::hasNoteSelection() const { return ui.selectedSubdivision >= 0 && ui.selectedStep >= 0; }

void ProjectData::publishNoteSelection() {
    // An observer of the subdivision subject runs while the step subject still holds its old
    // value; ui.selectedStep is already the new one.
    lv_subject_set_int(&ui.subdivisionSubject, ui.selectedSubdivision);
    lv_subject_set_int(&ui.stepSubject, ui.selectedStep);
}

// Keeps the track but goes back to the first circle with no note selected. The subjects are set
// from the innermost level outwards, so by the time pattern observers run, the other selection
// subjects already hold their new values.
void ProjectData::setSelectedPattern(int pattern) {
    ui.selectedPattern = clampIndex(pattern, project.patterns.size());
    ui.selectedCircle = 0;
    ui.selectedSubdivision = -1;
    ui.selectedStep = -1;
    clampSelection();
    publishNoteSelection();
    lv_subject_set_int(&ui.circleSubject, ui.selectedCircle);
    lv_subject_set_int(&ui.trackSubject, ui.selectedTrack);
    lv_subject_set_int(&ui.patternSubject, ui.selectedPattern);
}

void ProjectData::setSelectedTrack(int track) {
    ui.selectedCircle = 0;
    ui.selectedSubdivision = -1;
    ui.selectedStep = -1;
    // Limited by the fixed track count, not by the pattern's own list, which has that many entries
    // once normalised.
    ui.selectedTrack = std::clamp(track, 0, trackCount - 1);
    clampSelection();
    publishNoteSelection();
    lv_subject_set_int(&ui.circleSubject, ui.selectedCircle);
    lv_subject_set_int(&ui.trackSubject, ui.selectedTrack);
}

void ProjectData::setSelectedCircle(int circle) {
    const Sequence* s = currentSequence();
    // Reads the circle count of the current pattern and track, so those must be set first.
    ui.selectedCircle = s ? clampIndex(circle, s->circles.size()) : 0;
    ui.selectedSubdivision = -1;
    ui.selectedStep = -1;
    publishNoteSelection();
    lv_subject_set_int(&ui.circleSubject, ui.selectedCircle);
}

// With two subdivisions in the circle, (2, 0) clears both indexes, while (1, 99) keeps subdivision
// 1 and clears only the step.
void ProjectData::setSelectedNote(int subdivision, int step) {
    ui.selectedSubdivision = subdivision;
    ui.selectedStep = step;
    clampSelection();
    publishNoteSelection();
}

void ProjectData::clearNoteSelection() {
    ui.selectedSubdivision = -1;
    ui.selectedStep = -1;
    publishNoteSelection();
}

void ProjectData::clampSelection() {
    // Goes from pattern down to step, because the limit of each lower level is read from the item
    // selected above it.
    ui.selectedPattern = clampIndex(ui.selectedPattern, project.patterns.size());
    ui.selectedTrack = std::clamp(ui.selectedTrack, 0, trackCount - 1);

    const Sequence* track = currentSequence();
    ui.selectedCircle = track ? clampIndex(ui.selectedCircle, track->circles.size()) : 0;

    // Without a circle (a project not yet normalised) nothing below it can be selected.
    const Circle* circle = currentCircle();
    const int subdivisions =
        circle ? static_cast<int>(std::min<std::size_t>(circle->subdivisions.size(), INT32_MAX)) : 0;
    if (ui.selectedSubdivision >= subdivisions) {
        ui.selectedSubdivision = -1;
        ui.selectedStep = -1;
    } else if (ui.selectedSubdivision < 0) {
        ui.selectedStep = -1;
    } else {
        // The limit is the number of stored notes, not of steps: a subdivision with 4 steps and 6
        // notes accepts step 5.
        const auto& notes = circle->subdivisions[static_cast<std::size_t>(ui.selectedSubdivision)].notes;
        if (ui.selectedStep >= static_cast<int>(std::min<std::size_t>(notes.size(), INT32_MAX)))
            ui.selectedStep = -1;
    }
}

void ProjectData::setProject(const Project& p) {
    // Passing the object's own project is allowed; it is then normalised in place without a copy.
    if (&p != &project) project = p;
    normalizeProject(project);
    clampSelection();
}

// Cuts what exceeds the limits and fills what is missing, level by level. Counts are added to what
// `trimmed` already holds, so the caller starts from zeros or gathers a sum; null means nobody
// wants them.
void ProjectData::normalizeProject(Project& p, TrimCounts* trimmed) const {
    TrimCounts none;
    TrimCounts& count = trimmed ? *trimmed : none;
    const auto over = [](std::size_t size, std::size_t limit) { return size > limit ? size - limit : 0; };
    // Counted before the resize, which would lose the old size. Nine patterns against a limit of
    // eight add 1.
    count.patterns += over(p.patterns.size(), patternCount);
    if (p.patterns.size() > patternCount) p.patterns.resize(patternCount);
    while (p.patterns.size() < patternCount) {
        Pattern pattern;
        pattern.id = p.patterns.size();
        p.patterns.push_back(std::move(pattern));
    }
    for (std::size_t i = 0; i < p.patterns.size(); ++i) {
        Pattern& pattern = p.patterns[i];
        // Ids are rewritten to the position, so duplicates and gaps from the input disappear.
        pattern.id = i;
        count.tracks += over(pattern.sequences.size(), trackCount);
        // resize is used only to shrink. Growing with it would add sequences without circles, so
        // missing tracks come from createNewSequence.
        if (pattern.sequences.size() > trackCount) pattern.sequences.resize(trackCount);
        while (pattern.sequences.size() < trackCount) pattern.sequences.push_back(createNewSequence());
        for (Sequence& track : pattern.sequences) {
            count.circles += over(track.circles.size(), maxCircles);
            if (track.circles.size() > maxCircles) track.circles.resize(maxCircles);
            if (track.circles.empty()) track.circles.push_back(makeDefaultCircle());
            for (Circle& circle : track.circles) {
                count.subdivisions += over(circle.subdivisions.size(), maxSubdivisions);
                if (circle.subdivisions.size() > maxSubdivisions) circle.subdivisions.resize(maxSubdivisions);
                if (circle.subdivisions.empty()) circle.subdivisions.push_back(makeDefaultSubDivision());
                for (SubDivision& sub : circle.subdivisions) {
                    // Counted before the value is corrected below. 0 becomes 1, 20 becomes 16, and
                    // -1 reads as 4294967295 and becomes 16.
                    if (sub.subdivision == 0 || static_cast<uint32_t>(sub.subdivision) > maxSteps) ++count.stepCounts;
                    if (sub.subdivision == 0) sub.subdivision = 1;
                    // Read as unsigned, so negative counts also become 16.
                    if (static_cast<uint32_t>(sub.subdivision) > maxSteps) sub.subdivision = maxSteps;
                    while (sub.notes.size() < static_cast<std::size_t>(sub.subdivision))
                        sub.notes.push_back(makeDefaultNote());
                    // Surplus notes are counted but kept: 4 steps with 6 notes adds 2 and leaves
                    // all 6 in place.
                    count.notesBeyondSteps += over(sub.notes.size(), static_cast<std::size_t>(sub.subdivision));
                }
            }
        }
    }
    count.instruments += over(p.instruments.size(), instrumentCount);
    if (p.instruments.size() > instrumentCount) p.instruments.resize(instrumentCount);
    while (p.instruments.size() < instrumentCount) {
        Instrument instrument;
        instrument.id = p.instruments.size();
        p.instruments.push_back(std::move(instrument));
    }
    for (std::size_t i = 0; i < p.instruments.size(); ++i) p.instruments[i].id = i;
}

Project ProjectData::createDemoProject() const {
    Project p;
    p.bpm = 120;
    p.playheadPhase = 0.0;
    p.isPlaying = false;
    p.sampleRate = 44100.0;
    p.bufferSize = 256;
    for (uint64_t i = 0; i < instrumentCount; ++i) {
        Instrument instrument;
        instrument.id = i;
        p.instruments.push_back(std::move(instrument));
    }
    for (uint64_t i = 0; i < patternCount; ++i) {
        Pattern pattern;
        pattern.id = i;
        Sequence track;
        track.circles.push_back(makeDefaultCircle());
        pattern.sequences.push_back(std::move(track));
        p.patterns.push_back(std::move(pattern));
    }
    // Each pattern has only one track up to here; this call adds the remaining ones.
    normalizeProject(p);
    return p;
}

Sequence ProjectData::createNewSequence() const {
    Sequence s;
    s.circles.push_back(makeDefaultCircle());
    return s;
}

void ProjectData::debugPrint() const {
    std::size_t count = 0;
    for (const Instrument& instrument : project.instruments)
        for (const PresetModule& module : instrument.preset.modules) count += module.parameters.size();
    (void)count;
}

}  // namespace GUI::V3
