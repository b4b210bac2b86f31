// Displays, screens, the top layer, invalidation, refresh and timers.
#include "lv_private.hpp"

#include <algorithm>
#include <cstring>

// Owned by g_timers; callers hold raw pointers. A timer is due once period has elapsed since
// last_run.
struct lv_timer_t {
    lv_timer_cb_t cb = nullptr;
    uint32_t period = 0;
    uint32_t last_run = 0;
    void * user_data = nullptr;
    // A negative count runs without end. A positive one drops by one per run, and the timer is
    // removed when it is 0 after a run.
    int32_t repeat_count = -1;
    bool paused = false;
    // Set instead of erasing while lv_timer_handler is walking the list, which then removes the
    // entry at its end.
    bool deleted = false;
};

// One output with its own framebuffer and object trees. The top layer is held in top and not
// listed in screens; act may be null after its screen is deleted.
struct lv_display_t {
    int32_t w = 0;
    int32_t h = 0;
    // Row by row, w * h pixels, with pixel x, y at index y * w + x.
    std::vector<uint16_t> fb;
    std::vector<lv_obj_t *> screens;
    lv_obj_t * act = nullptr;
    lv_obj_t * top = nullptr;
    lv_display_flush_cb_t flush = nullptr;
    void * driver_data = nullptr;
    void * user_data = nullptr;
    lvgl::EventList events;
    std::vector<lv_area_t> dirty;
    // While set, the whole display is repainted and invalidate_area records no rectangles.
    bool full_dirty = true;
    lv_timer_t * refr_timer = nullptr;
    uint32_t last_pixels = 0;
    // Stops a second lv_display_delete from a delete event handler.
    bool deleting = false;
};

