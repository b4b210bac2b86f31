#pragma once
// One subdivision of the selected circle as a ring with a clickable dot per
// step. Left click selects the step for the note keyboard (again: clears the
// selection); right click toggles the step's note in the project and calls
// onNoteToggled. Redraws when the step-count or colour subject changes.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace GUI::V3 {

class SubCircleWidget : public AWidget {
public:
    struct DotRecord {
        SubCircleWidget* widget = nullptr;
        int circle = 0;
        int subdivision = -1;
        int step = -1;
    };

    SubCircleWidget() = default;
    ~SubCircleWidget() override;

    void init(lv_obj_t* parent) override;
    void update() override {}

    void setIndices(int circle, int subdivision);
    void setCircle(int steps);
    void subscribeToSubdivisionChanges(lv_subject_t* subject);
    void subscribeToColorChanges(lv_subject_t* subject);
    void onSubdivisionValueChanged(int value);
    void onColorChanged(unsigned int value);
    static void applyDotStyle(lv_obj_t* dot, unsigned int color, bool active);
    static void applyDotSelectionStyle(lv_obj_t* dot, bool selected);
    void refreshSelectionVisuals();
    void setDots(unsigned long circle, int step, int x, int y, bool active);
    static void clickDotCB(lv_event_t* e);

    std::function<void()> onNoteToggled;
    // When set and true, dot clicks are ignored (the owner's indices are stale).
    std::function<bool()> inputBlocked;

    const std::vector<lv_obj_t*>& getDots() const { return dots; }
    lv_obj_t* getRing() const { return ring; }
    int getStepCount() const { return stepCount; }
    uint32_t getColor() const { return color; }

private:
    static void onStepCountNotified(lv_observer_t* o, lv_subject_t* s);
    static void onColorNotified(lv_observer_t* o, lv_subject_t* s);
    static void onSelectionNotified(lv_observer_t* o, lv_subject_t* s);
    void clearDots();

    lv_obj_t* ring = nullptr;
    lv_obj_t* placementArc = nullptr;
    std::vector<lv_obj_t*> dots;
    std::vector<std::unique_ptr<DotRecord>> records;
    lv_observer_t* stepCountObserver = nullptr;
    lv_observer_t* colorObserver = nullptr;
    lv_observer_t* subdivisionObserver = nullptr;
    lv_observer_t* stepObserver = nullptr;
    int64_t circleIndex = 0;
    int subdivisionIndex = -1;
    lv_subject_t* stepCountSubject = nullptr;
    lv_subject_t* colorSubject = nullptr;
    int stepCount = -1;
    uint32_t color = 0xFFFFFF;
};

}  // namespace GUI::V3
