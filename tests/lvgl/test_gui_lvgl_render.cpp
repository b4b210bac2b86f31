// Framebuffer samples: rounded bordered rectangles, outline, opacity, clipping,
// text, and redrawing only what changed.
#include "LvglFixture.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Pixels are RGB565: five bits of red, six of green and five of blue, so green runs from 0 to 63
// and the other two from 0 to 31.
class Render : public LvglTest {
protected:
    uint16_t px(int32_t x, int32_t y) { return zvl_test_get_pixel(disp, x, y); }
    static int red(uint16_t p) { return (p >> 11) & 0x1F; }
    static int green(uint16_t p) { return (p >> 5) & 0x3F; }
    static int blue(uint16_t p) { return p & 0x1F; }
};

// The object covers 100..199 by 100..159, both ends included, so 99 and 200 are the first columns
// outside. The border takes columns 100..103 on the left and rows 156..159 at the bottom.
TEST_F(Render, RoundedBorderedRectangle)
{
    lv_obj_t * o = lv_obj_create(scr);
    lv_obj_set_pos(o, 100, 100);
    lv_obj_set_size(o, 100, 60);
    lv_obj_set_style_bg_color(o, lv_color_hex(0xFF0000), 0);
    lv_obj_set_style_border_color(o, lv_color_hex(0x0000FF), 0);
    lv_obj_set_style_border_width(o, 4, 0);
    lv_obj_set_style_radius(o, 12, 0);
    lv_refr_now(disp);
    // The corner's circle has its centre at 112,112 and radius 12, and the inner edge of the
    // border has radius 8. Pixel 104,106 is about 9.3 from the centre, so it lies in the border;
    // pixel 100,100 is about 16 away, so the screen shows.
    struct Sample {
        int32_t x, y;
        uint32_t want;
    } samples[] = {
        {150, 130, 0xFF0000}, // inside
        {101, 130, 0x0000FF}, // left border, middle of the side
        {150, 159, 0x0000FF}, // bottom border
        {100, 100, 0xFFFFFF}, // outside the rounded corner
        {199, 159, 0xFFFFFF},
        {99, 130, 0xFFFFFF},  // just outside
        {200, 130, 0xFFFFFF},
        {104, 106, 0x0000FF}, // on the corner arc of the border
    };
    for(const Sample & s : samples) EXPECT_EQ(px(s.x, s.y), rgb(s.want)) << s.x << "," << s.y;
    // the corner is antialiased: some pixel on the curve is neither white, blue nor red
    bool blended = false;
    // On row 103 the outer curve crosses at about x 103.5, so the six pixels from 100 include one
    // that is partly covered.
    for(int32_t i = 0; i < 6; ++i) {
        uint16_t p = px(100 + i, 103);
        blended = blended || (p != rgb(0xFFFFFF) && p != rgb(0x0000FF) && p != rgb(0xFF0000));
    }
    EXPECT_TRUE(blended);

    // a circle: LV_RADIUS_CIRCLE on a square
    lv_obj_t * dot = box(scr, 300, 300, 40, 40);
    // On a 40x40 box this gives a circle of radius 20 about 320,320. Pixel 320,301 is still inside
    // near the top, while 302,302 is about 25 away and stays white.
    lv_obj_set_style_radius(dot, LV_RADIUS_CIRCLE, 0);
    lv_obj_set_style_bg_color(dot, lv_color_hex(0x00FF00), 0);
    lv_refr_now(disp);
    EXPECT_EQ(px(320, 320), rgb(0x00FF00));
    EXPECT_EQ(px(320, 301), rgb(0x00FF00));
    EXPECT_EQ(px(302, 302), rgb(0xFFFFFF));
}