namespace {

// Doubles as the register of live displays that display_valid searches.
std::vector<lv_display_t *> g_displays;
lv_display_t * g_default = nullptr;
// Holding the timers by pointer keeps their addresses stable when the vector grows.
std::vector<std::unique_ptr<lv_timer_t>> g_timers;
int g_timer_running = 0;
// Every change that can move or resize something starts a new layout epoch; a
// screen is laid out again when its epoch is older.
uint64_t g_layout_epoch = 1;
uint32_t g_layouts_done = 0;
bool g_in_layout = false;
// Objects whose size changed in a layout pass, waiting for their event. They may be deleted in the
// meantime, so layout_stale checks them again.
std::vector<lv_obj_t *> g_size_changed;
constexpr size_t kMaxDirty = 32;

void refresh(lv_display_t * d);

void refr_timer_cb(lv_timer_t * t)
{
    refresh(static_cast<lv_display_t *>(t->user_data));
}

// Compares the pointer without dereferencing it, so it can be asked about a display that is
// already gone.
bool display_valid(const lv_display_t * d)
{
    return d && std::find(g_displays.begin(), g_displays.end(), d) != g_displays.end();
}

// Paints obj and then its children in list order, so later siblings cover earlier ones. A hidden
// or practically transparent object drops its whole subtree.
void draw_tree(lv_obj_t * obj, lvgl::DrawCtx & c)
{
    using namespace lvgl;
    if(obj->flags & LV_OBJ_FLAG_HIDDEN) return;
    lv_opa_t own = get<uint8_t>(obj, LV_PART_MAIN, LV_STYLE_OPA);
    if(own <= 2) return;
    int32_t ext = obj_ext_size(obj);
    // Widened by the extra draw size, because a widget may paint outside its box, as the arc's
    // knob does.
    lv_area_t ea{obj->coords.x1 - ext, obj->coords.y1 - ext, obj->coords.x2 + ext, obj->coords.y2 + ext};
    lv_area_t tmp;
    if(!area_intersect(tmp, ea, c.clip)) return;
    DrawCtx mine = c;
    // Opacity accumulates down the tree by mixing the object's own with what it inherited.
    mine.opa = opa_mix(c.opa, own);
    if(obj->cls && obj->cls->draw) obj->cls->draw(obj, mine);
    if(obj->children.empty()) return;
    DrawCtx inner = mine;
    // Children are cut to the parent's plain box, without the extra margin the parent itself may
    // paint in.
    if(!area_intersect(inner.clip, c.clip, obj->coords)) return;
    for(lv_obj_t * child : obj->children) draw_tree(child, inner);
}

// Joins two areas when their bounding box costs no more pixels than painting both. Two 10x10
// squares side by side give 200 <= 200 and merge; with a gap of 10 between them the box is 300 and
// they stay apart.
void merge_dirty(std::vector<lv_area_t> & v)
{
    bool merged = true;
    while(merged) {
        merged = false;
        for(size_t i = 0; i < v.size() && !merged; ++i) {
            for(size_t j = i + 1; j < v.size(); ++j) {
                lv_area_t u{std::min(v[i].x1, v[j].x1), std::min(v[i].y1, v[j].y1), std::max(v[i].x2, v[j].x2),
                            std::max(v[i].y2, v[j].y2)};
                int64_t su = int64_t(lvgl::area_w(u)) * lvgl::area_h(u);
                int64_t si = int64_t(lvgl::area_w(v[i])) * lvgl::area_h(v[i]);
                int64_t sj = int64_t(lvgl::area_w(v[j])) * lvgl::area_h(v[j]);
                if(su <= si + sj) {
                    v[i] = u;
                    v.erase(v.begin() + static_cast<long>(j));
                    // The grown area may now fit with one already compared, so the search starts
                    // over. It ends because a merge removes one entry.
                    merged = true;
                    break;
                }
            }
        }
    }
}

// Brings the display up to date: deletes, then layout, then painting of the dirty areas, then one
// flush. Layout comes before the dirty list is taken so that what it invalidates is painted in
// this same pass.
void refresh(lv_display_t * d)
{
    using namespace lvgl;
    if(!display_valid(d)) return;
    process_deferred_deletes();
    layout_if_dirty();
    // Layout sends size events, and a handler may have deleted the display.
    if(!display_valid(d)) return;
    std::vector<lv_area_t> areas;
    lv_area_t full{0, 0, d->w - 1, d->h - 1};
    if(d->full_dirty) areas.push_back(full);
    else {
        areas.swap(d->dirty);
        merge_dirty(areas);
    }
    // Emptied before painting, so anything invalidated from here on is kept for the next refresh.
    d->dirty.clear();
    d->full_dirty = false;
    d->last_pixels = 0;
    // With nothing dirty the flush callback is not called.
    if(areas.empty() || d->w <= 0 || d->h <= 0) return;
    lv_area_t bound = areas[0];
    for(const lv_area_t & a : areas) {
        DrawCtx c{d->fb.data(), d->w, a, LV_OPA_COVER};
        if(d->act) {
            // A background that is not fully opaque would let the previous frame's pixels show
            // through, so white goes underneath.
            if(get<uint8_t>(d->act, LV_PART_MAIN, LV_STYLE_BG_OPA) < LV_OPA_COVER) draw_rect(c, a, 0, lv_color_white(), LV_OPA_COVER);
            draw_tree(d->act, c);
        } else {
            draw_rect(c, a, 0, lv_color_white(), LV_OPA_COVER);
        }
        if(d->top) draw_tree(d->top, c);
        // Areas that still overlap are counted once per area, as they are painted that often.
        d->last_pixels += static_cast<uint32_t>(area_w(a) * area_h(a));
        bound.x1 = std::min(bound.x1, a.x1);
        bound.y1 = std::min(bound.y1, a.y1);
        bound.x2 = std::max(bound.x2, a.x2);
        bound.y2 = std::max(bound.y2, a.y2);
    }
    // Flushes once with the box around all painted areas. The pointer is the start of the whole
    // framebuffer, not the first pixel of that box.
    if(d->flush) d->flush(d, &bound, reinterpret_cast<uint8_t *>(d->fb.data()));
}

// A screen is an object without a parent. The caller still has to store it in screens, act or top.
lv_obj_t * make_screen(lv_display_t * d, const lvgl::ObjClass * cls)
{
    lv_obj_t * s = lvgl::obj_create(cls, nullptr);
    s->disp = d;
    return s;
}

} // namespace

