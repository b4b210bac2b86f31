// Subject and observer rules: change-only set, unconditional notify, immediate
// first call, order, and removal or deinit from inside a notification.
#include <gtest/gtest.h>

#include "lvgl.h"

#include <string>
#include <vector>

namespace {

// Collects the callbacks in the order they ran, so one comparison checks count, order and values.
struct Log {
    std::vector<std::string> calls;
};

// User data for record(). The observer keeps the pointer, so the object must live as long as the
// observer does.
struct Tagged {
    Log * log;
    std::string tag;
};

// Appends the tag and the current value, for example "a:3".
void record(lv_observer_t * o, lv_subject_t * s)
{
    auto * t = static_cast<Tagged *>(lv_observer_get_user_data(o));
    t->log->calls.push_back(t->tag + ":" + std::to_string(lv_subject_get_int(s)));
}

// Starts and stops LVGL around each test. The subjects are locals of the tests, so they are
// deinitialised before the test returns.
class Subject : public ::testing::Test {
protected:
    void SetUp() override { lv_init(); }
    void TearDown() override { lv_deinit(); }
    Log log;
};

TEST_F(Subject, SetIntNotifiesOnlyOnChangeNotifyAlways)
{
    lv_subject_t s;
    lv_subject_init_int(&s, 3);
    Tagged a{&log, "a"};
    ASSERT_NE(lv_subject_add_observer(&s, record, &a), nullptr);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:3"})); // called at once

    lv_subject_set_int(&s, 3);
    EXPECT_EQ(log.calls.size(), 1u);
    lv_subject_set_int(&s, 5);
    EXPECT_EQ(lv_subject_get_previous_int(&s), 3);
    lv_subject_notify(&s);
    // The value is already 5, so this adds no entry; the second "a:5" comes from the notify above.
    lv_subject_set_int(&s, 5);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:3", "a:5", "a:5"}));
    lv_subject_deinit(&s);
}

TEST_F(Subject, ObserversRunInRegistrationOrder)
{
    lv_subject_t s;
    lv_subject_init_int(&s, -1);
    Tagged a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    lv_subject_add_observer(&s, record, &a);
    lv_subject_add_observer(&s, record, &b);
    lv_observer_t * oc = lv_subject_add_observer(&s, record, &c);
    // Drops the three entries made by the immediate first calls.
    log.calls.clear();
    lv_subject_set_int(&s, 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:0", "b:0", "c:0"}));
    lv_observer_remove(oc);
    log.calls.clear();
    lv_subject_notify(&s);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:0", "b:0"}));
    lv_subject_deinit(&s);
}

TEST_F(Subject, ZeroInitialisedSubjectIsInert)
{
    lv_subject_t s{};
    lv_subject_set_int(&s, 4);
    lv_subject_notify(&s);
    lv_subject_deinit(&s);
    EXPECT_EQ(lv_subject_get_int(&s), 0);
    // Wrong-type setters are ignored too.
    lv_subject_t p;
    int x = 0;
    lv_subject_init_pointer(&p, &x);
    // Setting an integer on a pointer subject must leave the stored pointer intact.
    lv_subject_set_int(&p, 9);
    EXPECT_EQ(lv_subject_get_pointer(&p), &x);
    lv_subject_deinit(&p);
}

// An observer that, like a panel rebuilding its tiles, removes the observers
// of other subjects and deinits them, and removes a later observer of its own subject.
struct Rebuilder {
    Log * log;
    lv_subject_t * tiles;
    // Stays 0 until the tiles are initialised, so that the first call of rebuild() does not touch
    // them.
    int ntiles;
    // Handles that rebuild() removes and then clears, so that another run cannot remove them
    // twice.
    std::vector<lv_observer_t *> tile_obs;
    lv_observer_t * later = nullptr;
    lv_observer_t * self = nullptr;
    bool remove_self = false;
};

void rebuild(lv_observer_t * o, lv_subject_t *)
{
    auto * r = static_cast<Rebuilder *>(lv_observer_get_user_data(o));
    r->log->calls.push_back("rebuild");
    // Observers go before their subjects: deinitialising a subject frees its observers and would
    // leave these handles dangling.
    for(lv_observer_t * t : r->tile_obs) lv_observer_remove(t);
    r->tile_obs.clear();
    for(int i = 0; i < r->ntiles; ++i) lv_subject_deinit(&r->tiles[i]);
    if(r->later) {
        lv_observer_remove(r->later);
        r->later = nullptr;
    }
    // Comes last, because o is gone afterwards. The Rebuilder belongs to the test and stays valid.
    if(r->remove_self) lv_observer_remove(o);
}

TEST_F(Subject, ObserverRemovesOthersAndDeinitsSubjectsDuringNotification)
{
    lv_subject_t top;
    lv_subject_init_int(&top, 0);
    lv_subject_t tiles[2];
    Tagged t0{&log, "t0"}, t1{&log, "t1"}, after{&log, "after"}, later{&log, "later"};
    Rebuilder r{&log, tiles, 0, {}, nullptr, nullptr, false};

    // Calls rebuild() at once, before the tiles are initialised. With no tiles, no handles and
    // remove_self false it only logs.
    r.self = lv_subject_add_observer(&top, rebuild, &r);
    for(int i = 0; i < 2; ++i) lv_subject_init_int(&tiles[i], i);
    r.tile_obs.push_back(lv_subject_add_observer(&tiles[0], record, &t0));
    r.tile_obs.push_back(lv_subject_add_observer(&tiles[1], record, &t1));
    r.later = lv_subject_add_observer(&top, record, &later);
    lv_subject_add_observer(&top, record, &after);
    log.calls.clear();

    r.ntiles = 2;
    r.remove_self = true;
    // The order on top is rebuild, later, after. The first removes the second and itself while the
    // list is being walked, and the walk must still reach the third.
    lv_subject_set_int(&top, 1);
    // "later" was removed before its turn; "after" still runs.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"rebuild", "after:1"}));

    log.calls.clear();
    lv_subject_set_int(&tiles[0], 7); // deinitialised: inert
    lv_subject_notify(&top);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"after:1"}));
    lv_subject_deinit(&top);
}

