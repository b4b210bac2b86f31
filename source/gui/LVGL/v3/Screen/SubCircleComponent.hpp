#pragma once
// The right-hand column: one tile per subdivision of the selected circle and
// an add box under them. Tiles are rebuilt from the project when the selected
// circle, pattern or track, or the circles, change, and after a removal (at
// the next update, never inside the tile's own click). GUI thread only.

#include <cstdint>
#include <vector>

#include <lvgl.h>

#include "gui/LVGL/v3/Screen/AComponent.hpp"

namespace GUI::V3 {

class AddElementWidget;
class SubCircleComponent;
class SubCircleTileComponent;

struct TileObserverRecord {
    SubCircleComponent* panel = nullptr;
    int index = 0;
};

class SubCircleComponent : public AComponent {
public:
    SubCircleComponent() = default;
    ~SubCircleComponent() override;

    void init(lv_obj_t* parent) override;
    void update() override;

    void buildTiles();
    void removeTile(int row);
    static void tileCB(lv_observer_t* o, lv_subject_t* s);

    std::vector<SubCircleTileComponent*> tiles;
    std::vector<lv_observer_t*> tileObservers;
    std::vector<TileObserverRecord*> observerRecords;
    AddElementWidget* addBox = nullptr;
    bool rebuildPending = false;
    uint64_t shownCircle = 0;
    lv_observer_t* circleObserver = nullptr;
    lv_observer_t* circlesChangedObserver = nullptr;
    lv_observer_t* patternObserver = nullptr;

    // Tile size the panel's content gives, read after a layout pass.
    void tileSize(int& w, int& h) const;
    int getBuildCount() const { return buildCount; }

private:
    static void tileRebuildCB(lv_observer_t* o, lv_subject_t* s);
    static void onCircleSubject(lv_observer_t* o, lv_subject_t* s);
    static void onCirclesChanged(lv_observer_t* o, lv_subject_t* s);
    static void onPatternSubject(lv_observer_t* o, lv_subject_t* s);
    static void applyStepCount(lv_observer_t* o, lv_subject_t* s, bool normalise);
    void onAdd();
    SubCircleTileComponent* makeTile(int index);
    void clearTiles();

    int oldTrack = 0;
    int builtWidth = -1;
    int builtHeight = -1;
    int buildCount = 0;
};

}  // namespace GUI::V3