namespace lvgl {

void display_add_screen(lv_display_t * disp, lv_obj_t * scr)
{
    disp->screens.push_back(scr);
    if(!disp->act) {
        // The first screen added to a display that shows none becomes the active one.
        disp->act = scr;
        disp->full_dirty = true;
    }
}

void display_screen_deleted(lv_obj_t * scr)
{
    for(lv_display_t * d : g_displays) {
        auto it = std::find(d->screens.begin(), d->screens.end(), scr);
        if(it != d->screens.end()) d->screens.erase(it);
        if(d->act == scr) {
            // Without an active screen, refresh fills the areas with white.
            d->act = nullptr;
            d->full_dirty = true;
        }
        if(d->top == scr) d->top = nullptr;
    }
}

// A timer flagged for removal already counts as gone, though its memory still exists.
bool timer_valid(const lv_timer_t * t)
{
    for(auto & p : g_timers)
        if(p.get() == t && !p->deleted) return true;
    return false;
}

uint16_t * display_fb(lv_display_t * disp)
{
    return display_valid(disp) ? disp->fb.data() : nullptr;
}

lv_display_t * obj_display(const lv_obj_t * obj)
{
    if(!obj) return nullptr;
    while(obj->parent) obj = obj->parent;
    return obj->disp;
}

// True when no object up to the root is hidden and the root is the active screen or the top layer.
// Objects on a screen that is not loaded are therefore not visible.
bool obj_visible_on_display(const lv_obj_t * obj)
{
    const lv_obj_t * root = obj;
    while(root) {
        if(root->flags & LV_OBJ_FLAG_HIDDEN) return false;
        if(!root->parent) break;
        root = root->parent;
    }
    lv_display_t * d = root ? root->disp : nullptr;
    return d && (root == d->act || root == d->top);
}

// Just makes the screens stale; the work happens when layout_stale next runs, so many changes in a
// row cost one layout.
void mark_layout_dirty()
{
    ++g_layout_epoch;
}

void queue_size_changed(lv_obj_t * obj)
{
    // The flag keeps an object from being queued twice; layout_stale clears it before sending the
    // events.
    if(obj->size_changed_pending) return;
    obj->size_changed_pending = true;
    g_size_changed.push_back(obj);
}

namespace {

// The display whose screen or top layer scr is.
lv_display_t * display_of_root(const lv_obj_t * scr)
{
    lv_display_t * d = scr ? scr->disp : nullptr;
    // Checked before d->top and d->screens are read, since the object's display may no longer
    // exist.
    if(!display_valid(d)) return nullptr;
    if(scr == d->top || std::find(d->screens.begin(), d->screens.end(), scr) != d->screens.end()) return d;
    return nullptr;
}

// Lays out the screens that are out of date: the one holding `of`, or when it is
// null the shown screen and top layer of every display. Hidden screens wait
// until they are shown or asked for.
void layout_stale(const lv_obj_t * of)
{
    // A request made from inside a layout pass returns at once instead of recursing.
    if(g_in_layout) return;
    const lv_obj_t * only = of;
    if(only)
        while(only->parent) only = only->parent;
    // Size handlers may change the layout again, so passes repeat until nothing is stale. The
    // limit of 8 ends handlers that keep changing each other's sizes.
    for(int round = 0; round < 8; ++round) {
        std::vector<std::pair<lv_obj_t *, lv_display_t *>> todo;
        auto want = [&](lv_obj_t * s, lv_display_t * d) {
            if(s && s->layout_epoch != g_layout_epoch) todo.emplace_back(s, d);
        };
        if(only) {
            if(only->layout_epoch == g_layout_epoch) break;
            if(lv_display_t * d = display_of_root(only)) want(const_cast<lv_obj_t *>(only), d);
        } else {
            for(lv_display_t * d : g_displays) {
                want(d->act, d);
                if(d->top != d->act) want(d->top, d);
            }
        }
        if(todo.empty()) break;
        g_in_layout = true;
        for(auto & [s, d] : todo) {
            // Stamped before the pass, so a change marked during it leaves the screen stale and
            // the next round lays it out again.
            s->layout_epoch = g_layout_epoch;
            layout_screen(s, d->w, d->h);
            ++g_layouts_done;
        }
        g_in_layout = false;
        // size changes are reported after the pass; handlers may change the layout again
        std::vector<lv_obj_t *> changed;
        // Taking the list out lets handlers queue new changes without disturbing the loops below.
        changed.swap(g_size_changed);
        // All flags are cleared before the first event, so a handler that triggers a layout can
        // queue any of these objects again.
        for(lv_obj_t * o : changed)
            if(is_valid_obj(o)) o->size_changed_pending = false;
        // Validity is tested again here because an earlier handler may have deleted this object.
        for(lv_obj_t * o : changed)
            if(is_valid_obj(o)) send_event_indev(o, LV_EVENT_SIZE_CHANGED, nullptr, nullptr);
        if(only && !is_valid_obj(only)) break;
    }
}

} // namespace

void layout_if_dirty()
{
    layout_stale(nullptr);
}

void layout_screen_of(const lv_obj_t * obj)
{
    layout_stale(obj);
}

// Records a rectangle, cut to the display, for the next refresh. One inside a recorded area adds
// nothing, and one that covers a recorded area takes its place.
void invalidate_area(lv_display_t * d, const lv_area_t & area)
{
    if(!d || d->full_dirty) return;
    lv_area_t a;
    lv_area_t full{0, 0, d->w - 1, d->h - 1};
    if(!area_intersect(a, area, full)) return;
    for(lv_area_t & e : d->dirty) {
        if(a.x1 >= e.x1 && a.y1 >= e.y1 && a.x2 <= e.x2 && a.y2 <= e.y2) return;
        if(e.x1 >= a.x1 && e.y1 >= a.y1 && e.x2 <= a.x2 && e.y2 <= a.y2) {
            e = a;
            return;
        }
    }
    // When 32 areas are already held, a further one switches to a full repaint, which bounds the
    // list and the merge work.
    if(d->dirty.size() >= kMaxDirty) {
        d->full_dirty = true;
        d->dirty.clear();
        return;
    }
    d->dirty.push_back(a);
}

void invalidate_obj(const lv_obj_t * obj)
{
    // A box with x2 below x1 is empty and has nothing to repaint.
    if(!obj || obj->coords.x2 < obj->coords.x1) return;
    if(!obj_visible_on_display(obj)) return;
    int32_t ext = obj_ext_size(obj);
    lv_area_t a{obj->coords.x1 - ext, obj->coords.y1 - ext, obj->coords.x2 + ext, obj->coords.y2 + ext};
    invalidate_area(obj_display(obj), a);
}

void (*g_display_deleted_hook)() = nullptr;

namespace {
bool g_deleting_all = false;
}

void displays_delete_all()
{
    // Silences g_display_deleted_hook, which otherwise follows a single deletion.
    g_deleting_all = true;
    while(!g_displays.empty()) lv_display_delete(g_displays.back());
    g_deleting_all = false;
}

void timers_delete_all()
{
    // The running handler still holds a pointer into the list, so the timers are flagged and freed
    // when it finishes.
    if(g_timer_running) {
        for(auto & t : g_timers) t->deleted = true;
    } else {
        g_timers.clear();
    }
}

} // namespace lvgl

