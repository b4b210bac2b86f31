// Subjects and observers. Observers may remove observers, or deinit subjects,
// from inside a notification: every running notification is a frame on a
// stack, and removing an observer moves any frame's cursor past it.
#include "lv_private.hpp"

#include <cstdint>

// A node in its subject's doubly linked list. If it has a target, that object's bound_observers
// points to it as well, so it must be freed through unlink, which clears both places.
struct lv_observer_t {
    lv_subject_t * subject = nullptr;
    lv_observer_cb_t cb = nullptr;
    void * user_data = nullptr;
    lv_observer_t * prev = nullptr;
    lv_observer_t * next = nullptr;
    // Taken from the rising g_serial; it tells a running notification which observers are younger
    // than itself.
    uint64_t serial = 0;
    lv_obj_t * target = nullptr; // removed automatically when this object is deleted
};

namespace {

// Lives on the call stack of a running notification or of an observer's first call. The outer
// links let unlink and deinit reach all the calls in progress, however deeply they are nested.
struct Frame {
    lv_subject_t * subject;
    lv_observer_t * next;    // cursor: the observer to call next
    lv_observer_t * watch;   // cleared when this observer is removed
    uint64_t last_serial;    // observers added later are not called in this pass
    bool gone;               // the subject was deinitialised
    Frame * outer;
};

// Innermost running frame, or null when no callback is running. There is no lock, so subjects and
// observers have to be used from one thread.
Frame * g_frames = nullptr;
uint64_t g_serial = 0;

// Pushes the frame and pops it on every way out of the scope. Declare it after the frame it refers
// to, so that it is destroyed first.
struct FrameGuard {
    Frame & f;
    explicit FrameGuard(Frame & frame) : f(frame)
    {
        f.outer = g_frames;
        g_frames = &f;
    }
    ~FrameGuard() { g_frames = f.outer; }
};

bool valid(const lv_subject_t * s)
{
    return s && s->type != LV_SUBJECT_TYPE_INVALID;
}

// The single place where an observer is freed. The order matters: frames, target and neighbours
// are corrected while o can still be read, and the delete comes last.
void unlink(lv_observer_t * o)
{
    for(Frame * f = g_frames; f; f = f->outer) {
        // With observers A, B, C and A's callback running, the cursor is at B; removing B moves it
        // to C, so the loop does not step onto freed memory.
        if(f->next == o) f->next = o->next;
        if(f->watch == o) f->watch = nullptr;
    }
    // The target must forget the observer too, or deleting the object later would free it a second
    // time.
    if(o->target) {
        auto & v = o->target->bound_observers;
        for(size_t i = 0; i < v.size(); ++i)
            if(v[i] == o) {
                v.erase(v.begin() + static_cast<long>(i));
                break;
            }
    }
    lv_subject_t * s = o->subject;
    if(o->prev) o->prev->next = o->next;
    else s->observers_first = o->next;
    if(o->next) o->next->prev = o->prev;
    else s->observers_last = o->prev;
    delete o;
}

// Overwrites the list heads without freeing nodes, so a subject that still has observers must go
// through lv_subject_deinit first. Both values start equal, so the previous value is defined
// before the first change.
void init(lv_subject_t * s, lv_subject_type_t type, lv_subject_value_t v)
{
    if(!s) return;
    s->observers_first = nullptr;
    s->observers_last = nullptr;
    s->value = v;
    s->prev_value = v;
    s->type = type;
    s->user_data = nullptr;
}

} // namespace

