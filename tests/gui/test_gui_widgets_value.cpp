// Slider, knob, stepper and piano key, driven through a headless display and the
// scripted pointer.
#include "lvgl/LvglFixture.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "gui/LVGL/v3/Widget/Incrementer.hpp"
#include "gui/LVGL/v3/Widget/NoteKeyWidget.hpp"
#include "gui/LVGL/v3/Widget/PotentiometerWidget.hpp"
#include "gui/LVGL/v3/Widget/SliderWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"

using namespace GUI::V3;

namespace {

uint32_t hexOf(lv_color_t c) { return lv_color_to_u32(c) & 0xFFFFFF; }

lv_area_t coordsOf(lv_obj_t* o)
{
    // LVGL puts off layout after a move or resize, so without this call the coordinates could
    // still be the old ones. The area is inclusive at both ends: a width is x2 - x1 + 1.
    lv_obj_update_layout(o);
    lv_area_t a;
    lv_obj_get_coords(o, &a);
    return a;
}

class ValueWidgets : public LvglTest {
protected:
    // Reads the display as last drawn, so a test must call lv_refr_now(disp) after its changes and
    // before the first read. The result is a 16-bit colour, to be compared with rgb() and not with
    // the 24-bit values from hexOf().
    uint16_t px(int32_t x, int32_t y) { return zvl_test_get_pixel(disp, x, y); }
};

// ---------------------------------------------------------------- slider

TEST_F(ValueWidgets, SliderClampsWithoutCallingBack)
{
    SliderWidget s;
    std::vector<int> calls;
    s.setOnValueChanged([&](int v) { calls.push_back(v); });
    s.init(scr);
    s.setPosition(100, 100);
    s.setSize(300, 20);
    s.setRange(30, 240);
    EXPECT_EQ(s.getValue(), 30);
    EXPECT_EQ(lv_slider_get_value(s.getSlider()), 30);
    s.setValue(500);
    EXPECT_EQ(s.getValue(), 240);
    EXPECT_EQ(lv_slider_get_value(s.getSlider()), 240);
    s.setValue(-4);
    EXPECT_EQ(s.getValue(), 30);
    s.setRange(50, 60);
    EXPECT_EQ(s.getValue(), 50);
    EXPECT_TRUE(calls.empty());

    // set before init: the stored value meets its range when the slider is built
    SliderWidget early;
    early.setRange(30, 240);
    // Before init, setValue() already clamps to the stored range, so 0 becomes 30, while
    // setRange() leaves the value alone. The 30 therefore survives the move to 100..200 until init
    // builds the slider and lifts it to 100.
    early.setValue(0);
    EXPECT_EQ(early.getValue(), 30);
    early.setRange(100, 200);
    EXPECT_EQ(early.getValue(), 30);  // not clamped before init
    early.init(scr);
    EXPECT_EQ(early.getValue(), 100);
    EXPECT_EQ(lv_slider_get_value(early.getSlider()), 100);

    // the user's drag reports what LVGL chose
    lv_area_t a = coordsOf(s.getSlider());
    // A drag may report several values on the way, so just the last one is compared. With the
    // range at 50..60 the right edge means 60.
    zvl_test_pointer(pointer, a.x1 + 5, (a.y1 + a.y2) / 2, true);
    zvl_test_pointer(pointer, a.x2, (a.y1 + a.y2) / 2, true);
    zvl_test_pointer(pointer, a.x2, (a.y1 + a.y2) / 2, false);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), 60);
    EXPECT_EQ(s.getValue(), 60);
}

TEST_F(ValueWidgets, DisabledSliderIsDimmedAndIgnoresTheUser)
{
    SliderWidget s;
    int calls = 0;
    s.setOnValueChanged([&](int) { ++calls; });
    s.setEnabled(false);  // stored, applied by init
    s.init(scr);
    s.setPosition(100, 100);
    s.setSize(300, 20);
    EXPECT_TRUE(lv_obj_has_state(s.getSlider(), LV_STATE_DISABLED));
    EXPECT_EQ(lv_obj_get_style_opa(s.getSlider(), LV_PART_MAIN), 102);

    lv_area_t a = coordsOf(s.getSlider());
    zvl_test_pointer(pointer, a.x1 + 150, a.y1 + 10, true);
    zvl_test_pointer(pointer, a.x2, a.y1 + 10, true);
    zvl_test_pointer(pointer, a.x2, a.y1 + 10, false);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(s.getValue(), 0);

    s.setEnabled(true);
    EXPECT_FALSE(lv_obj_has_state(s.getSlider(), LV_STATE_DISABLED));
    EXPECT_EQ(lv_obj_get_style_opa(s.getSlider(), LV_PART_MAIN), 255);
    // The press lands 150 px into a 300 px track, which is about 50 on the slider's default range;
    // the tolerance of 1 absorbs pixel rounding. Press and release at the same point make one
    // change and so one callback.
    zvl_test_pointer(pointer, a.x1 + 150, a.y1 + 10, true);
    zvl_test_pointer(pointer, a.x1 + 150, a.y1 + 10, false);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(s.getValue(), 50, 1);
}

