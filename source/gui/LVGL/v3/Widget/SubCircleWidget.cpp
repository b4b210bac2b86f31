/*
 * Draws one subdivision of a circle as a ring with a dot per step and lets the user select or
 * switch steps by clicking. Changes of step count or colour arrive through observers and end in
 * setCircle, which deletes all dots and builds them anew; selection changes only repaint outlines.
 * A left click changes the selection in ProjectData, a right click flips the note's active flag
 * there. Call init and setIndices before subscribing, since LVGL calls an observer as soon as it
 * is added and the first rebuild needs the root and the indices.
 */
#include "gui/LVGL/v3/Widget/SubCircleWidget.hpp"

#include <algorithm>
#include <cmath>

#include "common/Logger.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Widget/RingArc.hpp"
#include "gui/LVGL/drivers/RightClick.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

// Fractions i/n rounded to four decimals, 1.0 as 0, merged and sorted.
std::vector<double> stepFractions(int n) {
    // For n = 3 this gives 0, 0.3333 and 0.6667; for n <= 0 it stays empty. Above 10000 steps
    // neighbours round to the same fraction, so the result can be shorter than n.
    std::vector<double> f;
    for (int i = 0; i < n; ++i) {
        double v = std::lround(10000.0 * i / n) / 10000.0;
        // A full turn is the same place as 0. The folded value ends up last, hence the sort, which
        // std::unique also relies on to find duplicates.
        if (v >= 1.0) v = 0.0;
        f.push_back(v);
    }
    std::sort(f.begin(), f.end());
    f.erase(std::unique(f.begin(), f.end()), f.end());
    return f;
}

}  // namespace

SubCircleWidget::~SubCircleWidget() {
    // These observers aren't tied to an LVGL object, so deleting the root doesn't remove them, and
    // their subjects would go on calling this widget. The subjects must live until here, because
    // deinitialising one frees its observers.
    for (lv_observer_t* o : {stepCountObserver, colorObserver, subdivisionObserver, stepObserver})
        if (o) lv_observer_remove(o);
    deleteRoot();
}

void SubCircleWidget::init(lv_obj_t* parent) {
    // The ring, the dots and their callbacks go with the root.
    holdRoot(lv_obj_create(parent), [this] {
        dots.clear();
        records.clear();
        ring = placementArc = nullptr;
    });
    lv_obj_set_size(root, 100, 100);
    lv_obj_set_pos(root, 0, 0);
    lv_obj_set_style_bg_color(root, lv_color_hex(0xCCCCCC), 0);
    lv_obj_set_style_bg_opa(root, LV_OPA_COVER, 0);
    lv_obj_set_style_radius(root, 0, 0);
    lv_obj_set_style_border_width(root, 1, 0);
    lv_obj_set_style_border_color(root, lv_color_hex(0xB0B0B0), 0);
    lv_obj_set_style_outline_width(root, 1, 0);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);
    UIState& ui = ProjectData::getInstance().getUIState();
    stepObserver = lv_subject_add_observer(&ui.stepSubject, onSelectionNotified, this);
    subdivisionObserver = lv_subject_add_observer(&ui.subdivisionSubject, onSelectionNotified, this);
}

// Only stores the indices. Dots already built keep the old ones in their records until the next
// setCircle.
void SubCircleWidget::setIndices(int circle, int subdivision) {
    circleIndex = circle;
    subdivisionIndex = subdivision;
}

void SubCircleWidget::onSelectionNotified(lv_observer_t* o, lv_subject_t*) {
    auto* self = static_cast<SubCircleWidget*>(lv_observer_get_user_data(o));
    if (self) self->refreshSelectionVisuals();
}

void SubCircleWidget::onStepCountNotified(lv_observer_t* o, lv_subject_t* s) {
    auto* self = static_cast<SubCircleWidget*>(lv_observer_get_user_data(o));
    if (self) self->onSubdivisionValueChanged(lv_subject_get_int(s));
}