// Four independent objects share one refresh, placed far enough apart that none touches another's
// samples. The bar's two border rows are 38 and 39, so row 37 is already background.
TEST_F(Render, BottomBorderOutlineOpacityAndClipping)
{
    lv_obj_t * bar = box(scr, 0, 0, 200, 40);
    lv_obj_set_style_bg_color(bar, lv_color_hex(0xF0F0F0), 0);
    lv_obj_set_style_border_width(bar, 2, 0);
    lv_obj_set_style_border_side(bar, LV_BORDER_SIDE_BOTTOM, 0);
    lv_obj_set_style_border_color(bar, lv_color_hex(0x000000), 0);

    lv_obj_t * ring = box(scr, 300, 100, 20, 20);
    lv_obj_set_style_bg_opa(ring, LV_OPA_TRANSP, 0);
    lv_obj_set_style_outline_width(ring, 2, 0);
    // The pad leaves columns 298 and 299 free next to the box at 300, and the outline of width 2
    // then fills 296 and 297.
    lv_obj_set_style_outline_pad(ring, 2, 0);
    lv_obj_set_style_outline_color(ring, lv_color_hex(0x0000FF), 0);

    lv_obj_t * faded = box(scr, 400, 100, 20, 20);
    lv_obj_set_style_bg_color(faded, lv_color_hex(0x000000), 0);
    lv_obj_set_style_opa(faded, 102, 0);

    lv_obj_t * clip = box(scr, 500, 100, 50, 50);
    // In screen coordinates the child runs from 520 to 619, but the parent ends at 549. Column 549
    // is therefore the last red one and 550 shows the screen.
    lv_obj_t * wide = box(clip, 20, 0, 100, 20); // cut off at the parent's right edge
    lv_obj_set_style_bg_color(wide, lv_color_hex(0xFF0000), 0);
    lv_refr_now(disp);

    EXPECT_EQ(px(100, 39), rgb(0x000000));
    EXPECT_EQ(px(100, 38), rgb(0x000000));
    EXPECT_EQ(px(100, 37), rgb(0xF0F0F0));
    EXPECT_EQ(px(0, 20), rgb(0xF0F0F0)); // no side borders
    EXPECT_EQ(px(296, 110), rgb(0x0000FF)); // outline 2..4 px outside
    EXPECT_EQ(px(298, 110), rgb(0xFFFFFF)); // the pad gap
    EXPECT_EQ(px(310, 110), rgb(0xFFFFFF)); // transparent inside
    uint16_t f = px(410, 110); // black at 102/255 over white
    // Black at 102/255 leaves 153/255 of the white: 63*153/255 = 37 in whole numbers. The margin
    // of 2 allows for different rounding in the blend.
    EXPECT_NEAR(green(f), 63 * (255 - 102) / 255, 2);
    EXPECT_EQ(px(549, 110), rgb(0xFF0000));
    EXPECT_EQ(px(550, 110), rgb(0xFFFFFF));
}

// Counts pixels in a window larger than the label, so text that spills past the label's box is
// noticed as well as text that is missing.
TEST_F(Render, TextIsDrawnInsideTheLabelInItsColour)
{
    lv_obj_t * label = lv_label_create(scr);
    lv_label_set_text(label, "HM");
    lv_obj_set_style_text_font(label, &lv_font_montserrat_26, 0);
    lv_obj_set_style_text_color(label, lv_color_hex(0x000000), 0);
    lv_obj_set_pos(label, 50, 50);
    lv_refr_now(disp);
    lv_area_t a;
    lv_obj_get_coords(label, &a);
    int dark = 0, outside = 0, black = 0;
    for(int32_t y = 40; y < 110; ++y) {
        for(int32_t x = 40; x < 160; ++x) {
            uint16_t p = px(x, y);
            bool ink = p != rgb(0xFFFFFF);
            // x2 and y2 belong to the area, hence the comparisons with <=.
            bool in = x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2;
            if(ink && in) ++dark;
            if(ink && !in) ++outside;
            // Zero is pure black, meaning full coverage; antialiased edges give greys, which count
            // as ink but not as black.
            if(p == 0) ++black;
        }
    }
    EXPECT_GT(dark, 60);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(black, 20); // stems of H and M are fully covered
    EXPECT_STREQ(lv_label_get_text(label), "HM");

    // centred lines: a short line under a long one starts further right
    lv_obj_t * two = lv_label_create(scr);
    lv_label_set_text(two, "WWWW\nI");
    lv_obj_set_style_text_align(two, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_set_style_text_color(two, lv_color_hex(0x000000), 0);
    lv_obj_set_pos(two, 300, 300);
    lv_refr_now(disp);
    lv_obj_get_coords(two, &a);
    int32_t lh = lv_font_get_line_height(LV_FONT_DEFAULT);
    int32_t first_ink = -1;
    // Searches the second line's rows column by column from the left and stops at the first ink.
    // If nothing was drawn, first_ink stays -1 and the check below fails too.
    for(int32_t x = a.x1; x <= a.x2 && first_ink < 0; ++x)
        for(int32_t y = a.y1 + lh; y < a.y1 + 2 * lh; ++y)
            if(px(x, y) != rgb(0xFFFFFF)) {
                first_ink = x;
                break;
            }
    EXPECT_GT(first_ink, a.x1 + (a.x2 - a.x1) / 3);
}

// Uses the pixel count of the last refresh to show how much was redrawn: the whole 800x480 at
// first, nothing when nothing changed, and less than 5000 pixels for one changed label out of
// twenty.
TEST_F(Render, OnlyChangedAreasAreRedrawn)
{
    for(int i = 0; i < 20; ++i) {
        lv_obj_t * l = lv_label_create(scr);
        lv_label_set_text_fmt(l, "BPM %d", 100 + i);
        lv_obj_set_pos(l, 10 + (i % 5) * 150, 10 + (i / 5) * 100);
    }
    // Index 3 is the label created fourth, which relies on the screen having no other children
    // before the loop.
    lv_obj_t * l = lv_obj_get_child(scr, 3);
    lv_refr_now(disp);
    EXPECT_EQ(zvl_test_last_refresh_pixels(disp), 800u * 480u);
    lv_refr_now(disp);
    EXPECT_EQ(zvl_test_last_refresh_pixels(disp), 0u);
    lv_label_set_text(l, "BPM 999");
    lv_refr_now(disp);
    uint32_t n = zvl_test_last_refresh_pixels(disp);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 5000u);
    // moving to the same index or setting the same text redraws nothing
    lv_obj_move_to_index(l, -1);
    lv_refr_now(disp);
    lv_obj_move_to_index(l, -1);
    lv_label_set_text(l, "BPM 999");
    // The getters return the current position here because a refresh has already laid the label
    // out.
    lv_obj_set_pos(l, lv_obj_get_x(l), lv_obj_get_y(l));
    lv_refr_now(disp);
    EXPECT_EQ(zvl_test_last_refresh_pixels(disp), 0u);
}

