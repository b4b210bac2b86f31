// Object tree, flags and states, deletion, event dispatch, the plain object,
// screen, layer and button classes.
#include "lv_private.hpp"

#include <algorithm>
#include <unordered_set>

namespace {

// Addresses of the live objects, from obj_create until delete_core. A stale pointer can be looked
// up here without being dereferenced. A hit says that an object lives at this address, not that it
// is the same one as before.
std::unordered_set<const lv_obj_t *> g_objects;
// Innermost running dispatch. The frames sit on the call stack and link outwards through outer, so
// each one must be unhooked before its function returns.
lvgl::DispatchFrame * g_frames = nullptr;
// Objects waiting for process_deferred_deletes; they stay alive and usable until then.
std::vector<lv_obj_t *> g_async_deletes;

// Returns true after writing the class default to *out. For other parts and properties it returns
// false and leaves *out untouched, so the caller must not read it then.
bool theme_obj(const lv_obj_t *, lv_part_t part, lv_style_prop_t prop, intptr_t * out)
{
    if(part != LV_PART_MAIN) return false;
    switch(prop) {
    case LV_STYLE_BG_COLOR: *out = 0xFFFFFF; return true;
    case LV_STYLE_BG_OPA: *out = LV_OPA_COVER; return true;
    case LV_STYLE_BORDER_COLOR: *out = 0xD6D6D6; return true;
    case LV_STYLE_BORDER_WIDTH: *out = 2; return true;
    case LV_STYLE_RADIUS: *out = 8; return true;
    // content offset of a plain object: pad 20 + border 2
    case LV_STYLE_PAD_TOP:
    case LV_STYLE_PAD_BOTTOM:
    case LV_STYLE_PAD_LEFT:
    case LV_STYLE_PAD_RIGHT:
    case LV_STYLE_PAD_ROW:
    case LV_STYLE_PAD_COLUMN: *out = 20; return true;
    default: return false;
    }
}

bool theme_screen(const lv_obj_t *, lv_part_t part, lv_style_prop_t prop, intptr_t * out)
{
    if(part != LV_PART_MAIN) return false;
    switch(prop) {
    case LV_STYLE_BG_COLOR: *out = 0xFFFFFF; return true;
    case LV_STYLE_BG_OPA: *out = LV_OPA_COVER; return true;
    case LV_STYLE_TEXT_COLOR: *out = 0x212121; return true;
    default: return false;
    }
}

bool theme_button(const lv_obj_t *, lv_part_t part, lv_style_prop_t prop, intptr_t * out)
{
    if(part != LV_PART_MAIN) return false;
    switch(prop) {
    case LV_STYLE_BG_COLOR: *out = 0x2196F3; return true;
    case LV_STYLE_BG_OPA: *out = LV_OPA_COVER; return true;
    case LV_STYLE_RADIUS: *out = 8; return true;
    case LV_STYLE_PAD_LEFT:
    case LV_STYLE_PAD_RIGHT: *out = 16; return true;
    case LV_STYLE_PAD_TOP:
    case LV_STYLE_PAD_BOTTOM: *out = 8; return true;
    case LV_STYLE_PAD_ROW:
    case LV_STYLE_PAD_COLUMN: *out = 8; return true;
    case LV_STYLE_TEXT_COLOR: *out = 0xFFFFFF; return true;
    case LV_STYLE_SHADOW_WIDTH: *out = 6; return true;
    case LV_STYLE_SHADOW_OFFSET_Y: *out = 2; return true;
    case LV_STYLE_SHADOW_COLOR: *out = 0x9E9E9E; return true;
    case LV_STYLE_SHADOW_OPA: *out = LV_OPA_50; return true;
    default: return false;
    }
}

void draw_plain(lv_obj_t * obj, lvgl::DrawCtx & c)
{
    using namespace lvgl;
    int32_t rot = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_TRANSFORM_ROTATION);
    // Rotation is in tenths of a degree, so 3600 is a full turn and whole turns take the ordinary
    // drawing path below.
    if(rot % 3600 != 0) {
        // rotated objects are drawn as their background only
        int32_t w = area_w(obj->coords), h = area_h(obj->coords);
        // The pivot may be a percentage of the object's own size. It is measured from the top left
        // corner, which is why coords is added when it is passed on.
        int32_t px = lv_pct_to_px(get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_TRANSFORM_PIVOT_X), w);
        int32_t py = lv_pct_to_px(get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_TRANSFORM_PIVOT_Y), h);
        lv_opa_t bo = get<uint8_t>(obj, LV_PART_MAIN, LV_STYLE_BG_OPA);
        draw_rotated_rect(c, obj->coords, get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_RADIUS),
                          get<lv_color_t>(obj, LV_PART_MAIN, LV_STYLE_BG_COLOR), bo, obj->coords.x1 + px,
                          obj->coords.y1 + py, rot);
        return;
    }
    draw_obj_main(obj, c, LV_PART_MAIN, obj->coords);
}

} // namespace

