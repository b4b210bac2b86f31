// Slider, dropdown, arc and line on a headless display with a scripted pointer.
#include "LvglFixture.hpp"

#include <cmath>
#include <vector>

namespace {

// Every position in these tests relies on the zero padding set here, because pointer and pixel
// coordinates are compared with widget positions directly.
class Widgets : public LvglTest {
protected:
    void SetUp() override
    {
        LvglTest::SetUp();
        // Child positions count from the parent's content area, so with no padding a widget at
        // (100, 100) is hit by a pointer at (100, 100).
        lv_obj_set_style_pad_all(scr, 0, 0);
    }
    uint16_t px(int32_t x, int32_t y) { return zvl_test_get_pixel(disp, x, y); }
    std::vector<int32_t> values;
};

// Appends the slider's value as it is during the event, so the vector keeps the order of the
// changes and a repeated report would show as a repeated entry. The user data must point to a
// std::vector<int32_t>, and the target must be a slider.
void on_value(lv_event_t * e)
{
    auto * v = static_cast<std::vector<int32_t> *>(lv_event_get_user_data(e));
    lv_obj_t * t = lv_event_get_target_obj(e);
    v->push_back(lv_slider_get_value(t));
}

TEST_F(Widgets, SliderFollowsThePointerAndReportsEachChangeOnce)
{
    lv_obj_t * s = lv_slider_create(scr);
    lv_obj_set_pos(s, 100, 100);
    lv_obj_set_size(s, 200, 20);
    lv_slider_set_range(s, 0, 10);
    lv_slider_set_value(s, 3, LV_ANIM_OFF);
    lv_obj_add_event_cb(s, on_value, LV_EVENT_VALUE_CHANGED, &values);
    EXPECT_TRUE(values.empty()); // setters never notify

    // The track starts at x 100 and is 200 wide, so x 200 is half of the range 0 to 10.
    zvl_test_pointer(pointer, 200, 110, true); // the middle: 5
    // x runs 200, 215 and so on to 410. The first step repeats the value 5, and the steps past the
    // right end at 300 stay at 10; neither may report again.
    for(int32_t x = 200; x <= 420; x += 15) zvl_test_pointer(pointer, x, 300, true); // off the track, still held
    zvl_test_pointer(pointer, 500, 300, true);
    zvl_test_pointer(pointer, 500, 300, false);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), 5);
    EXPECT_EQ(values.back(), 10);
    for(size_t i = 1; i < values.size(); ++i) EXPECT_GT(values[i], values[i - 1]);
    EXPECT_EQ(lv_slider_get_value(s), 10);

    // set_range clamps without notifying
    values.clear();
    // The slider still holds 10 from the drag, so the new maximum has to pull it down to 4.
    lv_slider_set_range(s, 0, 4);
    EXPECT_EQ(lv_slider_get_value(s), 4);
    EXPECT_EQ(lv_slider_get_max_value(s), 4);
    EXPECT_TRUE(values.empty());
}

TEST_F(Widgets, VerticalSliderHasItsMinimumAtTheBottomAndDisabledIsInert)
{
    lv_obj_t * s = lv_slider_create(scr);
    lv_obj_set_pos(s, 100, 100);
    lv_obj_set_size(s, 20, 240);
    lv_slider_set_orientation(s, LV_SLIDER_ORIENTATION_VERTICAL);
    lv_slider_set_range(s, 40, 240);
    lv_obj_add_event_cb(s, on_value, LV_EVENT_VALUE_CHANGED, &values);
    zvl_test_pointer(pointer, 110, 330, true);
    // The slider covers y 100 to 339, so this is its lowest row.
    zvl_test_pointer(pointer, 110, 339, true);
    EXPECT_EQ(lv_slider_get_value(s), 40);
    // Still held and 50 pixels above the top edge: the value stops at the maximum.
    zvl_test_pointer(pointer, 110, 50, true);
    zvl_test_pointer(pointer, 110, 50, false);
    EXPECT_EQ(lv_slider_get_value(s), 240);
    EXPECT_EQ(values.back(), 240);

    // disabling the slider in the middle of a drag ends the drag
    zvl_test_pointer(pointer, 110, 200, true);
    EXPECT_TRUE(lv_slider_is_dragged(s));
    lv_obj_add_state(s, LV_STATE_DISABLED);
    EXPECT_FALSE(lv_slider_is_dragged(s));
    zvl_test_pointer(pointer, 110, 50, true);
    zvl_test_pointer(pointer, 110, 50, false);
    int32_t at_disable = lv_slider_get_value(s);

    values.clear();
    zvl_test_pointer(pointer, 110, 330, true);
    zvl_test_pointer(pointer, 110, 300, true);
    zvl_test_pointer(pointer, 110, 300, false);
    EXPECT_EQ(lv_slider_get_value(s), at_disable);
    EXPECT_TRUE(values.empty());
}

