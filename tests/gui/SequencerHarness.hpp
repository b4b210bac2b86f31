#pragma once
// The sequencer screen on a headless 800x480 display, with a left and a
// right pointer, a keypad routed to the screen, and a GUI dispatcher whose
// sender keeps every wire text. One harness at a time per process (the
// project store and the dispatcher pointer are process-wide).
#include <memory>
#include <string>
#include <vector>

#include <lvgl.h>

#include "common/EventDispatcher.hpp"
#include "gui/LVGL/drivers/RightClick.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/SequencerScreen.hpp"
#include "support/RecordingSender.hpp"

namespace ZvTest {

class SequencerHarness {
public:
    SequencerHarness() {
        lv_init();
        disp = lv_display_create(800, 480);
        left = lv_indev_create();
        lv_indev_set_type(left, LV_INDEV_TYPE_POINTER);
        right = lv_indev_create();
        lv_indev_set_type(right, LV_INDEV_TYPE_POINTER);
        GUI::V3::setRightClickIndev(right);
        keys = lv_indev_create();
        lv_indev_set_type(keys, LV_INDEV_TYPE_KEYPAD);
        group = lv_group_create();
        lv_indev_set_group(keys, group);
        dispatcher = std::make_unique<Engine::EventDispatcher>(&sender, nullptr);
        Engine::EventDispatcher::_default = dispatcher.get();
        resetProject(store().createDemoProject());
    }

    ~SequencerHarness() {
        screen.reset();
        Engine::EventDispatcher::_default = nullptr;
        GUI::V3::setRightClickIndev(nullptr);
        lv_deinit();
    }

    // Sends and receives through a real transport instead of the recorder (before build).
    void useTransport(IPC::IIPC* out, IPC::SharedMemory* in) {
        dispatcher = std::make_unique<Engine::EventDispatcher>(out, in);
        Engine::EventDispatcher::_default = dispatcher.get();
    }

    static GUI::V3::ProjectData& store() { return GUI::V3::ProjectData::getInstance(); }

    // Replaces the project and puts the selection back to its start.
    static void resetProject(const GUI::V3::Project& p) {
        store().setProject(p);
        store().setSelectedPattern(0);
        store().setSelectedTrack(0);
        store().setSelectedCircle(0);
        store().clearNoteSelection();
    }

    void build() {
        screen = std::make_unique<GUI::V3::SequencerScreen>();
        screen->init();
        lv_group_add_obj(group, screen->getLVGLScreen());
        lv_screen_load(screen->getLVGLScreen());
        pass();
    }

    // One GUI loop pass: the screen's update, then a refresh.
    void pass() {
        screen->update();
        lv_refr_now(disp);
    }

    template <typename T>
    T* component(std::size_t i) const {
        return static_cast<T*>(screen->components.at(i));
    }

    static lv_point_t centre(lv_obj_t* obj) {
        lv_obj_update_layout(obj);
        lv_area_t a;
        lv_obj_get_coords(obj, &a);
        return {(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2};
    }
    void click(lv_obj_t* obj, bool rightButton = false) {
        const lv_point_t p = centre(obj);
        zvl_test_click(rightButton ? right : left, p.x, p.y);
    }
    void key(uint32_t k) { zvl_test_key(keys, k); }

    lv_display_t* disp = nullptr;
    lv_indev_t* left = nullptr;
    lv_indev_t* right = nullptr;
    lv_indev_t* keys = nullptr;
    lv_group_t* group = nullptr;
    RecordingSender sender;
    std::unique_ptr<Engine::EventDispatcher> dispatcher;
    std::unique_ptr<GUI::V3::SequencerScreen> screen;
};

} // namespace ZvTest
