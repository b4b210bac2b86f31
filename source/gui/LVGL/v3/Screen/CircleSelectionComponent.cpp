/*
 * Shows the circles of the current sequence as four fixed slots, hidden or shown by count,
 * followed by an add button. User actions change the sequence in ProjectData first, then the
 * widgets, then notify circlesChangedSubject and send the track's circles through the dispatcher.
 * Changes of pattern or track arrive through LVGL observers and lead to refreshFromPattern, which
 * rebuilds the slots' state from the store. selectedSlot is a zero-based index, while the widgets
 * carry one-based circle numbers.
 */
#include "gui/LVGL/v3/Widget/BoxStyle.hpp"
#include "gui/LVGL/v3/Screen/CircleSelectionComponent.hpp"

#include <algorithm>
#include <iostream>

#include "common/Event.hpp"
#include "common/MessageKeys.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/SequencerMessages.hpp"
#include "gui/LVGL/v3/Widget/CircleSelectionWidget.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

bool validPattern(ProjectData& store) {
    const int p = store.getUIState().selectedPattern;
    return p >= 0 && p < static_cast<int>(store.getProject().patterns.size());
}

// A missing current sequence counts as zero circles, which hides the four slots.
int circleCount(ProjectData& store) {
    const Sequence* s = store.currentSequence();
    return s ? static_cast<int>(s->circles.size()) : 0;
}

}  // namespace

// The subscription and both observers hold this component's address, so they are released before
// the early return and before the widgets go. subscribedTo remembers where init subscribed,
// because the public dispatcher member could have been reassigned since.
CircleSelectionComponent::~CircleSelectionComponent() {
    if (subscribedTo) subscribedTo->unsubscribe(this);
    if (patternObserver) lv_observer_remove(patternObserver);
    if (trackObserver) lv_observer_remove(trackObserver);
    if (!root) return;
    for (IWidget* w : widgets) delete w;
    widgets.clear();
    lv_obj_delete(root);
    root = nullptr;
}

// Indices 0 to 3 are the circle slots and 4 is the add button. Any other index, or a call before
// init, gives null.
CircleSelectionWidget* CircleSelectionComponent::slot(int i) const {
    if (i < 0 || i >= static_cast<int>(widgets.size())) return nullptr;
    return static_cast<CircleSelectionWidget*>(widgets[static_cast<std::size_t>(i)]);
}

void CircleSelectionComponent::init(lv_obj_t* parent) {
    ProjectData& store = ProjectData::getInstance();
    root = lv_obj_create(parent);
    lv_obj_set_size(root, lv_pct(100), lv_pct(100));
    lv_obj_set_pos(root, Theme::CIRC_SIDEBAR_X - Theme::CIRC_SIDEBAR_W, Theme::TOPBAR_H);
    styleFlatBox(root, 0xE0E0E0, 0xB0B0B0);
    lv_obj_set_style_bg_opa(root, LV_OPA_TRANSP, 0);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);

    const int n = circleCount(store);
    for (int i = 0; i < 4; ++i) {
        auto* w = new CircleSelectionWidget();
        w->init(root);
        w->setCircleInfo(i + 1);
        w->onSelect = [this](unsigned long a) { onSlotSelected(a); };
        // Captures the widget itself; its circleNumber is read when the deletion happens.
        w->onDelete = [this, w]() { onSlotDeleted(w); };
        if (i >= n) w->hideButton(true);
        widgets.push_back(w);
    }

    if (dispatcher) {
        subscribedTo = dispatcher;
        dispatcher->subscribe(
            Event::GetCircleUpdate, [this](const nlohmann::json& d) { onGetCircleUpdate(d); }, this);
    }

    auto* add = new CircleSelectionWidget();
    add->init(root);
    add->initAddButton();
    add->setAddButton(n + 1);
    add->onSelect = [this](unsigned long) { onAddCircle(); };
    // Must be pushed last: the add button is looked up as the final entry, and the circle slots
    // need indices 0 to 3.
    widgets.push_back(add);

    UIState& ui = store.getUIState();
    // LVGL calls a new observer once straight away, so the refresh already runs here and needs the
    // five widgets in place.
    patternObserver = lv_subject_add_observer(&ui.patternSubject, onSelectionSubject, this);
    trackObserver = lv_subject_add_observer(&ui.trackSubject, onSelectionSubject, this);
    if (validPattern(store)) refreshFromPattern(true);
}