struct Picks {
    std::vector<uint32_t> sel;
};

// Logs the selected index, counted from 0, at each event, so choosing the same row twice leaves
// two equal entries. The user data must point to a Picks.
void on_pick(lv_event_t * e)
{
    static_cast<Picks *>(lv_event_get_user_data(e))->sel.push_back(lv_dropdown_get_selected(lv_event_get_target_obj(e)));
}

TEST_F(Widgets, DropdownChoiceAgainStillNotifiesAndAPressOutsideCloses)
{
    lv_obj_t * dd = lv_dropdown_create(scr);
    lv_obj_set_pos(dd, 100, 100);
    lv_obj_set_size(dd, 120, 28);
    lv_dropdown_set_options(dd, "Pluck\nBell\nPad");
    EXPECT_STREQ(lv_dropdown_get_options(dd), "Pluck\nBell\nPad");
    EXPECT_EQ(lv_dropdown_get_option_count(dd), 3u);
    Picks picks;
    lv_obj_add_event_cb(dd, on_pick, LV_EVENT_VALUE_CHANGED, &picks);

    // Gives the y of the middle of row i while the list is open, dividing the content height by
    // the three options of this test. With content from y 130 to 219 the height is 90, a row is
    // 30, and row 1 gives 130 + 30 + 15 = 175.
    auto row_y = [&](uint32_t i) {
        lv_obj_t * list = lv_dropdown_get_list(dd);
        lv_area_t a;
        lv_obj_get_content_coords(list, &a);
        int32_t ih = (a.y2 - a.y1 + 1) / 3;
        return a.y1 + int32_t(i) * ih + ih / 2;
    };
    // The second round picks the row that is already selected, which has to send the event again.
    for(int round = 0; round < 2; ++round) {
        zvl_test_click(pointer, 150, 110);
        ASSERT_TRUE(lv_dropdown_is_open(dd));
        lv_area_t la;
        lv_obj_get_coords(lv_dropdown_get_list(dd), &la);
        EXPECT_GE(la.y1, 128); // below the box
        zvl_test_click(pointer, 150, row_y(1));
        EXPECT_FALSE(lv_dropdown_is_open(dd));
    }
    EXPECT_EQ(picks.sel, (std::vector<uint32_t>{1, 1}));
    char buf[16];
    lv_dropdown_get_selected_str(dd, buf, sizeof buf);
    EXPECT_STREQ(buf, "Bell");

    zvl_test_click(pointer, 150, 110);
    ASSERT_TRUE(lv_dropdown_is_open(dd));
    zvl_test_click(pointer, 600, 400);
    EXPECT_FALSE(lv_dropdown_is_open(dd));
    EXPECT_EQ(picks.sel.size(), 2u);
    // a click on the box itself closes an open list too
    zvl_test_click(pointer, 150, 110);
    zvl_test_click(pointer, 150, 110);
    EXPECT_FALSE(lv_dropdown_is_open(dd));

    // near the bottom of the screen the list opens above the box
    lv_obj_set_pos(dd, 100, 440);
    // The box now covers y 440 to 467, which leaves 12 rows on a screen 480 high.
    zvl_test_click(pointer, 150, 450);
    lv_area_t la;
    lv_obj_get_coords(lv_dropdown_get_list(dd), &la);
    EXPECT_LE(la.y2, 440);
    // deleting the dropdown removes its open list
    lv_obj_delete(dd);
    EXPECT_EQ(lv_obj_get_child_count(lv_layer_top()), 0u);
}