using namespace lvgl;

extern "C" {

lv_display_t * lv_display_create(int32_t hor_res, int32_t ver_res)
{
    lv_display_t * d = make<lv_display_t>();
    // At least one pixel each way, so the framebuffer is not empty.
    d->w = std::max<int32_t>(hor_res, 1);
    d->h = std::max<int32_t>(ver_res, 1);
    d->fb.assign(static_cast<size_t>(d->w) * static_cast<size_t>(d->h), 0);
    g_displays.push_back(d);
    // The first display becomes the default.
    if(!g_default) g_default = d;
    d->act = make_screen(d, &screen_class);
    d->screens.push_back(d->act);
    d->top = make_screen(d, &layer_class);
    // Repaints come from this timer, so they need lv_timer_handler to be called; lv_refr_now
    // paints without it.
    d->refr_timer = lv_timer_create(refr_timer_cb, LV_DEF_REFR_PERIOD, d);
    mark_layout_dirty();
    return d;
}

// Tears down in order: the delete event while the screens still exist, then screens, top layer,
// input devices and refresh timer. The display leaves g_displays after that and is then freed.
void lv_display_delete(lv_display_t * d)
{
    if(!display_valid(d) || d->deleting) return;
    d->deleting = true;
    lv_event_t ev{};
    ev.code = LV_EVENT_DELETE;
    ev.target = d;
    ev.current_target = d;
    send_list(d->events, ev, d);
    while(!d->screens.empty()) {
        lv_obj_t * s = d->screens.back();
        // Removed from the list before the delete, so the loop advances whatever the deletion
        // does.
        d->screens.pop_back();
        if(d->act == s) d->act = nullptr;
        lv_obj_delete(s);
    }
    if(d->top) {
        lv_obj_t * t = d->top;
        d->top = nullptr;
        lv_obj_delete(t);
    }
    indev_display_deleted(d);
    lv_timer_delete(d->refr_timer);
    g_displays.erase(std::find(g_displays.begin(), g_displays.end(), d));
    // The oldest remaining display takes over as default.
    if(g_default == d) g_default = g_displays.empty() ? nullptr : g_displays.front();
    mark_deleted(d);
    delete d;
    if(g_display_deleted_hook && !g_deleting_all) g_display_deleted_hook();
}

void lv_display_set_default(lv_display_t * disp)
{
    if(display_valid(disp)) g_default = disp;
}

lv_display_t * lv_display_get_default(void)
{
    return g_default;
}

// Iterates over the displays: null gives the first, and the last or an unknown one gives null.
lv_display_t * lv_display_get_next(lv_display_t * disp)
{
    if(!disp) return g_displays.empty() ? nullptr : g_displays.front();
    auto it = std::find(g_displays.begin(), g_displays.end(), disp);
    if(it == g_displays.end() || ++it == g_displays.end()) return nullptr;
    return *it;
}

void lv_display_set_resolution(lv_display_t * d, int32_t hor_res, int32_t ver_res)
{
    if(!display_valid(d)) return;
    hor_res = std::max<int32_t>(hor_res, 1);
    ver_res = std::max<int32_t>(ver_res, 1);
    if(hor_res == d->w && ver_res == d->h) return;
    d->w = hor_res;
    d->h = ver_res;
    // Replaces the buffer's contents and may move it, so a pointer obtained earlier from
    // display_fb must be fetched again.
    d->fb.assign(static_cast<size_t>(d->w) * static_cast<size_t>(d->h), 0);
    d->full_dirty = true;
    d->dirty.clear();
    mark_layout_dirty();
    // Sent last, when size, buffer and layout state already agree.
    lv_event_t ev{};
    ev.code = LV_EVENT_RESOLUTION_CHANGED;
    ev.target = d;
    ev.current_target = d;
    send_list(d->events, ev, d);
}

int32_t lv_display_get_horizontal_resolution(const lv_display_t * d)
{
    if(!d) d = g_default;
    return d ? d->w : 0;
}

int32_t lv_display_get_vertical_resolution(const lv_display_t * d)
{
    if(!d) d = g_default;
    return d ? d->h : 0;
}

void lv_display_set_flush_cb(lv_display_t * d, lv_display_flush_cb_t flush_cb)
{
    if(d) d->flush = flush_cb;
}

// Nothing waits for this call: refresh carries on as soon as the flush callback returns.
void lv_display_flush_ready(lv_display_t *)
{
}

void lv_display_set_driver_data(lv_display_t * d, void * driver_data)
{
    if(d) d->driver_data = driver_data;
}

void * lv_display_get_driver_data(lv_display_t * d)
{
    return d ? d->driver_data : nullptr;
}

void lv_display_set_user_data(lv_display_t * d, void * user_data)
{
    if(d) d->user_data = user_data;
}

void * lv_display_get_user_data(lv_display_t * d)
{
    return d ? d->user_data : nullptr;
}

void lv_display_add_event_cb(lv_display_t * d, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data)
{
    if(d) d->events.add(event_cb, filter, user_data);
}

bool lv_display_remove_event_cb_with_user_data(lv_display_t * d, lv_event_cb_t event_cb, void * user_data)
{
    return d && d->events.remove_if(event_cb, true, user_data, true, nullptr);
}

lv_obj_t * lv_display_get_screen_active(lv_display_t * d)
{
    if(!d) d = g_default;
    return d ? d->act : nullptr;
}

lv_obj_t * lv_display_get_layer_top(lv_display_t * d)
{
    if(!d) d = g_default;
    return d ? d->top : nullptr;
}

lv_timer_t * lv_display_get_refr_timer(lv_display_t * d)
{
    return d ? d->refr_timer : nullptr;
}

lv_obj_t * lv_screen_active(void)
{
    return g_default ? g_default->act : nullptr;
}

lv_obj_t * lv_layer_top(void)
{
    return g_default ? g_default->top : nullptr;
}

// Shows a parentless object on its own display. The old screen is not deleted and can be loaded
// again.
void lv_screen_load(lv_obj_t * scr)
{
    if(!is_valid_obj(scr) || scr->parent) return;
    lv_display_t * d = scr->disp;
    if(!d || d->act == scr || scr == d->top) return;
    lv_obj_t * old = d->act;
    d->act = scr;
    d->full_dirty = true;
    d->dirty.clear();
    mark_layout_dirty();
    if(old) lv_indev_reset(nullptr, nullptr);
    if(old) send_event_indev(old, LV_EVENT_SCREEN_UNLOADED, nullptr, nullptr);
    // The unload handler may have deleted the new screen.
    if(is_valid_obj(scr)) send_event_indev(scr, LV_EVENT_SCREEN_LOADED, nullptr, nullptr);
}

void lv_refr_now(lv_display_t * disp)
{
    if(disp) {
        refresh(disp);
        return;
    }
    // A copy, because handlers run by refresh may delete displays; refresh checks each pointer
    // before using it.
    std::vector<lv_display_t *> all = g_displays;
    for(lv_display_t * d : all) refresh(d);
}

lv_timer_t * lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void * user_data)
{
    auto t = std::unique_ptr<lv_timer_t>(make<lv_timer_t>());
    t->cb = timer_xcb;
    t->period = period;
    t->user_data = user_data;
    // Counting from now makes the first run come one full period later.
    t->last_run = lv_tick_get();
    g_timers.push_back(std::move(t));
    return g_timers.back().get();
}

