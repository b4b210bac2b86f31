/*
 * Keeps a column of tiles matched to the subdivisions of one circle, with the project as the
 * source. Observers of the circle, circles-changed and pattern subjects call buildTiles, which
 * deletes and recreates the tiles; update polls the track, the pending flag and the column size to
 * the same end. Step counts flow the other way: a tile's subject fires applyStepCount, which
 * writes the project and notifies circleSubject. A removal changes the project at once but leaves
 * the stale tiles in place, with input held off by rebuildPending, until the next update.
 */
#include "gui/LVGL/v3/Widget/BoxStyle.hpp"
#include "gui/LVGL/v3/Screen/SubCircleComponent.hpp"

#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/SubCircleTileComponent.hpp"
#include "gui/LVGL/v3/Widget/AddElementWidget.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

constexpr int kRowGap = 2;
// The same limit also stands as plain numbers in the fallback height of tileSize and in the add
// box test of buildTiles; change them together.
constexpr int kMaxTiles = 4;

}  // namespace

// The observers go first because their callbacks use this panel and its tiles. The tiles and the
// add box live inside root, so they are deleted before it.
SubCircleComponent::~SubCircleComponent() {
    for (lv_observer_t* o : {circleObserver, circlesChangedObserver, patternObserver})
        if (o) lv_observer_remove(o);
    clearTiles();
    delete addBox;
    addBox = nullptr;
    if (root) lv_obj_delete(root);
    root = nullptr;
}

void SubCircleComponent::init(lv_obj_t* parent) {
    root = lv_obj_create(parent);
    lv_obj_set_size(root, Theme::RIGHT_PANEL_W, Theme::WORK_H);
    lv_obj_set_pos(root, Theme::RIGHT_PANEL_X, Theme::TOPBAR_H);
    styleFlatBox(root, 0xE0E0E0, 0xB0B0B0, 1);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_style_outline_width(root, 1, 0);
    lv_obj_set_style_pad_all(root, 2, 0);
    lv_obj_set_flex_flow(root, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_align(root, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START);
    lv_obj_set_style_pad_row(root, kRowGap, 0);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);

    // addBox is still null here, so this first build makes the tiles and leaves the box alone.
    buildTiles();

    int w = 0;
    int h = 0;
    tileSize(w, h);
    addBox = new AddElementWidget();
    addBox->init(root);
    addBox->onClick = [this]() { onAdd(); };
    addBox->setSize(w, h);
    addBox->update();

    UIState& ui = ProjectData::getInstance().getUIState();
    // LVGL calls a new observer once as it is added, so these lines can already rebuild the tiles.
    // The add box has to exist by then to be shown, hidden and placed below them.
    circleObserver = lv_subject_add_observer(&ui.circleSubject, onCircleSubject, this);
    circlesChangedObserver = lv_subject_add_observer(&ui.circlesChangedSubject, onCirclesChanged, this);
    patternObserver = lv_subject_add_observer(&ui.patternSubject, onPatternSubject, this);
    if (addBox->root) lv_obj_move_foreground(addBox->root);
}

void SubCircleComponent::tileSize(int& w, int& h) const {
    w = Theme::RIGHT_PANEL_W;
    h = Theme::WORK_H / 4 - 4;
    if (!root) return;
    // LVGL computes sizes lazily; without this pass the content size could be out of date.
    lv_obj_update_layout(root);
    const int cw = lv_obj_get_content_width(root);
    const int ch = lv_obj_get_content_height(root);
    // Four rows (tiles or the add box) fill the column exactly.
    if (cw > 0) w = cw;
    // Three gaps come off before the split: a content height of 406 gives (406 - 6) / 4 = 100 per
    // row.
    if (ch > 0) h = (ch - (kMaxTiles - 1) * kRowGap) / kMaxTiles;
}

void SubCircleComponent::onCircleSubject(lv_observer_t* o, lv_subject_t* s) {
    auto* self = static_cast<SubCircleComponent*>(lv_observer_get_user_data(o));
    if (!self) return;
    const int32_t v = lv_subject_get_int(s);
    // applyStepCount notifies this subject without changing its value. Returning here keeps that
    // notification from deleting the very tile whose subject is still calling its observers.
    if (static_cast<uint64_t>(static_cast<int64_t>(v)) == self->shownCircle) return;
    // A negative value wraps to a huge index, which buildTiles cuts to the last circle: with three
    // circles, -1 ends up as 2.
    self->shownCircle = static_cast<uint64_t>(static_cast<int64_t>(v));
    self->buildTiles();
}

