// Input devices (pointer and keypad processing) and focus groups.
#include "lv_private.hpp"

#include <algorithm>

struct lv_indev_t {
    lv_indev_type_t type = LV_INDEV_TYPE_NONE;
    lv_indev_read_cb_t read_cb = nullptr;
    void * driver_data = nullptr;
    void * user_data = nullptr;
    lv_indev_mode_t mode = LV_INDEV_MODE_TIMER;
    lv_display_t * disp = nullptr;
    lv_group_t * group = nullptr;
    lv_timer_t * timer = nullptr;
    lvgl::EventList events;
    lv_point_t point{0, 0};
    lv_indev_state_t state = LV_INDEV_STATE_RELEASED;
    // The key of the current press. The release is handled by this value, whatever key the release
    // record carries.
    uint32_t key = 0;
    // The object that took the press, kept until release even if the pointer moves off it. Cleared
    // when that object is deleted.
    lv_obj_t * act_obj = nullptr;
    // State of the last processed record; comparing it with the new one tells a press or release
    // from a held state.
    bool was_pressed = false;
    // Set when a press was taken away from its object, so the rest of it, including the click, is
    // dropped until release.
    bool wait_release = false;
    // Stops a delete callback of this device from starting the deletion again.
    bool deleting = false;
};

// Membership is stored twice, here and in each object's group pointer, and both have to change
// together. The objects are not owned.
struct lv_group_t {
    std::vector<lv_obj_t *> objs;
    lv_obj_t * focused = nullptr;
};

namespace lvgl {
// Called on each new pointer press with the object hit, or null. Stays null until something
// installs it, as the dropdown does when it opens.
void (*press_outside_hook)(lv_obj_t * hit, lv_indev_t * indev) = nullptr;
}