void SubCircleWidget::onColorNotified(lv_observer_t* o, lv_subject_t* s) {
    auto* self = static_cast<SubCircleWidget*>(lv_observer_get_user_data(o));
    if (self) self->onColorChanged(static_cast<unsigned int>(lv_subject_get_int(s)));
}

void SubCircleWidget::subscribeToSubdivisionChanges(lv_subject_t* subject) {
    if (!subject) return;
    // Drops the previous subscription, so that only one subject drives the step count. A null
    // subject leaves the old one in place.
    if (stepCountObserver) lv_observer_remove(stepCountObserver);
    stepCountSubject = subject;
    stepCountObserver = lv_subject_add_observer(subject, onStepCountNotified, this);
}

void SubCircleWidget::subscribeToColorChanges(lv_subject_t* subject) {
    if (!subject) return;
    if (colorObserver) lv_observer_remove(colorObserver);
    colorSubject = subject;
    // Adding the observer delivers the current colour at once, which rebuilds the circle if it
    // differs.
    colorObserver = lv_subject_add_observer(subject, onColorNotified, this);
}

void SubCircleWidget::onSubdivisionValueChanged(int value) {
    // An unchanged count skips the rebuild, so notifying the same value again costs nothing.
    if (value == stepCount) return;
    stepCount = value;
    setCircle(value);
}

void SubCircleWidget::onColorChanged(unsigned int value) {
    if (value == color) return;
    color = value;
    // Recolours the ring by rebuilding it. setDots fills the dots from the theme's palette, so the
    // fill is set again afterwards; it shows on active dots only, as the others are transparent.
    setCircle(stepCount);
    for (lv_obj_t* dot : dots) lv_obj_set_style_bg_color(dot, lv_color_hex(color), 0);
}

// An active step is a filled dot, an inactive one a 2 px outline. Both branches set fill opacity
// and border width, so a dot can be switched in place in either direction.
void SubCircleWidget::applyDotStyle(lv_obj_t* dot, unsigned int c, bool active) {
    if (!dot) return;
    if (active) {
        lv_obj_set_style_bg_color(dot, lv_color_hex(c), 0);
        lv_obj_set_style_bg_opa(dot, LV_OPA_COVER, 0);
        lv_obj_set_style_border_width(dot, 0, 0);
    } else {
        lv_obj_set_style_bg_opa(dot, LV_OPA_TRANSP, 0);
        lv_obj_set_style_border_width(dot, 2, 0);
        lv_obj_set_style_border_color(dot, lv_color_hex(c), 0);
        lv_obj_set_style_border_opa(dot, LV_OPA_COVER, 0);
    }
}

// Uses the outline, which lies outside the dot and takes no part in layout, so fill and border
// stay free to show the active state.
void SubCircleWidget::applyDotSelectionStyle(lv_obj_t* dot, bool selected) {
    if (!dot) return;
    if (selected) {
        lv_obj_set_style_outline_width(dot, 2, 0);
        lv_obj_set_style_outline_color(dot, lv_color_hex(0xFFFFFF), 0);
        lv_obj_set_style_outline_opa(dot, LV_OPA_COVER, 0);
        lv_obj_set_style_outline_pad(dot, 2, 0);
    } else {
        lv_obj_set_style_outline_width(dot, 0, 0);
        lv_obj_set_style_outline_opa(dot, LV_OPA_TRANSP, 0);
    }
}

void SubCircleWidget::refreshSelectionVisuals() {
    const UIState& ui = ProjectData::getInstance().getUIState();
    // The selection belongs to this widget only when circle and subdivision both match; otherwise
    // the loop clears the outline of every dot.
    const bool here = ui.selectedCircle == circleIndex && ui.selectedSubdivision == subdivisionIndex &&
                      ui.selectedStep >= 0;
    for (std::size_t i = 0; i < dots.size(); ++i)
        applyDotSelectionStyle(dots[i], here && static_cast<int>(i) == ui.selectedStep);
}

void SubCircleWidget::clearDots() {
    // The dots go before the records, because their click callbacks hold pointers into the
    // records.
    for (lv_obj_t* dot : dots) lv_obj_delete(dot);
    dots.clear();
    records.clear();
    if (ring) lv_obj_delete(ring);
    if (placementArc) lv_obj_delete(placementArc);
    ring = nullptr;
    placementArc = nullptr;
}

