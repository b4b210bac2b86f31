// Layout arithmetic: flex, grid, percentages, content size, min/max, align,
// and when sizes become visible to getters (after a layout pass) and SIZE_CHANGED handlers;
// which changes call for a layout, and which screens are laid out.
#include "LvglFixture.hpp"

#include <vector>

namespace {

using Layout = LvglTest;

// Equality and the stream operator below let one EXPECT_EQ compare all four numbers and print both
// rectangles when they differ.
struct Rect {
    int32_t x, y, w, h;
    bool operator==(const Rect & o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Rect; without it a failure prints raw bytes.
std::ostream & operator<<(std::ostream & os, const Rect & r)
{
    return os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

// Coordinates are computed at the next layout pass; read them after one.
Rect rect(lv_obj_t * o)
{
    // The pass has to come before the four getters, which report the result of the last pass and
    // do not start one themselves. The x and y read here are relative to the parent's content box,
    // so the parent's padding is not part of them.
    lv_obj_update_layout(o);
    return {lv_obj_get_x(o), lv_obj_get_y(o), lv_obj_get_width(o), lv_obj_get_height(o)};
}

// Children are centred on both axes in the 180x280 content box. Across, a lands at (180-50)/2 =
// 65, b at 50 and c at 70. Down, b starts at 104+20+6 = 130 and c at 130+30+6 = 166.
TEST_F(Layout, CentredFlexColumnWithRowGap)
{
    lv_obj_t * col = box(scr, 0, 0, 200, 300);
    lv_obj_set_style_pad_all(col, 10, 0);
    lv_obj_set_flex_flow(col, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_align(col, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_row(col, 6, 0);
    lv_obj_t * a = box(col, 99, 99, 50, 20); // own x/y ignored by flex
    lv_obj_t * b = box(col, 0, 0, 80, 30);
    // A hidden child takes neither space nor a gap. If it counted, the items would be 72+70+6 =
    // 148 tall and a would start at 66, not 104.
    lv_obj_t * hidden = box(col, 0, 0, 70, 70);
    lv_obj_add_flag(hidden, LV_OBJ_FLAG_HIDDEN);
    lv_obj_t * c = box(col, 0, 0, 40, 10);
    // content 180x280, items 20+6+30+6+10 = 72 tall, start at (280-72)/2 = 104
    EXPECT_EQ(rect(a), (Rect{65, 104, 50, 20}));
    EXPECT_EQ(rect(b), (Rect{50, 130, 80, 30}));
    EXPECT_EQ(rect(c), (Rect{70, 166, 40, 10}));
}

// Growing children split what is left after fixed widths and gaps, in proportion to their grow
// factors. One share is 430/5 = 86, so four gets 344 and starts at 50+10 = 60, and one starts at
// 60+344+10 = 414. Heights are untouched by growth: 50% of 100 is 50.
TEST_F(Layout, FlexGrowSharesFreeSpaceAndSpaceBetween)
{
    lv_obj_t * row = box(scr, 0, 0, 500, 100);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    lv_obj_set_style_pad_column(row, 10, 0);
    lv_obj_t * fixed = box(row, 0, 0, 50, lv_pct(100));
    lv_obj_t * four = box(row, 0, 0, 0, lv_pct(50));
    lv_obj_t * one = box(row, 0, 0, 300, 10); // own width ignored when growing
    lv_obj_set_flex_grow(four, 4);
    lv_obj_set_flex_grow(one, 1);
    // free = 500 - 50 - 2*10 = 430 -> 344 : 86
    EXPECT_EQ(rect(fixed), (Rect{0, 0, 50, 100}));
    EXPECT_EQ(rect(four), (Rect{60, 0, 344, 50}));
    EXPECT_EQ(rect(one), (Rect{414, 0, 86, 10}));

    // a column of two half-height tabs, spread to both ends
    lv_obj_t * side = box(scr, 600, 0, 40, 480);
    lv_obj_set_flex_flow(side, LV_FLEX_FLOW_COLUMN);
    // With two items, space-between puts the first at 0 and the second against the far end,
    // 480-100 = 380. The cross axis stays centred: (40-20)/2 = 10.
    lv_obj_set_flex_align(side, LV_FLEX_ALIGN_SPACE_BETWEEN, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_t * t1 = box(side, 0, 0, 20, 100);
    lv_obj_t * t2 = box(side, 0, 0, 20, 100);
    EXPECT_EQ(rect(t1), (Rect{10, 0, 20, 100}));
    EXPECT_EQ(rect(t2), (Rect{10, 380, 20, 100}));
}

// Nests column, row, grid, column and row, so that each level's result feeds the next. On the
// 800x480 display the bar is 48 high, body gets 432, content 800-40 = 760 wide, and the grid
// splits that into 418 and 342.
TEST_F(Layout, SequencerLikeScreenColumnRowGridAndGrowingPanels)
{
    // screen column: top bar of 10% clamped to 46..92, body row taking the rest
    lv_obj_t * screen = lv_obj_create(nullptr);
    lv_screen_load(screen);
    lv_obj_set_size(screen, lv_pct(100), lv_pct(100));
    lv_obj_set_flex_flow(screen, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_style_pad_all(screen, 0, 0);
    lv_obj_set_style_pad_gap(screen, 0, 0);
    lv_obj_t * bar = box(screen, 0, 0, lv_pct(100), lv_pct(10));
    // 10% of 480 is 48, which lies inside 46..92, so neither limit takes effect at this display
    // size.
    lv_obj_set_style_min_height(bar, 46, 0);
    lv_obj_set_style_max_height(bar, 92, 0);
    lv_obj_t * body = box(screen, 0, 0, lv_pct(100), 0);
    lv_obj_set_flex_grow(body, 1);
    lv_obj_set_flex_flow(body, LV_FLEX_FLOW_ROW);
    lv_obj_set_style_pad_gap(body, 0, 0);
    lv_obj_t * sidebar = box(body, 0, 0, 40, lv_pct(100));
    lv_obj_t * content = box(body, 0, 0, 0, lv_pct(100));
    lv_obj_set_flex_grow(content, 1);
    // content: a 55fr/45fr grid, cells stretched
    static const int32_t cols[] = {LV_GRID_FR(55), LV_GRID_FR(45), LV_GRID_TEMPLATE_LAST};
    static const int32_t rows[] = {LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
    lv_obj_set_style_pad_gap(content, 0, 0);
    lv_obj_set_grid_dsc_array(content, cols, rows);
    lv_obj_t * left = box(content, 0, 0, 10, 10);
    // Stretch on both axes overrides the 10x10 given at creation, so the cell takes the full track
    // size.
    lv_obj_set_grid_cell(left, LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_STRETCH, 0, 1);
    lv_obj_t * right = box(content, 0, 0, 10, 10);
    lv_obj_set_grid_cell(right, LV_GRID_ALIGN_STRETCH, 1, 1, LV_GRID_ALIGN_STRETCH, 0, 1);
    // left cell: a growing upper row shared 4:1, then a content-high keyboard
    lv_obj_set_flex_flow(left, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_style_pad_gap(left, 0, 0);
    lv_obj_t * upper = box(left, 0, 0, lv_pct(100), 0);
    lv_obj_set_flex_grow(upper, 1);
    lv_obj_set_flex_flow(upper, LV_FLEX_FLOW_ROW);
    lv_obj_set_style_pad_gap(upper, 0, 0);
    lv_obj_t * view = box(upper, 0, 0, 0, lv_pct(100));
    lv_obj_t * selection = box(upper, 0, 0, LV_SIZE_CONTENT, lv_pct(100));
    lv_obj_set_style_min_width(selection, 0, 0);
    box(selection, 0, 0, 84, 50);
    lv_obj_set_flex_grow(selection, 1);
    // 418 split 4:1 gives 334.4 and 83.6; in whole pixels view takes 334 and selection the
    // remaining 84, so the row is filled without a gap.
    lv_obj_set_flex_grow(view, 4);
    // The content height is 20+120 = 140, and it has to be known before upper can grow into the
    // rest: 432-140 = 292.
    lv_obj_t * keys = box(left, 0, 0, lv_pct(100), LV_SIZE_CONTENT);
    box(keys, 0, 20, 30, 120); // keys reach down to 140

    EXPECT_EQ(rect(bar), (Rect{0, 0, 800, 48}));
    EXPECT_EQ(rect(body), (Rect{0, 48, 800, 432}));
    EXPECT_EQ(rect(sidebar), (Rect{0, 0, 40, 432}));
    EXPECT_EQ(rect(content), (Rect{40, 0, 760, 432}));
    EXPECT_EQ(rect(left), (Rect{0, 0, 418, 432}));
    EXPECT_EQ(rect(right), (Rect{418, 0, 342, 432}));
    EXPECT_EQ(rect(keys), (Rect{0, 292, 418, 140}));
    EXPECT_EQ(rect(upper), (Rect{0, 0, 418, 292}));
    EXPECT_EQ(rect(view), (Rect{0, 0, 334, 292}));
    EXPECT_EQ(rect(selection), (Rect{334, 0, 84, 292}));
}

// Each row sizes one child in a 356x256 content box. Percentages are cut to whole pixels: 10% of
// 256 is 25, not 26. The maximum is applied before the minimum, so a height of 40 with minimum 150
// and maximum 100 ends at 150.
TEST_F(Layout, SizeRulesTable)
{
    // parent: a plain object with the theme's pad 20 + border 2 -> content 356 x 256
    lv_obj_t * parent = lv_obj_create(scr);
    lv_obj_set_size(parent, 400, 300);
    // A minimum of 0 and a maximum of LV_COORD_MAX mean that the loop leaves that property unset,
    // so the row also covers the behaviour without the limit.
    struct Case {
        const char * what;
        int32_t w, h, min_w, min_h, max_h;
        int32_t want_w, want_h;
    } cases[] = {
        {"pct of content box", lv_pct(50), lv_pct(25), 0, 0, LV_COORD_MAX, 178, 64},
        {"min raises", lv_pct(10), 20, 84, 0, LV_COORD_MAX, 84, 20},
        {"max lowers", 30, lv_pct(100), 0, 0, 100, 30, 100},
        {"min wins over max", 10, 40, 50, 150, 100, 50, 150},
        {"pct min and max", lv_pct(100), 10, 0, lv_pct(10), lv_pct(20), 356, 25},
    };
    for(const Case & c : cases) {
        lv_obj_t * o = box(parent, 0, 0, c.w, c.h);
        if(c.min_w) lv_obj_set_style_min_width(o, c.min_w, 0);
        if(c.min_h) lv_obj_set_style_min_height(o, c.min_h, 0);
        if(c.max_h != LV_COORD_MAX) lv_obj_set_style_max_height(o, c.max_h, 0);
        lv_obj_update_layout(o);
        EXPECT_EQ(lv_obj_get_width(o), c.want_w) << c.what;
        EXPECT_EQ(lv_obj_get_height(o), c.want_h) << c.what;
        // Deleting the child leaves the parent empty for the next row.
        lv_obj_delete(o);
    }
}

// Content size is the far edge of the children plus padding and border. Here the width is
// max(10+30, 50+20) = 70 and the height max(10+30, 0+60) = 60, each with 2*(20+2) = 44 added.
TEST_F(Layout, ContentSizeFromChildrenAndText)
{
    lv_obj_t * o = lv_obj_create(scr); // pad 20 + border 2 on each side
    lv_obj_set_size(o, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    box(o, 10, 10, 30, 30);
    box(o, 50, 0, 20, 60);
    lv_obj_update_layout(o);
    EXPECT_EQ(lv_obj_get_width(o), 70 + 44);
    EXPECT_EQ(lv_obj_get_height(o), 60 + 44);

    lv_obj_t * label = lv_label_create(scr);
    lv_label_set_text(label, "Mute");
    lv_obj_update_layout(label);
    // The height of one line is kept as the unit for the later checks: three lines must be exactly
    // 3*lh, so no extra line spacing is allowed for.
    int32_t lw = lv_obj_get_width(label), lh = lv_obj_get_height(label);
    EXPECT_GT(lw, 0);
    EXPECT_EQ(lh, lv_font_get_line_height(LV_FONT_DEFAULT));
    lv_label_set_text(label, "Mute\nSolo\nX");
    lv_obj_update_layout(label);
    EXPECT_EQ(lv_obj_get_height(label), 3 * lh);

    // a button of 90% width and content height around its label
    lv_obj_t * holder = box(scr, 0, 0, 100, 100);
    lv_obj_t * btn = lv_button_create(holder);
    lv_obj_set_style_pad_all(btn, 3, 0);
    lv_obj_set_size(btn, lv_pct(90), LV_SIZE_CONTENT);
    lv_obj_t * bl = lv_label_create(btn);
    lv_label_set_text(bl, "Mute");
    lv_obj_center(bl);
    lv_obj_update_layout(btn);
    EXPECT_EQ(lv_obj_get_width(btn), 90);
    // The button adds just its padding of 3 above and 3 below the label, so a border or a minimum
    // height coming from the theme would show up here.
    EXPECT_EQ(lv_obj_get_height(btn), lh + 6);
}

TEST_F(Layout, LabelsWithASetWidthWrapAtSpaces)
{
    const lv_font_t * f = LV_FONT_DEFAULT;
    int32_t lh = lv_font_get_line_height(f);
    lv_obj_t * l = lv_label_create(scr);
    const char * text = "one two three four five six";
    lv_label_set_text(l, text);
    lv_obj_update_layout(l);
    int32_t full = lv_obj_get_width(l);
    // 27 is the length of the whole text. An unwrapped label must be exactly as wide as the
    // measured text, or halving the width below would prove nothing about wrapping.
    ASSERT_EQ(full, lv_text_get_width(text, 27, f, 0));
    lv_obj_set_width(l, full / 2);
    lv_obj_update_layout(l);
    int32_t h = lv_obj_get_height(l);
    // Half the width needs at least two lines. Breaking at spaces leaves unused room at line ends,
    // which can push the text to a third, so the check is a range and does not depend on glyph
    // widths.
    EXPECT_GE(h, 2 * lh);
    EXPECT_LE(h, 3 * lh);
    // Clipping keeps the text on one line at the same width, so the content height falls back to a
    // single line.
    lv_label_set_long_mode(l, LV_LABEL_LONG_CLIP);
    lv_obj_update_layout(l);
    EXPECT_EQ(lv_obj_get_height(l), lh);
    lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
    // a word longer than the box breaks between characters
    lv_label_set_text(l, "WWWWWWWWWWWWWWWWWWWW");
    lv_obj_set_width(l, 30);
    lv_obj_update_layout(l);
    EXPECT_GT(lv_obj_get_height(l), 3 * lh);
    // '\n' lines of a content-sized label never wrap
    lv_obj_set_width(l, LV_SIZE_CONTENT);
    lv_label_set_text(l, "a b\nc d");
    lv_obj_update_layout(l);
    EXPECT_EQ(lv_obj_get_height(l), 2 * lh);
}

// A child at 0,0 starts inside border and padding: 100+2+20 = 122 and 50+22 = 72. The root itself
// stays at x 100, which shows that the screen adds no inset of its own.
TEST_F(Layout, PlainObjectContentOffsetIs22AndScreenIsZero)
{
    lv_obj_t * root = lv_obj_create(scr);
    lv_obj_set_pos(root, 100, 50);
    lv_obj_t * child = box(root, 0, 0, 10, 10);
    lv_obj_update_layout(child);
    lv_area_t a;
    lv_obj_get_coords(child, &a);
    EXPECT_EQ(a.x1, 122);
    EXPECT_EQ(a.y1, 72);
    lv_obj_get_coords(root, &a);
    EXPECT_EQ(a.x1, 100);
}

// lv_obj_align stores a rule that later passes apply again, while lv_obj_align_to works out a
// position once. In the table, centring 40x20 in 356x256 gives 158,118, and bottom-mid with -4
// gives 256-20-4 = 232.
TEST_F(Layout, AlignIsKeptAlignToIsOneShot)
{
    lv_obj_t * parent = lv_obj_create(scr);
    lv_obj_set_size(parent, 400, 300); // content 356 x 256
    lv_obj_t * c = box(parent, 0, 0, 40, 20);
    struct Case {
        lv_align_t align;
        int32_t dx, dy, want_x, want_y;
    } cases[] = {
        {LV_ALIGN_CENTER, 0, 0, 158, 118},     {LV_ALIGN_TOP_LEFT, 5, 6, 5, 6},
        {LV_ALIGN_TOP_MID, 0, 0, 158, 0},      {LV_ALIGN_TOP_RIGHT, 0, 0, 316, 0},
        {LV_ALIGN_BOTTOM_MID, 0, -4, 158, 232}, {LV_ALIGN_LEFT_MID, 0, 0, 0, 118},
        {LV_ALIGN_RIGHT_MID, -8, 0, 308, 118},
    };
    for(const Case & k : cases) {
        // The same object is realigned for every row, so an alignment or offset left over from the
        // previous row would show as a wrong position.
        lv_obj_align(c, k.align, k.dx, k.dy);
        lv_obj_update_layout(c);
        EXPECT_EQ(lv_obj_get_x(c), k.want_x) << int(k.align);
        EXPECT_EQ(lv_obj_get_y(c), k.want_y) << int(k.align);
    }

    // a centred label stays centred when its text grows
    lv_obj_t * label = lv_label_create(parent);
    lv_label_set_text(label, "1");
    lv_obj_center(label);
    lv_label_set_text(label, "12345678");
    lv_obj_update_layout(label);
    EXPECT_EQ(lv_obj_get_x(label), (356 - lv_obj_get_width(label)) / 2);

    // align_to: computed once from the base, then kept as plain x/y
    lv_obj_t * base = box(parent, 10, 10, 100, 50);
    lv_obj_t * cap = box(parent, 0, 0, 40, 20);
    // x is 10+(100-40)/2 = 40 and y is 10+50+4 = 64. Moving base afterwards must not pull cap
    // along.
    lv_obj_align_to(cap, base, LV_ALIGN_OUT_BOTTOM_MID, 0, 4);
    lv_obj_update_layout(cap);
    EXPECT_EQ(lv_obj_get_x(cap), 40);
    EXPECT_EQ(lv_obj_get_y(cap), 64);
    lv_obj_set_pos(base, 200, 100);
    lv_obj_update_layout(cap);
    EXPECT_EQ(lv_obj_get_x(cap), 40);
    // A new call uses the base's new place: the right edges meet at 200+100-40 = 260, and the
    // middle gives 100+(50-20)/2 = 115.
    lv_obj_align_to(cap, base, LV_ALIGN_RIGHT_MID, 0, 0);
    lv_obj_update_layout(cap);
    EXPECT_EQ(lv_obj_get_x(cap), 260);
    EXPECT_EQ(lv_obj_get_y(cap), 115);
}

// Filled by on_size through the event's user data, so it must outlive the events. When child is
// set, its width is recorded with each event; when null, only the target's widths are kept.
struct SizeLog {
    std::vector<int32_t> widths;
    lv_obj_t * child = nullptr;
    std::vector<int32_t> child_widths;
};

// Reading the child's width inside the handler shows whether children were already laid out when
// the event arrived.
void on_size(lv_event_t * e)
{
    auto * log = static_cast<SizeLog *>(lv_event_get_user_data(e));
    lv_obj_t * t = lv_event_get_target_obj(e);
    log->widths.push_back(lv_obj_get_width(t));
    if(log->child) log->child_widths.push_back(lv_obj_get_width(log->child));
}

TEST_F(Layout, GettersSeeNewSizesAfterTheLayoutPassAndSizeChangedComesAfterIt)
{
    lv_obj_t * parent = box(scr, 0, 0, 100, 100);
    lv_obj_t * child = box(parent, 0, 0, lv_pct(50), 10);
    SizeLog log;
    log.child = child;
    lv_obj_add_event_cb(parent, on_size, LV_EVENT_SIZE_CHANGED, &log);
    // This settles the first sizes, and the logs are then cleared so that events from creation do
    // not count.
    lv_refr_now(disp);
    log.widths.clear();
    log.child_widths.clear();

    lv_obj_set_width(parent, 300);
    // getters keep the last pass's result until the next pass
    EXPECT_EQ(lv_obj_get_width(parent), 100);
    EXPECT_EQ(lv_obj_get_width(child), 50);
    EXPECT_TRUE(log.widths.empty());
    lv_obj_update_layout(parent);
    EXPECT_EQ(lv_obj_get_width(parent), 300);
    EXPECT_EQ(lv_obj_get_width(child), 150);
    // the handler ran once, after the pass, and saw the child already laid out
    EXPECT_EQ(log.widths, std::vector<int32_t>{300});
    EXPECT_EQ(log.child_widths, std::vector<int32_t>{150});
    lv_refr_now(disp);
    // Setting the width it already has must raise no second event, so the log still holds the
    // single entry from the earlier pass.
    lv_obj_set_width(parent, 300);
    lv_refr_now(disp);
    EXPECT_EQ(log.widths.size(), 1u);
}

// New points call for a layout when at least one dimension is content-sized; with pixel or percent
// sizes the box stays as set, for example 50% of 800x480 = 400x240, and a redraw is enough.
TEST_F(Layout, ALineChangesTheLayoutOnlyWhenItsPointsSizeIt)
{
    struct Row {
        const char * name;
        int32_t w, h;
        bool relayout;
        int32_t want_w, want_h;
    } rows[] = {
        {"content", LV_SIZE_CONTENT, LV_SIZE_CONTENT, true, 92, 62},
        {"content width", LV_SIZE_CONTENT, 50, true, 92, 50},
        {"content height", 50, LV_SIZE_CONTENT, true, 50, 62},
        {"px", 200, 100, false, 200, 100},
        {"pct", lv_pct(50), lv_pct(50), false, 400, 240},
    };
    for(const Row & r : rows) {
        // one array, changed in place between the calls
        lv_point_precise_t pts[2] = {{0, 0}, {40, 30}};
        lv_obj_t * line = lv_line_create(scr);
        lv_obj_set_size(line, r.w, r.h);
        lv_line_set_points(line, pts, 2);
        lv_refr_now(disp);
        // Read after a refresh, so the layouts caused by creating the line are not counted against
        // the change of points.
        const uint32_t before = zvl_test_layout_count();
        pts[1] = {90, 60};
        // The pointer is the same as before and only the values behind it differ, so the call must
        // count as a change even when the address matches.
        lv_line_set_points(line, pts, 2);
        lv_refr_now(disp);
        EXPECT_EQ(zvl_test_layout_count() > before, r.relayout) << r.name;
        EXPECT_EQ(lv_obj_get_width(line), r.want_w) << r.name;
        EXPECT_EQ(lv_obj_get_height(line), r.want_h) << r.name;
        // The line refers to pts, which goes out of scope at the end of this iteration, so it has
        // to be deleted first.
        lv_obj_delete(line);
    }
}

// Follows a screen that is not loaded through three ways of being laid out or skipped. Plain
// getters are used after the first check, because rect() would itself ask for a layout and hide
// the difference.
TEST_F(Layout, HiddenScreensAreLaidOutWhenShownOrAskedFor)
{
    lv_obj_t * other = lv_obj_create(nullptr);
    lv_obj_t * parent = box(other, 10, 20, 300, 200);
    lv_obj_set_flex_flow(parent, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_style_pad_row(parent, 0, 0);
    lv_obj_t * a = box(parent, 0, 0, lv_pct(50), 40);
    lv_obj_set_style_bg_color(a, lv_color_hex(0xFF0000), 0);
    lv_obj_t * b = box(parent, 0, 0, 100, lv_pct(25));
    SizeLog log;
    lv_obj_add_event_cb(parent, on_size, LV_EVENT_SIZE_CHANGED, &log);

    // Asked for: the object's own screen is laid out.
    EXPECT_EQ(rect(a), (Rect{0, 0, 150, 40}));
    EXPECT_EQ(rect(b), (Rect{0, 40, 100, 50}));
    lv_refr_now(disp);
    log.widths.clear();

    // Hidden: a refresh leaves it as it was.
    lv_obj_set_size(parent, 200, 120);
    lv_refr_now(disp);
    EXPECT_EQ(lv_obj_get_width(a), 150);
    EXPECT_EQ(lv_obj_get_height(b), 50);
    EXPECT_TRUE(log.widths.empty());

    // Shown: laid out before it is drawn, and its size handlers run.
    lv_screen_load(other);
    lv_refr_now(disp);
    // The size set while hidden now takes effect: 50% of 200 is 100, and 25% of 120 is 30.
    EXPECT_EQ(lv_obj_get_width(a), 100);
    EXPECT_EQ(lv_obj_get_y(b), 40);
    EXPECT_EQ(lv_obj_get_height(b), 30);
    EXPECT_EQ(log.widths, std::vector<int32_t>{200});
    // The parent starts at 10,20 and a is 100x40, so its last pixel is 109,59; x 110 is the first
    // column past it.
    EXPECT_EQ(zvl_test_get_pixel(disp, 10 + 99, 20 + 39), rgb(0xFF0000));
    EXPECT_NE(zvl_test_get_pixel(disp, 10 + 100, 20 + 20), rgb(0xFF0000));

    // The screen left behind waits too, until it is shown again.
    lv_obj_t * c = box(scr, 0, 0, lv_pct(10), 10);
    lv_refr_now(disp);
    // No pass has reached c yet, so its width is still 0; once scr is shown it becomes 10% of 800
    // = 80.
    EXPECT_EQ(lv_obj_get_width(c), 0);
    lv_screen_load(scr);
    lv_refr_now(disp);
    EXPECT_EQ(lv_obj_get_width(c), 80);
}

} // namespace