// Its user data is the Log itself, not a Tagged. The check for 1 lets the immediate call at value
// 0 pass without deinitialising.
void deinit_own(lv_observer_t * o, lv_subject_t * s)
{
    auto * log = static_cast<Log *>(lv_observer_get_user_data(o));
    log->calls.push_back("deinit");
    if(lv_subject_get_int(s) == 1) lv_subject_deinit(s);
}

TEST_F(Subject, DeinitOwnSubjectStopsTheNotification)
{
    lv_subject_t s;
    lv_subject_init_int(&s, 0);
    Tagged a{&log, "a"};
    lv_subject_add_observer(&s, deinit_own, &log);
    lv_subject_add_observer(&s, record, &a);
    log.calls.clear();
    lv_subject_set_int(&s, 1);
    // The second observer is freed along with the subject, so it must not be called in the same
    // pass.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"deinit"}));
    // The subject is inert by now, so the log does not grow.
    lv_subject_set_int(&s, 2);
    EXPECT_EQ(log.calls.size(), 1u);
}

void add_during(lv_observer_t * o, lv_subject_t * s)
{
    auto * t = static_cast<Tagged *>(lv_observer_get_user_data(o));
    t->log->calls.push_back("adder");
    // Static because the new observer keeps this pointer after the function returns. The log is
    // set on each call, as it belongs to the running test.
    static Tagged added{nullptr, "new"};
    added.log = t->log;
    // Adds only at value 1, so neither the first call at 0 nor the later change to 2 registers
    // another observer.
    if(lv_subject_get_int(s) == 1) lv_subject_add_observer(s, record, &added);
}

TEST_F(Subject, ObserverAddedDuringNotificationIsCalledOnceAtOnceOnly)
{
    lv_subject_t s;
    lv_subject_init_int(&s, 0);
    Tagged a{&log, "a"};
    lv_subject_add_observer(&s, add_during, &a);
    log.calls.clear();
    lv_subject_set_int(&s, 1);
    // "new:1" comes from the immediate call on registration; the pass in progress must not call
    // the new observer again.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"adder", "new:1"}));
    log.calls.clear();
    lv_subject_set_int(&s, 2);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"adder", "new:2"}));
    lv_subject_deinit(&s);
}

void remove_at_once(lv_observer_t * o, lv_subject_t *)
{
    lv_observer_remove(o);
}

TEST_F(Subject, ObserverRemovingItselfOnFirstCallYieldsNull)
{
    lv_subject_t s;
    lv_subject_init_int(&s, 0);
    // The callback runs inside lv_subject_add_observer and frees the observer, so a returned
    // handle would already be invalid. Callers must expect null here.
    EXPECT_EQ(lv_subject_add_observer(&s, remove_at_once, nullptr), nullptr);
    EXPECT_EQ(s.observers_first, nullptr);
    lv_subject_notify(&s);
    lv_subject_deinit(&s);
}

} // namespace