// The pivot 2,10 sits at 102,110 on the screen. After the turn the bar covers about x 92..112 and
// y 108..112, so 93,110 and 110,110 are black, while 102,102, which the upright bar covered, is
// white again.
TEST_F(Render, RotatedMarkerFollowsItsPivot)
{
    // a 4x20 bar rotated 90 degrees about its centre lies horizontally
    lv_obj_t * m = box(scr, 100, 100, 4, 20);
    lv_obj_set_style_bg_color(m, lv_color_hex(0x000000), 0);
    lv_obj_set_style_transform_pivot_x(m, 2, 0);
    lv_obj_set_style_transform_pivot_y(m, 10, 0);
    // Rotation is given in tenths of a degree, so 900 is 90 degrees.
    lv_obj_set_style_transform_rotation(m, 900, 0);
    lv_refr_now(disp);
    EXPECT_EQ(px(93, 110), rgb(0x000000));
    EXPECT_EQ(px(110, 110), rgb(0x000000));
    EXPECT_EQ(px(102, 102), rgb(0xFFFFFF));
}

// Runs the same checks for both ways of removing styles. The null style with every part and state
// selected must remove as much as lv_obj_remove_style_all, including the local colour set just
// before.
TEST_F(Render, RemovingAllStylesDropsTheThemeToo)
{
    // a plain object without any style: no fill, border, radius or padding
    for(bool through_remove_style : {false, true}) {
        // The object from the first round lies at the same place and would otherwise still be on
        // the screen under the second one.
        lv_obj_clean(scr);
        lv_obj_t * o = lv_obj_create(scr);
        lv_obj_set_style_bg_color(o, lv_color_hex(0x00297B), 0);
        if(through_remove_style) lv_obj_remove_style(o, nullptr, LV_PART_ANY | LV_STATE_ANY);
        else lv_obj_remove_style_all(o);
        // Position and size are style properties in LVGL, so they are set after the removal; set
        // earlier, they would be dropped with the rest.
        lv_obj_set_pos(o, 100, 100);
        lv_obj_set_size(o, 60, 60);
        lv_obj_t * child = lv_obj_create(o);
        lv_obj_set_size(child, 10, 10);
        lv_refr_now(disp);
        EXPECT_EQ(lv_obj_get_style_bg_opa(o, LV_PART_MAIN), 0);
        EXPECT_EQ(lv_obj_get_style_border_width(o, LV_PART_MAIN), 0);
        EXPECT_EQ(lv_obj_get_style_pad_left(o, LV_PART_MAIN), 0);
        EXPECT_EQ(lv_obj_get_style_radius(o, LV_PART_MAIN), 0);
        EXPECT_EQ(px(130, 130), rgb(0xFFFFFF));
        lv_area_t c;
        lv_obj_get_coords(child, &c);
        EXPECT_EQ(c.x1, 100); // no padding in front of the child
        EXPECT_EQ(c.y1, 100);
        // styles set afterwards apply again; the child keeps its own theme
        lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
        lv_obj_set_style_bg_color(o, lv_color_hex(0xCE909A), 0);
        lv_refr_now(disp);
        EXPECT_EQ(px(130, 130), rgb(0xCE909A));
        // The child still has the theme's border of 2, which shows that the removal did not reach
        // past the object it was called on.
        EXPECT_EQ(lv_obj_get_style_border_width(child, LV_PART_MAIN), 2);
    }
}

// Counts the pixels in the area, edges included, that are not pure white, so it measures ink only
// where the background is white.
int ink_in(lv_display_t * d, const lv_area_t & a)
{
    int n = 0;
    for(int32_t y = a.y1; y <= a.y2; ++y)
        for(int32_t x = a.x1; x <= a.x2; ++x) n += zvl_test_get_pixel(d, x, y) != 0xFFFF;
    return n;
}

