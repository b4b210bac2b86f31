#pragma once
// The links of one widget or component to LVGL objects it does not own alone:
// the callbacks it added and the fields that hold objects. It learns from
// LV_EVENT_DELETE that an object is gone, clears the fields that held it and
// drops its callbacks; release removes the callbacks still registered from the
// objects still there. Lives at a fixed address (it is the DELETE callbacks'
// user data). GUI thread only.

#include <functional>
#include <vector>

#include <lvgl.h>

namespace GUI::V3 {

class ObjectLinks {
public:
    ObjectLinks() = default;
    ObjectLinks(const ObjectLinks&) = delete;
    ObjectLinks& operator=(const ObjectLinks&) = delete;
    ~ObjectLinks();

    // lv_obj_add_event_cb, remembered until release or until obj is deleted.
    void addEventCb(lv_obj_t* obj, lv_event_cb_t cb, lv_event_code_t code, void* userData);
    // field := obj; when obj is deleted the field becomes null, then gone runs (when set).
    lv_obj_t* hold(lv_obj_t*& field, lv_obj_t* obj, std::function<void()> gone = {});
    // Removes every callback added here from the objects still there and forgets them all.
    void release();

private:
    struct Callback {
        lv_obj_t* obj;
        lv_event_cb_t cb;
        void* userData;
    };
    struct Held {
        lv_obj_t** field;
        lv_obj_t* obj;
        std::function<void()> gone;
    };

    static void onDeleted(lv_event_t* e);
    void watch(lv_obj_t* obj);
    void forget(lv_obj_t* obj);

    std::vector<lv_obj_t*> watched;  // objects carrying onDeleted
    std::vector<Callback> callbacks;
    std::vector<Held> held;
};

}  // namespace GUI::V3
