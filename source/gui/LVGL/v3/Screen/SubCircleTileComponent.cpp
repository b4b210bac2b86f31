/*
 * Lays out one row of widgets over a subdivision that stays in the project; the tile stores an
 * index and looks the entry up for each use. Step count and colour travel through two LVGL
 * subjects, which the ring subscribes to and the owning panel may observe as well. User input
 * first passes blocked(), then changes the project, and then goes out through
 * sendSubdivisionUpdate. The subjects have to be initialised before anything subscribes and must
 * outlive the ring.
 */
#include "gui/LVGL/v3/Widget/BoxStyle.hpp"
#include "gui/LVGL/v3/Screen/SubCircleTileComponent.hpp"

#include <string>

#include "common/Event.hpp"
#include "common/EventDispatcher.hpp"
#include "common/MessageKeys.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/SequencerMessages.hpp"
#include "gui/LVGL/v3/Widget/ButtonWidget.hpp"
#include "gui/LVGL/v3/Widget/Incrementer.hpp"
#include "gui/LVGL/v3/Widget/LabelWidget.hpp"
#include "gui/LVGL/v3/Widget/SelectorWidget.hpp"
#include "gui/LVGL/v3/Widget/SubCircleWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

using nlohmann::json;

// Zero or negative steps leave no notes. Going from 7 to 4 keeps the first four; going from 4 to 6
// adds two copies of the first note of a newly created sequence.
void resizeNotes(SubDivision& s, int steps) {
    const std::size_t n = steps > 0 ? static_cast<std::size_t>(steps) : 0;
    if (s.notes.size() > n) s.notes.resize(n);
    const Note def = ProjectData::getInstance().createNewSequence().circles.front().subdivisions.front().notes.front();
    while (s.notes.size() < n) s.notes.push_back(def);
}

SubCircleTileComponent::~SubCircleTileComponent() {
    // Without root, init never ran and there is nothing to free. The ring was given pointers to
    // both subjects, so the widgets are deleted while these still exist, and root goes last
    // because it is the parent of the widgets' objects.
    if (root) {
        for (IWidget* w : widgets) delete w;
        widgets.clear();
        // Deinitialising a subject that was never initialised is not allowed, hence the flag.
        if (subjectsReady) {
            lv_subject_deinit(&stepCountSubject);
            lv_subject_deinit(&colorSubject);
        }
        lv_obj_delete(root);
        root = nullptr;
    }
}

void SubCircleTileComponent::init(lv_obj_t* parent) {
    // Zero means the owner gave no size, and the theme's measures are used.
    const int W = tileWidth > 0 ? tileWidth : Theme::RIGHT_PANEL_W - 5;
    const int H = tileHeight > 0 ? tileHeight : Theme::WORK_H / 4 - 4;
    const int innerH = H - 4;

    root = lv_obj_create(parent);
    lv_obj_set_size(root, W, H);
    styleFramedPanel(root);

    ring = new SubCircleWidget();
    ring->init(root);
    // The width is shared as 40, 30 and 30 percent. For W = 200 the ring is 80 wide, the stepper
    // starts at 81 and the selector at 141, both 60 wide.
    ring->setSize(static_cast<int>(W * 0.4), innerH);
    ring->update();
    ring->setIndices(circleIndex, subdivisionIndex);
    ring->setCircle(stepCount);
    // The widgets list owns the widgets; ring, incrementer, selector and removeButton are extra
    // pointers to the same objects and must not be deleted themselves.
    widgets.push_back(ring);

    lv_subject_init_int(&stepCountSubject, stepCount);
    lv_subject_init_int(&colorSubject, static_cast<int32_t>(color));
    subjectsReady = true;
    ring->subscribeToSubdivisionChanges(&stepCountSubject);
    ring->subscribeToColorChanges(&colorSubject);
    ring->onNoteToggled = [this]() { sendSubdivisionUpdate(false); };
    ring->inputBlocked = [this]() { return blocked(); };

    auto* label = new LabelWidget();
    label->init(root);
    label->setText("sub " + std::to_string(tileNumber), 4, 4, FontManager::small(), lv_color_hex(0x505050));
    widgets.push_back(label);

    removeButton = new ButtonWidget();
    removeButton->init(root);
    removeButton->setButtonSize(22, 18);
    removeButton->setText("x");
    removeButton->setFont(FontManager::small());
    removeButton->setStyle(0xA7001B, 0x808080, 0xFFFFFF, 1, 2);
    if (removeButton->root) lv_obj_align(removeButton->root, LV_ALIGN_TOP_RIGHT, -2, 2);
    removeButton->setOnClick([this]() {
        if (!blocked() && onRemove) onRemove();
    });
    if (removeButton->root) lv_obj_move_foreground(removeButton->root);
    widgets.push_back(removeButton);

    incrementer = new Incrementer();
    incrementer->init(root);
    incrementer->setPosition(static_cast<int>(W * 0.4 + 1), 0);
    incrementer->setSize(static_cast<int>(W * 0.3), innerH);
    incrementer->update();
    // Set before the callback is assigned, so that showing the initial count cannot reach
    // onStepCount and send a message.
    incrementer->setValue(stepCount);
    incrementer->onValueChanged = [this](int v) { onStepCount(v); };
    widgets.push_back(incrementer);

    selector = new SelectorWidget();
    selector->init(root);
    selector->setPosition(static_cast<int>(W * 0.7 + 1), 0);
    selector->setSize(static_cast<int>(W * 0.3), innerH);
    selector->update();
    // Solo wins if both flags are set: 2 is solo, 1 is mute, 0 is neither. The callback follows
    // afterwards, so restoring the choice sends nothing.
    if (const SubDivision* s = resolveSubdivision()) selector->setSelection(s->solo ? 2 : (s->mute ? 1 : 0));
    selector->onSelectionChanged = [this](int s) { onModeSelected(s); };
    widgets.push_back(selector);
}