namespace lvgl {

const ObjClass obj_class = {"obj", 100, 100, true, theme_obj, nullptr, draw_plain, nullptr, nullptr};
const ObjClass screen_class = {"screen", LV_PCT(100), LV_PCT(100), true, theme_screen, nullptr, draw_plain, nullptr, nullptr};
// A layer brings no theme defaults and no draw function of its own, and the false leaves it
// without LV_OBJ_FLAG_CLICKABLE in obj_create.
const ObjClass layer_class = {"layer", LV_PCT(100), LV_PCT(100), false, nullptr, nullptr, nullptr, nullptr, nullptr};
const ObjClass button_class = {"button", LV_SIZE_CONTENT, LV_SIZE_CONTENT, true, theme_button, nullptr, draw_plain,
                               nullptr, nullptr};

bool is_valid_obj(const lv_obj_t * obj)
{
    return obj && g_objects.count(obj) != 0;
}

void register_obj(lv_obj_t * obj)
{
    g_objects.insert(obj);
}

void unregister_obj(lv_obj_t * obj)
{
    g_objects.erase(obj);
}

// Shared constructor for the widget classes. It sets the common flags and registers the object; a
// widget then attaches its own data and adjusts flags, as lv_line_create does. A non-null parent
// must be a live object, since it is not checked here.
lv_obj_t * obj_create(const ObjClass * cls, lv_obj_t * parent)
{
    lv_obj_t * obj = make<lv_obj_t>();
    obj->cls = cls;
    obj->flags = LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE | LV_OBJ_FLAG_PRESS_LOCK |
                 LV_OBJ_FLAG_SCROLL_CHAIN | LV_OBJ_FLAG_SCROLL_ELASTIC | LV_OBJ_FLAG_SCROLL_MOMENTUM |
                 LV_OBJ_FLAG_SCROLL_WITH_ARROW | LV_OBJ_FLAG_SCROLL_ON_FOCUS | LV_OBJ_FLAG_SNAPPABLE;
    if(cls->clickable) obj->flags |= LV_OBJ_FLAG_CLICKABLE;
    register_obj(obj);
    if(parent) {
        obj->parent = parent;
        // New children go last, the position that lv_obj_move_foreground also uses. The list holds
        // raw pointers, and delete_core frees the children together with their parent.
        parent->children.push_back(obj);
    }
    mark_layout_dirty();
    return obj;
}

// Walks the whole chain instead of stopping at the first match, because nested events can have the
// same object in dispatch at several levels. The target is only compared as an address.
void mark_deleted(const void * target)
{
    for(DispatchFrame * f = g_frames; f; f = f->outer)
        if(f->target == target) f->deleted = true;
}

// Each descriptor has its own allocation, so the returned pointer stays good when the vector
// grows. It ends when the entry is compacted away or the owner is deleted.
lv_event_dsc_t * EventList::add(lv_event_cb_t cb, lv_event_code_t filter, void * user_data)
{
    auto d = std::unique_ptr<EventDsc>(make<EventDsc>());
    d->cb = cb;
    d->filter = filter;
    d->user_data = user_data;
    items.push_back(std::move(d));
    return items.back().get();
}

// Matching entries are only marked at first. They are erased at once when no dispatch is running
// on this list, otherwise send_list does it when the outermost dispatch ends. With all false, the
// first match in registration order is the only one removed; count may be null.
bool EventList::remove_if(lv_event_cb_t cb, bool match_user_data, void * user_data, bool all, uint32_t * count)
{
    uint32_t n = 0;
    for(auto & d : items) {
        if(d->removed || d->cb != cb || (match_user_data && d->user_data != user_data)) continue;
        d->removed = true;
        ++n;
        if(!all) break;
    }
    if(count) *count = n;
    if(n) {
        if(depth == 0) compact();
        else dirty = true;
    }
    return n != 0;
}

// Destroys the marked descriptors and shifts the rest, so it must only run at depth 0: a running
// send_list holds an index and a raw descriptor pointer into this list.
void EventList::compact()
{
    items.erase(std::remove_if(items.begin(), items.end(), [](const std::unique_ptr<EventDsc> & d) { return d->removed; }),
                items.end());
    dirty = false;
}

// Calls the matching callbacks in registration order. The owner is the address that mark_deleted
// looks for; a false result means a callback deleted it, and the caller must not touch the owner
// or the list again.
bool send_list(EventList & list, Event & ev, void * owner)
{
    DispatchFrame frame{owner, false, g_frames};
    g_frames = &frame;
    list.depth++;
    const lv_event_code_t code = static_cast<lv_event_code_t>(ev.code & ~LV_EVENT_PREPROCESS);
    const size_t n = list.items.size(); // callbacks added meanwhile wait for the next event
    for(size_t i = 0; i < n && i < list.items.size(); ++i) {
        EventDsc * d = list.items[i].get();
        if(d->removed || !d->cb) continue;
        // The preprocess bit is stripped from the filter as well as from the code, so such a
        // callback matches by its plain code and gets no earlier turn here.
        lv_event_code_t f = static_cast<lv_event_code_t>(d->filter & ~LV_EVENT_PREPROCESS);
        if(f != LV_EVENT_ALL && f != code) continue;
        ev.user_data = d->user_data;
        d->cb(&ev);
        // Has to be tested straight after the callback, before anything in the list is read. On
        // this path only the frame chain is unwound, because depth went away with the owner.
        if(frame.deleted) {
            g_frames = frame.outer;
            return false; // the owner and its list are gone
        }
        // Leaves by break and not by return, so that the depth and clean-up work below still runs.
        if(ev.stop) break;
    }
    list.depth--;
    // If a callback sends a second event to the same object, depth goes 1, 2, 1, 0. An entry
    // removed during the inner event is therefore erased only when the outer one finishes.
    if(list.depth == 0 && list.dirty) list.compact();
    g_frames = frame.outer;
    return true;
}

// The class handler runs first, then the callbacks added to the object; nothing here passes the
// event on to the parent. LV_RESULT_INVALID means the object was null, not registered or deleted
// during dispatch, so callers must not use it afterwards.
lv_result_t send_event_indev(lv_obj_t * obj, lv_event_code_t code, void * param, lv_indev_t * indev)
{
    if(!obj || !is_valid_obj(obj)) return LV_RESULT_INVALID;
    Event ev{};
    ev.code = code;
    ev.target = obj;
    ev.current_target = obj;
    ev.param = param;
    ev.indev = indev;
    if(obj->cls && obj->cls->event) {
        // The class handler can delete the object too, and obj->events is read after it, so this
        // call needs a frame of its own. send_list then pushes a separate one.
        DispatchFrame frame{obj, false, g_frames};
        g_frames = &frame;
        obj->cls->event(obj, &ev);
        g_frames = frame.outer;
        if(frame.deleted) return LV_RESULT_INVALID;
    }
    // A stop from the class handler skips the added callbacks but still counts as success, since
    // the object is alive.
    if(ev.stop) return LV_RESULT_OK;
    return send_list(obj->events, ev, obj) ? LV_RESULT_OK : LV_RESULT_INVALID;
}

namespace {

// Tears down a subtree, children before parent. The delete event goes out first, while the object
// still has its children, parent and data. The caller must pass a registered object that is not
// already being deleted.
void delete_core(lv_obj_t * obj)
{
    // Set before the event, so a delete callback that deletes this same object again returns at
    // once from delete_obj_now instead of recursing.
    obj->deleting = true;
    send_event_indev(obj, LV_EVENT_DELETE, nullptr, nullptr);
    // The front is read afresh on each round because a deleted child erases itself from this list,
    // and delete callbacks may change the list as well.
    while(!obj->children.empty()) {
        lv_obj_t * child = obj->children.front();
        if(child->deleting) {
            // its own deletion is running further up the stack; detach it so this loop ends
            obj->children.erase(obj->children.begin());
            // With the parent cleared, the child's own deletion, once it resumes, does not reach
            // into this object's freed child list.
            child->parent = nullptr;
            continue;
        }
        delete_core(child);
    }
    indev_obj_deleted(obj);
    group_obj_deleted(obj);
    observers_obj_deleted(obj);
    // Only a root created on a display takes this path; an ordinary child has a parent.
    if(!obj->parent && obj->disp) display_screen_deleted(obj);
    if(obj->parent) {
        auto & sib = obj->parent->children;
        auto it = std::find(sib.begin(), sib.end(), obj);
        if(it != sib.end()) sib.erase(it);
    }
    // Running dispatches are told and the address is unregistered before the memory is released,
    // so every later check already sees the object as gone.
    mark_deleted(obj);
    unregister_obj(obj);
    delete obj;
}

} // namespace

// Null, unregistered and already deleting objects are ignored. The area is marked for redraw
// first, while coords and the parent link still exist. LV_EVENT_CHILD_DELETED is sent for the top
// object only, because its descendants go through delete_core directly.
void delete_obj_now(lv_obj_t * obj)
{
    if(!is_valid_obj(obj) || obj->deleting) return;
    invalidate_obj(obj);
    mark_layout_dirty();
    lv_obj_t * parent = obj->parent;
    delete_core(obj);
    // The saved parent pointer is checked again because a delete callback may have deleted the
    // parent as well.
    if(parent && is_valid_obj(parent)) send_event_indev(parent, LV_EVENT_CHILD_DELETED, nullptr, nullptr);
}

void process_deferred_deletes()
{
    while(!g_async_deletes.empty()) {
        std::vector<lv_obj_t *> batch;
        // Swapping gives the loop a list of its own. Callbacks that queue more deletions fill the
        // emptied global list, which the next round takes, so the vector being walked does not
        // change.
        batch.swap(g_async_deletes);
        // lv_obj_delete skips addresses that are no longer registered, as after a double request
        // or when the parent went first.
        for(lv_obj_t * o : batch) lv_obj_delete(o);
    }
}

// Insets the outer box by the padding, plus the border width on the sides that have a border.
// Coordinates 0 to 99 with padding 20 and a border of 2 all round become 22 to 77. If the insets
// exceed the size, the result is an inverted area that callers have to handle.
void content_box(const lv_obj_t * obj, lv_area_t * out)
{
    *out = obj->coords;
    int32_t bw = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_BORDER_WIDTH);
    uint8_t side = get<uint8_t>(obj, LV_PART_MAIN, LV_STYLE_BORDER_SIDE);
    out->x1 += get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_LEFT) + ((side & LV_BORDER_SIDE_LEFT) ? bw : 0);
    out->x2 -= get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_RIGHT) + ((side & LV_BORDER_SIDE_RIGHT) ? bw : 0);
    out->y1 += get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_TOP) + ((side & LV_BORDER_SIDE_TOP) ? bw : 0);
    out->y2 -= get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_BOTTOM) + ((side & LV_BORDER_SIDE_BOTTOM) ? bw : 0);
}

} // namespace lvgl

