// Every widget of the kit against the order in which LVGL objects and widgets
// go: the parent first (with new objects created before the widget is
// destroyed, so freed addresses are taken again) or the widget first. No
// callback may name a destroyed widget, and no unrelated object may be
// deleted. Meant for the sanitizer build too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SequencerHarness.hpp"
#include "gui/LVGL/v3/Screen/PatternSelectorComponent.hpp"
#include "gui/LVGL/v3/Screen/TopBarComponent.hpp"
#include "gui/LVGL/v3/Widget/AddElementWidget.hpp"
#include "gui/LVGL/v3/Widget/ButtonWidget.hpp"
#include "gui/LVGL/v3/Widget/CircleSelectionWidget.hpp"
#include "gui/LVGL/v3/Widget/DropdownWidget.hpp"
#include "gui/LVGL/v3/Widget/Incrementer.hpp"
#include "gui/LVGL/v3/Widget/LabelWidget.hpp"
#include "gui/LVGL/v3/Widget/NoteKeyWidget.hpp"
#include "gui/LVGL/v3/Widget/PlayheadWidget.hpp"
#include "gui/LVGL/v3/Widget/PolyCircleWidget.hpp"
#include "gui/LVGL/v3/Widget/PotentiometerWidget.hpp"
#include "gui/LVGL/v3/Widget/SelectorWidget.hpp"
#include "gui/LVGL/v3/Widget/SliderWidget.hpp"
#include "gui/LVGL/v3/Widget/SubCircleWidget.hpp"

using namespace GUI::V3;

namespace {

// Pairs a name, printed when a check fails, with a factory that builds the widget under the given
// parent. The factory hands back a raw pointer that the caller must delete, because the tests
// decide whether the widget or its parent goes first.
struct Kind {
    const char* name;
    std::function<AWidget*(lv_obj_t* parent)> make;
};

// Wraps construction, init and an optional set-up step for one widget type. The set-up runs after
// init, so it works on a widget that already has its parent. The test on setUp matters: calling an
// empty std::function would throw.
template <typename W>
Kind kind(const char* name, std::function<void(W&)> setUp = {}) {
    return {name, [setUp](lv_obj_t* parent) {
                auto* w = new W();
                w->init(parent);
                if (setUp) setUp(*w);
                return static_cast<AWidget*>(w);
            }};
}

// Makes a fresh list per call, and no widget exists until make is called. CircleSelectionWidget
// appears twice because its filled slot and its add button are set up by different calls.
std::vector<Kind> kinds() {
    return {
        kind<AddElementWidget>("add element"),
        kind<ButtonWidget>("button", [](ButtonWidget& w) { w.setOnClick([] {}); }),
        kind<CircleSelectionWidget>("circle slot",
                                    [](CircleSelectionWidget& w) {
                                        w.setCircleInfo(2);
                                        w.setCircleSelected(true);
                                    }),
        kind<CircleSelectionWidget>("circle add slot", [](CircleSelectionWidget& w) { w.initAddButton(); }),
        kind<DropdownWidget>("dropdown", [](DropdownWidget& w) { w.setItems({"a", "b"}, 1); }),
        kind<Incrementer>("incrementer"),
        kind<LabelWidget>("label"),
        kind<NoteKeyWidget>("note key"),
        kind<PlayheadWidget>("playhead", [](PlayheadWidget& w) { w.update(); }),
        kind<PolyCircleWidget>("rhythm circles", [](PolyCircleWidget& w) { w.setSequence(0, 0); }),
        kind<PotentiometerWidget>("knob"),
        kind<SelectorWidget>("selector"),
        kind<SliderWidget>("slider"),
        kind<SubCircleWidget>("subdivision ring",
                              [](SubCircleWidget& w) {
                                  w.setSize(100, 100);
                                  w.setIndices(0, 0);
                                  w.setCircle(4);
                              }),
    };
}

// Visits an object before its children, by index and with the child count read again on each turn.
// The callback must therefore not add or delete objects during the walk, or siblings could be
// skipped.
void eachObject(lv_obj_t* o, const std::function<void(lv_obj_t*)>& f) {
    f(o);
    for (uint32_t i = 0; i < lv_obj_get_child_count(o); ++i) eachObject(lv_obj_get_child(o, static_cast<int32_t>(i)), f);
}

// The user data must point to an int that outlives the object, since the increment happens while
// the object is being deleted.
void countDelete(lv_event_t* e) { ++*static_cast<int*>(lv_event_get_user_data(e)); }

class WidgetLifetimes : public ::testing::Test {
protected:
    ZvTest::SequencerHarness h;
    // Members are initialised in declaration order, so the active screen is asked for after the
    // harness has been constructed.
    lv_obj_t* scr = lv_screen_active();

    lv_obj_t* panel() {
        lv_obj_t* o = lv_obj_create(scr);
        lv_obj_set_size(o, 440, 300);
        return o;
    }

    // Callbacks on live objects whose user data is the destroyed widget.
    int callbacksNaming(const void* widget) {
        // Compares addresses and does not dereference the pointer, so it can be asked about a
        // widget that has already been deleted. The top layer is searched as well, because it is
        // not a child of the screen.
        int n = 0;
        for (lv_obj_t* top : {scr, lv_layer_top()})
            eachObject(top, [&](lv_obj_t* o) {
                for (uint32_t i = 0; i < lv_obj_get_event_count(o); ++i)
                    n += lv_event_dsc_get_user_data(lv_obj_get_event_dsc(o, i)) == widget;
            });
        return n;
    }

