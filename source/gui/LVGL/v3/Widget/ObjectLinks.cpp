/*
 * Keeps three lists in step with the life of LVGL objects: the watched ones, the callbacks added
 * to them and the fields that point at them. Both addEventCb and hold go through watch, whose
 * DELETE callback leads to forget, so release meets only objects that still exist.
 */
#include "gui/LVGL/v3/Widget/ObjectLinks.hpp"

#include <algorithm>
#include <utility>

namespace GUI::V3 {

ObjectLinks::~ObjectLinks() { release(); }

void ObjectLinks::watch(lv_obj_t* obj) {
    // One onDeleted per object is enough, since forget handles all its entries at once.
    if (!obj || std::find(watched.begin(), watched.end(), obj) != watched.end()) return;
    lv_obj_add_event_cb(obj, onDeleted, LV_EVENT_DELETE, this);
    watched.push_back(obj);
}

void ObjectLinks::addEventCb(lv_obj_t* obj, lv_event_cb_t cb, lv_event_code_t code, void* userData) {
    if (!obj) return;
    watch(obj);
    lv_obj_add_event_cb(obj, cb, code, userData);
    callbacks.push_back({obj, cb, userData});
}

lv_obj_t* ObjectLinks::hold(lv_obj_t*& field, lv_obj_t* obj, std::function<void()> gone) {
    field = obj;
    watch(obj);
    // Entries are keyed by the field's address: when a field is given a new object, the old one's
    // deletion no longer touches it.
    const auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.field == &field; });
    if (it != held.end()) {
        it->obj = obj;
        it->gone = std::move(gone);
    } else {
        held.push_back({&field, obj, std::move(gone)});
    }
    return obj;
}

void ObjectLinks::onDeleted(lv_event_t* e) {
    auto* self = static_cast<ObjectLinks*>(lv_event_get_user_data(e));
    if (self) self->forget(lv_event_get_target_obj(e));
}

void ObjectLinks::forget(lv_obj_t* obj) {
    if (!obj) return;
    // The object takes its callbacks with it.
    watched.erase(std::remove(watched.begin(), watched.end(), obj), watched.end());
    callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(), [&](const Callback& c) { return c.obj == obj; }),
                    callbacks.end());
    // Copied out first, because a gone function may call hold, which can reallocate held during
    // the loop.
    std::vector<std::function<void()>> toRun;
    for (Held& h : held) {
        if (h.obj != obj) continue;
        h.obj = nullptr;
        if (*h.field == obj) *h.field = nullptr;
        if (h.gone) toRun.push_back(h.gone);
    }
    for (auto& f : toRun) f();
}

void ObjectLinks::release() {
    for (const Callback& c : callbacks) lv_obj_remove_event_cb_with_user_data(c.obj, c.cb, c.userData);
    for (lv_obj_t* obj : watched) lv_obj_remove_event_cb_with_user_data(obj, onDeleted, this);
    callbacks.clear();
    watched.clear();
    held.clear();
}

}  // namespace GUI::V3