TEST_F(ValueWidgets, SliderKnobFollowsTheTrackThickness)
{
    // The expected knob is as thick as the track across it, but at least 16 px; along the track it
    // is half the thickness, rounded down and held to 8..20 px. A 12 px track gives 6, raised to
    // 8, by 16; a 17 px one gives 8 by 17; the 60 px vertical one gives 30, cut to 20.
    struct Case {
        SliderOrientation orientation;
        int w, h;
        int knobW, knobH;
    };
    const Case cases[] = {
        {SliderOrientation::Horizontal, 200, 12, 8, 16},
        {SliderOrientation::Horizontal, 200, 30, 15, 30},
        {SliderOrientation::Horizontal, 200, 17, 8, 17},
        {SliderOrientation::Horizontal, 200, 18, 9, 18},
        {SliderOrientation::Horizontal, 200, 40, 20, 40},
        {SliderOrientation::Vertical, 60, 200, 60, 20},
        {SliderOrientation::Vertical, 10, 200, 16, 8},
    };
    for (const Case& c : cases) {
        SliderWidget s;
        s.init(scr);
        s.setSize(c.w, c.h);
        s.setOrientation(c.orientation);  // sizes the knob at once
        EXPECT_EQ(lv_obj_get_style_width(s.getSlider(), LV_PART_KNOB), c.knobW) << c.w << "x" << c.h;
        EXPECT_EQ(lv_obj_get_style_height(s.getSlider(), LV_PART_KNOB), c.knobH) << c.w << "x" << c.h;
        EXPECT_EQ(lv_slider_get_orientation(s.getSlider()), c.orientation == SliderOrientation::Vertical
                                                                ? LV_SLIDER_ORIENTATION_VERTICAL
                                                                : LV_SLIDER_ORIENTATION_HORIZONTAL);
    }

    // a resize reaches the knob through update()
    SliderWidget s;
    s.init(scr);
    s.setSize(200, 12);
    // No setOrientation() follows the resize here, so update() has to work out the knob again:
    // thickness 12 gives the minimum width 8, thickness 30 gives 15.
    s.update();
    EXPECT_EQ(lv_obj_get_style_width(s.getSlider(), LV_PART_KNOB), 8);
    s.setSize(200, 30);
    s.update();
    EXPECT_EQ(lv_obj_get_style_width(s.getSlider(), LV_PART_KNOB), 15);
}

// ------------------------------------------------------------------ knob

int32_t rotationOf(const PotentiometerWidget& k)
{
    // LVGL gives rotations in tenths of a degree, so -1400 is 140 degrees to the left of straight
    // up and 1400 the same to the right.
    return lv_obj_get_style_transform_rotation(k.getMarker(), LV_PART_MAIN);
}

TEST_F(ValueWidgets, KnobRotationFollowsTheValue)
{
    PotentiometerWidget k;
    k.init(scr);
    k.setMinMax(0, 200);
    struct Case {
        double value;
        int32_t rotation;
    };
    // The sweep is 280 degrees with its middle at the top: rotation = (value - min) / (max - min)
    // * 2800 - 1400. For 50 in 0..200 that is 0.25 * 2800 - 1400 = -700.
    for (Case c : {Case{100, 0}, Case{0, -1400}, Case{200, 1400}, Case{50, -700}, Case{150, 700}}) {
        k.setValue(c.value);
        EXPECT_EQ(rotationOf(k), c.rotation) << c.value;
    }
    // a range of (almost) nothing points at the start
    k.setMinMax(5, 5);
    // With equal bounds that fraction would divide by zero, so the marker takes the start angle
    // instead. The value, 150 after the loop, is clamped to 5.
    EXPECT_EQ(k.getValue(), 5);
    EXPECT_EQ(rotationOf(k), -1400);
}