// Loading a font from a file on the system is optional: if the file cannot be read, bytes stays
// empty, big stays null and both parts that need it are skipped, while the built-in fonts are
// still checked.
TEST_F(Render, TrueTypeFontsFromMemoryAndTheBuiltInFallback)
{
    std::ifstream f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    // The font reads its glyphs from this buffer instead of copying it, so the vector must live
    // until lv_tiny_ttf_destroy.
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    lv_font_t * big = nullptr;
    if(!bytes.empty()) {
        big = lv_tiny_ttf_create_data(bytes.data(), bytes.size(), 40);
        ASSERT_NE(big, nullptr);
        EXPECT_GE(lv_font_get_line_height(big), 40);
    }
    // The rest of the 64 bytes is zero. Data that is no font, and no data at all, must both give
    // null and not a font that fails later when drawn.
    const char junk[64] = "not a font";
    EXPECT_EQ(lv_tiny_ttf_create_data(junk, sizeof junk, 20), nullptr);
    EXPECT_EQ(lv_tiny_ttf_create_data(nullptr, 0, 20), nullptr);
    // the five built-in sizes are distinct objects
    const lv_font_t * sizes[] = {&lv_font_montserrat_8, &lv_font_montserrat_14, &lv_font_montserrat_20,
                                 &lv_font_montserrat_26, &lv_font_montserrat_34};
    // Comparing each size with the one before it shows that line heights strictly rise, so no two
    // entries can share the same metrics.
    for(int i = 1; i < 5; ++i) EXPECT_LT(lv_font_get_line_height(sizes[i - 1]), lv_font_get_line_height(sizes[i]));

    lv_obj_t * l = lv_label_create(scr);
    lv_label_set_text(l, "Tempo");
    lv_obj_set_pos(l, 10, 10);
    if(big) {
        lv_obj_set_style_text_font(l, big, 0);
        lv_refr_now(disp);
        lv_area_t a;
        lv_obj_get_coords(l, &a);
        EXPECT_GT(ink_in(disp, a), 200);
        // The label must stop using the font before it is destroyed, or the next refresh would
        // draw with freed data.
        lv_obj_set_style_text_font(l, &lv_font_montserrat_20, 0);
        lv_tiny_ttf_destroy(big);
    }
    // A switch that outlasts the label, so it is turned off again at the end. The checks in
    // between are EXPECT, which carry on after a failure, so the reset is still reached.
    zvl_test_force_font_fallback(true);
    lv_obj_set_style_text_font(l, &lv_font_montserrat_26, 0);
    lv_refr_now(disp);
    lv_area_t a;
    lv_obj_get_coords(l, &a);
    EXPECT_GT(a.x2 - a.x1, 30);
    EXPECT_GT(ink_in(disp, a), 50);
    zvl_test_force_font_fallback(false);
}

} // namespace

namespace {

// Each change of state must show at the next refresh without any other call. The button covers
// 100..179 by 100..139, and its middle is sampled, clear of the border and the rounded corners.
TEST_F(Render, StateStylesShowOnTheNextRefresh)
{
    // pressed by the pointer, checked and disabled by the program
    lv_obj_t * b = lv_button_create(scr);
    lv_obj_set_pos(b, 100, 100);
    lv_obj_set_size(b, 80, 40);
    lv_obj_set_style_bg_color(b, lv_color_hex(0xE0E0E0), 0);
    lv_obj_set_style_bg_color(b, lv_color_hex(0x3C3C3C), LV_STATE_PRESSED);
    lv_obj_set_style_bg_color(b, lv_color_hex(0x882222), LV_STATE_CHECKED);
    lv_obj_set_style_bg_color(b, lv_color_hex(0x808080), LV_STATE_DISABLED);
    lv_refr_now(disp);
    // Refreshes before sampling, so every check sees the state set just before it.
    auto fill = [&] {
        lv_refr_now(disp);
        return px(140, 120);
    };
    EXPECT_EQ(fill(), rgb(0xE0E0E0));
    zvl_test_pointer(pointer, 140, 120, true);
    EXPECT_EQ(fill(), rgb(0x3C3C3C));
    zvl_test_pointer(pointer, 140, 120, false);
    EXPECT_EQ(fill(), rgb(0xE0E0E0));
    // a press that the object loses (hidden while held) also restores its look
    zvl_test_pointer(pointer, 140, 120, true);
    EXPECT_EQ(fill(), rgb(0x3C3C3C));
    // The reset makes the button lose the press while the pointer is still down, so its normal
    // colour must come back without a release.
    lv_indev_reset(pointer, nullptr);
    EXPECT_EQ(fill(), rgb(0xE0E0E0));
    // Lifts the pointer before the program sets states, so that no press is left over to mix with
    // them.
    zvl_test_pointer(pointer, 140, 120, false);

    lv_obj_add_state(b, LV_STATE_CHECKED);
    EXPECT_EQ(fill(), rgb(0x882222));
    lv_obj_remove_state(b, LV_STATE_CHECKED);
    // Checked is removed first, so the grey that follows comes from the disabled state alone.
    lv_obj_add_state(b, LV_STATE_DISABLED);
    EXPECT_EQ(fill(), rgb(0x808080));
    zvl_test_pointer(pointer, 140, 120, true);  // a disabled object is not pressed
    EXPECT_EQ(fill(), rgb(0x808080));
    zvl_test_pointer(pointer, 140, 120, false);
    lv_obj_remove_state(b, LV_STATE_DISABLED);
    EXPECT_EQ(fill(), rgb(0xE0E0E0));
}

} // namespace