extern "C" {

void lv_subject_init_int(lv_subject_t * subject, int32_t value)
{
    lv_subject_value_t v{};
    v.num = value;
    init(subject, LV_SUBJECT_TYPE_INT, v);
}

void lv_subject_set_int(lv_subject_t * subject, int32_t value)
{
    if(!subject || subject->type != LV_SUBJECT_TYPE_INT) return;
    // No change means no notification, which also ends the loop when two observers write the same
    // value back to each other.
    if(subject->value.num == value) return;
    // Both values are in place before the observers run: going from 5 to 7, a callback reads 7 as
    // current and 5 as previous. If a callback sets another value, a nested notification runs to
    // its end first, and the observers left in the outer one then read the newest value.
    subject->prev_value.num = subject->value.num;
    subject->value.num = value;
    lv_subject_notify(subject);
}

int32_t lv_subject_get_int(lv_subject_t * subject)
{
    // A null subject or one of another type reads as 0, which cannot be told apart from a stored
    // 0.
    return subject && subject->type == LV_SUBJECT_TYPE_INT ? subject->value.num : 0;
}

int32_t lv_subject_get_previous_int(lv_subject_t * subject)
{
    return subject && subject->type == LV_SUBJECT_TYPE_INT ? subject->prev_value.num : 0;
}

void lv_subject_init_pointer(lv_subject_t * subject, void * value)
{
    lv_subject_value_t v{};
    v.pointer = value;
    init(subject, LV_SUBJECT_TYPE_POINTER, v);
}

void lv_subject_set_pointer(lv_subject_t * subject, void * ptr)
{
    if(!subject || subject->type != LV_SUBJECT_TYPE_POINTER) return;
    if(subject->value.pointer == ptr) return;
    subject->prev_value.pointer = subject->value.pointer;
    subject->value.pointer = ptr;
    lv_subject_notify(subject);
}

const void * lv_subject_get_pointer(lv_subject_t * subject)
{
    return subject && subject->type == LV_SUBJECT_TYPE_POINTER ? subject->value.pointer : nullptr;
}

const void * lv_subject_get_previous_pointer(lv_subject_t * subject)
{
    return subject && subject->type == LV_SUBJECT_TYPE_POINTER ? subject->prev_value.pointer : nullptr;
}

void lv_subject_init_color(lv_subject_t * subject, lv_color_t color)
{
    lv_subject_value_t v{};
    v.color = color;
    init(subject, LV_SUBJECT_TYPE_COLOR, v);
}

void lv_subject_set_color(lv_subject_t * subject, lv_color_t color)
{
    if(!subject || subject->type != LV_SUBJECT_TYPE_COLOR) return;
    if(lv_color_eq(subject->value.color, color)) return;
    subject->prev_value.color = subject->value.color;
    subject->value.color = color;
    lv_subject_notify(subject);
}

lv_color_t lv_subject_get_color(lv_subject_t * subject)
{
    return subject && subject->type == LV_SUBJECT_TYPE_COLOR ? subject->value.color : lv_color_black();
}

// Calls the observers in the order they were added. Can also be called directly to repeat the
// current value without changing it.
void lv_subject_notify(lv_subject_t * subject)
{
    if(!valid(subject)) return;
    // Records the serial at the start: if it is 4, an observer added by a callback gets 5 and is
    // passed over here. It has already had its own first call from lv_subject_add_observer_obj.
    Frame f{subject, subject->observers_first, nullptr, g_serial, false, nullptr};
    FrameGuard guard(f);
    // After a deinit inside a callback the loop ends without reading the subject again, so the
    // callback's owner may have released it.
    while(!f.gone && f.next) {
        lv_observer_t * o = f.next;
        // Moves on before the call, because the callback may remove o and free it.
        f.next = o->next;
        if(o->serial > f.last_serial || !o->cb) continue;
        o->cb(o, subject);
    }
}

// Running notifications are told to stop before the observers are freed. Afterwards the type is
// invalid, so the setters, notify and a second deinit do nothing until a new init.
void lv_subject_deinit(lv_subject_t * subject)
{
    if(!valid(subject)) return;
    for(Frame * f = g_frames; f; f = f->outer)
        if(f->subject == subject) f->gone = true;
    while(subject->observers_first) unlink(subject->observers_first);
    subject->type = LV_SUBJECT_TYPE_INVALID;
}

lv_observer_t * lv_subject_add_observer(lv_subject_t * subject, lv_observer_cb_t observer_cb, void * user_data)
{
    return lv_subject_add_observer_obj(subject, observer_cb, nullptr, user_data);
}

lv_observer_t * lv_subject_add_observer_obj(lv_subject_t * subject, lv_observer_cb_t observer_cb, lv_obj_t * obj,
                                            void * user_data)
{
    if(!subject) return nullptr;
    lv_observer_t * o = lvgl::make<lv_observer_t>();
    o->target = obj;
    if(obj) obj->bound_observers.push_back(o);
    o->subject = subject;
    o->cb = observer_cb;
    o->user_data = user_data;
    // Appending at the tail with a rising serial keeps the list sorted by age.
    o->serial = ++g_serial;
    o->prev = subject->observers_last;
    if(subject->observers_last) subject->observers_last->next = o;
    else subject->observers_first = o;
    subject->observers_last = o;

    // A new observer is called at once with the current value, so it needs no separate initial
    // update.
    if(observer_cb) {
        // The observer may remove itself from its first call: then the caller gets NULL.
        Frame f{subject, nullptr, o, g_serial, false, nullptr};
        FrameGuard guard(f);
        observer_cb(o, subject);
        // o may be freed by now and must not be read; the watch in the frame, cleared by unlink,
        // tells. A deinit of the subject in the callback gives null in the same way.
        if(!f.watch) return nullptr;
    }
    return o;
}

void lv_observer_remove(lv_observer_t * observer)
{
    if(observer) unlink(observer);
}

void * lv_observer_get_user_data(const lv_observer_t * observer)
{
    return observer ? observer->user_data : nullptr;
}

lv_obj_t * lv_observer_get_target_obj(const lv_observer_t * observer)
{
    return observer ? observer->target : nullptr;
}

void * lv_observer_get_target(const lv_observer_t * observer)
{
    return observer ? observer->target : nullptr;
}

lv_subject_t * lv_observer_get_subject(const lv_observer_t * observer)
{
    return observer ? observer->subject : nullptr;
}

} // extern "C"

namespace lvgl {

// unlink takes the observer out of bound_observers, so the list shrinks with each turn and the
// loop ends.
void observers_obj_deleted(lv_obj_t * obj)
{
    while(!obj->bound_observers.empty()) unlink(obj->bound_observers.back());
}

} // namespace lvgl
