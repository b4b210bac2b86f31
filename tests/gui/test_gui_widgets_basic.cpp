// Buttons, labels, the add box, the drop-down and the mute/solo selector, driven
// through a headless display and the scripted pointer.
#include "lvgl/LvglFixture.hpp"

#include <string>
#include <utility>
#include <vector>

#include "gui/LVGL/v3/Widget/AddElementWidget.hpp"
#include "gui/LVGL/v3/Widget/ButtonWidget.hpp"
#include "gui/LVGL/v3/Widget/DropdownWidget.hpp"
#include "gui/LVGL/v3/Widget/LabelWidget.hpp"
#include "gui/LVGL/v3/Widget/SelectorWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"

using namespace GUI::V3;

namespace {

// Runs the widgets against real LVGL objects: the helpers find an object's screen position and
// click there, and the tests then compare the widget's getters, the LVGL styles, the recorded
// callbacks and some rendered pixels. The screen, display and pointer come from the LvglTest
// fixture. Much of it pins down when a widget may be used: what setters called before init do,
// which changes stay silent, and what happens when widget and parent are deleted in either order.
// Colours are compared as 24-bit numbers, so the alpha byte that LVGL adds on top is masked off
// here.
uint32_t hexOf(lv_color_t c) { return lv_color_to_u32(c) & 0xFFFFFF; }

uint32_t bgOf(lv_obj_t* o) { return hexOf(lv_obj_get_style_bg_color(o, LV_PART_MAIN)); }
uint32_t textOf(lv_obj_t* o) { return hexOf(lv_obj_get_style_text_color(o, LV_PART_MAIN)); }

void clickCentre(lv_indev_t* pointer, lv_obj_t* o)
{
    // LVGL computes layout lazily, so without this a newly placed object would still report its
    // old coordinates and the click would miss.
    lv_obj_update_layout(o);
    lv_area_t a;
    lv_obj_get_coords(o, &a);
    zvl_test_click(pointer, (a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
}

class BasicWidgets : public LvglTest {};

TEST(BuildOptionsString, JoinsWithOneNewlineBetweenItems)
{
    // Empty items keep their place: "a", "", "c" gives two newlines in a row, so "c" is still
    // option 2 and list indexes match item indexes.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{"Sine"}, "Sine"},
        {{"Sine", "Saw"}, "Sine\nSaw"},
        {{"a", "", "c"}, "a\n\nc"},
    };
    for (const auto& [items, expected] : cases) EXPECT_EQ(buildOptionsString(items), expected);
}

// Opens the list of a dropdown and clicks option `index` in it.
void chooseOption(lv_indev_t* pointer, lv_obj_t* dd, int index)
{
    clickCentre(pointer, dd);
    lv_obj_t* list = lv_dropdown_get_list(dd);
    // A fatal assertion leaves only this helper; the calling test carries on with its next line.
    ASSERT_NE(list, nullptr);
    lv_obj_update_layout(list);
    lv_area_t a;
    lv_obj_get_coords(list, &a);
    // Padding and border above the first row. The same amount is taken to lie below the last one,
    // hence twice the frame in the row height.
    int32_t frame = lv_obj_get_style_pad_top(list, LV_PART_MAIN) + lv_obj_get_style_border_width(list, LV_PART_MAIN);
    int32_t rows = static_cast<int32_t>(lv_dropdown_get_option_count(dd));
    // Coordinates are inclusive, hence the + 1. With y1 = 100, y2 = 189, a frame of 5 and 2 rows,
    // a row is (90 - 10) / 2 = 40 high, and option 1 is clicked at 100 + 5 + 40 + 20 = 165.
    int32_t itemH = (a.y2 - a.y1 + 1 - 2 * frame) / rows;
    zvl_test_click(pointer, (a.x1 + a.x2) / 2, a.y1 + frame + itemH * index + itemH / 2);
}

TEST_F(BasicWidgets, DropdownClampsTheSelectionAndOnlyTheUsersChoiceCallsBack)
{
    DropdownWidget dd;
    std::vector<std::pair<unsigned short, std::string>> calls;
    dd.init(scr);
    lv_obj_set_pos(dd.root, 200, 100);
    dd.setOnValueChanged([&](unsigned short i, const std::string& t) { calls.emplace_back(i, t); });

    // Index 7 is past the three items, so it becomes the last one, 2, in both the widget and the
    // LVGL object.
    dd.setItems({"Sine", "Saw", "Square"}, 7);
    EXPECT_EQ(dd.getSelectedIndex(), 2);
    EXPECT_EQ(lv_dropdown_get_selected(dd.root), 2u);
    EXPECT_STREQ(lv_dropdown_get_options(dd.root), "Sine\nSaw\nSquare");
    dd.setSelectedIndex(9);
    EXPECT_EQ(dd.getSelectedIndex(), 2);
    dd.setSelectedIndex(0);
    EXPECT_EQ(lv_dropdown_get_selected(dd.root), 0u);
    // Three setter calls have changed the selection by now, and none of them may look like a
    // user's choice.
    EXPECT_TRUE(calls.empty());

    chooseOption(pointer, dd.root, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 1);
    EXPECT_EQ(calls[0].second, "Saw");
    EXPECT_EQ(dd.getSelectedIndex(), 1);
}

TEST_F(BasicWidgets, DropdownWithNoItemsIgnoresAChoice)
{
    DropdownWidget dd;
    int calls = 0;
    dd.init(scr);
    lv_obj_set_pos(dd.root, 200, 100);
    dd.setOnValueChanged([&](unsigned short, const std::string&) { ++calls; });
    dd.setItems({}, 5);
    EXPECT_EQ(dd.getSelectedIndex(), 0);
    // With no items there is no last index to clamp to, so the selection stays 0.
    dd.setSelectedIndex(3);
    EXPECT_EQ(dd.getSelectedIndex(), 0);

    // LVGL still lists one (empty) option; picking it must not read an item
    chooseOption(pointer, dd.root, 0);
    EXPECT_EQ(calls, 0);
    // chooseOption opened the list, so finding it closed shows that the second click took effect
    // and the zero count is not just a missed click.
    EXPECT_FALSE(lv_dropdown_is_open(dd.root));
}

TEST_F(BasicWidgets, DropdownSettersBeforeInitAreAppliedByInit)
{
    DropdownWidget dd;
    // There is no LVGL object yet, so the widget has to remember items, index and caption until
    // init builds them.
    dd.setItems({"One", "Two", "Three"}, 1);
    dd.setLabel("Wave", LabelPosition::Top);
    dd.init(scr);
    EXPECT_STREQ(lv_dropdown_get_options(dd.root), "One\nTwo\nThree");
    EXPECT_EQ(lv_dropdown_get_selected(dd.root), 1u);
    ASSERT_NE(dd.getCaption(), nullptr);
    EXPECT_STREQ(lv_label_get_text(dd.getCaption()), "Wave");
    EXPECT_EQ(lv_obj_get_parent(dd.getCaption()), scr);  // a sibling of the dropdown
}

TEST_F(BasicWidgets, DropdownCaptionPlacement)
{
    // each position aligns one edge (or the middle) of the caption to the dropdown, then moves it 30 px
    for (LabelPosition pos : {LabelPosition::Top, LabelPosition::Bottom, LabelPosition::Left, LabelPosition::Right}) {
        // Destroying the widget leaves its dropdown on the screen, so the previous round is
        // cleared away here.
        lv_obj_clean(scr);
        DropdownWidget dd;
        dd.init(scr);
        lv_obj_set_pos(dd.root, 300, 200);
        dd.setItems({"a"}, 0);
        dd.setLabel("Caption", pos);
        lv_obj_update_layout(scr);
        lv_area_t d, l;
        lv_obj_get_coords(dd.root, &d);
        lv_obj_get_coords(dd.getCaption(), &l);
        // Where the caption's top would be if centred on the dropdown. For a dropdown from 200 to
        // 239 and a caption 18 high this is 220 - 9 = 211, so Left and Right expect about 241.
        // Integer halves can round differently from LVGL's, hence the tolerance of 1.
        int32_t midY = (d.y1 + d.y2 + 1) / 2 - (l.y2 - l.y1 + 1) / 2;
        int32_t midX = (d.x1 + d.x2 + 1) / 2 - (l.x2 - l.x1 + 1) / 2;
        switch (pos) {
        case LabelPosition::Top:
            // Top edge is measured against top edge, so the caption's height plays no part: a
            // dropdown at 200 puts it at 170.
            EXPECT_EQ(l.y1, d.y1 - 30);
            EXPECT_NEAR(l.x1, midX, 1);
            break;
        case LabelPosition::Bottom:
            EXPECT_EQ(l.y2, d.y2 + 30);
            EXPECT_NEAR(l.x1, midX, 1);
            break;
        case LabelPosition::Left:
            // Left shares the dropdown's left edge and is shifted down by 30; it does not sit
            // beside the dropdown.
            EXPECT_EQ(l.x1, d.x1);
            EXPECT_NEAR(l.y1, midY + 30, 1);
            break;
        case LabelPosition::Right:
            EXPECT_EQ(l.x2, d.x2);
            EXPECT_NEAR(l.y1, midY + 30, 1);
            break;
        }
        EXPECT_EQ(hexOf(lv_obj_get_style_text_color(dd.getCaption(), LV_PART_MAIN)), 0x505050u);
    }
}

TEST_F(BasicWidgets, SelectorSequenceAndSilentSetter)
{
    SelectorWidget sel;
    std::vector<int> calls;
    sel.init(scr);
    lv_obj_set_pos(sel.root, 100, 100);
    sel.onSelectionChanged = [&](int s) { calls.push_back(s); };
    EXPECT_EQ(bgOf(sel.getMuteButton()), 0xE0E0E0u);

    clickCentre(pointer, sel.getMuteButton());
    EXPECT_EQ(bgOf(sel.getMuteButton()), 0x882222u);
    EXPECT_EQ(textOf(lv_obj_get_child(sel.getMuteButton(), 0)), 0xFFFFFFu);
    // Choosing solo while mute is active must release mute in the same click, since only one can
    // be selected.
    clickCentre(pointer, sel.getSoloButton());
    EXPECT_EQ(bgOf(sel.getMuteButton()), 0xE0E0E0u);
    EXPECT_EQ(bgOf(sel.getSoloButton()), 0x00297Bu);
    // A second click on the active button clears the selection, which is the final 0 in the
    // recorded 1, 2, 0.
    clickCentre(pointer, sel.getSoloButton());
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(bgOf(sel.getMuteButton()), 0xE0E0E0u);
    EXPECT_EQ(bgOf(sel.getSoloButton()), 0xE0E0E0u);
    EXPECT_EQ(textOf(lv_obj_get_child(sel.getSoloButton(), 0)), 0x505050u);

    // the model's state shown without a callback; the next click toggles from it
    calls.clear();
    sel.setSelection(2);
    EXPECT_EQ(sel.getSelection(), 2);
    EXPECT_EQ(bgOf(sel.getSoloButton()), 0x00297Bu);
    // An unknown value means no selection here, unlike the dropdown, which clamps to its last
    // item.
    sel.setSelection(7);
    EXPECT_EQ(sel.getSelection(), 0);
    // Leaves mute selected, so the click below must report 0. A click that ignored the silently
    // set state would report 1.
    sel.setSelection(1);
    EXPECT_TRUE(calls.empty());
    clickCentre(pointer, sel.getMuteButton());
    EXPECT_EQ(calls, (std::vector<int>{0}));
}

TEST_F(BasicWidgets, SelectorShowsItsStateInPixels)
{
    SelectorWidget sel;
    sel.init(scr);
    lv_obj_set_pos(sel.root, 100, 100);
    sel.setSelection(1);
    // Style changes reach the display buffer only on a refresh, so each pixel check needs one
    // after setSelection.
    lv_refr_now(disp);
    lv_area_t m, s;
    lv_obj_get_coords(sel.getMuteButton(), &m);
    lv_obj_get_coords(sel.getSoloButton(), &s);
    // a point of each fill beside the centred label
    EXPECT_EQ(zvl_test_get_pixel(disp, m.x1 + 3, (m.y1 + m.y2) / 2), rgb(0x882222));
    EXPECT_EQ(zvl_test_get_pixel(disp, s.x1 + 3, (s.y1 + s.y2) / 2), rgb(0xE0E0E0));
    sel.setSelection(2);
    lv_refr_now(disp);
    EXPECT_EQ(zvl_test_get_pixel(disp, m.x1 + 3, (m.y1 + m.y2) / 2), rgb(0xE0E0E0));
    EXPECT_EQ(zvl_test_get_pixel(disp, s.x1 + 3, (s.y1 + s.y2) / 2), rgb(0x00297B));
}

TEST_F(BasicWidgets, ButtonSettersBeforeInitShowOnceBuilt)
{
    ButtonWidget b;
    b.setStyle(0x3C3C3C, 0xB0B0B0, 0xFFFFFF, 2, 6);
    b.setFont(&lv_font_montserrat_26);
    b.setText("Play");
    b.setButtonSize(80, 30);
    b.init(scr);
    lv_obj_update_layout(scr);
    EXPECT_EQ(lv_obj_get_width(b.root), 80);
    EXPECT_EQ(lv_obj_get_height(b.root), 30);
    EXPECT_EQ(bgOf(b.root), 0x3C3C3Cu);
    EXPECT_EQ(hexOf(lv_obj_get_style_border_color(b.root, LV_PART_MAIN)), 0xB0B0B0u);
    EXPECT_EQ(lv_obj_get_style_border_width(b.root, LV_PART_MAIN), 2);
    EXPECT_EQ(lv_obj_get_style_radius(b.root, LV_PART_MAIN), 6);
    // LVGL's default theme can give buttons a shadow, so the widget has to turn it off itself.
    EXPECT_EQ(lv_obj_get_style_shadow_width(b.root, LV_PART_MAIN), 0);
    EXPECT_STREQ(lv_label_get_text(b.getLabel()), "Play");
    EXPECT_EQ(lv_obj_get_style_text_font(b.getLabel(), LV_PART_MAIN), &lv_font_montserrat_26);
    EXPECT_EQ(textOf(b.getLabel()), 0xFFFFFFu);

    // A button with no setters called shows the defaults that init applies.
    ButtonWidget plain;
    plain.init(scr);
    EXPECT_EQ(lv_obj_get_style_text_font(plain.getLabel(), LV_PART_MAIN), FontManager::medium());
    EXPECT_STREQ(lv_label_get_text(plain.getLabel()), "Button");
    EXPECT_EQ(bgOf(plain.root), 0xE0E0E0u);
    // Null asks for the default font again and must not reach the label as a null pointer.
    plain.setFont(nullptr);
    EXPECT_EQ(lv_obj_get_style_text_font(plain.getLabel(), LV_PART_MAIN), FontManager::medium());
}

TEST_F(BasicWidgets, ClicksCallBackAndEmptyCallbacksAreSkipped)
{
    ButtonWidget b;
    AddElementWidget add;
    SelectorWidget sel;
    b.init(scr);
    add.init(scr);
    sel.init(scr);
    // The three widgets stand 200 px apart so that a click on one cannot land on another.
    b.setPosition(0, 0);
    add.setPosition(200, 0);
    add.setSize(40, 40);
    sel.setPosition(400, 0);

    // nothing set: clicks do nothing
    clickCentre(pointer, b.root);
    clickCentre(pointer, add.root);
    clickCentre(pointer, sel.getMuteButton());
    // The selection changes even though no callback is set; only the notification is skipped.
    EXPECT_EQ(sel.getSelection(), 1);

    int buttonCalls = 0, addCalls = 0;
    b.setOnClick([&] { ++buttonCalls; });
    add.onClick = [&] { ++addCalls; };
    clickCentre(pointer, b.root);
    clickCentre(pointer, add.root);
    clickCentre(pointer, add.root);
    // Changing the text after the clicks must not count as another one.
    b.setText("Changed");
    EXPECT_EQ(buttonCalls, 1);
    EXPECT_EQ(addCalls, 2);
    EXPECT_EQ(add.x, 200);
    EXPECT_EQ(add.width, 40);
}

TEST_F(BasicWidgets, LabelTextBeforeInitChangesNothing)
{
    LabelWidget label;
    // Unlike the button and dropdown setters, this call is dropped rather than remembered: root
    // stays null, and init does not bring "early" back.
    label.setText("early", 10, 10, &lv_font_montserrat_14, lv_color_hex(0x505050));
    EXPECT_EQ(label.root, nullptr);
    label.init(scr);
    EXPECT_STRNE(lv_label_get_text(label.root), "early");

    label.setText("BPM", 30, 40, &lv_font_montserrat_20, lv_color_hex(0x1A1A1A));
    // Position getters return the laid-out coordinates, so the new position shows only after this
    // update.
    lv_obj_update_layout(scr);
    EXPECT_STREQ(lv_label_get_text(label.root), "BPM");
    EXPECT_EQ(lv_obj_get_x(label.root), 30);
    EXPECT_EQ(lv_obj_get_y(label.root), 40);
    EXPECT_EQ(lv_obj_get_style_text_font(label.root, LV_PART_MAIN), &lv_font_montserrat_20);
    EXPECT_EQ(textOf(label.root), 0x1A1A1Au);
}

TEST_F(BasicWidgets, WidgetsDeletedBeforeTheirParentLeaveNoCallbacksBehind)
{
    lv_obj_t* panel = box(scr, 0, 0, 400, 300);
    auto* dd = new DropdownWidget;
    int calls = 0;
    dd->init(panel);
    dd->setItems({"a", "b"}, 0);
    dd->setOnValueChanged([&](unsigned short, const std::string&) { ++calls; });
    // The raw pointer is kept because dd is about to be deleted while its LVGL object lives on.
    lv_obj_t* ddObj = dd->root;
    delete dd;  // the dropdown itself stays with the panel
    ASSERT_TRUE(lv_obj_is_valid(ddObj));
    // The surviving dropdown still opens and accepts a choice. An event handler left registered
    // would now run with a pointer to the deleted widget.
    chooseOption(pointer, ddObj, 1);
    EXPECT_EQ(calls, 0);

    // the parent first, then the widgets: nothing is deleted twice
    auto* b = new ButtonWidget;
    auto* s = new SelectorWidget;
    b->init(panel);
    s->init(panel);
    // Deleting the panel deletes its children too, so both widgets outlive their LVGL objects and
    // their destructors must notice that.
    lv_obj_delete(panel);
    delete b;
    delete s;
}

}  // namespace
