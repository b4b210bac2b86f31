#pragma once
// The GUI process's single store of the project and of the user's selection.
// The selection is published through LVGL integer subjects, set only by the
// selection setters. GUI thread only (LVGL callbacks, GUI message handlers,
// the GUI loop); getInstance is not safe against concurrent first calls.

#include <cstddef>
#include <cstdint>
#include <string>

#include <lvgl.h>

#include "gui/LVGL/v3/Project.hpp"

namespace GUI::V3 {

struct UIState {
    int selectedPattern = 0;
    lv_subject_t patternSubject{};
    int selectedTrack = 0;  // always 0..7
    lv_subject_t trackSubject{};
    int selectedCircle = 0;
    lv_subject_t circleSubject{};
    lv_subject_t circlesChangedSubject{};  // notified by the circle selection, never set here
    int selectedSubdivision = -1;  // -1: none
    lv_subject_t subdivisionSubject{};
    int selectedStep = -1;  // -1: none
    lv_subject_t stepSubject{};
};

class ProjectData {
public:
    static constexpr int patternCount = 8;
    static constexpr int trackCount = 8;
    static constexpr int instrumentCount = 8;
    static constexpr int maxCircles = 4;
    static constexpr int maxSubdivisions = 4;
    static constexpr int maxSteps = 16;
    // Range of the tempo slider; a loaded tempo is brought within it.
    static constexpr uint64_t minTempo = 30;
    static constexpr uint64_t maxTempo = 240;
    // A project file above this size is not read. The largest project the
    // screens can make (every list full, eight of the largest shipped presets
    // under 4 KiB names) is 5.9 MB.
    static constexpr std::size_t maxProjectFileSize = 64u * 1024 * 1024;

    static ProjectData& getInstance();

    // Instances other than the shared one are for tests; lv_init must have run.
    ProjectData();
    ~ProjectData();
    ProjectData(const ProjectData&) = delete;
    ProjectData& operator=(const ProjectData&) = delete;

    Project& getProject() { return project; }
    UIState& getUIState() { return ui; }

    Sequence* sequenceAt(int pattern, int track);
    Circle* circleAt(int pattern, int track, int circle);
    Sequence* currentSequence();
    Circle* currentCircle();
    SubDivision* currentSubdivision();
    Note* currentNote();
    bool hasNoteSelection() const;

    void setSelectedPattern(int pattern);
    void setSelectedTrack(int track);
    void setSelectedCircle(int circle);
    void setSelectedNote(int subdivision, int step);
    void clearNoteSelection();

    // Brings the selection within the project; publishes nothing.
    void clampSelection();
    // Copies p (unless it is the store's own project), normalises, clamps;
    // publishes nothing.
    void setProject(const Project& p);
    // What normalisation dropped or cut, by kind.
    struct TrimCounts {
        std::size_t patterns = 0, tracks = 0, circles = 0, subdivisions = 0, stepCounts = 0, instruments = 0;
        // notes a subdivision holds beyond its step count, afterwards: the list
        // keeps them, but the subdivision's tile cuts them once it is shown
        std::size_t notesBeyondSteps = 0;
    };
    // With trimmed, also counts what it drops or cuts.
    void normalizeProject(Project& p, TrimCounts* trimmed = nullptr) const;
    Project createDemoProject() const;
    Sequence createNewSequence() const;
    void debugPrint() const;

    // Writes the project atomically: the old file stays intact on any failure.
    void saveProjectToFile(const std::string& path) const;
    // True when the file was read and the store's project replaced.
    bool loadProjectFromFile(const std::string& path);

private:
    Project project;
    UIState ui;
    // An existing file that failed to load, or whose load dropped or changed
    // part of it: kept as a backup before the first save over it.
    mutable std::string unreadablePath;
    bool backupOfTrimmed = false;  // the file loaded, but not all of it

    void publishNoteSelection();
};

// Tracks left in a pattern once trailing default tracks are removed.
unsigned significantSequenceCount(const Pattern& pattern);

}  // namespace GUI::V3