void CircleSelectionComponent::onSelectionSubject(lv_observer_t* o, lv_subject_t*) {
    auto* self = static_cast<CircleSelectionComponent*>(lv_observer_get_user_data(o));
    if (self && validPattern(ProjectData::getInstance())) self->refreshFromPattern(true);
}

// Needs init first. Besides the observers, the track is compared with the last one seen, so a
// change made without a notification is still picked up on the next pass.
void CircleSelectionComponent::update() {
    ProjectData& store = ProjectData::getInstance();
    const int track = store.getUIState().selectedTrack;
    if (track != oldTrack) {
        if (validPattern(store)) refreshFromPattern(true);
        oldTrack = track;
    }
    // Four rows fit the column whatever height the screen's layout gives it.
    lv_obj_update_layout(root);
    // Dividing by four is enough for five widgets, because the add button is hidden once four
    // circles are shown. A content height below 4 divides to 0 and falls back to the standard row
    // height.
    const int available = lv_obj_get_content_height(root) / 4;
    const int rowHeight = available > 0 ? std::min(Theme::BTN_CIRC_H, available) : Theme::BTN_CIRC_H;
    for (IWidget* w : widgets) static_cast<CircleSelectionWidget*>(w)->setRowHeight(rowHeight);
    for (IWidget* w : widgets) w->update();
}

// With resetSelection the first slot becomes selected; otherwise the selection is kept and merely
// pulled back into range. Slot 3 with three circles left becomes slot 2, and with no circles it
// becomes 0. An invalid pattern leaves the widgets untouched.
void CircleSelectionComponent::refreshFromPattern(bool resetSelection) {
    ProjectData& store = ProjectData::getInstance();
    if (!validPattern(store)) return;
    const int n = circleCount(store);
    if (resetSelection) {
        if (selectedSlot >= 0 && selectedSlot <= 3 && slot(selectedSlot)) slot(selectedSlot)->setCircleSelected(false);
        selectedSlot = 0;
    } else if (selectedSlot >= n) {
        selectedSlot = n > 0 ? n - 1 : 0;
    }
    for (int i = 0; i < 4; ++i) {
        CircleSelectionWidget* w = slot(i);
        if (!w) continue;
        w->hideButton(i >= n);
        w->setCircleInfo(i + 1);
        w->setCircleSelected(i == selectedSlot);
    }
    // More than four entries means that the add button exists; without this check the last circle
    // slot would be taken for it.
    if (widgets.size() > 4) {
        CircleSelectionWidget* add = slot(static_cast<int>(widgets.size()) - 1);
        add->setAddButton(n + 1);
        add->hideButton(n > 3);
    }
}

void CircleSelectionComponent::onSlotSelected(unsigned long arg) {
    CircleSelectionWidget* current = slot(selectedSlot);
    if (!current) return;
    const int a = static_cast<int>(arg);
    // A click on the slot already selected does nothing: argument 2 matches circle number 3.
    if (current->circleNumber == a + 1) return;
    current->setCircleSelected(false);
    selectedSlot = a;
    ProjectData::getInstance().setSelectedCircle(a);
}

// removeCircle has already moved selectedSlot when the refresh runs, so the refresh must keep the
// selection and not reset it. A refused removal, such as that of the last remaining circle, ends
// here with no notification and no message.
void CircleSelectionComponent::onSlotDeleted(CircleSelectionWidget* w) {
    ProjectData& store = ProjectData::getInstance();
    const int i = w->circleNumber - 1;
    if (i < 0) return;
    const int r = removeCircle(i);
    if (r < 0) return;
    if (validPattern(store)) refreshFromPattern(false);
    lv_subject_notify(&store.getUIState().circlesChangedSubject);
    // Sends the index the circle had before its removal, together with the list that remains.
    sendCircleUpdate(store.getUIState().selectedTrack, true, r);
}

void CircleSelectionComponent::onAddCircle() {
    ProjectData& store = ProjectData::getInstance();
    CircleSelectionWidget* prev = slot(selectedSlot);
    if (selectedSlot < 0 || !prev) return;
    // The result is the new number of circles, not an index. Going from two to three returns 3, so
    // slot 2 is shown and selected and the add button becomes number 4.
    const int a = addNewCircle();
    if (a < 0) {
        std::cerr << "Failed to add new circle: maximum number of circles reached." << std::endl;
        return;
    }
    prev->setCircleSelected(false);
    if (a == 0 || a > static_cast<int>(widgets.size()) || !slot(a - 1)) return;
    slot(a - 1)->hideButton(false);
    slot(a - 1)->setCircleSelected(true);
    selectedSlot = a - 1;
    CircleSelectionWidget* add = slot(static_cast<int>(widgets.size()) - 1);
    add->setAddButton(a + 1);
    if (a >= 4) add->hideButton(true);
    store.setSelectedCircle(selectedSlot);
    lv_subject_notify(&store.getUIState().circlesChangedSubject);
    sendCircleUpdate(store.getUIState().selectedTrack, false, -1);
}