void SubCircleWidget::setCircle(int n) {
    if (!root) return;
    clearDots();
    // Leaves a full dot size between circle and edge so the dots fit inside; a widget too small
    // for that gets radius 0 instead of a negative one.
    const int32_t r = std::max<int32_t>(0, std::min(width, height) / 2 - Theme::DOT_SIZE_ACTIVE);
    const int32_t cx = width / 2;
    const int32_t cy = height / 2;

    ring = createRingArc(root, 2 * r + 4, color);
    lv_obj_align(ring, LV_ALIGN_CENTER, 0, 0);

    // Invisible: it only places the dots (its default indicator width puts them on the ring).
    placementArc = lv_arc_create(root);
    lv_obj_set_size(placementArc, 2 * r + 4, 2 * r + 4);
    lv_arc_set_bg_angles(placementArc, 0, 360);
    lv_arc_set_range(placementArc, 0, 100);
    lv_arc_set_value(placementArc, 100);
    // LVGL's angle 0 is at 3 o'clock; turning the arc by 270 puts the first step at the top.
    lv_arc_set_rotation(placementArc, 270);
    // An arc reacts to presses by default, and this one covers the circle without being seen.
    lv_obj_remove_flag(placementArc, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_set_pos(placementArc, cx - r - 2, cy - r - 2);
    lv_obj_align(placementArc, LV_ALIGN_CENTER, 0, 0);
    lv_obj_set_style_bg_opa(placementArc, LV_OPA_TRANSP, LV_PART_MAIN);
    lv_obj_set_style_arc_opa(placementArc, LV_OPA_TRANSP, LV_PART_MAIN);
    lv_obj_set_style_bg_opa(placementArc, LV_OPA_TRANSP, LV_PART_INDICATOR);
    lv_obj_set_style_arc_opa(placementArc, LV_OPA_TRANSP, LV_PART_INDICATOR);
    lv_obj_set_style_bg_opa(placementArc, LV_OPA_TRANSP, LV_PART_KNOB);

    ProjectData& store = ProjectData::getInstance();
    const UIState& ui = store.getUIState();
    // Stays null when the indices don't lead to a subdivision in the project.
    const SubDivision* sub = nullptr;
    if (subdivisionIndex >= 0) {
        const Circle* c = store.circleAt(ui.selectedPattern, ui.selectedTrack, static_cast<int>(circleIndex));
        if (c && subdivisionIndex < static_cast<int>(c->subdivisions.size()))
            sub = &c->subdivisions[static_cast<std::size_t>(subdivisionIndex)];
    }

    const std::vector<double> fractions = stepFractions(n);
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        const double f = fractions[i];
        // A quarter turn back puts fraction 0 at the top; 0.25 gives theta 0, the rightmost point.
        const double theta = 2.0 * M_PI * f - M_PI / 2.0;
        // Steps without a note count as active: with four dots and two notes, the last two are
        // drawn filled.
        const bool active = !sub || i >= sub->notes.size() || sub->notes[i].active;
        setDots(static_cast<unsigned long>(circleIndex), static_cast<int>(i),
                cx + static_cast<int32_t>(std::trunc(r * std::cos(theta))),
                cy + static_cast<int32_t>(std::trunc(r * std::sin(theta))), active);
        // The modulo catches rounding up to a full turn: 0.9999 gives 359.96, then 360, then 0.
        const int32_t angle = static_cast<int32_t>(std::lround(360.0 * f)) % 360;
        // The alignment below reads the indicator's end angle, so it must be set first. The
        // alignment then replaces the position given by setDots.
        lv_arc_set_angles(placementArc, angle, angle);
        lv_arc_align_obj_to_angle(placementArc, dots.back(), Theme::DOT_SIZE_ACTIVE / 2 - 2);
    }
    // New dots start without an outline, so the current selection has to be shown again.
    refreshSelectionVisuals();
}