TEST_F(ValueWidgets, KnobMarkerIsDrawnWhereTheValuePointsIt)
{
    PotentiometerWidget k;
    k.init(scr);
    k.setPosition(100, 100);
    k.setMinMax(0, 200);
    k.setValue(100);
    lv_refr_now(disp);
    // diameter 50: a 3 x 12 marker whose centre lies 16 px from the knob's centre
    lv_area_t m = coordsOf(k.getMarker());
    EXPECT_EQ(m.x2 - m.x1 + 1, 3);
    EXPECT_EQ(m.y2 - m.y1 + 1, 12);
    const uint16_t markerColour = rgb(0x505050), face = rgb(0xF0F0F0);
    const int32_t cx = 125, cy = 125;
    EXPECT_EQ((m.x1 + m.x2 + 1) / 2, cx);  // concentric with the knob
    // A length of 12 centred at 16 px covers about 10 to 22 px from the knob's centre, so these
    // three points test both ends and the middle of the marker.
    for (int32_t dy : {-21, -16, -11}) EXPECT_EQ(px(cx, cy + dy), markerColour) << dy;  // straight up
    EXPECT_EQ(px(cx, cy), face);
    EXPECT_EQ(px(cx, cy - 24), rgb(0xB0B0B0));  // the border ring

    // at the start: lower left, at -230 degrees, turned along its radius
    k.setValue(0);
    lv_refr_now(disp);
    // Screen y grows downwards, so straight up is -90 degrees, and the start lies 140 degrees
    // before it, at -230. The cosine is then negative and the sine positive: left of the centre
    // and below it.
    const double a = -230.0 * M_PI / 180.0;
    auto dark = [&](double r) {
        uint16_t p = px(static_cast<int32_t>(std::floor(cx + r * std::cos(a))),
                        static_cast<int32_t>(std::floor(cy + r * std::sin(a))));
        return ((p >> 5) & 63) < 45;  // green channel: 0x50 is 20, 0xF0 is 60
    };
    EXPECT_TRUE(dark(16));
    EXPECT_TRUE(dark(12));
    EXPECT_TRUE(dark(20));
    // 8 px lies short of the marker's inner end at about 10 px. With the hits at 12 and 20 this
    // shows that the marker swings about the knob's centre and not just about its own.
    EXPECT_FALSE(dark(8));
    EXPECT_EQ(px(cx, cy - 16), face);
    // the mirror position on the right stays clear
    EXPECT_EQ(px(static_cast<int32_t>(std::floor(cx - 16 * std::cos(a))),
                 static_cast<int32_t>(std::floor(cy + 16 * std::sin(a)))), face);
}

