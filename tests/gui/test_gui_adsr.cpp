// The ADSR panel headless: its layout, the envelope drawing, the clamps and
// the change callback.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <tuple>
#include <vector>

#include "gui/LVGL/v3/Screen/ADSRComponent.hpp"
#include "gui/LVGL/v3/Widget/PotentiometerWidget.hpp"
#include "lvgl/LvglFixture.hpp"

using namespace GUI::V3;

namespace {

// Gives each test one initialised panel on the fixture's screen.
class Adsr : public LvglTest {
protected:
    void SetUp() override {
        // The base comes first because it provides scr, the panel's parent.
        LvglTest::SetUp();
        owned = std::make_unique<ADSRComponent>();
        owned->init(scr);
    }
    void TearDown() override {
        // The panel deletes LVGL objects, so it must go before the base takes LVGL down.
        owned.reset();
        LvglTest::TearDown();
    }

    // The order is attack, decay, sustain, release. The cast is unchecked and relies on the panel
    // holding nothing but knobs in widgets.
    PotentiometerWidget& knob(std::size_t i) { return *static_cast<PotentiometerWidget*>(owned->widgets.at(i)); }

    static lv_area_t area(lv_obj_t* obj) {
        // LVGL postpones layout, so coordinates read without this could be stale. Both corners are
        // inclusive, which is why the tests add 1 to get a width or height.
        lv_obj_update_layout(obj);
        lv_area_t a;
        lv_obj_get_coords(obj, &a);
        return a;
    }

    std::unique_ptr<ADSRComponent> owned;
};

using Point = std::pair<int32_t, int32_t>;

// Pairs can be compared and printed by gtest as they are.
std::vector<Point> points(const ADSRComponent& c) {
    std::vector<Point> out;
    for (const auto& p : c.getEnvelopePoints()) out.emplace_back(p.x, p.y);
    return out;
}

} // namespace

TEST_F(Adsr, LayoutAtTheFixedViewport) {
    const lv_area_t root = area(owned->root);
    EXPECT_EQ(root.x2 - root.x1 + 1, 300);
    EXPECT_EQ(root.y2 - root.y1 + 1, 208);
    const lv_area_t box = area(owned->getEnvelopeBox());
    EXPECT_EQ(lv_obj_get_x(owned->getEnvelopeBox()), 10);
    EXPECT_EQ(lv_obj_get_y(owned->getEnvelopeBox()), 24);
    EXPECT_EQ(box.x2 - box.x1 + 1, 280);
    EXPECT_EQ(box.y2 - box.y1 + 1, 114);
    ASSERT_EQ(owned->widgets.size(), 4u);
    const int xs[4] = {20, 95, 170, 245};
    for (std::size_t i = 0; i < 4; ++i) {
        const lv_area_t k = area(knob(i).root);
        EXPECT_EQ(lv_obj_get_x(knob(i).root), xs[i]) << i;
        EXPECT_EQ(lv_obj_get_y(knob(i).root), 148) << i;
        EXPECT_EQ(k.x2 - k.x1 + 1, 34) << i;
    }
    const char* names[4] = {"Attack", "Decay", "Sustain", "Release"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_STREQ(lv_label_get_text(knob(i).getNameLabel()), names[i]);
    // A new panel starts at 32/50/80/45; the knobs wait for setValues.
    EXPECT_EQ(std::make_tuple(owned->getAttack(), owned->getDecay(), owned->getSustain(), owned->getRelease()),
              std::make_tuple(32, 50, 80, 45));
}

TEST_F(Adsr, EnvelopePointsOfTheWorkedExample) {
    struct Case {
        int a, d, s, r;
        std::vector<Point> expected;
    };
    // Heights follow 113 - 112 * sustain / 100 in whole numbers: 80 gives 113 - 89 = 24, 0 gives
    // the baseline 113, and 100 gives the peak's 1. Attack and decay of 0 still take 28 pixels
    // each, and at 200 they take 69 each. The curve ends at x 278 in all three cases.
    const std::vector<Case> cases = {
        {32, 50, 80, 45, {{0, 113}, {39, 1}, {89, 24}, {228, 24}, {278, 113}}},
        {0, 0, 0, 0, {{0, 113}, {28, 1}, {56, 113}, {247, 113}, {278, 113}}},
        {200, 200, 100, 200, {{0, 113}, {69, 1}, {138, 1}, {207, 1}, {278, 113}}},
    };
    for (const Case& c : cases) {
        owned->setValues(c.a, c.d, c.s, c.r);
        EXPECT_EQ(points(*owned), c.expected) << c.a << "/" << c.d << "/" << c.s << "/" << c.r;
        ASSERT_EQ(lv_line_get_point_count(owned->getEnvelopeLine()), 5u);
        // lv_line stores the address of the points, not a copy, so the array has to live in the
        // panel as long as the line does.
        EXPECT_EQ(lv_line_get_points(owned->getEnvelopeLine()), owned->getEnvelopePoints().data());
    }
}

TEST_F(Adsr, SetValuesClampsStoresAndShows) {
    // One value too high, one too low, one above sustain's smaller limit and one in range: times
    // are held to 0..200, sustain to 0..100.
    owned->setValues(250, -5, 130, 40);
    EXPECT_EQ(std::make_tuple(owned->getAttack(), owned->getDecay(), owned->getSustain(), owned->getRelease()),
              std::make_tuple(200, 0, 100, 40));
    const double shown[4] = {200, 0, 100, 40};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(knob(i).getValue(), shown[i]) << i;
}

TEST_F(Adsr, AFractionalKnobStepIsRoundedAndReportedTwice) {
    owned->setValues(10, 20, 40, 30);
    std::vector<std::array<int, 4>> calls;
    // Attached after setValues, so that only the knob steps are recorded.
    owned->onChange = [&](int a, int d, int s, int r) { calls.push_back({a, d, s, r}); };
    knob(2).setValue(41.6);
    EXPECT_EQ(owned->getSustain(), 42);
    EXPECT_DOUBLE_EQ(knob(2).getValue(), 42.0);
    // Both reports carry the rounded 42; the raw 41.6 never reaches the callback.
    EXPECT_EQ(calls, (std::vector<std::array<int, 4>>(2, {10, 20, 42, 30})));
    // Whole-number division: 112 * 42 / 100 is 47, so the sustain point lies at y 66.
    EXPECT_EQ(points(*owned)[2].second, 113 - 112 * 42 / 100);

    // A whole-number step reports once.
    calls.clear();
    knob(0).setValue(12.0);
    EXPECT_EQ(calls, (std::vector<std::array<int, 4>>{{12, 20, 42, 30}}));
}

TEST_F(Adsr, DeletingThePanelRemovesItsObjects) {
    // A second panel, so the fixture's own one stays for TearDown to delete.
    auto* second = new ADSRComponent();
    second->init(scr);
    second->setValues(1, 2, 3, 4);
    const uint32_t before = lv_obj_get_child_count(scr);
    delete second;
    // Only the panel's root is a direct child of scr, and the objects inside it go with it, so the
    // count drops by exactly one.
    EXPECT_EQ(lv_obj_get_child_count(scr), before - 1);
}