TEST_F(Widgets, LongDropdownListScrollsByDragging)
{
    lv_obj_t * dd = lv_dropdown_create(scr);
    lv_obj_set_pos(dd, 100, 10);
    std::string opts;
    for(int i = 0; i < 60; ++i) {
        if(i) opts += '\n';
        opts += "Preset " + std::to_string(i);
    }
    lv_dropdown_set_options(dd, opts.c_str());
    Picks picks;
    lv_obj_add_event_cb(dd, on_pick, LV_EVENT_VALUE_CHANGED, &picks);
    zvl_test_click(pointer, 150, 20);
    lv_obj_t * list = lv_dropdown_get_list(dd);
    ASSERT_NE(list, nullptr);
    EXPECT_LE(lv_obj_get_y(list) + lv_obj_get_height(list), 480);
    // a drag scrolls and selects nothing
    zvl_test_pointer(pointer, 150, 400, true);
    zvl_test_pointer(pointer, 150, 100, true);
    zvl_test_pointer(pointer, 150, 100, false);
    EXPECT_TRUE(lv_dropdown_is_open(dd));
    EXPECT_TRUE(picks.sel.empty());
    zvl_test_click(pointer, 150, 100);
    ASSERT_EQ(picks.sel.size(), 1u);
    // The drag moved the rows up by 300 pixels, so the one now under y 100 lies well past the
    // first ten.
    EXPECT_GT(picks.sel[0], 10u);
}

TEST_F(Widgets, ArcAlignsObjectsOnItsIndicatorEnd)
{
    const int32_t r = 50;
    lv_obj_t * arc = lv_arc_create(scr);
    lv_obj_set_size(arc, 2 * r + 4, 2 * r + 4);
    lv_obj_set_pos(arc, 200, 100); // centre (252, 152)
    lv_arc_set_bg_angles(arc, 0, 360);
    lv_arc_set_range(arc, 0, 100);
    lv_arc_set_value(arc, 100);
    // Angle 0 points to 3 o'clock in LVGL; turning it clockwise by 270 degrees moves it to 12
    // o'clock, so the first case expects the dot straight above the centre.
    lv_arc_set_rotation(arc, 270);
    lv_obj_t * dot = box(scr, 0, 0, 14, 14);
    struct Case {
        int32_t angle, cx, cy;
    } cases[] = {
        // default indicator width 12: radius (r + 2) - 6 + 5 = r + 1
        {0, 252, 152 - (r + 1)},
        {90, 252 + (r + 1), 152},
        {180, 252, 152 + (r + 1)},
        {270, 252 - (r + 1), 152},
    };
    for(const Case & c : cases) {
        // With equal start and end, the indicator's end is exactly the angle under test.
        lv_arc_set_angles(arc, c.angle, c.angle);
        lv_arc_align_obj_to_angle(arc, dot, 5);
        lv_obj_update_layout(dot);
        // The dot is 14 wide and high, so adding 7 turns its corner into its centre.
        EXPECT_EQ(lv_obj_get_x(dot) + 7, c.cx) << c.angle;
        EXPECT_EQ(lv_obj_get_y(dot) + 7, c.cy) << c.angle;
    }
    EXPECT_EQ(lv_arc_get_angle_end(arc), 270);
    // Sets both indicator angles anew from the value: 50 of 0 to 100 is half of the full circle,
    // so the end is 180 and the start goes back to 0.
    lv_arc_set_value(arc, 50);
    EXPECT_EQ(lv_arc_get_angle_start(arc), 0);
    EXPECT_EQ(lv_arc_get_angle_end(arc), 180);
}

