/*
 * Draws the circles of the selected pattern and track as rings with one dot per step, hollow where
 * the note is inactive. The widget keeps its own copy of the circles, which update compares with
 * the store; a difference or a new size leads to rescaleCircles, which deletes all rings and dots
 * and builds them anew. ChangeActiveNote restyles a single dot in place without a rebuild. The
 * ring and dot lists must hold only living objects, so clean and the root's deletion both empty
 * them.
 */
#include "gui/LVGL/v3/Widget/PolyCircleWidget.hpp"

#include <algorithm>
#include <cmath>

#include "common/Logger.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Widget/RingArc.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

// Equality of what the rings show: flags, step counts and every note field.
bool sameCircles(const std::vector<Circle>& a, const std::vector<Circle>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Circle& x = a[i];
        const Circle& y = b[i];
        if (x.mute != y.mute || x.solo != y.solo || x.subdivisions.size() != y.subdivisions.size()) return false;
        for (std::size_t s = 0; s < x.subdivisions.size(); ++s) {
            const SubDivision& p = x.subdivisions[s];
            const SubDivision& q = y.subdivisions[s];
            if (p.subdivision != q.subdivision || p.mute != q.mute || p.solo != q.solo || p.notes != q.notes)
                return false;
        }
    }
    return true;
}

}  // namespace

PolyCircleWidget::~PolyCircleWidget() {
    if (root) clean();
    // LVGL objects keep only the address of an added style, so the dots have to be gone before the
    // styles are reset.
    deleteRoot();
    lv_subject_deinit(&dotSubject);
    if (stylesReady) {
        lv_style_reset(&filledStyle);
        lv_style_reset(&hollowStyle);
    }
}

void PolyCircleWidget::init(lv_obj_t* parent) {
    // Rings and dots go with the root.
    holdRoot(lv_obj_create(parent), [this] {
        dots.clear();
        rings.clear();
    });
    lv_obj_set_size(root, lv_pct(100), lv_pct(100));
    lv_obj_set_style_bg_opa(root, LV_OPA_TRANSP, 0);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);
    lv_subject_init_pointer(&dotSubject, &lastDot);

    lv_style_init(&filledStyle);
    lv_style_set_bg_opa(&filledStyle, LV_OPA_COVER);
    lv_style_set_radius(&filledStyle, LV_RADIUS_CIRCLE);
    lv_style_set_border_width(&filledStyle, 0);
    lv_style_set_pad_all(&filledStyle, 0);
    lv_style_init(&hollowStyle);
    lv_style_set_bg_color(&hollowStyle, lv_color_hex(0xF0F0F0));
    lv_style_set_bg_opa(&hollowStyle, LV_OPA_COVER);
    lv_style_set_radius(&hollowStyle, LV_RADIUS_CIRCLE);
    lv_style_set_border_width(&hollowStyle, 2);
    lv_style_set_border_opa(&hollowStyle, LV_OPA_60);
    stylesReady = true;

    lv_obj_add_event_cb(root, onContainerSizeChanged, LV_EVENT_SIZE_CHANGED, this);
}

void PolyCircleWidget::onContainerSizeChanged(lv_event_t* e) {
    auto* self = static_cast<PolyCircleWidget*>(lv_event_get_user_data(e));
    // Only marks the change; the rebuild waits for update, so several size events in between cost
    // one rebuild.
    if (self) self->needsRebuild = true;
}

void PolyCircleWidget::setSequence(unsigned long p, unsigned long t) {
    pattern = static_cast<int>(p);
    track = static_cast<int>(t);
    circles.clear();
    const Sequence* s = ProjectData::getInstance().sequenceAt(pattern, track);
    if (s && !s->circles.empty())
        circles = s->circles;
    else
        ZV_LOG(LogLevel::WARN, "No circles found for pattern %zu, track %zu", static_cast<std::size_t>(p),
               static_cast<std::size_t>(t));
    // Runs for an empty sequence too, so that the rings of the previous one disappear; before init
    // it returns at once and only the copy is kept.
    rescaleCircles();
}