void lv_timer_delete(lv_timer_t * timer)
{
    if(!timer) return;
    auto it = std::find_if(g_timers.begin(), g_timers.end(),
                           [&](const std::unique_ptr<lv_timer_t> & t) { return t.get() == timer; });
    if(it == g_timers.end()) return;
    if(g_timer_running) (*it)->deleted = true;
    else g_timers.erase(it);
}

void lv_timer_set_period(lv_timer_t * timer, uint32_t period)
{
    if(timer) timer->period = period;
}

void lv_timer_set_repeat_count(lv_timer_t * timer, int32_t repeat_count)
{
    if(timer) timer->repeat_count = repeat_count;
}

void lv_timer_ready(lv_timer_t * timer)
{
    // Backdates the last run: at tick 100 with period 30 it becomes 69, so 31 ticks have passed
    // and the timer is due. Unsigned wrap-around does no harm.
    if(timer) timer->last_run = lv_tick_get() - timer->period - 1;
}

void lv_timer_reset(lv_timer_t * timer)
{
    if(timer) timer->last_run = lv_tick_get();
}

void lv_timer_pause(lv_timer_t * timer)
{
    if(timer) timer->paused = true;
}

void lv_timer_resume(lv_timer_t * timer)
{
    if(timer) timer->paused = false;
}

