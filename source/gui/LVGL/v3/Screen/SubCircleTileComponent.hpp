#pragma once
// One subdivision of the selected circle: its ring of steps, the step-count
// stepper, the mute/solo selector and the "x" that removes it. Every edit is
// made in the project first and then sent as "SubdivisionUpdated".
// GUI thread only.

#include <cstdint>
#include <functional>

#include <lvgl.h>

#include "gui/LVGL/v3/Project.hpp"
#include "gui/LVGL/v3/Screen/AComponent.hpp"

namespace GUI::V3 {

class ButtonWidget;
class Incrementer;
class SelectorWidget;
class SubCircleWidget;

class SubCircleTileComponent : public AComponent {
public:
    SubCircleTileComponent() = default;
    ~SubCircleTileComponent() override;

    void init(lv_obj_t* parent) override;
    void update() override;

    void setColor(unsigned int c);
    void setSubdivision(int steps);
    SubDivision* resolveSubdivision() const;
    void sendSubdivisionUpdate(bool isNew);
    void sendSubdivisionRemoval(int index, const SubDivision& removed);

    lv_subject_t stepCountSubject{};
    lv_subject_t colorSubject{};
    int tileNumber = 1;
    int stepCount = 4;
    uint32_t color = 0xFFFFFF;
    int circleIndex = 0;
    int subdivisionIndex = 0;
    Incrementer* incrementer = nullptr;
    ButtonWidget* removeButton = nullptr;
    std::function<void()> onRemove;
    // True while the owner's tiles are stale (a removal awaits the rebuild):
    // then every input of the tile is ignored.
    std::function<bool()> inputBlocked;
    // Size the tile is built for; the owner sets it before init.
    int tileWidth = 0;
    int tileHeight = 0;

    SubCircleWidget* getRing() const { return ring; }
    SelectorWidget* getSelector() const { return selector; }

private:
    bool blocked() const { return inputBlocked && inputBlocked(); }
    void onStepCount(int v);
    void onModeSelected(int s);

    SubCircleWidget* ring = nullptr;
    SelectorWidget* selector = nullptr;
    bool subjectsReady = false;
};

// Notes of s resized to steps: later notes dropped, default notes appended.
void resizeNotes(SubDivision& s, int steps);

}  // namespace GUI::V3