TEST_F(Widgets, ArcAndThickLinePixels)
{
    lv_obj_t * arc = lv_arc_create(scr);
    lv_obj_set_size(arc, 200, 200);
    lv_obj_set_pos(arc, 100, 100); // centre (200, 200), outer radius 100
    lv_obj_remove_flag(arc, LV_OBJ_FLAG_CLICKABLE);
    lv_arc_set_bg_angles(arc, 0, 360);
    lv_arc_set_rotation(arc, 270);
    lv_arc_set_angles(arc, 0, 90); // 12 o'clock to 3 o'clock
    lv_obj_set_style_arc_width(arc, 10, LV_PART_MAIN);
    lv_obj_set_style_arc_color(arc, lv_color_hex(0x00FF00), LV_PART_MAIN);
    lv_obj_set_style_arc_width(arc, 10, LV_PART_INDICATOR);
    lv_obj_set_style_arc_color(arc, lv_color_hex(0xFF0000), LV_PART_INDICATOR);
    lv_obj_set_style_arc_opa(arc, 255, LV_PART_INDICATOR);
    lv_obj_set_style_bg_opa(arc, 0, LV_PART_KNOB);

    // The line keeps this pointer and not a copy of the points, so the array must outlive both
    // lines.
    static const lv_point_precise_t pts[] = {{0, 10}, {100, 10}};
    lv_obj_t * line = lv_line_create(scr);
    lv_line_set_points(line, pts, 2);
    lv_obj_set_pos(line, 400, 300);
    lv_obj_set_style_line_width(line, 8, 0);
    lv_obj_set_style_line_color(line, lv_color_hex(0x0000FF), 0);
    lv_obj_set_style_line_rounded(line, true, 0);
    lv_obj_t * butt = lv_line_create(scr);
    lv_line_set_points(butt, pts, 2);
    lv_obj_set_pos(butt, 400, 400);
    lv_obj_set_style_line_width(butt, 8, 0);
    lv_obj_set_style_line_color(butt, lv_color_hex(0x0000FF), 0);
    lv_refr_now(disp);

    // The ring spans radii 90 to 100. This point is 67 across and 67 up, about 94.8 from the
    // centre.
    EXPECT_EQ(px(200 + 67, 200 - 67), rgb(0xFF0000)); // on the ring at 45 degrees: indicator
    EXPECT_EQ(px(200 - 95, 200), rgb(0x00FF00));      // 9 o'clock: background arc
    EXPECT_EQ(px(200, 295), rgb(0x00FF00));
    EXPECT_EQ(px(200, 200), rgb(0xFFFFFF));           // centre is empty
    EXPECT_EQ(px(200, 110), rgb(0xFFFFFF));           // inside the ring
    EXPECT_EQ(px(200, 97), rgb(0xFFFFFF));            // outside the ring

    EXPECT_EQ(lv_line_get_points(line), pts);
    // The points lie at y 300 + 10 = 310 and the width of 8 reaches 4 to each side, so 313 is
    // still blue and 316 is white.
    EXPECT_EQ(px(450, 310), rgb(0x0000FF));
    EXPECT_EQ(px(450, 313), rgb(0x0000FF));
    EXPECT_EQ(px(450, 316), rgb(0xFFFFFF));
    EXPECT_EQ(px(403, 310), rgb(0x0000FF) ) ;
    // The cap has a radius of 4 and reaches to x 396. Near its tip a pixel may be blended, so
    // anything but white passes.
    EXPECT_NE(px(397, 310), rgb(0xFFFFFF)); // rounded end reaches past the first point
    EXPECT_EQ(px(397, 410), rgb(0xFFFFFF)); // butt end stops there
}

// Counts through a pointer to memory outside the widget, and does so before the deletion, which
// ends the target's life.
void delete_self(lv_event_t * e)
{
    ++*static_cast<int *>(lv_event_get_user_data(e));
    lv_obj_delete(lv_event_get_target_obj(e));
}

TEST_F(Widgets, ValueChangedHandlersMayDeleteTheirWidget)
{
    int calls = 0;
    lv_obj_t * s = lv_slider_create(scr);
    lv_obj_set_pos(s, 100, 100);
    lv_obj_set_size(s, 200, 20);
    lv_obj_add_event_cb(s, delete_self, LV_EVENT_VALUE_CHANGED, &calls);
    zvl_test_pointer(pointer, 250, 110, true);
    // The handler deletes the slider at its first change of value. The rest of this press then has
    // no widget to act on, so the count stays at 1.
    zvl_test_pointer(pointer, 280, 110, true);
    zvl_test_pointer(pointer, 280, 110, false);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(lv_obj_is_valid(s));

    lv_obj_t * dd = lv_dropdown_create(scr);
    lv_obj_set_pos(dd, 100, 100);
    lv_dropdown_set_options(dd, "a\nb");
    lv_obj_add_event_cb(dd, delete_self, LV_EVENT_VALUE_CHANGED, &calls);
    zvl_test_click(pointer, 120, 110);
    lv_area_t a;
    lv_obj_get_content_coords(lv_dropdown_get_list(dd), &a);
    // Two pixels above the lower edge lies the last row, "b". It differs from the initial "a", and
    // the handler deletes the dropdown while the choice is being handled.
    zvl_test_click(pointer, 120, a.y2 - 2);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(lv_obj_is_valid(dd));
    EXPECT_EQ(lv_obj_get_child_count(lv_layer_top()), 0u);
    lv_refr_now(disp);
}

} // namespace