    // Every object gets the events the widgets listen to; the sanitizer reports a
    // callback that reaches freed memory.
    void sendEverything() {
        // The objects are collected before any event goes out, since a handler may create or
        // delete some. For the same reason validity is tested again before each of the three
        // events: a click may delete the object due for the next one.
        std::vector<lv_obj_t*> all;
        eachObject(scr, [&](lv_obj_t* o) { all.push_back(o); });
        for (lv_obj_t* o : all)
            for (lv_event_code_t code : {LV_EVENT_CLICKED, LV_EVENT_SIZE_CHANGED, LV_EVENT_VALUE_CHANGED})
                if (lv_obj_is_valid(o)) lv_obj_send_event(o, code, nullptr);
        // Resizing the screen and refreshing at once makes layout and drawing run here, not at
        // some later timer tick outside the test's control.
        lv_obj_set_size(scr, 798, 478);
        lv_refr_now(h.disp);
    }
};

TEST_F(WidgetLifetimes, ParentDeletedFirstThenNewObjectsThenTheWidget) {
    for (const Kind& k : kinds()) {
        lv_obj_t* p = panel();
        AWidget* w = k.make(p);
        ASSERT_NE(w->root, nullptr) << k.name;
        // Lays out and draws the widget before its parent goes, so whatever it sets up at that
        // stage is also part of the test.
        lv_refr_now(h.disp);
        lv_obj_delete(p);
        EXPECT_EQ(w->root, nullptr) << k.name << ": the widget forgets its root";

        // New objects take the freed addresses.
        int deleted = 0;
        std::vector<lv_obj_t*> fresh;
        // Cycles through three object types, 32 of each, because objects of different sizes can
        // land in different freed blocks.
        for (int i = 0; i < 96; ++i) {
            lv_obj_t* o = i % 3 == 0 ? lv_obj_create(scr) : i % 3 == 1 ? lv_button_create(scr) : lv_label_create(scr);
            lv_obj_add_event_cb(o, countDelete, LV_EVENT_DELETE, &deleted);
            fresh.push_back(o);
        }
        // The root is already null here, so update has to cope with a widget that has no LVGL
        // object left.
        w->update();
        delete w;
        EXPECT_EQ(deleted, 0) << k.name << ": an unrelated object was deleted";
        // The screen should hold the 96 new objects and nothing else, which shows that the widget
        // left no object of its own there.
        EXPECT_EQ(lv_obj_get_child_count(scr), fresh.size()) << k.name;
        EXPECT_EQ(callbacksNaming(w), 0) << k.name;
        sendEverything();
        for (lv_obj_t* o : fresh) lv_obj_delete(o);
        // Proves that the counter works: without this, the zero expected above could also come
        // from delete callbacks that do not fire.
        EXPECT_EQ(deleted, 96) << k.name;
    }
}

TEST_F(WidgetLifetimes, WidgetDestroyedFirstLeavesNoCallbackOnWhatStays) {
    for (const Kind& k : kinds()) {
        lv_obj_t* p = panel();
        int deleted = 0;
        // Watches the parent, which must survive the widget placed on it.
        lv_obj_add_event_cb(p, countDelete, LV_EVENT_DELETE, &deleted);
        AWidget* w = k.make(p);
        lv_refr_now(h.disp);
        delete w;
        EXPECT_TRUE(lv_obj_is_valid(p)) << k.name;
        EXPECT_EQ(deleted, 0) << k.name;
        EXPECT_EQ(callbacksNaming(w), 0) << k.name;
        sendEverything();
        lv_obj_delete(p);
    }
}

// The components that register callbacks follow the same rules: the top bar
// listens for keys on its parent, the pattern selector on its buttons.
TEST_F(WidgetLifetimes, ComponentsOutliveOrSurviveTheirParent) {
    // Components derive from AComponent, not AWidget, so they need their own factories with the
    // same ownership: the caller deletes.
    const std::vector<std::pair<const char*, std::function<AComponent*(lv_obj_t*)>>> makers = {
        {"top bar", [](lv_obj_t* p) { auto* c = new TopBarComponent(); c->init(p); return static_cast<AComponent*>(c); }},
        {"pattern selector",
         [](lv_obj_t* p) { auto* c = new PatternSelectorComponent(); c->init(p); return static_cast<AComponent*>(c); }},
    };
    for (const auto& [name, make] : makers) {
        // the parent first, new objects, then the component
        lv_obj_t* p = panel();
        AComponent* c = make(p);
        lv_obj_delete(p);
        EXPECT_EQ(c->root, nullptr) << name;
        int deleted = 0;
        std::vector<lv_obj_t*> fresh;
        for (int i = 0; i < 96; ++i) {
            fresh.push_back(i % 2 ? lv_obj_create(scr) : lv_button_create(scr));
            lv_obj_add_event_cb(fresh.back(), countDelete, LV_EVENT_DELETE, &deleted);
        }
        c->update();
        delete c;
        EXPECT_EQ(deleted, 0) << name;
        EXPECT_EQ(callbacksNaming(c), 0) << name;
        sendEverything();
        for (lv_obj_t* o : fresh) lv_obj_delete(o);

        // the component first: its parent keeps nothing that names it
        p = panel();
        c = make(p);
        delete c;
        EXPECT_EQ(lv_obj_get_child_count(p), 0u) << name;
        EXPECT_EQ(callbacksNaming(c), 0) << name;
        // sendEverything does not send key events, so the parent's key callback is tried
        // separately.
        lv_obj_send_event(p, LV_EVENT_KEY, nullptr);
        sendEverything();
        lv_obj_delete(p);
    }
}

}  // namespace
