// Event order from scripted pointers, hit testing, disabled and hidden objects,
// deletion from inside callbacks and observers, keys through groups.
#include "LvglFixture.hpp"

#include <deque>
#include <string>
#include <vector>

namespace {

// Scripts pointer and key input against a headless widget tree and compares the callbacks that
// ran, in order, with an expected list. Callbacks get a Tag as user data, and record appends
// "id:EVENT" to the one log in the fixture, so entries from different objects can be compared in
// sequence. Deleter and delete_cb destroy objects in the middle of a dispatch, while Panel and
// rebuild do the same from an observer. The library keeps raw pointers to this user data, which
// therefore has to stay alive until lv_deinit in TearDown. The life cycle tests at the end work
// without the fixture.
struct Rec {
    std::vector<std::string> log;
    // Null switches the device check in record off.
    lv_indev_t * want_indev = nullptr;
    // Latches: once an event names the wrong device it stays false for the rest of the test.
    bool indev_ok = true;
};

// Null means "do not log". Callbacks are often registered for LV_EVENT_ALL, so the codes not
// listed here must be filtered out or the expected lists would not match.
const char * name(lv_event_code_t c)
{
    switch(c) {
    case LV_EVENT_PRESSED: return "PRESSED";
    case LV_EVENT_PRESSING: return "PRESSING";
    case LV_EVENT_RELEASED: return "RELEASED";
    case LV_EVENT_CLICKED: return "CLICKED";
    case LV_EVENT_PRESS_LOST: return "PRESS_LOST";
    case LV_EVENT_DELETE: return "DELETE";
    case LV_EVENT_KEY: return "KEY";
    default: return nullptr;
    }
}

struct Tag {
    Rec * rec;
    std::string id;
};

void record(lv_event_t * e)
{
    auto * t = static_cast<Tag *>(lv_event_get_user_data(e));
    const char * n = name(lv_event_get_code(e));
    if(!n) return;
    std::string s = t->id + ":" + n;
    // The key code is part of the entry, so a space is logged as "KEY32".
    if(lv_event_get_code(e) == LV_EVENT_KEY) s += std::to_string(lv_event_get_key(e));
    t->rec->log.push_back(s);
    // DELETE is left out of the device check because it is sent by the deletion of an object and
    // not by a reading of the pointer.
    if(t->rec->want_indev && lv_event_get_code(e) != LV_EVENT_DELETE)
        t->rec->indev_ok = t->rec->indev_ok && lv_event_get_indev(e) == t->rec->want_indev;
}

using Vs = std::vector<std::string>;

// User data for delete_cb: which object to delete, and on which event code.
struct Deleter {
    Rec * rec;
    lv_obj_t * victim;
    lv_event_code_t when;
};

class Input : public LvglTest {
protected:
    void SetUp() override
    {
        LvglTest::SetUp();
        // With no padding on the screen, the positions given to box are also display coordinates,
        // which the scripted pointer positions rely on.
        lv_obj_set_style_pad_all(scr, 0, 0);
    }
    void watch(lv_obj_t * o, Tag & t) { lv_obj_add_event_cb(o, record, LV_EVENT_ALL, &t); }
    // callbacks' user data outlives the objects, which lv_deinit deletes after the test body
    Tag & tag(const char * id)
    {
        // A deque does not move its elements on push_back, so references handed out earlier, and
        // the pointers the library holds, stay valid as more tags are added.
        tags.push_back(Tag{&rec, id});
        return tags.back();
    }
    Deleter & deleter(lv_obj_t * victim, lv_event_code_t when)
    {
        deleters.push_back(Deleter{&rec, victim, when});
        return deleters.back();
    }
    Rec rec;
    std::deque<Tag> tags;
    std::deque<Deleter> deleters;
};

// The five readings map to the log one by one: press, two held readings, then a release that gives
// both RELEASED and CLICKED. The fifth reading repeats the released state and adds nothing.
TEST_F(Input, PressHoldOutsideReleaseGivesTheFullSequence)
{
    lv_obj_t * a = box(scr, 100, 100, 50, 50);
    Tag & ta = tag("a");
    watch(a, ta);
    struct Step {
        int32_t x, y;
        bool pressed;
    } steps[] = {{120, 120, true}, {125, 120, true}, {400, 400, true}, {400, 400, false}, {400, 400, false}};
    for(const Step & s : steps) zvl_test_pointer(pointer, s.x, s.y, s.pressed);
    // the press stays with the object while the pointer is outside it
    EXPECT_EQ(rec.log, (Vs{"a:PRESSED", "a:PRESSING", "a:PRESSING", "a:RELEASED", "a:CLICKED"}));
    // The device still reports the last scripted position, not the last point inside the object.
    lv_point_t p;
    lv_indev_get_point(pointer, &p);
    EXPECT_EQ(p.x, 400);
}

TEST_F(Input, SecondPointerDeviceIsReportedAsTheEventsDevice)
{
    lv_obj_t * a = box(scr, 100, 100, 50, 50);
    Tag & ta = tag("a");
    watch(a, ta);
    lv_indev_t * right = lv_indev_create();
    lv_indev_set_type(right, LV_INDEV_TYPE_POINTER);
    // From here on record compares each event's device with the second pointer, so an event
    // credited to the fixture's first pointer would clear indev_ok.
    rec.want_indev = right;
    zvl_test_click(right, 110, 110);
    EXPECT_EQ(rec.log, (Vs{"a:PRESSED", "a:RELEASED", "a:CLICKED"}));
    EXPECT_TRUE(rec.indev_ok);
    // each device keeps its own pressed object
    rec.want_indev = nullptr;
    // The first pointer holds "a" while the second presses and releases on the bare screen. If the
    // devices shared one pressed object, the second release would end or redirect the press, and
    // "a" would miss its RELEASED or CLICKED.
    rec.log.clear();
    zvl_test_pointer(pointer, 110, 110, true);
    zvl_test_pointer(right, 300, 300, true);
    zvl_test_pointer(right, 300, 300, false);
    zvl_test_pointer(pointer, 110, 110, false);
    EXPECT_EQ(rec.log, (Vs{"a:PRESSED", "a:RELEASED", "a:CLICKED"}));
}

TEST_F(Input, HitTestingTable)
{
    lv_obj_t * parent = box(scr, 0, 0, 300, 300);
    lv_obj_t * deep = box(parent, 10, 10, 100, 100);
    lv_obj_t * deeper = box(deep, 10, 10, 40, 40);
    lv_obj_t * label = lv_label_create(deeper); // not clickable: transparent
    lv_label_set_text(label, "x");
    // Covers x from 100 to 199 on the display, while deep ends at 109.
    lv_obj_t * overflow = box(deep, 90, 0, 100, 20); // sticks out of deep
    lv_obj_t * under = box(parent, 200, 200, 50, 50);
    lv_obj_t * over = box(parent, 200, 200, 50, 50); // later sibling is on top
    lv_obj_t * hidden = box(parent, 150, 0, 40, 40);
    lv_obj_add_flag(hidden, LV_OBJ_FLAG_HIDDEN);
    lv_obj_t * disabled = box(parent, 150, 150, 30, 30);
    lv_obj_add_state(disabled, LV_STATE_DISABLED);
    lv_obj_t * passive = box(parent, 0, 250, 40, 40);
    lv_obj_remove_flag(passive, LV_OBJ_FLAG_CLICKABLE);
    (void)under;

    // Children are hit only inside their parent: (105,15) lies in both deep and overflow and finds
    // overflow, but (150,15) is beyond deep's right edge and falls to parent although overflow
    // covers it. At (155,155) the disabled object is still returned, so it shields its parent,
    // while the hidden and the non-clickable ones let the point through.
    struct Case {
        int32_t x, y;
        lv_obj_t * want;
    } cases[] = {
        {25, 25, deeper},  {15, 15, deep},     {105, 15, overflow}, {150, 15, parent},
        {210, 210, over},  {160, 10, parent},  {155, 155, disabled}, {5, 255, parent},
        {700, 400, scr},
    };
    for(const Case & c : cases) {
        lv_point_t p{c.x, c.y};
        EXPECT_EQ(lv_indev_search_obj(scr, &p), c.want) << c.x << "," << c.y;
    }
}

// Disabled and hidden differ: a disabled object swallows the click, so the parent's log stays
// empty too, while a hidden one leaves the click to whatever lies behind it.
TEST_F(Input, DisabledAndHiddenObjectsGetNothingAndNeitherDoParents)
{
    lv_obj_t * parent = box(scr, 0, 0, 300, 300);
    lv_obj_t * dis = box(parent, 10, 10, 50, 50);
    lv_obj_t * hid = box(parent, 100, 10, 50, 50);
    Tag & tp = tag("parent");
    Tag & td = tag("dis");
    Tag & th = tag("hid");
    watch(parent, tp);
    watch(dis, td);
    watch(hid, th);
    lv_obj_add_state(dis, LV_STATE_DISABLED);
    lv_obj_add_flag(hid, LV_OBJ_FLAG_HIDDEN);
    zvl_test_click(pointer, 20, 20);
    EXPECT_TRUE(rec.log.empty());
    zvl_test_click(pointer, 110, 20); // falls through the hidden object
    EXPECT_EQ(rec.log, (Vs{"parent:PRESSED", "parent:RELEASED", "parent:CLICKED"}));

    // hiding the pressed object loses the press: no click afterwards
    rec.log.clear();
    lv_obj_remove_flag(hid, LV_OBJ_FLAG_HIDDEN);
    zvl_test_pointer(pointer, 110, 20, true);
    lv_obj_add_flag(hid, LV_OBJ_FLAG_HIDDEN);
    // The object was hidden between two readings, so the loss is noticed at this one and sent as
    // PRESS_LOST. The release that follows finds no pressed object, and the parent does not
    // inherit the press either.
    zvl_test_pointer(pointer, 110, 20, true);
    zvl_test_pointer(pointer, 110, 20, false);
    EXPECT_EQ(rec.log, (Vs{"hid:PRESSED", "hid:PRESS_LOST"}));
}


void delete_cb(lv_event_t * e)
{
    auto * d = static_cast<Deleter *>(lv_event_get_user_data(e));
    // The code is checked because the callback may be registered for LV_EVENT_ALL, and a null
    // victim means the deletion has already been done.
    if(lv_event_get_code(e) != d->when || !d->victim) return;
    d->rec->log.push_back("delete");
    lv_obj_t * v = d->victim;
    // Cleared before the delete, because lv_obj_delete sends events itself and can call this
    // function again when the victim carries it. The Deleter lives in the fixture, so it stays
    // valid after the object is gone.
    d->victim = nullptr;
    lv_obj_delete(v);
}

// Each case deletes the object at a later stage of the click. Events of later stages must then be
// missing: deletion on PRESSED leaves neither RELEASED nor CLICKED in the list.
TEST_F(Input, CallbackDeletesItsOwnTarget)
{
    struct Case {
        lv_event_code_t when;
        Vs want;
    } cases[] = {
        {LV_EVENT_PRESSED, {"a:PRESSED", "delete", "a:DELETE", "c:DELETE"}},
        {LV_EVENT_RELEASED, {"a:PRESSED", "a:RELEASED", "delete", "a:DELETE", "c:DELETE"}},
        {LV_EVENT_CLICKED, {"a:PRESSED", "a:RELEASED", "a:CLICKED", "delete", "a:DELETE", "c:DELETE"}},
    };
    for(const Case & k : cases) {
        rec.log.clear();
        lv_obj_t * a = box(scr, 100, 100, 50, 50);
        lv_obj_t * c = box(a, 0, 0, 10, 10);
        lv_obj_remove_flag(c, LV_OBJ_FLAG_CLICKABLE);
        Tag & ta = tag("a");
        Tag & tc = tag("c");
        Tag & tafter = tag("after");
        Deleter & d = deleter(a, k.when);
        // The order of registration matters: the logging callback runs before the deleting one, so
        // the triggering event appears in the log ahead of "delete", and the "after" callback
        // comes last to show that dispatch stops.
        watch(a, ta);
        lv_obj_add_event_cb(a, delete_cb, LV_EVENT_ALL, &d);
        lv_obj_add_event_cb(a, record, k.when, &tafter); // must not run after the delete
        watch(c, tc);
        zvl_test_click(pointer, 120, 120);
        EXPECT_EQ(rec.log, k.want) << name(k.when);
        EXPECT_FALSE(lv_obj_is_valid(a));
        lv_point_t p{120, 120};
        // The spot now belongs to the screen, so the deleted object is out of the tree and cannot
        // be found by the next press.
        EXPECT_EQ(lv_indev_search_obj(scr, &p), scr);
    }
}

// The object being clicked survives here, so its remaining callbacks must still run: "a:CLICKED"
// comes after the DELETE entries of the other subtree.
TEST_F(Input, CallbackDeletesAnotherSubtreeAndSiblingCallbacksStillRun)
{
    lv_obj_t * a = box(scr, 0, 0, 50, 50);
    lv_obj_t * other = box(scr, 200, 0, 50, 50);
    lv_obj_t * inner = box(other, 0, 0, 10, 10);
    Tag & ta = tag("a");
    Tag & to = tag("other");
    Tag & ti = tag("inner");
    Deleter & d = deleter(other, LV_EVENT_CLICKED);
    lv_obj_add_event_cb(a, delete_cb, LV_EVENT_CLICKED, &d);
    lv_obj_add_event_cb(a, record, LV_EVENT_CLICKED, &ta);
    watch(other, to);
    watch(inner, ti);
    zvl_test_click(pointer, 10, 10);
    EXPECT_EQ(rec.log, (Vs{"delete", "other:DELETE", "inner:DELETE", "a:CLICKED"}));
    EXPECT_FALSE(lv_obj_is_valid(inner));
}

TEST_F(Input, DeletingTheParentOfThePressedObjectDropsThePress)
{
    lv_obj_t * parent = box(scr, 0, 0, 100, 100);
    lv_obj_t * a = box(parent, 0, 0, 50, 50);
    Tag & ta = tag("a");
    watch(a, ta);
    zvl_test_pointer(pointer, 10, 10, true);
    // The deletion happens between two readings, outside a callback, and takes the pressed child
    // along with its parent. The device must forget the child: the held reading and the release
    // add nothing, not even PRESS_LOST.
    lv_obj_delete(parent);
    zvl_test_pointer(pointer, 10, 10, true);
    zvl_test_pointer(pointer, 10, 10, false);
    EXPECT_EQ(rec.log, (Vs{"a:PRESSED", "a:DELETE"}));
}

// The root stays while its tiles are replaced. The counter also supplies the value for each new
// tile subject.
struct Panel {
    lv_obj_t * root = nullptr;
    lv_subject_t tile_subject{};
    int rebuilds = 0;
};

// Does nothing, since the test is about the lifetime of the binding between tile and subject and
// not about values.
void tile_observer(lv_observer_t *, lv_subject_t *) {}

void rebuild(lv_observer_t * o, lv_subject_t *)
{
    auto * p = static_cast<Panel *>(lv_observer_get_user_data(o));
    // drop the previous tiles (objects with bound observers) and their subject, build new ones
    lv_obj_clean(p->root);
    lv_subject_deinit(&p->tile_subject);
    lv_subject_init_int(&p->tile_subject, p->rebuilds++);
    for(int i = 0; i < 3; ++i) {
        lv_obj_t * tile = lv_obj_create(p->root);
        lv_subject_add_observer_obj(&p->tile_subject, tile_observer, tile, nullptr);
    }
}

TEST_F(Input, ObserverDeletesObjectsWithBoundObservers)
{
    lv_subject_t selection;
    lv_subject_init_int(&selection, 0);
    Panel p;
    p.root = lv_obj_create(scr);
    lv_subject_add_observer(&selection, rebuild, &p);
    for(int v = 1; v < 4; ++v) lv_subject_set_int(&selection, v);
    // Adding the observer calls it once straight away, and the values 1, 2 and 3 each call it
    // again, which makes four. The child count stays at 3 because each rebuild clears the previous
    // tiles.
    EXPECT_EQ(p.rebuilds, 4);
    EXPECT_EQ(lv_obj_get_child_count(p.root), 3u);
    lv_obj_delete(p.root); // removes the bound observers; the subject stays usable
    // Notifying after the tiles are gone shows that no observer of a deleted object is left in the
    // list, as it would be called here with a dead target.
    lv_subject_notify(&p.tile_subject);
    lv_subject_deinit(&p.tile_subject);
    lv_subject_deinit(&selection);
}

TEST_F(Input, KeysReachTheFocusedObjectsHandlersInOrder)
{
    // A null parent creates a new screen. It is loaded so that the click at the end lands on its
    // child and not on the fixture's first screen.
    lv_obj_t * screen_obj = lv_obj_create(nullptr);
    lv_screen_load(screen_obj);
    lv_obj_t * other = box(screen_obj, 0, 0, 50, 50);
    Tag & t1 = tag("bar");
    Tag & t2 = tag("save");
    Tag & to = tag("other");
    // Two callbacks on the same object, told apart by their tags; each key must reach both, in the
    // order they were added.
    lv_obj_add_event_cb(screen_obj, record, LV_EVENT_KEY, &t1);
    lv_obj_add_event_cb(screen_obj, record, LV_EVENT_KEY, &t2);
    lv_obj_add_event_cb(other, record, LV_EVENT_KEY, &to);
    lv_group_t * g = lv_group_create();
    lv_group_add_obj(g, screen_obj);
    lv_group_add_obj(g, other); // not focused: the first one added is
    EXPECT_EQ(lv_group_get_focused(g), screen_obj);
    lv_indev_t * kb = lv_indev_create();
    lv_indev_set_type(kb, LV_INDEV_TYPE_KEYPAD);
    lv_indev_set_group(kb, g);
    zvl_test_key(kb, ' ');
    zvl_test_key(kb, 's');
    // The codes are the character values, 32 for the space and 115 for 's'. There is no "other"
    // entry because keys go to the focused object alone.
    EXPECT_EQ(rec.log, (Vs{"bar:KEY32", "save:KEY32", "bar:KEY115", "save:KEY115"}));

    // clicking an object outside the group leaves the focus alone
    lv_group_remove_obj(other);
    zvl_test_click(pointer, 10, 10);
    EXPECT_EQ(lv_group_get_focused(g), screen_obj);
}

// Removes a later callback from the object whose event is being dispatched, so the list of
// callbacks changes while it is being walked.
void remove_next(lv_event_t * e)
{
    auto * t = static_cast<Tag *>(lv_event_get_user_data(e));
    t->rec->log.push_back("remover");
    lv_obj_remove_event_cb(lv_event_get_target_obj(e), record);
}

// The removed callback must be skipped already in the click that removes it, hence no "a:CLICKED"
// at all. The second "remover" shows that the removing callback itself stays registered.
TEST_F(Input, CallbackRemovedDuringDispatchIsNotCalled)
{
    lv_obj_t * a = box(scr, 0, 0, 50, 50);
    Tag & tr = tag("r");
    Tag & ta = tag("a");
    lv_obj_add_event_cb(a, remove_next, LV_EVENT_CLICKED, &tr);
    lv_obj_add_event_cb(a, record, LV_EVENT_CLICKED, &ta);
    zvl_test_click(pointer, 10, 10);
    zvl_test_click(pointer, 10, 10);
    EXPECT_EQ(rec.log, (Vs{"remover", "remover"}));
}

// Serves as a second callback address beside record, so that lookups by callback and by user data
// can be told apart.
void noop(lv_event_t *) {}

TEST_F(Input, DeletingAParentSendsDeleteToItAndEveryDescendantAndListsCallbacks)
{
    lv_obj_t * parent = box(scr, 0, 0, 100, 100);
    lv_obj_t * child = box(parent, 0, 0, 50, 50);
    lv_obj_t * grandchild = box(child, 0, 0, 10, 10);
    lv_obj_t * sibling = box(parent, 50, 0, 50, 50);
    watch(parent, tag("p"));
    watch(child, tag("c"));
    watch(grandchild, tag("g"));
    watch(sibling, tag("s"));
    int other = 0;
    // The integer is never read; its address is just a distinct user data value. The same callback
    // is added twice, with different data and event codes.
    lv_obj_add_event_cb(child, noop, LV_EVENT_CLICKED, &other);
    lv_obj_add_event_cb(child, noop, LV_EVENT_SIZE_CHANGED, &rec);

    // the callbacks in the order added, as callback and user data
    ASSERT_EQ(lv_obj_get_event_count(child), 3u);
    EXPECT_EQ(lv_event_dsc_get_cb(lv_obj_get_event_dsc(child, 0)), &record);
    EXPECT_EQ(lv_event_dsc_get_user_data(lv_obj_get_event_dsc(child, 1)), &other);
    EXPECT_EQ(lv_event_dsc_get_cb(lv_obj_get_event_dsc(child, 2)), &noop);
    // Index 3 is one past the last of the three entries and gives null, not an error. The null
    // checks further down show that such a result can be passed straight to the descriptor
    // getters.
    EXPECT_EQ(lv_obj_get_event_dsc(child, 3), nullptr);
    // Callback and user data must both match, so one of the two noop entries is removed. The other
    // moves from index 2 to index 1, which means indexes taken before a removal no longer hold.
    EXPECT_EQ(lv_obj_remove_event_cb_with_user_data(child, noop, &other), 1u);
    ASSERT_EQ(lv_obj_get_event_count(child), 2u);
    EXPECT_EQ(lv_event_dsc_get_user_data(lv_obj_get_event_dsc(child, 1)), &rec);
    EXPECT_EQ(lv_event_dsc_get_cb(nullptr), nullptr);
    EXPECT_EQ(lv_event_dsc_get_user_data(nullptr), nullptr);

    // the object first, then its children in order, each before its own children
    lv_obj_delete(parent);
    // Depth first: the grandchild is reported before the sibling, because a child's whole subtree
    // is finished before the next child starts.
    EXPECT_EQ(rec.log, (Vs{"p:DELETE", "c:DELETE", "g:DELETE", "s:DELETE"}));
    EXPECT_FALSE(lv_obj_is_valid(grandchild));
}

// Counts the DELETE callbacks, so that both a missing and a repeated call show up.
struct QuitHook {
    int deletes = 0;
    int indev_deletes = 0;
};

void on_disp_delete(lv_event_t * e)
{
    static_cast<QuitHook *>(lv_event_get_user_data(e))->deletes++;
}

void on_indev_delete(lv_event_t * e)
{
    auto * q = static_cast<QuitHook *>(lv_event_get_user_data(e));
    q->indev_deletes++;
    // The device is still usable while its DELETE callback runs, so an owner can detach its driver
    // data here.
    lv_indev_set_driver_data(static_cast<lv_indev_t *>(lv_event_get_target(e)), nullptr);
}

// Uses no fixture because lv_deinit itself is under test and TearDown would run it a second time.
TEST(LvglLifeCycle, DeinitDeletesDisplaysAndDevicesWithTheirCallbacks)
{
    lv_init();
    QuitHook q;
    lv_display_t * d = lv_display_create(320, 240);
    lv_display_add_event_cb(d, on_disp_delete, LV_EVENT_DELETE, &q);
    lv_indev_t * i = lv_indev_create();
    lv_indev_add_event_cb(i, on_indev_delete, LV_EVENT_DELETE, &q);
    // Gives the teardown a live object on the screen to clean up along with the display and the
    // device.
    lv_obj_create(lv_screen_active());
    EXPECT_NE(lv_timer_handler(), LV_NO_TIMER_READY);
    // The counter object q is a local that the callbacks write to from inside this call, so it
    // must outlive it.
    lv_deinit();
    EXPECT_EQ(q.deletes, 1);
    EXPECT_EQ(q.indev_deletes, 1);
    EXPECT_EQ(lv_display_get_default(), nullptr);
    EXPECT_EQ(lv_indev_get_next(nullptr), nullptr);
}

TEST(LvglLifeCycle, FailedAllocationAssertIsFatal)
{
    void * p = nullptr;
    // The statement runs in a child process, so the abort does not end the test program. The text
    // is a pattern looked for in the child's error output.
    EXPECT_DEATH(LV_ASSERT_MALLOC(p), "out of memory");
    void * q = lv_malloc_zeroed(6);
    ASSERT_NE(q, nullptr);
    // Index 5 is the last of the six bytes. As 6 is not a multiple of four, clearing whole 32-bit
    // words only would miss it.
    EXPECT_EQ(static_cast<unsigned char *>(q)[5], 0);
    lv_free(q);
}

} // namespace