TEST_F(ValueWidgets, KnobRangeChangesClampAndCallBackOnlyOnAChange)
{
    PotentiometerWidget k;
    std::vector<double> calls;
    k.setOnValueChanged([&](double v) { calls.push_back(v); });
    k.init(scr);
    k.setValue(127);
    EXPECT_EQ(calls, (std::vector<double>{127}));  // programmatic changes notify too
    k.setMinMax(0, 10);
    EXPECT_EQ(k.getValue(), 10);
    EXPECT_EQ(calls, (std::vector<double>{127, 10}));
    k.setValue(10);
    // Both calls end at 10, this one by clamping, so the value does not change and no callback
    // follows.
    k.setValue(10 + 1e-12);
    EXPECT_EQ(calls.size(), 2u);

    // values from a file or a message: out of range, NaN, infinite
    k.setValue(1e300);
    EXPECT_EQ(k.getValue(), 10);
    // NaN compares false with everything, so a plain pair of bound comparisons could let it
    // through; the knob turns it into 0, here also the minimum.
    k.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(k.getValue(), 0);
    k.setValue(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(k.getValue(), 0);
    k.setValue(std::numeric_limits<double>::infinity());
    EXPECT_EQ(k.getValue(), 10);
    EXPECT_EQ(rotationOf(k), 1400);
}

TEST_F(ValueWidgets, KnobInitClampsItsValueIntoTheRange)
{
    PotentiometerWidget k;
    std::vector<double> calls;
    k.setOnValueChanged([&](double v) { calls.push_back(v); });
    k.setMinMax(20, 80);  // before init: 0 becomes 20 ...
    EXPECT_EQ(calls, (std::vector<double>{20}));
    k.init(scr);  // ... and init has nothing more to move
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(rotationOf(k), -1400);
}

// Presses at y0, moves to y1 in steps of 5 px and releases there. The loop ends only when y equals
// y1, so the distance must be a multiple of 5. y1 is sent once more while pressed, so the full
// distance counts before the release.
void drag(lv_indev_t* pointer, int32_t x, int32_t y0, int32_t y1)
{
    zvl_test_pointer(pointer, x, y0, true);
    int32_t step = y1 > y0 ? 5 : -5;
    for (int32_t y = y0; y != y1; y += step) zvl_test_pointer(pointer, x, y, true);
    zvl_test_pointer(pointer, x, y1, true);
    zvl_test_pointer(pointer, x, y1, false);
}

TEST_F(ValueWidgets, KnobDragCoversTheRangeIn150Pixels)
{
    PotentiometerWidget k;
    std::vector<double> calls;
    k.init(scr);
    k.setPosition(300, 300);
    k.setMinMax(0, 200);
    k.setValue(50);
    k.setOnValueChanged([&](double v) { calls.push_back(v); });

    // A full sweep takes 150 px whatever the range, so 75 px is half of 200, added to the 50 the
    // knob had at the press.
    drag(pointer, 325, 325, 250);  // 75 px up
    EXPECT_DOUBLE_EQ(k.getValue(), 150);
    ASSERT_FALSE(calls.empty());
    EXPECT_DOUBLE_EQ(calls.back(), 150);
    EXPECT_EQ(rotationOf(k), 700);

    // far beyond the range, then a drag down from the top
    drag(pointer, 325, 325, 10);
    // 315 px up would add 420, so the value stops at 200. The next drag starts from that 200 and
    // not from the overshoot, which is why 75 px down gives exactly 100.
    EXPECT_DOUBLE_EQ(k.getValue(), 200);
    drag(pointer, 325, 325, 400);  // 75 px down
    EXPECT_DOUBLE_EQ(k.getValue(), 100);

    // after the release, moving the pointer does nothing
    calls.clear();
    zvl_test_pointer(pointer, 325, 100, false);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ValueWidgets, ReversedKnobAcceptsItsRangeAndTurnsTheOtherWay)
{
    PotentiometerWidget k;
    k.init(scr);
    k.setPosition(300, 300);
    // Clamping has to treat 0 as the lower bound and 10 as the upper one: 20 is held at 10 and -5
    // at 0. An upward drag still moves from min towards max, so here it lowers the value.
    k.setMinMax(10, 0);
    k.setValue(20);
    EXPECT_EQ(k.getValue(), 10);
    EXPECT_EQ(rotationOf(k), -1400);  // min is where the sweep starts
    k.setValue(-5);
    EXPECT_EQ(k.getValue(), 0);
    k.setValue(5);
    drag(pointer, 325, 325, 280);  // 45 px up: 5 + 0.3 * (0 - 10)
    EXPECT_DOUBLE_EQ(k.getValue(), 2);
}

TEST_F(ValueWidgets, KnobSizeAndPositionMoveTheNameLabel)
{
    PotentiometerWidget k;
    k.setPosition(50, 50);  // before init: ignored
    k.setSize(80);
    EXPECT_EQ(k.x, 0);
    k.init(scr);
    EXPECT_STREQ(lv_label_get_text(k.getNameLabel()), "Pot");
    // The label is a sibling of the knob and not its child, so LVGL does not carry it along;
    // setPosition() and setSize() both have to place it again, 4 px below the knob.
    EXPECT_EQ(lv_obj_get_parent(k.getNameLabel()), scr);
    k.setName("Cutoff");
    k.setPosition(200, 100);
    k.setSize(70);
    EXPECT_EQ(k.x, 200);
    lv_area_t knob = coordsOf(k.root), label = coordsOf(k.getNameLabel());
    EXPECT_EQ(knob.x2 - knob.x1 + 1, 70);
    EXPECT_EQ(label.y1, knob.y2 + 1 + 4);
    EXPECT_NEAR((label.x1 + label.x2) / 2, (knob.x1 + knob.x2) / 2, 1);
    lv_area_t m = coordsOf(k.getMarker());
    EXPECT_EQ(m.x2 - m.x1 + 1, 70 / 14);
    EXPECT_EQ(m.y2 - m.y1 + 1, 70 / 4);

    // small knobs keep a visible marker
    k.setSize(30);
    // 30 / 4 is 7, so the minimum length of 8 applies; the width is 30 / 14 = 2.
    m = coordsOf(k.getMarker());
    EXPECT_EQ(m.x2 - m.x1 + 1, 2);
    EXPECT_EQ(m.y2 - m.y1 + 1, 8);
}

TEST_F(ValueWidgets, DeletingKnobsNeverCallsIntoAFreedWidget)
{
    lv_obj_t* panel = box(scr, 0, 0, 400, 400);
    int calls = 0;

    // the widget goes first: its knob stays with the panel and no longer calls back
    auto* k = new PotentiometerWidget;
    k->init(panel);
    k->setPosition(100, 100);
    k->setMinMax(0, 100);
    k->setOnValueChanged([&](double) { ++calls; });
    // Kept because k->root cannot be read after the delete; the LVGL object belongs to the panel
    // and outlives the widget.
    lv_obj_t* knob = k->root;
    delete k;
    ASSERT_TRUE(lv_obj_is_valid(knob));
    drag(pointer, 125, 125, 60);
    EXPECT_EQ(calls, 0);

    // the parent goes first: the widget forgets its objects, its setters stay harmless
    auto* k2 = new PotentiometerWidget;
    k2->init(panel);
    k2->setOnValueChanged([&](double) { ++calls; });
    // This deletes the knob and its label too, so the widget must clear its pointers at this
    // moment; its getters would otherwise return freed objects.
    lv_obj_delete(panel);
    EXPECT_EQ(k2->root, nullptr);
    EXPECT_EQ(k2->getNameLabel(), nullptr);
    // The value still goes from 0 to 30 and is reported, which accounts for the single call
    // expected below.
    k2->setValue(30);
    k2->setSize(60);
    k2->setName("gone");
    EXPECT_EQ(calls, 1);
    delete k2;
}

// --------------------------------------------------------------- stepper

TEST_F(ValueWidgets, StepperStopsAtItsBoundsAndStillCallsBack)
{
    Incrementer inc;
    std::vector<int> calls;
    inc.init(scr);
    inc.setPosition(100, 100);
    inc.onValueChanged = [&](int v) { calls.push_back(v); };
    EXPECT_STREQ(lv_label_get_text(inc.getValueLabel()), "4");

    inc.setValue(16);
    lv_area_t plus = coordsOf(inc.getPlusButton()), minus = coordsOf(inc.getMinusButton());
    zvl_test_click(pointer, (plus.x1 + plus.x2) / 2, (plus.y1 + plus.y2) / 2);
    EXPECT_EQ(inc.getValue(), 16);
    EXPECT_EQ(calls, (std::vector<int>{16}));

    // Setting the value in code calls nobody, so two zeros follow the 16: the first click steps
    // from 1 to 0, the second stays at 0 and still reports it.
    inc.setValue(1);
    zvl_test_click(pointer, (minus.x1 + minus.x2) / 2, (minus.y1 + minus.y2) / 2);
    zvl_test_click(pointer, (minus.x1 + minus.x2) / 2, (minus.y1 + minus.y2) / 2);
    EXPECT_EQ(inc.getValue(), 0);
    EXPECT_EQ(calls, (std::vector<int>{16, 0, 0}));
    EXPECT_STREQ(lv_label_get_text(inc.getValueLabel()), "0");
    zvl_test_click(pointer, (plus.x1 + plus.x2) / 2, (plus.y1 + plus.y2) / 2);
    EXPECT_EQ(calls.back(), 1);

    calls.clear();
    inc.setValue(-3);
    EXPECT_EQ(inc.getValue(), 0);
    inc.setValue(20);
    EXPECT_EQ(inc.getValue(), 16);
    EXPECT_STREQ(lv_label_get_text(inc.getValueLabel()), "16");
    EXPECT_TRUE(calls.empty());
}

TEST_F(ValueWidgets, StepperSubjectHoldsTheLastWrittenValue)
{
    {
        Incrementer untouched;  // never asked for its subject, never built
    }
    Incrementer inc;
    inc.init(scr);
    EXPECT_EQ(inc.getValue(), 4);
    lv_subject_t* s = inc.getSubject();
    // The subject does not start from the current value 4. It follows setValue() and gets the
    // value after clamping, so 99 arrives as 16.
    EXPECT_EQ(lv_subject_get_int(s), 0);  // nothing written yet
    EXPECT_EQ(inc.getSubject(), s);
    inc.setValue(7);
    EXPECT_EQ(lv_subject_get_int(s), 7);
    inc.setValue(99);
    EXPECT_EQ(lv_subject_get_int(s), 16);

    Incrementer early;
    // The write is remembered, so a subject first fetched afterwards starts at 9 and not at 0.
    early.setValue(9);  // before init and before the subject
    EXPECT_EQ(lv_subject_get_int(early.getSubject()), 9);
}

TEST_F(ValueWidgets, StepperLayoutFollowsItsSize)
{
    // The rows fit these rules: pad is w / 24; caption and button heights are h / 5, held to
    // 16..30 and 16..28; a button is (w - 3 * pad) / 2 wide, at least 24; the box gets the height
    // left over, at least 24. For 94 x 100 the box has 100 - 2 * 3 - 20 - 20 - 2 * 3 = 48.
    struct Case {
        int w, h;
        int pad, gap, captionH, buttonH, buttonW, boxH;
    };
    const Case cases[] = {
        {94, 100, 3, 3, 20, 20, 42, 48},
        {100, 100, 4, 3, 20, 20, 44, 46},
        {40, 60, 1, 2, 16, 16, 24, 24},
        {120, 145, 5, 5, 29, 28, 52, 68},
        {120, 200, 5, 7, 30, 28, 52, 118},
    };
    for (const Case& c : cases) {
        Incrementer inc;
        inc.init(scr);
        inc.setSize(c.w, c.h);
        inc.update();
        lv_obj_t* r = inc.root;
        int32_t ox = coordsOf(r).x1 + 1, oy = coordsOf(r).y1 + 1;  // content box inside the 1 px border
        lv_area_t cap = coordsOf(inc.getCaption()), boxA = coordsOf(inc.getValueBox());
        lv_area_t minus = coordsOf(inc.getMinusButton()), plus = coordsOf(inc.getPlusButton());
        EXPECT_EQ(cap.x1 - ox, c.pad) << c.w << "x" << c.h;
        EXPECT_EQ(cap.y2 - cap.y1 + 1, c.captionH) << c.w << "x" << c.h;
        EXPECT_EQ(cap.x2 - cap.x1 + 1, c.w - 2 * c.pad) << c.w << "x" << c.h;
        EXPECT_EQ(boxA.y1 - oy, c.pad + c.captionH + c.gap) << c.w << "x" << c.h;
        EXPECT_EQ(boxA.y2 - boxA.y1 + 1, c.boxH) << c.w << "x" << c.h;
        EXPECT_EQ(minus.x2 - minus.x1 + 1, c.buttonW) << c.w << "x" << c.h;
        EXPECT_EQ(minus.y2 - minus.y1 + 1, c.buttonH) << c.w << "x" << c.h;
        // The buttons hang from the bottom edge, whatever the box needs. At 40 x 60 they begin at
        // 60 - 1 - 16 = 43, exactly where the box ends once it is raised to 24: 1 + 16 + 2 + 24.
        EXPECT_EQ(minus.y1 - oy, c.h - c.pad - c.buttonH) << c.w << "x" << c.h;
        EXPECT_EQ(plus.x1 - ox, c.w - c.pad - c.buttonW) << c.w << "x" << c.h;
        EXPECT_EQ(plus.y1, minus.y1);
    }
}

// ------------------------------------------------------------- piano key

TEST_F(ValueWidgets, NoteKeyClicksOnlyWhenEnabledAndShowsItsState)
{
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xFFFFFF), LV_PART_MAIN);
    NoteKeyWidget white, black;
    std::vector<int> calls;
    white.init(scr);
    black.init(scr);
    white.configure(NoteKeyType::White, 60, "C4");
    black.configure(NoteKeyType::Black, 61, "");
    white.setPosition(100, 100);
    white.setSize(40, 120);
    black.setPosition(200, 100);
    black.setSize(24, 80);
    white.onClick = [&](unsigned char n) { calls.push_back(n); };
    black.onClick = [&](unsigned char n) { calls.push_back(n); };
    EXPECT_EQ(lv_obj_get_style_text_font(white.getLabel(), LV_PART_MAIN), FontManager::small());
    EXPECT_EQ(lv_obj_get_style_text_font(black.getLabel(), LV_PART_MAIN), FontManager::mini());

    zvl_test_click(pointer, 120, 130);
    zvl_test_click(pointer, 212, 130);
    EXPECT_EQ(calls, (std::vector<int>{60, 61}));

    black.setSelected(true);
    EXPECT_EQ(hexOf(lv_obj_get_style_bg_color(black.root, LV_PART_MAIN)), 0xCE909Au);
    EXPECT_EQ(hexOf(lv_obj_get_style_text_color(black.getLabel(), LV_PART_MAIN)), 0x000000u);
    black.setSelected(false);
    EXPECT_EQ(hexOf(lv_obj_get_style_bg_color(black.root, LV_PART_MAIN)), 0x1A1A1Au);
    EXPECT_EQ(hexOf(lv_obj_get_style_text_color(black.getLabel(), LV_PART_MAIN)), 0xFFFFFFu);
    EXPECT_EQ(hexOf(lv_obj_get_style_text_color(white.getLabel(), LV_PART_MAIN)), 0x808080u);

    calls.clear();
    black.setEnabled(false);
    white.setEnabled(false);
    // 178 is about 70 % of 255. The opacity is just the visible sign; clearing the clickable flag
    // is what keeps LVGL from sending clicks to the key.
    EXPECT_EQ(lv_obj_get_style_opa(black.root, LV_PART_MAIN), 178);
    EXPECT_FALSE(lv_obj_has_flag(black.root, LV_OBJ_FLAG_CLICKABLE));
    zvl_test_click(pointer, 120, 130);
    zvl_test_click(pointer, 212, 130);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(hexOf(lv_obj_get_style_bg_color(black.root, LV_PART_MAIN)), 0x1A1A1Au);  // keeps its colours

    // the disabled look: the key's fill at 178/255 over the white screen
    lv_refr_now(disp);
    // Mixes each 8-bit channel with white; the added 127 rounds to nearest. For 0x1A: (26 * 178 +
    // 255 * 77 + 127) / 255 = 95. The white comes from the screen background set at the start.
    auto blend = [](uint32_t fg) {
        uint32_t out = 0;
        for (int sh : {16, 8, 0}) {
            uint32_t f = (fg >> sh) & 0xFF;
            out |= ((f * 178 + 0xFF * (255 - 178) + 127) / 255) << sh;
        }
        return out;
    };
    // The pixels hold 5, 6 and 5 bits for red, green and blue, so rounding may differ by a step.
    // One step of red or blue is about two of green, hence the different limits.
    auto near = [](uint16_t a, uint16_t b) {
        int dr = ((a >> 11) & 31) - ((b >> 11) & 31), dg = ((a >> 5) & 63) - ((b >> 5) & 63), db = (a & 31) - (b & 31);
        return std::abs(dr) <= 1 && std::abs(dg) <= 2 && std::abs(db) <= 1;
    };
    EXPECT_PRED2(near, px(212, 110), rgb(blend(0x1A1A1A)));
    EXPECT_PRED2(near, px(120, 110), rgb(blend(0xF0F0F0)));

    black.setEnabled(true);
    EXPECT_EQ(lv_obj_get_style_opa(black.root, LV_PART_MAIN), 255);
    zvl_test_click(pointer, 212, 130);
    EXPECT_EQ(calls, (std::vector<int>{61}));

    // set before init: applied by init
    NoteKeyWidget early;
    early.configure(NoteKeyType::Black, 70, "A#");
    early.setEnabled(false);
    early.setSelected(true);
    early.init(scr);
    EXPECT_EQ(lv_obj_get_style_opa(early.root, LV_PART_MAIN), 178);
    EXPECT_FALSE(lv_obj_has_flag(early.root, LV_OBJ_FLAG_CLICKABLE));
    EXPECT_STREQ(lv_label_get_text(early.getLabel()), "A#");
    EXPECT_EQ(lv_obj_get_style_text_font(early.getLabel(), LV_PART_MAIN), FontManager::mini());
    EXPECT_EQ(hexOf(lv_obj_get_style_bg_color(early.root, LV_PART_MAIN)), 0xCE909Au);
}

}  // namespace