void SubCircleTileComponent::update() {
    // The selector is created after the button and reaches into the same top right corner, so the
    // button is raised again here to stay visible and clickable.
    if (removeButton && removeButton->root) {
        lv_obj_align(removeButton->root, LV_ALIGN_TOP_RIGHT, -2, 2);
        lv_obj_move_foreground(removeButton->root);
    }
    for (IWidget* w : widgets) w->update();
}

void SubCircleTileComponent::setColor(unsigned int c) {
    color = c;
    lv_subject_set_int(&colorSubject, static_cast<int32_t>(c));
}

// Shows a count already held by the project; unlike onStepCount it does not write the project
// itself or send a message.
void SubCircleTileComponent::setSubdivision(int steps) {
    stepCount = steps;
    lv_subject_set_int(&stepCountSubject, steps);
    if (incrementer) incrementer->setValue(steps);
}

// tileNumber counts from 1, so tile 3 is entry 2. The pointer leads into the project's vector and
// is good only until the subdivisions change; fetch it again instead of storing it. Null means
// there is no current circle or the index is past its end.
SubDivision* SubCircleTileComponent::resolveSubdivision() const {
    Circle* c = ProjectData::getInstance().currentCircle();
    const int i = tileNumber - 1;
    if (!c || i < 0 || i >= static_cast<int>(c->subdivisions.size())) return nullptr;
    return &c->subdivisions[static_cast<std::size_t>(i)];
}

void SubCircleTileComponent::onStepCount(int v) {
    if (blocked()) {
        // The stepper already shows the rejected number, so it is put back to the last accepted
        // one.
        if (incrementer) incrementer->setValue(stepCount);
        return;
    }
    // A subdivision always has at least one step.
    if (v < 1) {
        v = 1;
        if (incrementer) incrementer->setValue(v);
    }
    stepCount = v;
    lv_subject_set_int(&stepCountSubject, v);
    // Looked up only after the subject is set, because the panel's observer may have passed the
    // project through setProject by then. Writing here too keeps the entry right when nobody
    // observes the subject.
    if (SubDivision* s = resolveSubdivision()) {
        s->subdivision = v;
        resizeNotes(*s, v);
    }
    sendSubdivisionUpdate(false);
}

void SubCircleTileComponent::onModeSelected(int sel) {
    SubDivision* s = resolveSubdivision();
    if (!s) return;
    if (blocked()) {
        selector->setSelection(s->solo ? 2 : (s->mute ? 1 : 0));
        return;
    }
    // One selection sets both flags, so choosing solo clears mute and the reverse.
    s->mute = sel == 1;
    s->solo = sel == 2;
    sendSubdivisionUpdate(false);
}

// Call it after the project has been edited: mute, solo and notes are read from there, while the
// step count comes from the tile. Nothing is sent if the entry no longer exists or there is no
// dispatcher.
void SubCircleTileComponent::sendSubdivisionUpdate(bool isNew) {
    ProjectData& store = ProjectData::getInstance();
    const SubDivision* s = resolveSubdivision();
    if (!s || !dispatcher) return;
    const UIState& ui = store.getUIState();
    dispatcher->send(SequencerMessages::envelope(Event::SubdivisionUpdated, json{{Key::New, isNew},
                                                                                {Key::Track, ui.selectedTrack},
                                                                                {Key::Circle, ui.selectedCircle},
                                                                                {Key::SubId, tileNumber - 1},
                                                                                {Key::Subdivision, stepCount},
                                                                                {Key::Mute, s->mute},
                                                                                {Key::Solo, s->solo},
                                                                                {Key::Notes, SequencerMessages::noteList(s->notes)}}));
}

// The entry has already left the project, so its content and former index come from the caller.
// The event type is the same as for an edit; the deleted key tells them apart.
void SubCircleTileComponent::sendSubdivisionRemoval(int index, const SubDivision& removed) {
    if (!dispatcher) return;
    const UIState& ui = ProjectData::getInstance().getUIState();
    dispatcher->send(SequencerMessages::envelope(Event::SubdivisionUpdated,
                                                 json{{Key::Deleted, true},
                                                      {Key::Track, ui.selectedTrack},
                                                      {Key::Circle, ui.selectedCircle},
                                                      {Key::SubId, index},
                                                      {Key::Subdivision, removed.subdivision},
                                                      {Key::Mute, removed.mute},
                                                      {Key::Solo, removed.solo},
                                                      {Key::Notes, SequencerMessages::noteList(removed.notes)}}));
}

}  // namespace GUI::V3