namespace {

std::vector<lv_indev_t *> g_indevs;
std::vector<lv_group_t *> g_groups;
lv_group_t * g_default_group = nullptr;
// The device whose event is being delivered, otherwise null.
lv_indev_t * g_active = nullptr;

// Only compares the address with the registered devices, so it may be asked about a pointer that a
// callback has already deleted.
bool indev_valid(const lv_indev_t * i)
{
    return i && std::find(g_indevs.begin(), g_indevs.end(), i) != g_indevs.end();
}

bool group_valid(const lv_group_t * g)
{
    return g && std::find(g_groups.begin(), g_groups.end(), g) != g_groups.end();
}

bool hidden_chain(const lv_obj_t * o)
{
    for(; o; o = o->parent)
        if(o->flags & LV_OBJ_FLAG_HIDDEN) return true;
    return false;
}

// An object counts as its own descendant.
bool is_descendant(const lv_obj_t * o, const lv_obj_t * ancestor)
{
    for(; o; o = o->parent)
        if(o == ancestor) return true;
    return false;
}

// Children are tried from last to first, so the topmost of overlapping siblings wins. A child is
// reached only where its parent is also hit, and an object that is not clickable lets the search
// go on to what lies behind it.
lv_obj_t * hit(lv_obj_t * obj, const lv_point_t & p)
{
    if(obj->flags & LV_OBJ_FLAG_HIDDEN) return nullptr;
    if(!lvgl::point_in(obj->coords, p.x, p.y)) return nullptr;
    for(auto it = obj->children.rbegin(); it != obj->children.rend(); ++it) {
        lv_obj_t * r = hit(*it, p);
        if(r) return r;
    }
    return (obj->flags & LV_OBJ_FLAG_CLICKABLE) ? obj : nullptr;
}

// Sends an input event unless the object is disabled; false when the device went away meanwhile.
bool indev_send(lv_indev_t * indev, lv_obj_t * obj, lv_event_code_t code, void * param = nullptr)
{
    // A vanished object is not a failure: the result speaks only about the device.
    if(!obj || !lvgl::is_valid_obj(obj)) return indev_valid(indev);
    if(obj->state & LV_STATE_DISABLED) return true;
    // Events can nest, so the previous device is put back afterwards, unless a callback deleted
    // it.
    lv_indev_t * prev = g_active;
    g_active = indev;
    lvgl::send_event_indev(obj, code, param, indev);
    g_active = indev_valid(prev) ? prev : nullptr;
    return indev_valid(indev);
}

void focus(lv_group_t * g, lv_obj_t * obj)
{
    if(!g || g->focused == obj) return;
    lv_obj_t * old = g->focused;
    // Set before the events go out, so handlers already see the new focus.
    g->focused = obj;
    if(old && lvgl::is_valid_obj(old)) {
        lv_obj_remove_state(old, LV_STATE_FOCUSED);
        lvgl::send_event_indev(old, LV_EVENT_DEFOCUSED, nullptr, nullptr);
    }
    // The defocus handler may have deleted obj or moved the focus elsewhere; then obj must not be
    // marked as focused.
    if(obj && lvgl::is_valid_obj(obj) && g->focused == obj) {
        lv_obj_add_state(obj, LV_STATE_FOCUSED);
        lvgl::send_event_indev(obj, LV_EVENT_FOCUSED, nullptr, nullptr);
    }
}

// The pressed state goes through the state setters, so a pressed style is redrawn.
void set_pressed(lv_obj_t * obj, bool on)
{
    if(on) lv_obj_add_state(obj, LV_STATE_PRESSED);
    else lv_obj_remove_state(obj, LV_STATE_PRESSED);
}

// Turns a stream of states into events by comparing with was_pressed: a new press finds its
// object, a held one reports to that same object, and a release ends in a click. Handlers may
// delete the object or the device, hence the checks after each step.
void process_pointer(lv_indev_t * indev, const lv_indev_data_t & data)
{
    indev->point = data.point;
    indev->state = data.state;
    bool pressed = data.state == LV_INDEV_STATE_PRESSED;
    if(pressed && !indev->was_pressed) {
        indev->was_pressed = true;
        indev->wait_release = false;
        // Hit testing uses object coordinates, so pending layout must be done first.
        lvgl::layout_if_dirty();
        lv_display_t * d = indev->disp;
        if(!d) return;
        lv_obj_t * h = nullptr;
        // The top layer comes first, so an open dropdown list takes the press before the screen
        // beneath it.
        if(lv_obj_t * top = lv_display_get_layer_top(d)) h = hit(top, data.point);
        if(!h) {
            lv_obj_t * act = lv_display_get_screen_active(d);
            if(act) h = hit(act, data.point);
        }
        if(lvgl::press_outside_hook) {
            lvgl::press_outside_hook(h, indev);
            if(!indev_valid(indev)) return;
            // The hook may have closed a list and deleted the object just found.
            if(h && !lvgl::is_valid_obj(h)) h = nullptr;
        }
        // May be null; moves and the release of such a press are then ignored.
        indev->act_obj = h;
        if(!h) return;
        if(!(h->state & LV_STATE_DISABLED)) set_pressed(h, true);
        indev_send(indev, h, LV_EVENT_PRESSED);
    } else if(pressed) {
        lv_obj_t * o = indev->act_obj;
        if(!o || indev->wait_release) return;
        // An object hidden while held, by itself or through a parent, loses the press and gets no
        // click.
        if(hidden_chain(o)) {
            indev->act_obj = nullptr;
            indev->wait_release = true;
            set_pressed(o, false);
            indev_send(indev, o, LV_EVENT_PRESS_LOST);
            return;
        }
        indev_send(indev, o, LV_EVENT_PRESSING);
    } else if(indev->was_pressed) {
        indev->was_pressed = false;
        lv_obj_t * o = indev->act_obj;
        // Cleared before any event is sent, so a reset from a release or click handler finds no
        // active object and sends no lost-press event.
        indev->act_obj = nullptr;
        bool lost = indev->wait_release;
        indev->wait_release = false;
        if(!o || lost || !lvgl::is_valid_obj(o)) return;
        set_pressed(o, false);
        if(!indev_send(indev, o, LV_EVENT_RELEASED) || !lvgl::is_valid_obj(o)) return;
        // Sent on every completed press, however long it lasted.
        if(!indev_send(indev, o, LV_EVENT_SHORT_CLICKED) || !lvgl::is_valid_obj(o)) return;
        if(!indev_send(indev, o, LV_EVENT_CLICKED) || !lvgl::is_valid_obj(o)) return;
        // clicking an object of a group focuses it; other objects leave the focus alone
        if(o->group && !(o->state & LV_STATE_DISABLED)) focus(o->group, o);
    }
}

// Keys go to the focused object of the device's group. Enter also acts as a pointer would: PRESSED
// after the key event, then RELEASED and CLICKED when it is let go.
void process_keypad(lv_indev_t * indev, const lv_indev_data_t & data)
{
    bool pressed = data.state == LV_INDEV_STATE_PRESSED;
    lv_group_t * g = indev->group;
    if(pressed && !indev->was_pressed) {
        indev->was_pressed = true;
        indev->key = data.key;
        indev->state = data.state;
        // Without a group the key is still recorded, so lv_indev_get_key can report it.
        if(!g) return;
        uint32_t key = data.key;
        // NEXT and PREV move the focus and are not sent to the object as key events.
        if(key == LV_KEY_NEXT) {
            lv_group_focus_next(g);
            return;
        }
        if(key == LV_KEY_PREV) {
            lv_group_focus_prev(g);
            return;
        }
        lv_obj_t * f = g->focused;
        if(!f) return;
        // The handler gets the address of a local, valid only during the event.
        if(!indev_send(indev, f, LV_EVENT_KEY, &key)) return;
        // The key handler may have deleted the group or moved the focus; the press then must not
        // go to the old object.
        if(key == LV_KEY_ENTER && group_valid(g) && g->focused == f) indev_send(indev, f, LV_EVENT_PRESSED);
    } else if(!pressed && indev->was_pressed) {
        indev->was_pressed = false;
        indev->state = data.state;
        uint32_t key = indev->key;
        if(key == LV_KEY_ENTER && g && g->focused) {
            // Whatever is focused at the time of release gets the click.
            lv_obj_t * f = g->focused;
            if(!indev_send(indev, f, LV_EVENT_RELEASED) || !lvgl::is_valid_obj(f)) return;
            indev_send(indev, f, LV_EVENT_CLICKED);
        }
    } else if(pressed && data.key != indev->key) {
        // another key while one is held: report it as a new press
        indev->was_pressed = false;
        // With was_pressed cleared, the call takes the new-press branch and goes no deeper. The
        // key held before gets no release.
        process_keypad(indev, data);
    }
}

void process(lv_indev_t * indev, const lv_indev_data_t & data)
{
    if(indev->type == LV_INDEV_TYPE_POINTER) process_pointer(indev, data);
    else if(indev->type == LV_INDEV_TYPE_KEYPAD) process_keypad(indev, data);
}

void read_timer_cb(lv_timer_t * t)
{
    lv_indev_read(static_cast<lv_indev_t *>(lv_timer_get_user_data(t)));
}

} // namespace