namespace {

// Scenes of rounded, bordered objects on a small display: drawn once whole,
// then again over a spoilt framebuffer through many small redraw areas; both
// must give the same pixels.
class PartialRedraw : public ::testing::Test {
protected:
    // Starts LVGL with its own 240x160 display for each test. The small size keeps the many
    // refreshes and whole-frame comparisons cheap.
    void SetUp() override
    {
        lv_init();
        disp = lv_display_create(W, H);
        scr = lv_screen_active();
        lv_obj_set_style_bg_color(scr, lv_color_hex(0xF0F0F0), 0);
    }
    void TearDown() override { lv_deinit(); }

    // Builds one themed object with every visible property set. Padding is zero, so children are
    // placed from the inner edge of the border. Scrolling is off because a child reaching past its
    // parent would otherwise bring scrollbars into the picture.
    lv_obj_t * rounded(lv_obj_t * parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t radius, int32_t border,
                       uint32_t bg, uint32_t bc)
    {
        lv_obj_t * o = lv_obj_create(parent);
        lv_obj_set_pos(o, x, y);
        lv_obj_set_size(o, w, h);
        lv_obj_set_style_radius(o, radius, 0);
        lv_obj_set_style_border_width(o, border, 0);
        lv_obj_set_style_bg_color(o, lv_color_hex(bg), 0);
        lv_obj_set_style_border_color(o, lv_color_hex(bc), 0);
        lv_obj_set_style_pad_all(o, 0, 0);
        lv_obj_remove_flag(o, LV_OBJ_FLAG_SCROLLABLE);
        return o;
    }

    // Copies the framebuffer row by row, so pixel x,y is at index y*W+x. Two copies can be
    // compared index by index.
    std::vector<uint16_t> frame()
    {
        std::vector<uint16_t> v;
        v.reserve(size_t(W) * H);
        for(int32_t y = 0; y < H; ++y)
            for(int32_t x = 0; x < W; ++x) v.push_back(zvl_test_get_pixel(disp, x, y));
        return v;
    }

    // Redraws the display in tiles of tw x th starting at (ox, oy); returns the wrong pixels.
    int mismatches(const std::vector<uint16_t> & full, int32_t tw, int32_t th, int32_t ox, int32_t oy)
    {
        // A colour that the scenes do not use. Every pixel that no tile repaints keeps it and is
        // counted as wrong.
        zvl_test_fill_framebuffer(disp, 0xF81F);
        // Tiles start one step before the offset so that the strip in front of it is covered too.
        // With width 16 and offset 3 they begin at -13, 3, 19 and so on, and the first one paints
        // columns 0..2. The offsets must lie between 0 and the tile size, or a strip would stay
        // unpainted.
        for(int32_t y = oy - th; y < H; y += th)
            for(int32_t x = ox - tw; x < W; x += tw) {
                // The far corner belongs to the area, hence the -1.
                lv_area_t a{x, y, x + tw - 1, y + th - 1};
                lv_obj_invalidate_area(scr, &a);
                // One refresh per tile keeps the tiles apart; collected into a single refresh,
                // neighbouring areas could be joined into larger ones and the small clips would
                // not be tested.
                lv_refr_now(disp);
            }
        std::vector<uint16_t> part = frame();
        int wrong = 0;
        for(size_t i = 0; i < full.size(); ++i) wrong += part[i] != full[i];
        return wrong;
    }