void * lv_timer_get_user_data(lv_timer_t * timer)
{
    return timer ? timer->user_data : nullptr;
}

void lv_timer_set_user_data(lv_timer_t * timer, void * user_data)
{
    if(timer) timer->user_data = user_data;
}

// Runs the due timers and returns how long the caller may wait before the next call. A nested call
// from a callback returns 1 without running anything.
uint32_t lv_timer_handler(void)
{
    if(g_timer_running) return 1;
    g_timer_running++;
    process_deferred_deletes();
    // Indexed, with the size read anew, because callbacks may add timers and move the vector's
    // storage. Timers added this way are visited in the same pass.
    for(size_t i = 0; i < g_timers.size(); ++i) {
        lv_timer_t * t = g_timers[i].get();
        if(t->deleted || t->paused || !t->cb) continue;
        uint32_t now = lv_tick_get();
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
        // 32.
        if(now - t->last_run < t->period) continue;
        // Set before the callback, so lv_timer_ready or lv_timer_reset called inside it takes
        // effect.
        t->last_run = now;
        if(t->repeat_count > 0) t->repeat_count--;
        t->cb(t);
        // Tested after the callback, which can therefore keep its timer alive by setting a new
        // repeat count.
        if(t->repeat_count == 0) t->deleted = true;
    }
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                  [](const std::unique_ptr<lv_timer_t> & t) { return t->deleted; }),
                   g_timers.end());
    g_timer_running--;
    uint32_t next = LV_NO_TIMER_READY;
    uint32_t now = lv_tick_get();
    for(auto & t : g_timers) {
        if(t->paused || !t->cb) continue;
        uint32_t el = now - t->last_run;
        // With period 30 and 12 elapsed, 18 remain; an overdue timer gives 0.
        uint32_t left = el >= t->period ? 0 : t->period - el;
        next = std::min(next, left);
    }
    if(next == LV_NO_TIMER_READY) return g_displays.empty() ? LV_NO_TIMER_READY : LV_DEF_REFR_PERIOD;
    // The wait is capped at 500 even if the next timer is due later.
    return std::min<uint32_t>(next, 500);
}

uint16_t zvl_test_get_pixel(lv_display_t * d, int32_t x, int32_t y)
{
    if(!display_valid(d) || x < 0 || y < 0 || x >= d->w || y >= d->h) return 0;
    return d->fb[static_cast<size_t>(y) * static_cast<size_t>(d->w) + static_cast<size_t>(x)];
}

void zvl_test_fill_framebuffer(lv_display_t * d, uint16_t value)
{
    // Writes the pixels without marking anything dirty, so areas the next refresh does not paint
    // keep this value.
    if(display_valid(d)) std::fill(d->fb.begin(), d->fb.end(), value);
}

uint32_t zvl_test_last_refresh_pixels(lv_display_t * d)
{
    return display_valid(d) ? d->last_pixels : 0;
}

uint32_t zvl_test_layout_count(void)
{
    return g_layouts_done;
}

} // extern "C"