void PolyCircleWidget::update() {
    if (!root) return;
    ProjectData& store = ProjectData::getInstance();
    const UIState& ui = store.getUIState();
    if (ui.selectedPattern != pattern || ui.selectedTrack != track) {
        // This may measure a root whose layout is still pending; rescaleCircles records the size
        // it used, so a later update notices the difference and rebuilds.
        setSequence(static_cast<unsigned long>(ui.selectedPattern), static_cast<unsigned long>(ui.selectedTrack));
        return;
    }
    // Sizes as the coming refresh will lay them out.
    lv_obj_update_layout(root);
    const int32_t w = lv_obj_get_width(root);
    const int32_t h = lv_obj_get_height(root);
    // Read after the layout call, which can itself send SIZE_CHANGED and set needsRebuild.
    const bool resized = needsRebuild || w != lastWidth || h != lastHeight;
    const Sequence* s = store.sequenceAt(pattern, track);
    if (!s) {
        if (!circles.empty()) {
            circles.clear();
            rescaleCircles();
        } else if (resized) {
            rescaleCircles();
        }
        return;
    }
    if (!sameCircles(s->circles, circles)) {
        circles = s->circles;
        rescaleCircles();
    } else if (resized) {
        circles = s->circles;
        rescaleCircles();
    }
}

int32_t PolyCircleWidget::outerRadius(int32_t w, int32_t h) {
    // With SCALE_UI at 1, a 400 by 300 root would give 150 - 22 = 128; the floor of 24 serves a
    // root with no size yet. PlayheadWidget::update repeats this formula for the length of its
    // hand, so change both together.
    return std::max<int32_t>(24, std::min(w, h) / 2 - static_cast<int32_t>(std::lround(22.0 * Theme::SCALE_UI)));
}

int32_t PolyCircleWidget::ringRadius(int32_t R, std::size_t e) {
    static constexpr int32_t kFactors[4] = {100, 78, 56, 36};
    // Circles from the fifth on get the full R, like the first. For R = 200 the first four get
    // 200, 156, 112 and 72; for R = 24 the fourth would be 8 and is raised to 10.
    if (e >= 4) return R;
    return std::max<int32_t>(10, R * kFactors[e] / 100);
}