// Appends a copy of the first circle of a newly created sequence. Returns the new count, or -1
// when there is no current sequence or maxCircles is reached.
int CircleSelectionComponent::addNewCircle() {
    ProjectData& store = ProjectData::getInstance();
    Sequence* s = store.currentSequence();
    if (!s || s->circles.size() >= static_cast<std::size_t>(ProjectData::maxCircles)) return -1;
    s->circles.push_back(store.createNewSequence().circles.front());
    store.setProject(store.getProject());
    // Looked up again after setProject, so that the count is taken from the project as now stored
    // and not through the earlier pointer.
    s = store.currentSequence();
    return s ? static_cast<int>(s->circles.size()) : -1;
}

// Keeps at least one circle in the sequence. Returns the removed index, or -1 if nothing was
// removed.
int CircleSelectionComponent::removeCircle(int index) {
    ProjectData& store = ProjectData::getInstance();
    Sequence* s = store.currentSequence();
    if (!s || s->circles.size() <= 1 || index < 0 || index >= static_cast<int>(s->circles.size())) return -1;
    UIState& ui = store.getUIState();
    const int old = ui.selectedCircle;
    s->circles.erase(s->circles.begin() + index);
    store.setProject(store.getProject());
    s = store.currentSequence();
    const int n = s ? static_cast<int>(s->circles.size()) : 0;
    int next;
    if (index == old) {
        // The following circle moves into the gap and takes over the selection; if the last one
        // was removed, the new last one does. Removing 1 of four keeps 1, removing 3 selects 2.
        next = index < n ? index : n - 1;
        store.setSelectedCircle(next);
        // The selected number can stay the same while a different circle now stands behind it, so
        // the observers are notified explicitly.
        lv_subject_notify(&ui.circleSubject);
    } else {
        // Removing a circle before the selected one shifts it down by one: with 2 selected,
        // removing 0 gives 1. Removing a later one changes nothing.
        next = index < old ? old - 1 : old;
        store.setSelectedCircle(next);
        if (old < n) lv_subject_notify(&ui.circleSubject);
    }
    selectedSlot = next;
    return index;
}

// The pattern is the one selected at the time of sending, even when track is not the selected
// track.
void CircleSelectionComponent::sendCircleUpdate(int track, bool deleted, int deletedIndex) {
    ProjectData& store = ProjectData::getInstance();
    SequencerMessages::sendTrackCircles(dispatcher, store.getProject(), store.getUIState().selectedPattern, track,
                                        deleted, deletedIndex);
}

void CircleSelectionComponent::onGetCircleUpdate(const nlohmann::json& data) {
    if (!data.is_object() || !data.contains(Key::Track)) return;
    const nlohmann::json& t = data.at(Key::Track);
    // Numbers and booleans read as integers; anything else throws to the loop.
    // A number outside int's range names no track.
    long long track = 0;
    if (t.is_boolean()) {
        track = t.get<bool>() ? 1 : 0;
    } else if (t.is_number_float()) {
        const double d = t.get<double>();
        // The limits lie one outside int's range because the cast truncates: 2147483647.5 still
        // becomes 2147483647. The negated test also rejects NaN, for which both comparisons are
        // false.
        if (!(d > -2147483649.0 && d < 2147483648.0)) return;
        track = static_cast<long long>(d);
    } else if (t.is_number_unsigned()) {
        // Compared as unsigned before the cast, so a huge number cannot turn negative. This case
        // has to precede the signed one, since is_number_integer is also true for unsigned values.
        if (t.get<uint64_t>() > 2147483647u) return;
        track = static_cast<long long>(t.get<uint64_t>());
    } else if (t.is_number_integer()) {
        track = t.get<int64_t>();
        if (track < -2147483648LL || track > 2147483647LL) return;
    } else {
        track = t.get<int>();
    }
    sendCircleUpdate(static_cast<int>(track), false, -1);
}

}  // namespace GUI::V3