using namespace lvgl;

extern "C" {

// Without a parent this makes a screen on the default display, with the screen class and its
// different defaults. It returns null when there is no display.
lv_obj_t * lv_obj_create(lv_obj_t * parent)
{
    if(parent) return obj_create(&obj_class, parent);
    lv_display_t * d = lv_display_get_default();
    if(!d) {
        std::fprintf(stderr, "lvgl: lv_obj_create(NULL) without a display\n");
        return nullptr;
    }
    lv_obj_t * scr = obj_create(&screen_class, nullptr);
    // The display link is set here because obj_create does not do it. delete_core relies on it to
    // report a deleted screen to its display.
    scr->disp = d;
    display_add_screen(d, scr);
    return scr;
}

lv_obj_t * lv_button_create(lv_obj_t * parent)
{
    return obj_create(&button_class, parent);
}

void lv_obj_delete(lv_obj_t * obj)
{
    delete_obj_now(obj);
}

// Lets a callback ask for deletion of an object that is still in use further up the stack.
void lv_obj_delete_async(lv_obj_t * obj)
{
    if(is_valid_obj(obj)) g_async_deletes.push_back(obj);
}

void lv_obj_clean(lv_obj_t * obj)
{
    if(!is_valid_obj(obj)) return;
    while(!obj->children.empty()) {
        lv_obj_t * c = obj->children.front();
        // lv_obj_delete returns at once for a child already being deleted, and that child would
        // stay at the front, so without this break the loop would not end.
        if(c->deleting) break;
        lv_obj_delete(c);
    }
}

bool lv_obj_is_valid(const lv_obj_t * obj)
{
    return is_valid_obj(obj);
}

lv_obj_t * lv_obj_get_parent(const lv_obj_t * obj)
{
    return obj ? obj->parent : nullptr;
}

lv_obj_t * lv_obj_get_screen(const lv_obj_t * obj)
{
    if(!obj) return nullptr;
    while(obj->parent) obj = obj->parent;
    return const_cast<lv_obj_t *>(obj);
}

lv_display_t * lv_obj_get_display(const lv_obj_t * obj)
{
    return obj_display(obj);
}

// Negative indexes count from the end: with 3 children, -1 gives the last one, while -4 becomes -1
// and returns null.
lv_obj_t * lv_obj_get_child(const lv_obj_t * obj, int32_t idx)
{
    if(!obj) return nullptr;
    int32_t n = static_cast<int32_t>(obj->children.size());
    if(idx < 0) idx += n;
    if(idx < 0 || idx >= n) return nullptr;
    return obj->children[static_cast<size_t>(idx)];
}

uint32_t lv_obj_get_child_count(const lv_obj_t * obj)
{
    return obj ? static_cast<uint32_t>(obj->children.size()) : 0;
}

// Returns -1 for null and for an object without a parent.
int32_t lv_obj_get_index(const lv_obj_t * obj)
{
    if(!obj || !obj->parent) return -1;
    auto & sib = obj->parent->children;
    return static_cast<int32_t>(std::find(sib.begin(), sib.end(), obj) - sib.begin());
}

void lv_obj_move_to_index(lv_obj_t * obj, int32_t index)
{
    if(!obj || !obj->parent) return;
    auto & sib = obj->parent->children;
    int32_t n = static_cast<int32_t>(sib.size());
    // A negative index counts from the end and the result is clamped to the list: with 4 children,
    // -1 gives 3, -9 gives 0 and 7 gives 3.
    if(index < 0) index += n;
    if(index < 0) index = 0;
    if(index >= n) index = n - 1;
    int32_t cur = lv_obj_get_index(obj);
    if(cur == index) return; // already there: nothing to redraw
    // The index is the final position, counted after the removal: moving A to 2 in A, B, C, D
    // gives B, C, A, D.
    sib.erase(sib.begin() + cur);
    sib.insert(sib.begin() + index, obj);
    invalidate_obj(obj);
    mark_layout_dirty();
}

void lv_obj_move_foreground(lv_obj_t * obj)
{
    lv_obj_move_to_index(obj, -1);
}

void lv_obj_move_background(lv_obj_t * obj)
{
    lv_obj_move_to_index(obj, 0);
}

// Does nothing for a root object, a null parent or the parent it already has. The object becomes
// the last child of its new parent.
void lv_obj_set_parent(lv_obj_t * obj, lv_obj_t * parent)
{
    if(!obj || !parent || !obj->parent || obj->parent == parent) return;
    // Walks from the new parent up to the root. Meeting obj there means the new parent is obj
    // itself or one of its descendants, and the move would turn the tree into a loop.
    for(lv_obj_t * p = parent; p; p = p->parent)
        if(p == obj) return;
    // Must come before the relinking, while the object still hangs in its old place.
    invalidate_obj(obj);
    auto & sib = obj->parent->children;
    sib.erase(std::find(sib.begin(), sib.end(), obj));
    obj->parent = parent;
    parent->children.push_back(obj);
    mark_layout_dirty();
}

// Position, size and alignment are stored as local styles with selector 0, the main part in the
// default state. The getters read coords instead, so they show the new values only after a layout
// pass.
void lv_obj_set_pos(lv_obj_t * obj, int32_t x, int32_t y)
{
    lv_obj_set_style_x(obj, x, 0);
    lv_obj_set_style_y(obj, y, 0);
}

void lv_obj_set_x(lv_obj_t * obj, int32_t x)
{
    lv_obj_set_style_x(obj, x, 0);
}

void lv_obj_set_y(lv_obj_t * obj, int32_t y)
{
    lv_obj_set_style_y(obj, y, 0);
}

void lv_obj_set_size(lv_obj_t * obj, int32_t w, int32_t h)
{
    lv_obj_set_style_width(obj, w, 0);
    lv_obj_set_style_height(obj, h, 0);
}

void lv_obj_set_width(lv_obj_t * obj, int32_t w)
{
    lv_obj_set_style_width(obj, w, 0);
}

void lv_obj_set_height(lv_obj_t * obj, int32_t h)
{
    lv_obj_set_style_height(obj, h, 0);
}

void lv_obj_set_align(lv_obj_t * obj, lv_align_t align)
{
    lv_obj_set_style_align(obj, align, 0);
}

void lv_obj_align(lv_obj_t * obj, lv_align_t align, int32_t x_ofs, int32_t y_ofs)
{
    lv_obj_set_style_align(obj, align, 0);
    lv_obj_set_pos(obj, x_ofs, y_ofs);
}

void lv_obj_center(lv_obj_t * obj)
{
    lv_obj_align(obj, LV_ALIGN_CENTER, 0, 0);
}

void lv_obj_align_to(lv_obj_t * obj, const lv_obj_t * base, lv_align_t align, int32_t x_ofs, int32_t y_ofs)
{
    if(!obj) return;
    if(!base) base = obj->parent;
    if(!base) return;
    layout_screen_of(obj);
    layout_screen_of(base);
    const lv_area_t & b = base->coords;
    int32_t bw = area_w(b), bh = area_h(b);
    int32_t w = area_w(obj->coords), h = area_h(obj->coords);
    int32_t x = 0, y = 0;
    switch(align) {
    case LV_ALIGN_DEFAULT:
    case LV_ALIGN_TOP_LEFT: x = 0; y = 0; break;
    case LV_ALIGN_TOP_MID: x = (bw - w) / 2; y = 0; break;
    case LV_ALIGN_TOP_RIGHT: x = bw - w; y = 0; break;
    case LV_ALIGN_BOTTOM_LEFT: x = 0; y = bh - h; break;
    case LV_ALIGN_BOTTOM_MID: x = (bw - w) / 2; y = bh - h; break;
    case LV_ALIGN_BOTTOM_RIGHT: x = bw - w; y = bh - h; break;
    case LV_ALIGN_LEFT_MID: x = 0; y = (bh - h) / 2; break;
    case LV_ALIGN_RIGHT_MID: x = bw - w; y = (bh - h) / 2; break;
    case LV_ALIGN_CENTER: x = (bw - w) / 2; y = (bh - h) / 2; break;
    case LV_ALIGN_OUT_TOP_LEFT: x = 0; y = -h; break;
    case LV_ALIGN_OUT_TOP_MID: x = (bw - w) / 2; y = -h; break;
    case LV_ALIGN_OUT_TOP_RIGHT: x = bw - w; y = -h; break;
    case LV_ALIGN_OUT_BOTTOM_LEFT: x = 0; y = bh; break;
    case LV_ALIGN_OUT_BOTTOM_MID: x = (bw - w) / 2; y = bh; break;
    case LV_ALIGN_OUT_BOTTOM_RIGHT: x = bw - w; y = bh; break;
    case LV_ALIGN_OUT_LEFT_TOP: x = -w; y = 0; break;
    case LV_ALIGN_OUT_LEFT_MID: x = -w; y = (bh - h) / 2; break;
    case LV_ALIGN_OUT_LEFT_BOTTOM: x = -w; y = bh - h; break;
    case LV_ALIGN_OUT_RIGHT_TOP: x = bw; y = 0; break;
    case LV_ALIGN_OUT_RIGHT_MID: x = bw; y = (bh - h) / 2; break;
    case LV_ALIGN_OUT_RIGHT_BOTTOM: x = bw; y = bh - h; break;
    default: break;
    }
    x += x_ofs + b.x1;
    y += y_ofs + b.y1;
    // store relative to the parent's content box
    if(obj->parent) {
        lv_area_t cb;
        content_box(obj->parent, &cb);
        x -= cb.x1;
        y -= cb.y1;
    }
    lv_obj_set_style_align(obj, LV_ALIGN_TOP_LEFT, 0);
    lv_obj_set_pos(obj, x, y);
}

void lv_obj_update_layout(const lv_obj_t * obj)
{
    layout_screen_of(obj);
}

void lv_obj_set_layout(lv_obj_t * obj, uint32_t layout)
{
    lv_obj_set_style_layout(obj, layout, 0);
}

// Coords are absolute, so the parent's content origin is subtracted: x1 = 32 in a parent whose
// content starts at 22 gives 10. An object without a parent reports its absolute position.
int32_t lv_obj_get_x(const lv_obj_t * obj)
{
    if(!obj) return 0;
    if(!obj->parent) return obj->coords.x1;
    lv_area_t cb;
    content_box(obj->parent, &cb);
    return obj->coords.x1 - cb.x1;
}

int32_t lv_obj_get_y(const lv_obj_t * obj)
{
    if(!obj) return 0;
    if(!obj->parent) return obj->coords.y1;
    lv_area_t cb;
    content_box(obj->parent, &cb);
    return obj->coords.y1 - cb.y1;
}

// This is one past the last column: x = 10 and width 50 give 60, while the last covered column is
// 59.
int32_t lv_obj_get_x2(const lv_obj_t * obj)
{
    return lv_obj_get_x(obj) + lv_obj_get_width(obj);
}

int32_t lv_obj_get_y2(const lv_obj_t * obj)
{
    return lv_obj_get_y(obj) + lv_obj_get_height(obj);
}

int32_t lv_obj_get_width(const lv_obj_t * obj)
{
    if(!obj) return 0;
    return area_w(obj->coords);
}

int32_t lv_obj_get_height(const lv_obj_t * obj)
{
    if(!obj) return 0;
    return area_h(obj->coords);
}

int32_t lv_obj_get_content_width(const lv_obj_t * obj)
{
    if(!obj) return 0;
    lv_area_t cb;
    content_box(obj, &cb);
    // Insets larger than the object give a negative width, for example 30 - 22 - 22 = -14, which
    // is reported as 0.
    return std::max(0, area_w(cb));
}

int32_t lv_obj_get_content_height(const lv_obj_t * obj)
{
    if(!obj) return 0;
    lv_area_t cb;
    content_box(obj, &cb);
    return std::max(0, area_h(cb));
}

void lv_obj_get_coords(const lv_obj_t * obj, lv_area_t * coords)
{
    if(!obj || !coords) return;
    *coords = obj->coords;
}

void lv_obj_get_content_coords(const lv_obj_t * obj, lv_area_t * area)
{
    if(!obj || !area) return;
    content_box(obj, area);
}

void lv_obj_add_flag(lv_obj_t * obj, lv_obj_flag_t f)
{
    // Returns early only when all the requested bits are already set; with a mix, the missing ones
    // are still added.
    if(!obj || (obj->flags & f) == f) return;
    bool hide = (f & LV_OBJ_FLAG_HIDDEN) && !(obj->flags & LV_OBJ_FLAG_HIDDEN);
    // The redraw is requested before the object becomes hidden, and in lv_obj_remove_flag after it
    // is shown again, so both calls see it as visible.
    if(hide) invalidate_obj(obj);
    obj->flags |= f;
    if(hide) {
        mark_layout_dirty();
        // A null device means all input devices, so none keeps acting on an object that can no
        // longer be seen.
        lv_indev_reset(nullptr, obj);
    }
    // These two flags change whether the parent's layout places the object, so its siblings may
    // have to move too.
    if(f & (LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING)) mark_layout_dirty();
}

void lv_obj_remove_flag(lv_obj_t * obj, lv_obj_flag_t f)
{
    if(!obj || (obj->flags & f) == 0) return;
    bool show = (f & LV_OBJ_FLAG_HIDDEN) && (obj->flags & LV_OBJ_FLAG_HIDDEN);
    obj->flags &= ~f;
    if(show) {
        mark_layout_dirty();
        invalidate_obj(obj);
    }
    if(f & (LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING)) mark_layout_dirty();
}

void lv_obj_set_flag(lv_obj_t * obj, lv_obj_flag_t f, bool v)
{
    if(v) lv_obj_add_flag(obj, f);
    else lv_obj_remove_flag(obj, f);
}

// All bits in f must be set, not just one of them.
bool lv_obj_has_flag(const lv_obj_t * obj, lv_obj_flag_t f)
{
    return obj && (obj->flags & f) == f;
}

void lv_obj_add_state(lv_obj_t * obj, lv_state_t state)
{
    if(!obj || (obj->state & state) == state) return;
    // the old extended area first: the styles of the new state may draw less outside the box
    invalidate_obj(obj);
    obj->state |= state;
    if(state & LV_STATE_DISABLED) lv_indev_reset(nullptr, obj);
    invalidate_obj(obj);
    mark_layout_dirty();
}

void lv_obj_remove_state(lv_obj_t * obj, lv_state_t state)
{
    if(!obj || (obj->state & state) == 0) return;
    invalidate_obj(obj);
    obj->state &= ~state;
    invalidate_obj(obj);
    mark_layout_dirty();
}

void lv_obj_set_state(lv_obj_t * obj, lv_state_t state, bool v)
{
    if(v) lv_obj_add_state(obj, state);
    else lv_obj_remove_state(obj, state);
}

bool lv_obj_has_state(const lv_obj_t * obj, lv_state_t state)
{
    return obj && (obj->state & state) == state;
}

lv_state_t lv_obj_get_state(const lv_obj_t * obj)
{
    return obj ? obj->state : 0;
}

void lv_obj_invalidate(const lv_obj_t * obj)
{
    invalidate_obj(obj);
}

void lv_obj_invalidate_area(const lv_obj_t * obj, const lv_area_t * area)
{
    if(!obj || !area || obj->coords.x2 < obj->coords.x1) return;
    if(!obj_visible_on_display(obj)) return;
    int32_t ext = obj_ext_size(obj);
    // The request is clipped to the object's box plus its extra drawing margin, so shadows and
    // similar overhang can be redrawn. With x from 10 to 19 and a margin of 4, own spans 6 to 23,
    // and a request for 0 to 8 is cut to 6 to 8.
    lv_area_t own{obj->coords.x1 - ext, obj->coords.y1 - ext, obj->coords.x2 + ext, obj->coords.y2 + ext};
    lv_area_t a;
    if(area_intersect(a, own, *area)) invalidate_area(obj_display(obj), a);
}

void lv_obj_set_user_data(lv_obj_t * obj, void * user_data)
{
    if(obj) obj->user_data = user_data;
}

void * lv_obj_get_user_data(lv_obj_t * obj)
{
    return obj ? obj->user_data : nullptr;
}

// Setting a flow also switches the object to the flex layout, so no separate lv_obj_set_layout
// call is needed.
void lv_obj_set_flex_flow(lv_obj_t * obj, lv_flex_flow_t flow)
{
    lv_obj_set_style_flex_flow(obj, flow, 0);
    lv_obj_set_style_layout(obj, LV_LAYOUT_FLEX, 0);
}

void lv_obj_set_flex_align(lv_obj_t * obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_cross_place)
{
    lv_obj_set_style_flex_main_place(obj, main_place, 0);
    lv_obj_set_style_flex_cross_place(obj, cross_place, 0);
    lv_obj_set_style_flex_track_place(obj, track_cross_place, 0);
    lv_obj_set_style_layout(obj, LV_LAYOUT_FLEX, 0);
}

void lv_obj_set_flex_grow(lv_obj_t * obj, uint8_t grow)
{
    lv_obj_set_style_flex_grow(obj, grow, 0);
}

// The grid layout is switched on after both track arrays are stored. Calling this on a flex
// container replaces its layout.
void lv_obj_set_grid_dsc_array(lv_obj_t * obj, const int32_t col_dsc[], const int32_t row_dsc[])
{
    lv_obj_set_style_grid_column_dsc_array(obj, col_dsc, 0);
    lv_obj_set_style_grid_row_dsc_array(obj, row_dsc, 0);
    lv_obj_set_style_layout(obj, LV_LAYOUT_GRID, 0);
}

void lv_obj_set_grid_align(lv_obj_t * obj, lv_grid_align_t column_align, lv_grid_align_t row_align)
{
    lv_obj_set_style_grid_column_align(obj, column_align, 0);
    lv_obj_set_style_grid_row_align(obj, row_align, 0);
}

void lv_obj_set_grid_cell(lv_obj_t * obj, lv_grid_align_t column_align, int32_t col_pos, int32_t col_span,
                          lv_grid_align_t row_align, int32_t row_pos, int32_t row_span)
{
    lv_obj_set_style_grid_cell_column_pos(obj, col_pos, 0);
    lv_obj_set_style_grid_cell_row_pos(obj, row_pos, 0);
    lv_obj_set_style_grid_cell_x_align(obj, column_align, 0);
    lv_obj_set_style_grid_cell_column_span(obj, col_span, 0);
    lv_obj_set_style_grid_cell_row_span(obj, row_span, 0);
    lv_obj_set_style_grid_cell_y_align(obj, row_align, 0);
}

// The returned descriptor belongs to the object's list and serves as the handle for
// lv_obj_remove_event_dsc.
lv_event_dsc_t * lv_obj_add_event_cb(lv_obj_t * obj, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data)
{
    if(!obj) return nullptr;
    return obj->events.add(event_cb, filter, user_data);
}

// Removes only the first entry with this callback, whatever its user data. A callback added twice
// needs two calls.
bool lv_obj_remove_event_cb(lv_obj_t * obj, lv_event_cb_t event_cb)
{
    return obj && obj->events.remove_if(event_cb, false, nullptr, false, nullptr);
}

// Removes every entry where both the callback and the user data match, and returns how many there
// were.
uint32_t lv_obj_remove_event_cb_with_user_data(lv_obj_t * obj, lv_event_cb_t event_cb, void * user_data)
{
    uint32_t n = 0;
    if(obj) obj->events.remove_if(event_cb, true, user_data, true, &n);
    return n;
}

// The handle is only compared with the entries of this object, so one from another object gives
// false. Erasing is put off during a dispatch in the same way as in EventList::remove_if.
bool lv_obj_remove_event_dsc(lv_obj_t * obj, lv_event_dsc_t * dsc)
{
    if(!obj || !dsc) return false;
    for(auto & d : obj->events.items) {
        if(d.get() == dsc && !d->removed) {
            d->removed = true;
            if(obj->events.depth == 0) obj->events.compact();
            else obj->events.dirty = true;
            return true;
        }
    }
    return false;
}

uint32_t lv_obj_get_event_count(lv_obj_t * obj)
{
    if(!obj) return 0;
    // Entries removed during a dispatch may still sit in the list, so they are left out of the
    // count.
    return static_cast<uint32_t>(std::count_if(obj->events.items.begin(), obj->events.items.end(),
                                               [](const std::unique_ptr<EventDsc> & d) { return !d->removed; }));
}

lv_event_dsc_t * lv_obj_get_event_dsc(lv_obj_t * obj, uint32_t index)
{
    if(!obj) return nullptr;
    for(auto & d : obj->events.items) {
        if(d->removed) continue;
        if(index == 0) return d.get();
        --index;
    }
    return nullptr;
}

lv_event_cb_t lv_event_dsc_get_cb(lv_event_dsc_t * dsc)
{
    return dsc ? dsc->cb : nullptr;
}

void * lv_event_dsc_get_user_data(lv_event_dsc_t * dsc)
{
    return dsc ? dsc->user_data : nullptr;
}

// Passes along the input device that is active at the moment, which callbacks can read through
// lv_event_get_indev.
lv_result_t lv_obj_send_event(lv_obj_t * obj, lv_event_code_t event_code, void * param)
{
    return send_event_indev(obj, event_code, param, lv_indev_active());
}

lv_event_code_t lv_event_get_code(lv_event_t * e)
{
    return e ? static_cast<lv_event_code_t>(e->code & ~LV_EVENT_PREPROCESS) : LV_EVENT_ALL;
}

void * lv_event_get_user_data(lv_event_t * e)
{
    return e ? e->user_data : nullptr;
}

void * lv_event_get_param(lv_event_t * e)
{
    return e ? e->param : nullptr;
}

void * lv_event_get_target(lv_event_t * e)
{
    return e ? e->target : nullptr;
}

void * lv_event_get_current_target(lv_event_t * e)
{
    return e ? e->current_target : nullptr;
}

// Unlike lv_event_get_target, this checks the registration again, so it gives null once an earlier
// step in the callback has deleted the target.
lv_obj_t * lv_event_get_target_obj(lv_event_t * e)
{
    return e && is_valid_obj(static_cast<lv_obj_t *>(e->target)) ? static_cast<lv_obj_t *>(e->target) : nullptr;
}

// send_event_indev sets both targets to the same object, so the two getters agree.
lv_obj_t * lv_event_get_current_target_obj(lv_event_t * e)
{
    return lv_event_get_target_obj(e);
}

lv_indev_t * lv_event_get_indev(lv_event_t * e)
{
    return e ? e->indev : nullptr;
}

// Only a key event has its parameter read as a uint32_t; other events and a null parameter give 0.
uint32_t lv_event_get_key(lv_event_t * e)
{
    if(!e || lv_event_get_code(e) != LV_EVENT_KEY || !e->param) return 0;
    return *static_cast<const uint32_t *>(e->param);
}

// The current callback still runs to its end; send_list looks at the flag afterwards and skips the
// remaining ones.
void lv_event_stop_processing(lv_event_t * e)
{
    if(e) e->stop = true;
}

} // extern "C"