void SubCircleComponent::onCirclesChanged(lv_observer_t* o, lv_subject_t*) {
    auto* self = static_cast<SubCircleComponent*>(lv_observer_get_user_data(o));
    if (self) self->buildTiles();
}

void SubCircleComponent::onPatternSubject(lv_observer_t* o, lv_subject_t*) {
    auto* self = static_cast<SubCircleComponent*>(lv_observer_get_user_data(o));
    if (!self) return;
    self->shownCircle = 0;
    self->buildTiles();
}

// The order matters: the observers hang on subjects inside the tiles and carry the records as user
// data, so they are removed before either is deleted.
void SubCircleComponent::clearTiles() {
    for (lv_observer_t* o : tileObservers) lv_observer_remove(o);
    tileObservers.clear();
    for (TileObserverRecord* r : observerRecords) delete r;
    observerRecords.clear();
    for (SubCircleTileComponent* t : tiles) delete t;
    tiles.clear();
}

SubCircleTileComponent* SubCircleComponent::makeTile(int index) {
    int w = 0;
    int h = 0;
    tileSize(w, h);
    auto* tile = new SubCircleTileComponent();
    tile->tileNumber = index + 1;
    tile->subdivisionIndex = index;
    // Tiles are tied to shownCircle, while edits go through the store's currentCircle, so the two
    // have to name the same circle.
    tile->circleIndex = static_cast<int>(shownCircle);
    tile->stepCount = 4;
    tile->color = 0xFFFFFF;
    tile->tileWidth = w;
    tile->tileHeight = h;
    tile->inputBlocked = [this]() { return rebuildPending; };
    tile->init(root);
    if (tile->root) lv_obj_set_size(tile->root, w, h);
    return tile;
}

void SubCircleComponent::buildTiles() {
    clearTiles();
    ++buildCount;
    tileSize(builtWidth, builtHeight);
    ProjectData& store = ProjectData::getInstance();
    const Sequence* seq = store.currentSequence();
    // With no circles the column stays empty and the add box keeps its present visibility.
    if (!seq || seq->circles.empty()) return;
    if (shownCircle >= seq->circles.size()) shownCircle = seq->circles.size() - 1;
    const Circle& circle = seq->circles[shownCircle];
    if (!circle.subdivisions.empty()) {
        for (std::size_t i = 0; i < circle.subdivisions.size(); ++i) {
            const int idx = static_cast<int>(i);
            SubCircleTileComponent* tile = makeTile(idx);
            // Must come before the observer is added below: LVGL calls that observer at once, and
            // applyStepCount writes the subject's value into the project.
            tile->setSubdivision(circle.subdivisions[i].subdivision);
            tile->setColor(Theme::CIRCLE_COLORS[shownCircle % 4]);
            tile->onRemove = [this, idx]() { removeTile(idx); };
            tiles.push_back(tile);
            auto* rec = new TileObserverRecord{this, idx};
            tileObservers.push_back(lv_subject_add_observer(&tile->stepCountSubject, tileRebuildCB, rec));
            observerRecords.push_back(rec);
        }
        if (!addBox) return;
        if (circle.subdivisions.size() <= 3)
            lv_obj_remove_flag(addBox->root, LV_OBJ_FLAG_HIDDEN);
        else
            lv_obj_add_flag(addBox->root, LV_OBJ_FLAG_HIDDEN);
    } else {
        if (!addBox) return;
        lv_obj_remove_flag(addBox->root, LV_OBJ_FLAG_HIDDEN);
    }
    addBox->setSize(builtWidth, builtHeight);
    // The flex column follows child order, and tiles made after the box would sit below it; moving
    // the box to the end puts it last again.
    lv_obj_move_foreground(addBox->root);
}