// x and y are the dot's centre. Dots are appended in step order, and the selection and toggle code
// rely on a dot's index being its step.
void SubCircleWidget::setDots(unsigned long circle, int step, int x, int y, bool active) {
    const int32_t half = Theme::DOT_SIZE_ACTIVE / 2;
    lv_obj_t* dot = lv_obj_create(root);
    lv_obj_set_size(dot, Theme::DOT_SIZE_ACTIVE, Theme::DOT_SIZE_ACTIVE);
    lv_obj_set_pos(dot, x - half, y - half);
    lv_obj_set_style_radius(dot, LV_RADIUS_CIRCLE, 0);
    lv_obj_set_style_pad_all(dot, 0, 0);
    lv_obj_remove_flag(dot, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(dot, LV_OBJ_FLAG_CLICKABLE);
    applyDotStyle(dot, Theme::CIRCLE_COLORS[circle % 4], active);
    lv_obj_set_style_outline_width(dot, 0, 0);
    lv_obj_set_style_outline_opa(dot, LV_OPA_TRANSP, 0);
    // Each record has its own allocation, so the pointer given to LVGL stays valid when the vector
    // grows.
    records.push_back(std::make_unique<DotRecord>(DotRecord{this, static_cast<int>(circle), subdivisionIndex, step}));
    lv_obj_add_event_cb(dot, clickDotCB, LV_EVENT_CLICKED, records.back().get());
    dots.push_back(dot);
}

void SubCircleWidget::clickDotCB(lv_event_t* e) {
    auto* rec = static_cast<DotRecord*>(lv_event_get_user_data(e));
    // A negative subdivision stands for no place in the project, so such dots ignore clicks.
    if (!rec || !rec->widget || rec->subdivision < 0) return;
    if (rec->widget->inputBlocked && rec->widget->inputBlocked()) return;
    const bool right = isRightClickEvent(e);
    ZV_LOG(LogLevel::DEBUG, "[Widget - SubCircleWidget] Dot %s click - CircleIdx: %d, SubdivIdx: %d, PointIdx: %d",
           right ? "right" : "left", rec->circle, rec->subdivision, rec->step);
    ProjectData& store = ProjectData::getInstance();
    UIState& ui = store.getUIState();
    // Copies: a selection change may rebuild this widget and free the record.
    const DotRecord r = *rec;
    if (!right) {
        // A click in another circle selects that circle and the step, a click on the selected dot
        // clears the selection, and any other dot of the same circle takes it over.
        if (ui.selectedCircle != r.circle) {
            store.setSelectedCircle(r.circle);
            store.setSelectedNote(r.subdivision, r.step);
        } else if (ui.selectedSubdivision == r.subdivision && ui.selectedStep == r.step) {
            store.clearNoteSelection();
        } else {
            store.setSelectedNote(r.subdivision, r.step);
        }
        return;
    }
    // The indices are checked against the project again, because it may have changed since the
    // dots were built.
    Circle* c = store.circleAt(ui.selectedPattern, ui.selectedTrack, r.circle);
    if (!c || r.subdivision >= static_cast<int>(c->subdivisions.size())) return;
    SubDivision& s = c->subdivisions[static_cast<std::size_t>(r.subdivision)];
    if (r.step < 0 || r.step >= static_cast<int>(s.notes.size())) return;
    Note& n = s.notes[static_cast<std::size_t>(r.step)];
    n.active = !n.active;
    // Read out before setProject, as n refers into the project that is handed back there and isn't
    // used afterwards.
    const bool active = n.active;
    store.setProject(store.getProject());
    // The dots may have been rebuilt in the meantime, so the dot is looked up again by its step
    // and the index is checked.
    SubCircleWidget* self = r.widget;
    if (static_cast<std::size_t>(r.step) < self->dots.size())
        applyDotStyle(self->dots[static_cast<std::size_t>(r.step)], Theme::CIRCLE_COLORS[r.circle % 4], active);
    // The owner's callback runs before the observers of circleSubject hear of the change.
    if (self->onNoteToggled) self->onNoteToggled();
    lv_subject_notify(&ui.circleSubject);
}

}  // namespace GUI::V3