namespace lvgl {

// Keeps devices from holding a dangling pointer. If the button is still down, the rest of the
// press is ignored until release.
void indev_obj_deleted(lv_obj_t * obj)
{
    for(lv_indev_t * i : g_indevs) {
        if(i->act_obj == obj) {
            i->act_obj = nullptr;
            i->wait_release = i->was_pressed;
        }
    }
}

// The devices live on without a display; a press then finds no object.
void indev_display_deleted(lv_display_t * disp)
{
    for(lv_indev_t * i : g_indevs) {
        if(i->disp == disp) {
            i->disp = nullptr;
            i->act_obj = nullptr;
        }
    }
}

void indevs_delete_all()
{
    while(!g_indevs.empty()) lv_indev_delete(g_indevs.back());
}

void groups_delete_all()
{
    while(!g_groups.empty()) lv_group_delete(g_groups.back());
}

void group_obj_deleted(lv_obj_t * obj)
{
    if(obj->group) lv_group_remove_obj(obj);
}

} // namespace lvgl

using namespace lvgl;

extern "C" {

// The device starts on the default display and is polled by its own timer, which carries the
// device as user data.
lv_indev_t * lv_indev_create(void)
{
    lv_indev_t * i = make<lv_indev_t>();
    i->disp = lv_display_get_default();
    i->timer = lv_timer_create(read_timer_cb, LV_DEF_REFR_PERIOD, i);
    g_indevs.push_back(i);
    return i;
}

void lv_indev_delete(lv_indev_t * indev)
{
    if(!indev_valid(indev) || indev->deleting) return;
    indev->deleting = true;
    lv_event_t ev{};
    ev.code = LV_EVENT_DELETE;
    ev.target = indev;
    ev.current_target = indev;
    ev.indev = indev;
    // Callbacks run while the device is still registered and usable; only afterwards are the
    // timer, the registry entry and the memory released.
    send_list(indev->events, ev, indev);
    lv_timer_delete(indev->timer);
    g_indevs.erase(std::find(g_indevs.begin(), g_indevs.end(), indev));
    if(g_active == indev) g_active = nullptr;
    mark_deleted(indev);
    delete indev;
}

// Null starts the walk at the first device. The last device, or one not registered, gives null.
lv_indev_t * lv_indev_get_next(lv_indev_t * indev)
{
    if(!indev) return g_indevs.empty() ? nullptr : g_indevs.front();
    auto it = std::find(g_indevs.begin(), g_indevs.end(), indev);
    if(it == g_indevs.end() || ++it == g_indevs.end()) return nullptr;
    return *it;
}

void lv_indev_set_type(lv_indev_t * indev, lv_indev_type_t t)
{
    if(indev) indev->type = t;
}

lv_indev_type_t lv_indev_get_type(const lv_indev_t * indev)
{
    return indev ? indev->type : LV_INDEV_TYPE_NONE;
}

void lv_indev_set_read_cb(lv_indev_t * indev, lv_indev_read_cb_t read_cb)
{
    if(indev) indev->read_cb = read_cb;
}

lv_indev_read_cb_t lv_indev_get_read_cb(lv_indev_t * indev)
{
    return indev ? indev->read_cb : nullptr;
}

void lv_indev_set_driver_data(lv_indev_t * indev, void * d)
{
    if(indev) indev->driver_data = d;
}

void * lv_indev_get_driver_data(const lv_indev_t * indev)
{
    return indev ? indev->driver_data : nullptr;
}

void lv_indev_set_user_data(lv_indev_t * indev, void * d)
{
    if(indev) indev->user_data = d;
}

void * lv_indev_get_user_data(const lv_indev_t * indev)
{
    return indev ? indev->user_data : nullptr;
}

// In event mode the timer is paused, so the device is read only when lv_indev_read is called
// directly. Other modes let the timer run.
void lv_indev_set_mode(lv_indev_t * indev, lv_indev_mode_t mode)
{
    if(!indev) return;
    indev->mode = mode;
    if(mode == LV_INDEV_MODE_EVENT) lv_timer_pause(indev->timer);
    else lv_timer_resume(indev->timer);
}

lv_indev_mode_t lv_indev_get_mode(const lv_indev_t * indev)
{
    return indev ? indev->mode : LV_INDEV_MODE_NONE;
}

void lv_indev_set_display(lv_indev_t * indev, lv_display_t * disp)
{
    if(indev) indev->disp = disp;
}

lv_display_t * lv_indev_get_display(const lv_indev_t * indev)
{
    return indev ? indev->disp : nullptr;
}

void lv_indev_set_group(lv_indev_t * indev, lv_group_t * group)
{
    if(indev) indev->group = group;
}

lv_group_t * lv_indev_get_group(const lv_indev_t * indev)
{
    return indev ? indev->group : nullptr;
}

// Reads records as long as the callback asks for more, but at most 64 per call, so a callback that
// never stops cannot block the caller.
void lv_indev_read(lv_indev_t * indev)
{
    for(int guard = 0; guard < 64 && indev_valid(indev) && indev->read_cb; ++guard) {
        lv_indev_data_t data{};
        // Prefilled with the last values, so a callback that writes nothing repeats the previous
        // state.
        data.point = indev->point;
        data.state = indev->state;
        data.key = indev->key;
        indev->read_cb(indev, &data);
        // The read callback may have deleted the device; handlers run by process() may too, which
        // the loop condition checks.
        if(!indev_valid(indev)) return;
        process(indev, data);
        if(!data.continue_reading) break;
    }
}

void lv_indev_get_point(const lv_indev_t * indev, lv_point_t * point)
{
    if(!point) return;
    *point = indev ? indev->point : lv_point_t{0, 0};
}

lv_indev_state_t lv_indev_get_state(const lv_indev_t * indev)
{
    return indev ? indev->state : LV_INDEV_STATE_RELEASED;
}

uint32_t lv_indev_get_key(const lv_indev_t * indev)
{
    return indev ? indev->key : 0;
}

lv_indev_t * lv_indev_active(void)
{
    return g_active;
}

lv_obj_t * lv_indev_get_active_obj(void)
{
    return g_active ? g_active->act_obj : nullptr;
}

// A null indev means all devices, and a null obj means whatever is pressed; otherwise only presses
// on obj or its descendants end. A button still held is ignored until release, so no click
// follows.
void lv_indev_reset(lv_indev_t * indev, lv_obj_t * obj)
{
    // A copy, because handlers may create or delete devices during the loop.
    std::vector<lv_indev_t *> list = indev ? std::vector<lv_indev_t *>{indev} : g_indevs;
    for(lv_indev_t * i : list) {
        if(!indev_valid(i)) continue;
        lv_obj_t * o = i->act_obj;
        if(!o || (obj && !is_descendant(o, obj))) continue;
        i->act_obj = nullptr;
        i->wait_release = i->was_pressed;
        set_pressed(o, false);
        // sent even to an object that was just disabled, so it can end its drag
        lv_indev_t * prev = g_active;
        g_active = i;
        send_event_indev(o, LV_EVENT_PRESS_LOST, nullptr, i);
        g_active = indev_valid(prev) ? prev : nullptr;
    }
}

void lv_indev_add_event_cb(lv_indev_t * indev, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data)
{
    if(indev) indev->events.add(event_cb, filter, user_data);
}

// Lays out first, since the search compares coordinates. It starts at obj and looks only
// downwards, so a hidden parent of obj does not matter.
lv_obj_t * lv_indev_search_obj(lv_obj_t * obj, lv_point_t * point)
{
    if(!obj || !point) return nullptr;
    layout_screen_of(obj);
    return hit(obj, *point);
}

lv_group_t * lv_group_create(void)
{
    lv_group_t * g = make<lv_group_t>();
    g_groups.push_back(g);
    return g;
}

// Detaches the member objects and devices before the memory goes, so none of them keeps a pointer
// to the group.
void lv_group_delete(lv_group_t * g)
{
    if(!group_valid(g)) return;
    for(lv_obj_t * o : g->objs) o->group = nullptr;
    for(lv_indev_t * i : g_indevs)
        if(i->group == g) i->group = nullptr;
    if(g_default_group == g) g_default_group = nullptr;
    g_groups.erase(std::find(g_groups.begin(), g_groups.end(), g));
    delete g;
}

void lv_group_set_default(lv_group_t * g)
{
    g_default_group = g;
}

lv_group_t * lv_group_get_default(void)
{
    return g_default_group;
}

// An object belongs to one group at a time and leaves its old one first. The first member of an
// unfocused group gets the focus.
void lv_group_add_obj(lv_group_t * g, lv_obj_t * obj)
{
    if(!group_valid(g) || !is_valid_obj(obj) || obj->group == g) return;
    if(obj->group) lv_group_remove_obj(obj);
    g->objs.push_back(obj);
    obj->group = g;
    if(!g->focused) focus(g, obj);
}

void lv_group_remove_obj(lv_obj_t * obj)
{
    if(!obj || !obj->group) return;
    lv_group_t * g = obj->group;
    // Cleared before the focus moves, so handlers already see the object outside the group.
    obj->group = nullptr;
    auto it = std::find(g->objs.begin(), g->objs.end(), obj);
    if(it == g->objs.end()) return;
    size_t idx = static_cast<size_t>(it - g->objs.begin());
    g->objs.erase(it);
    if(g->focused == obj) {
        // Reset first, so focus() sends no defocus event to the object that is leaving.
        g->focused = nullptr;
        // The successor takes the freed index, or the first place if that was the end: removing B
        // from A, B, C focuses C, and removing C focuses A. If the object is being deleted, only
        // the pointer moves, with no state change or event.
        if(!g->objs.empty() && !obj->deleting) focus(g, g->objs[idx < g->objs.size() ? idx : 0]);
        else if(!g->objs.empty()) g->focused = g->objs[idx < g->objs.size() ? idx : 0];
    }
}

// Drops the focus silently: no defocus event is sent.
void lv_group_remove_all_objs(lv_group_t * g)
{
    if(!group_valid(g)) return;
    for(lv_obj_t * o : g->objs) o->group = nullptr;
    g->objs.clear();
    g->focused = nullptr;
}

void lv_group_focus_obj(lv_obj_t * obj)
{
    if(obj && obj->group) focus(obj->group, obj);
}

void lv_group_focus_next(lv_group_t * g)
{
    if(!group_valid(g) || g->objs.empty()) return;
    auto it = std::find(g->objs.begin(), g->objs.end(), g->focused);
    // Wraps from the last object to the first; with nothing focused it starts at index 0.
    size_t idx = it == g->objs.end() ? 0 : (static_cast<size_t>(it - g->objs.begin()) + 1) % g->objs.size();
    focus(g, g->objs[idx]);
}

void lv_group_focus_prev(lv_group_t * g)
{
    if(!group_valid(g) || g->objs.empty()) return;
    auto it = std::find(g->objs.begin(), g->objs.end(), g->focused);
    size_t n = g->objs.size();
    // Adding n before subtracting keeps the unsigned value from wrapping below zero: index 0 of 3
    // gives (0 + 3 - 1) % 3 = 2.
    size_t idx = it == g->objs.end() ? 0 : (static_cast<size_t>(it - g->objs.begin()) + n - 1) % n;
    focus(g, g->objs[idx]);
}

lv_obj_t * lv_group_get_focused(const lv_group_t * g)
{
    return g ? g->focused : nullptr;
}

uint32_t lv_group_get_obj_count(lv_group_t * g)
{
    return g ? static_cast<uint32_t>(g->objs.size()) : 0;
}

// Sends the value straight to the focused object as a key event, so NEXT and PREV do not move the
// focus here. Without a focused object it reports OK.
lv_result_t lv_group_send_data(lv_group_t * g, uint32_t c)
{
    if(!group_valid(g) || !g->focused) return LV_RESULT_OK;
    return send_event_indev(g->focused, LV_EVENT_KEY, &c, lv_indev_active());
}

lv_group_t * lv_obj_get_group(const lv_obj_t * obj)
{
    return obj ? obj->group : nullptr;
}

// Feeds a state straight into pointer processing, bypassing the read callback and the device type.
void zvl_test_pointer(lv_indev_t * indev, int32_t x, int32_t y, bool pressed)
{
    if(!indev_valid(indev)) return;
    lv_indev_data_t data{};
    data.point = {x, y};
    data.state = pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
    process_pointer(indev, data);
}

// If a press handler deletes the device, the second call sees that and does nothing.
void zvl_test_click(lv_indev_t * indev, int32_t x, int32_t y)
{
    zvl_test_pointer(indev, x, y, true);
    zvl_test_pointer(indev, x, y, false);
}

// Press and release of one key; the device is checked again between them because a key handler may
// delete it.
void zvl_test_key(lv_indev_t * indev, uint32_t key)
{
    if(!indev_valid(indev)) return;
    lv_indev_data_t data{};
    data.key = key;
    data.state = LV_INDEV_STATE_PRESSED;
    process_keypad(indev, data);
    if(!indev_valid(indev)) return;
    data.state = LV_INDEV_STATE_RELEASED;
    process_keypad(indev, data);
}

} // extern "C"
