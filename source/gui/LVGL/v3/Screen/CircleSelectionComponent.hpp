#pragma once
// The column of circle slots: one per rhythm circle of the selected track (at
// most four) and an add slot under the last. Selects, adds and removes
// circles and keeps the engine's copy of the track's circles in step with
// "CircleUpdated"; answers "GetCircleUpdate" with the requested track's
// circles. GUI thread only (LVGL callbacks, observers, the GUI dispatcher's
// handlers, update).

#include <lvgl.h>

#include "gui/LVGL/v3/Screen/AComponent.hpp"

namespace GUI::V3 {

class CircleSelectionWidget;

class CircleSelectionComponent : public AComponent {
public:
    CircleSelectionComponent() = default;
    ~CircleSelectionComponent() override;

    void init(lv_obj_t* parent) override;
    void update() override;

    void refreshFromPattern(bool resetSelection);
    int addNewCircle();
    int removeCircle(int index);
    void sendCircleUpdate(int track, bool deleted, int deletedIndex);

    int selectedSlot = 0;
    lv_observer_t* patternObserver = nullptr;
    lv_observer_t* trackObserver = nullptr;

private:
    static void onSelectionSubject(lv_observer_t* o, lv_subject_t* s);
    CircleSelectionWidget* slot(int i) const;
    void onSlotSelected(unsigned long a);
    void onSlotDeleted(CircleSelectionWidget* w);
    void onAddCircle();
    void onGetCircleUpdate(const nlohmann::json& data);

    int oldTrack = 0;
    Engine::EventDispatcher* subscribedTo = nullptr;
};

}  // namespace GUI::V3