    static constexpr int32_t W = 240, H = 160;
    lv_display_t * disp = nullptr;
    lv_obj_t * scr = nullptr;
};

// Tiles cut through corners, borders and outlines at many positions, and each must draw exactly
// its part of the full picture. The full frame is taken once and reused, since the scene does not
// change and each tiling starts by spoiling the framebuffer again.
TEST_F(PartialRedraw, SmallAreasPaintWhatAFullRedrawPaints)
{
    // pill-shaped tiles and circles as the screens draw them
    rounded(scr, 4, 4, 110, 60, 12, 1, 0xF0F0F0, 0xB0B0B0);
    rounded(scr, 120, 4, 112, 60, 30, 3, 0xCCCCCC, 0x3C3C3C);
    rounded(scr, 4, 70, 40, 40, LV_RADIUS_CIRCLE, 2, 0xAD1F95, 0xFFFFFF);
    rounded(scr, 50, 70, 14, 14, LV_RADIUS_CIRCLE, 1, 0x00297B, 0xFFFFFF);
    lv_obj_t * ring = rounded(scr, 70, 68, 90, 90, LV_RADIUS_CIRCLE, 6, 0xFFFFFF, 0xA7001B);
    // With no fill, just the border is painted, so each tile must also restore what lies behind
    // the ring.
    lv_obj_set_style_bg_opa(ring, LV_OPA_TRANSP, 0);
    lv_obj_t * translucent = rounded(scr, 165, 70, 70, 40, 8, 4, 0x882222, 0x015726);
    lv_obj_set_style_opa(translucent, LV_OPA_60, 0);
    lv_obj_t * outlined = rounded(scr, 170, 118, 60, 34, 10, 2, 0xCE909A, 0x505050);
    lv_obj_set_style_outline_width(outlined, 2, 0);
    lv_obj_set_style_outline_pad(outlined, 1, 0);
    lv_obj_set_style_outline_color(outlined, lv_color_hex(0x1A1A1A), 0);
    lv_obj_t * bottom_only = rounded(scr, 10, 118, 60, 30, 6, 3, 0xE0E0E0, 0x808080);
    lv_obj_set_style_border_side(bottom_only, LV_BORDER_SIDE_BOTTOM, 0);
    // a child clipped by its rounded parent's box
    rounded(lv_obj_get_child(scr, 1), 80, 30, 60, 40, 10, 2, 0x00297B, 0xFFFFFF);

    lv_obj_invalidate(scr);
    lv_refr_now(disp);
    const std::vector<uint16_t> full = frame();
    // The sizes include single columns (1x160) and single rows (240x1), and the offsets shift the
    // cuts away from multiples of the tile size. 7x5 alone makes 36*33 = 1188 refreshes.
    struct Tiles {
        int32_t w, h, ox, oy;
    } tiles[] = {{7, 5, 0, 0}, {16, 9, 3, 2}, {3, 31, 1, 0}, {1, 160, 0, 0}, {240, 1, 0, 0}, {33, 17, 11, 7}};
    for(const Tiles & t : tiles) EXPECT_EQ(mismatches(full, t.w, t.h, t.ox, t.oy), 0) << t.w << "x" << t.h;
}


// Repeats the comparison for shapes that are not plain boxes. Some reach outside their own box,
// such as the rotated marker and the slider's knob, so a tile beside an object may still have to
// draw part of it.
TEST_F(PartialRedraw, ArcsLinesAndTextToo)
{
    lv_obj_t * arc = lv_arc_create(scr);
    lv_obj_set_pos(arc, 4, 4);
    lv_obj_set_size(arc, 70, 70);
    lv_arc_set_value(arc, 60);
    lv_obj_t * label = lv_label_create(scr);
    lv_obj_set_pos(label, 90, 10);
    lv_label_set_text(label, "Sequence\nDiv 1/4");
    // The line keeps the pointer, so the points are static and outlive it.
    static const lv_point_precise_t pts[] = {{0, 0}, {60, 40}, {120, 5}};
    lv_obj_t * line = lv_line_create(scr);
    lv_obj_set_pos(line, 100, 80);
    lv_line_set_points(line, pts, 3);
    lv_obj_set_style_line_width(line, 3, 0);
    lv_obj_set_style_line_rounded(line, true, 0);
    lv_obj_t * marker = rounded(scr, 30, 100, 6, 40, 3, 0, 0x1A1A1A, 0x1A1A1A);
    lv_obj_set_style_transform_pivot_x(marker, 3, 0);
    // The pivot 3,40 is the middle of the bottom edge, at 33,140 on the screen; 450 turns the
    // marker by 45 degrees about it.
    lv_obj_set_style_transform_pivot_y(marker, 40, 0);
    lv_obj_set_style_transform_rotation(marker, 450, 0);
    lv_obj_t * slider = lv_slider_create(scr);
    lv_obj_set_pos(slider, 100, 130);
    lv_obj_set_size(slider, 120, 10);
    // Without animation the value is final at once, so the full frame and the tiled ones show the
    // same picture.
    lv_slider_set_value(slider, 40, LV_ANIM_OFF);

    lv_obj_invalidate(scr);
    lv_refr_now(disp);
    const std::vector<uint16_t> full = frame();
    EXPECT_EQ(mismatches(full, 7, 5, 0, 0), 0);
    EXPECT_EQ(mismatches(full, 13, 11, 5, 3), 0);
}

// After each move the partial redraw must match a full one and, for boxes of fixed size, must stay
// within a bound on the pixels drawn. The circle behind the line makes a background that was not
// restored visible.
TEST_F(PartialRedraw, AMovingLineRedrawsWhereItWasAndWhereItIsOnly)
{
    lv_obj_t * back = rounded(scr, 0, 0, W, H, 0, 0, 0xF0F0F0, 0xF0F0F0);
    rounded(back, 60, 40, 80, 60, LV_RADIUS_CIRCLE, 3, 0xAD1F95, 0x3C3C3C);
    // the points leave the box to the right and below, as long as the parent shows them
    struct Row {
        const char * name;
        int32_t w, h;
        bool y_invert;
    } rows[] = {{"fixed box", 120, 80, false}, {"small box", 30, 20, false}, {"inverted", 120, 80, true},
                {"content", LV_SIZE_CONTENT, LV_SIZE_CONTENT, false}};
    // The last end equals the first, so the hand returns to where it started. Several ends lie
    // outside the 30x20 box, and 139 is beyond even the 120 wide one.
    const lv_point_precise_t ends[] = {{110, 10}, {60, 75}, {5, 70}, {139, 40}, {110, 10}};
    for(const Row & r : rows) {
        // one array, moved in place as a turning hand does
        lv_point_precise_t pts[2] = {{60, 40}, ends[0]};
        lv_obj_t * line = lv_line_create(back);
        lv_obj_set_pos(line, 20, 10);
        lv_obj_set_size(line, r.w, r.h);
        lv_obj_set_style_line_width(line, 3, 0);
        lv_line_set_y_invert(line, r.y_invert);
        lv_line_set_points(line, pts, 2);
        lv_refr_now(disp);
        for(size_t i = 1; i < sizeof ends / sizeof ends[0]; ++i) {
            // Copied before the array is changed in place, because the bound below needs the old
            // segment as well as the new one.
            const lv_point_precise_t was = pts[1];
            pts[1] = ends[i];
            lv_line_set_points(line, pts, 2);
            lv_refr_now(disp);
            // Read now, because the full redraw that follows replaces the count.
            const uint32_t drawn = zvl_test_last_refresh_pixels(disp);
            const std::vector<uint16_t> shown = frame();
            lv_obj_invalidate(scr);
            lv_refr_now(disp);
            const std::vector<uint16_t> full = frame();
            int wrong = 0;
            for(size_t k = 0; k < full.size(); ++k) wrong += shown[k] != full[k];
            EXPECT_EQ(wrong, 0) << r.name << " move " << i;
            // the two boxes of the segment with the pen's half width and a margin
            auto span = [&](lv_point_precise_t end) {
                // For the first move the old end 110,10 and the fixed point 60,40 give
                // (50+7)*(30+7) = 2109, and the new end 60,75 gives 7*42 = 294. The limit is then
                // 2403 pixels out of 38400.
                return uint32_t((std::abs(end.x - pts[0].x) + 1 + 6) * (std::abs(end.y - pts[0].y) + 1 + 6));
            };
            // A content-sized line also changes its own box when it moves, so the bound from the
            // two segments is not applied to it; the comparison of pixels still is.
            if(r.w != LV_SIZE_CONTENT) {
                EXPECT_LE(drawn, span(was) + span(pts[1])) << r.name << " move " << i;
            }
        }
        // Deleted while pts still exists, then refreshed so that the next row starts from a
        // settled background.
        lv_obj_delete(line);
        lv_refr_now(disp);
    }
}

// A change that makes an object draw less outside its box (outline, shadow,
// rotation) repaints where the old look reached: the redraw of what the change
// invalidated gives the pixels of a full redraw.
TEST_F(PartialRedraw, AStyleThatDrawsLessLeavesNothingBehind)
{
    lv_indev_t * pointer = lv_indev_create();
    // This fixture has no pointer of its own, so the test creates one; the type must be set before
    // it can press anything.
    lv_indev_set_type(pointer, LV_INDEV_TYPE_POINTER);
    // Objects keep pointers to added styles, so these must outlive them. Being static also lets
    // the steps below use them without a capture, which would stop a lambda from converting to a
    // plain function pointer.
    static lv_style_t ringed, unringed, checked;
    lv_style_init(&ringed);
    lv_style_set_outline_width(&ringed, 3);
    lv_style_set_outline_pad(&ringed, 3);
    lv_style_set_outline_color(&ringed, lv_color_hex(0x1A1A1A));
    lv_style_init(&unringed);
    lv_style_set_outline_width(&unringed, 0);
    lv_style_init(&checked);
    lv_style_set_outline_width(&checked, 4);
    lv_style_set_outline_color(&checked, lv_color_hex(0xFFFFFF));
    using Step = void (*)(lv_obj_t * o, lv_indev_t * p);
    static constexpr Step outline = [](lv_obj_t * o, lv_indev_t *) {
        lv_obj_set_style_outline_width(o, 2, 0);
        lv_obj_set_style_outline_pad(o, 2, 0);
        lv_obj_set_style_outline_color(o, lv_color_hex(0xFFFFFF), 0);
    };
    static constexpr Step shadow = [](lv_obj_t * o, lv_indev_t *) {
        lv_obj_set_style_shadow_width(o, 16, 0);
        lv_obj_set_style_shadow_offset_y(o, 6, 0);
        lv_obj_set_style_shadow_color(o, lv_color_hex(0x000000), 0);
        lv_obj_set_style_shadow_opa(o, LV_OPA_COVER, 0);
    };
    // The before step gives the button a look that reaches past its box, and change then reduces
    // that reach through a different route: a local property, a shared style, a state or the
    // pointer.
    struct Case {
        const char * what;
        Step before, change;
    } cases[] = {
        {"local outline width", outline, [](lv_obj_t * o, lv_indev_t *) { lv_obj_set_style_outline_width(o, 0, 0); }},
        {"local outline pad", outline, [](lv_obj_t * o, lv_indev_t *) { lv_obj_set_style_outline_pad(o, 0, 0); }},
        {"local shadow width", shadow, [](lv_obj_t * o, lv_indev_t *) { lv_obj_set_style_shadow_width(o, 0, 0); }},
        {"local shadow offset", shadow, [](lv_obj_t * o, lv_indev_t *) { lv_obj_set_style_shadow_offset_y(o, 0, 0); }},
        {"local rotation",
         [](lv_obj_t * o, lv_indev_t *) {
             // Turned 45 degrees about its top left corner, the button swings partly outside its
             // unrotated place, and that part must be repainted when the angle returns to 0.
             lv_obj_set_style_transform_pivot_x(o, 0, 0);
             lv_obj_set_style_transform_rotation(o, 450, 0);
         },
         [](lv_obj_t * o, lv_indev_t *) { lv_obj_set_style_transform_rotation(o, 0, 0); }},
        {"removed style", [](lv_obj_t * o, lv_indev_t *) { lv_obj_add_style(o, &ringed, 0); },
         [](lv_obj_t * o, lv_indev_t *) { lv_obj_remove_style(o, &ringed, 0); }},
        {"every style removed", shadow, [](lv_obj_t * o, lv_indev_t *) { lv_obj_remove_style_all(o); }},
        {"added style", [](lv_obj_t * o, lv_indev_t *) { lv_obj_add_style(o, &ringed, 0); },
         [](lv_obj_t * o, lv_indev_t *) { lv_obj_add_style(o, &unringed, 0); }},
        {"pressed released",
         [](lv_obj_t * o, lv_indev_t * p) {
             lv_obj_set_style_outline_width(o, 5, LV_STATE_PRESSED);
             lv_obj_set_style_outline_color(o, lv_color_hex(0xA7001B), LV_STATE_PRESSED);
             // 60,50 is the middle of the button, which covers 40..79 by 30..69. The change step
             // releases the pointer, so the next case does not begin with a press.
             zvl_test_pointer(p, 60, 50, true);
         },
         [](lv_obj_t *, lv_indev_t * p) { zvl_test_pointer(p, 60, 50, false); }},
        {"checked removed",
         [](lv_obj_t * o, lv_indev_t *) {
             lv_obj_add_style(o, &checked, LV_STATE_CHECKED);
             lv_obj_add_state(o, LV_STATE_CHECKED);
         },
         [](lv_obj_t * o, lv_indev_t *) { lv_obj_remove_state(o, LV_STATE_CHECKED); }},
        {"disabled added",
         [](lv_obj_t * o, lv_indev_t * p) {
             shadow(o, p);
             lv_obj_set_style_shadow_width(o, 0, LV_STATE_DISABLED);
         },
         [](lv_obj_t * o, lv_indev_t *) { lv_obj_add_state(o, LV_STATE_DISABLED); }},
    };
    for(const Case & c : cases) {
        lv_obj_clean(scr);
        lv_obj_t * o = lv_button_create(scr);
        lv_obj_set_pos(o, 40, 30);
        lv_obj_set_size(o, 40, 40);
        lv_obj_set_style_radius(o, LV_RADIUS_CIRCLE, 0);
        lv_obj_set_style_bg_color(o, lv_color_hex(0xAD1F95), 0);
        lv_obj_set_style_shadow_width(o, 0, 0); // the theme's shadow would reach past a thin outline
        // Applied after the shadow is set to zero, so the cases that need a shadow can switch it
        // on again.
        c.before(o, pointer);
        // Paints the wide look completely first; otherwise there would be nothing outside the box
        // for the change to leave behind.
        lv_obj_invalidate(scr);
        lv_refr_now(disp);
        c.change(o, pointer);
        // Redraws just what the change itself invalidated. No invalidation may be added before
        // this frame is copied, or leftovers would be painted over and missed.
        lv_refr_now(disp);
        const std::vector<uint16_t> partial = frame();
        lv_obj_invalidate(scr);
        lv_refr_now(disp);
        const std::vector<uint16_t> full = frame();
        int wrong = 0;
        for(size_t i = 0; i < full.size(); ++i) wrong += partial[i] != full[i];
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

} // namespace