void SubCircleComponent::update() {
    const int track = ProjectData::getInstance().getUIState().selectedTrack;
    if (track != oldTrack) {
        // No observer watches the track, so it is compared here. The rebuild also covers a pending
        // removal, hence the cleared flag.
        oldTrack = track;
        rebuildPending = false;
        buildTiles();
    } else if (rebuildPending) {
        rebuildPending = false;
        buildTiles();
    } else {
        // The column's size is known only after the screen's layout.
        int w = 0;
        int h = 0;
        tileSize(w, h);
        if (w != builtWidth || h != builtHeight) buildTiles();
    }
    for (SubCircleTileComponent* t : tiles) t->update();
}

void SubCircleComponent::onAdd() {
    ProjectData& store = ProjectData::getInstance();
    if (rebuildPending) return;
    Circle* c = store.currentCircle();
    if (!c || c->subdivisions.size() >= static_cast<std::size_t>(kMaxTiles)) return;
    // The new entry is a copy of the first subdivision of a fresh sequence. It must be in the
    // project before the tile is made, since the tile's update and its step observer look it up by
    // index.
    c->subdivisions.push_back(store.createNewSequence().circles.front().subdivisions.front());
    lv_obj_remove_flag(addBox->root, LV_OBJ_FLAG_HIDDEN);
    const int count = static_cast<int>(c->subdivisions.size());
    SubCircleTileComponent* tile = makeTile(count - 1);
    tile->setColor(Theme::CIRCLE_COLORS[shownCircle % 4]);
    tile->onRemove = [this, count]() { removeTile(count - 1); };
    tile->sendSubdivisionUpdate(true);
    tiles.push_back(tile);
    tile->update();
    lv_obj_move_foreground(addBox->root);
    if (count >= kMaxTiles) lv_obj_add_flag(addBox->root, LV_OBJ_FLAG_HIDDEN);
    auto* rec = new TileObserverRecord{this, count - 1};
    tileObservers.push_back(lv_subject_add_observer(&tile->stepCountSubject, tileCB, rec));
    observerRecords.push_back(rec);
}

// Shared by both tile callbacks. Tiles built from the project pass the whole project through
// setProject again; a tile just added by onAdd only has the selection clamped, since shrinking
// from 8 steps to 4 drops notes 4 to 7.
void SubCircleComponent::applyStepCount(lv_observer_t* o, lv_subject_t* s, bool normalise) {
    auto* rec = static_cast<TileObserverRecord*>(lv_observer_get_user_data(o));
    if (!rec) return;
    const int v = lv_subject_get_int(s);
    ProjectData& store = ProjectData::getInstance();
    Circle* c = store.currentCircle();
    // A record whose index no longer exists in the circle is ignored.
    if (!c || rec->index >= static_cast<int>(c->subdivisions.size())) return;
    SubDivision& sub = c->subdivisions[static_cast<std::size_t>(rec->index)];
    sub.subdivision = v;
    resizeNotes(sub, v);
    if (normalise)
        store.setProject(store.getProject());
    else
        store.clampSelection();
    lv_subject_notify(&store.getUIState().circleSubject);
}

void SubCircleComponent::tileRebuildCB(lv_observer_t* o, lv_subject_t* s) { applyStepCount(o, s, true); }

void SubCircleComponent::tileCB(lv_observer_t* o, lv_subject_t* s) { applyStepCount(o, s, false); }

void SubCircleComponent::removeTile(int row) {
    ProjectData& store = ProjectData::getInstance();
    Circle* c = store.currentCircle();
    if (!c || row < 0 || rebuildPending) return;
    // The last subdivision cannot be removed, so a circle that has one keeps at least one.
    if (c->subdivisions.size() <= 1 || row >= static_cast<int>(c->subdivisions.size())) return;
    // Copied before the erase, because the removal message still needs its contents.
    const SubDivision removed = c->subdivisions[static_cast<std::size_t>(row)];
    c->subdivisions.erase(c->subdivisions.begin() + row);
    store.setProject(store.getProject());
    // This runs inside the tile's own callback, so the tile must survive it. Until the rebuild the
    // indices are off: after removing row 1 of three, the tile numbered 2 stands for row 1.
    rebuildPending = true;
    if (row < static_cast<int>(tiles.size())) tiles[static_cast<std::size_t>(row)]->sendSubdivisionRemoval(row, removed);
    // The keyboard must never edit a note other than the one it shows.
    store.clearNoteSelection();
}

}  // namespace GUI::V3