lv_obj_t* PolyCircleWidget::makeDot(uint32_t color, bool active) {
    lv_obj_t* dot = lv_obj_create(root);
    lv_obj_set_size(dot, Theme::DOT_SIZE_ACTIVE, Theme::DOT_SIZE_ACTIVE);
    if (active) {
        lv_obj_add_style(dot, &filledStyle, 0);
        lv_obj_set_style_bg_color(dot, lv_color_hex(color), 0);
    } else {
        lv_obj_add_style(dot, &hollowStyle, 0);
        lv_obj_set_style_border_color(dot, lv_color_hex(color), 0);
    }
    lv_obj_remove_flag(dot, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_remove_flag(dot, LV_OBJ_FLAG_SCROLLABLE);
    return dot;
}

void PolyCircleWidget::rescaleCircles() {
    if (!root) return;
    const int32_t W = lv_obj_get_width(root);
    const int32_t H = lv_obj_get_height(root);
    const int32_t cx = W / 2;
    const int32_t cy = H / 2;
    lastWidth = W;
    lastHeight = H;
    needsRebuild = false;
    ++rebuildCount;
    const int32_t R = outerRadius(W, H);
    const int32_t off = Theme::CIRCLE_VIEW_OFFSET;
    const int32_t half = Theme::DOT_SIZE_ACTIVE / 2;
    clean();

    for (std::size_t e = 0; e < circles.size(); ++e) {
        const uint32_t c = Theme::CIRCLE_COLORS[e % 4];
        const int32_t r = ringRadius(R, e);

        lv_obj_t* ring = createRingArc(root, 2 * r + 4, c);
        // The box is 2r + 4 wide, so starting it r + 2 before the centre centres the ring; off
        // shifts rings and dots alike.
        lv_obj_set_pos(ring, cx - r - 2 + off, cy - r - 2 + off);
        rings.push_back(ring);

        std::vector<lv_obj_t*>& list = dots[e];
        for (const SubDivision& s : circles[e].subdivisions) {
            const int32_t n = s.subdivision;
            if (n <= 0) continue;
            for (int32_t i = 0; i < n; ++i) {
                // The quarter turn back puts step 0 at the top, and as y grows downwards the steps
                // run clockwise: with n = 4, step 1 has theta 0 and lies to the right.
                const double theta = 2.0 * M_PI * i / n - M_PI / 2.0;
                const int32_t x = cx + static_cast<int32_t>(std::trunc(r * std::cos(theta))) - half;
                const int32_t y = cy + static_cast<int32_t>(std::trunc(r * std::sin(theta))) - half;
                // A step past the end of notes is drawn filled; only an existing inactive note is
                // hollow.
                const bool hollow = static_cast<std::size_t>(i) < s.notes.size() && !s.notes[i].active;
                lv_obj_t* dot = makeDot(c, !hollow);
                lv_obj_set_pos(dot, x + off, y + off);
                list.push_back(dot);
            }
        }
    }
}

void PolyCircleWidget::clean() {
    // The lists are valid only while the root lives; its deletion empties them, so nothing is
    // deleted twice.
    for (auto& [circle, list] : dots)
        for (lv_obj_t* dot : list) lv_obj_delete(dot);
    dots.clear();
    for (lv_obj_t* ring : rings) lv_obj_delete(ring);
    rings.clear();
}

void PolyCircleWidget::ChangeActiveNote(unsigned long circle, unsigned long dotIndex, bool active) {
    const auto found = dots.find(circle);
    // dotIndex runs through all subdivisions of the circle in drawing order: with 4 and 3 steps,
    // index 5 is the second dot of the second subdivision. Dots under a circle that has no ring
    // are refused.
    if (circle >= rings.size() || found == dots.end() || dotIndex >= found->second.size()) {
        ZV_LOG(LogLevel::ERROR, "Invalid circleIdx (%d) or pointIdx (%d) in ChangeActiveNote", static_cast<int>(circle),
               static_cast<int>(dotIndex));
        return;
    }
    lv_obj_t* dot = found->second[dotIndex];
    const uint32_t c = Theme::CIRCLE_COLORS[circle % 4];
    if (active) {
        lv_obj_remove_style(dot, &hollowStyle, 0);
        lv_obj_add_style(dot, &filledStyle, 0);
        lv_obj_set_style_bg_color(dot, lv_color_hex(c), 0);
    } else {
        lv_obj_remove_style(dot, &filledStyle, 0);
        lv_obj_add_style(dot, &hollowStyle, 0);
        // A local property beats an added style, so the circle's colour left from the filled state
        // would hide the background of hollowStyle.
        lv_obj_set_style_bg_color(dot, lv_color_hex(0xF0F0F0), 0);
        lv_obj_set_style_border_color(dot, lv_color_hex(c), 0);
    }
}

// x and y name the dot's centre before the view offset. The dot joins the circle's list behind
// those already there, so clean deletes it with them.
void PolyCircleWidget::setDots(unsigned long circle, unsigned long, int x, int y, unsigned long, const Note& note) {
    if (!root) return;
    const int32_t half = Theme::DOT_SIZE_ACTIVE / 2;
    lv_obj_t* dot = makeDot(Theme::CIRCLE_COLORS[circle % 4], note.active);
    lv_obj_set_pos(dot, x + Theme::CIRCLE_VIEW_OFFSET - half, y + Theme::CIRCLE_VIEW_OFFSET - half);
    dots[circle].push_back(dot);
}

void PolyCircleWidget::clickDotCB(lv_event_t* e) {
    auto* rec = static_cast<DotRecord*>(lv_event_get_user_data(e));
    if (!rec || !rec->widget) return;
    PolyCircleWidget* self = rec->widget;
    if (self->dotCallback) self->dotCallback(static_cast<uint64_t>(rec->circle), static_cast<uint64_t>(rec->step));
    ProjectData& store = ProjectData::getInstance();
    Circle* c = store.circleAt(self->pattern, self->track, rec->circle);
    if (!c || rec->subdivision < 0 || rec->subdivision >= static_cast<int>(c->subdivisions.size())) return;
    SubDivision& s = c->subdivisions[static_cast<std::size_t>(rec->subdivision)];
    if (rec->step < 0 || rec->step >= static_cast<int>(s.notes.size())) return;
    Note& n = s.notes[static_cast<std::size_t>(rec->step)];
    n.active = !n.active;
    // Copied now, so that nothing after setProject reads through n.
    const bool active = n.active;
    store.setProject(store.getProject());
    self->ChangeActiveNote(static_cast<unsigned long>(rec->circle), static_cast<unsigned long>(rec->step), active);
    // The subject points at this member, not at rec, so it is filled before the subject is set.
    self->lastDot = *rec;
    lv_subject_set_pointer(&self->dotSubject, &self->lastDot);
}

}  // namespace GUI::V3
