// Framebuffer samples: rounded bordered rectangles, outline, opacity, clipping,
// text, and redrawing only what changed.
#include "LvglFixture.hpp"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

class Render : public LvglTest {
protected:
    uint16_t px(int32_t x, int32_t y) { return zvl_test_get_pixel(disp, x, y); }
    static int red(uint16_t p) { return (p >> 11) & 0x1F; }
    static int green(uint16_t p) { return (p >> 5) & 0x3F; }
    static int blue(uint16_t p) { return p & 0x1F; }
};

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
    for(int32_t i = 0; i < 6; ++i) {
        uint16_t p = px(100 + i, 103);
        blended = blended || (p != rgb(0xFFFFFF) && p != rgb(0x0000FF) && p != rgb(0xFF0000));
    }
    EXPECT_TRUE(blended);

    // a circle: LV_RADIUS_CIRCLE on a square
    lv_obj_t * dot = box(scr, 300, 300, 40, 40);
    lv_obj_set_style_radius(dot, LV_RADIUS_CIRCLE, 0);
    lv_obj_set_style_bg_color(dot, lv_color_hex(0x00FF00), 0);
    lv_refr_now(disp);
    EXPECT_EQ(px(320, 320), rgb(0x00FF00));
    EXPECT_EQ(px(320, 301), rgb(0x00FF00));
    EXPECT_EQ(px(302, 302), rgb(0xFFFFFF));
}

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
    lv_obj_set_style_outline_pad(ring, 2, 0);
    lv_obj_set_style_outline_color(ring, lv_color_hex(0x0000FF), 0);

    lv_obj_t * faded = box(scr, 400, 100, 20, 20);
    lv_obj_set_style_bg_color(faded, lv_color_hex(0x000000), 0);
    lv_obj_set_style_opa(faded, 102, 0);

    lv_obj_t * clip = box(scr, 500, 100, 50, 50);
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
    EXPECT_NEAR(green(f), 63 * (255 - 102) / 255, 2);
    EXPECT_EQ(px(549, 110), rgb(0xFF0000));
    EXPECT_EQ(px(550, 110), rgb(0xFFFFFF));
}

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
            bool in = x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2;
            if(ink && in) ++dark;
            if(ink && !in) ++outside;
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
    for(int32_t x = a.x1; x <= a.x2 && first_ink < 0; ++x)
        for(int32_t y = a.y1 + lh; y < a.y1 + 2 * lh; ++y)
            if(px(x, y) != rgb(0xFFFFFF)) {
                first_ink = x;
                break;
            }
    EXPECT_GT(first_ink, a.x1 + (a.x2 - a.x1) / 3);
}

TEST_F(Render, OnlyChangedAreasAreRedrawn)
{
    for(int i = 0; i < 20; ++i) {
        lv_obj_t * l = lv_label_create(scr);
        lv_label_set_text_fmt(l, "BPM %d", 100 + i);
        lv_obj_set_pos(l, 10 + (i % 5) * 150, 10 + (i / 5) * 100);
    }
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
    lv_obj_set_pos(l, lv_obj_get_x(l), lv_obj_get_y(l));
    lv_refr_now(disp);
    EXPECT_EQ(zvl_test_last_refresh_pixels(disp), 0u);
}

TEST_F(Render, RotatedMarkerFollowsItsPivot)
{
    // a 4x20 bar rotated 90 degrees about its centre lies horizontally
    lv_obj_t * m = box(scr, 100, 100, 4, 20);
    lv_obj_set_style_bg_color(m, lv_color_hex(0x000000), 0);
    lv_obj_set_style_transform_pivot_x(m, 2, 0);
    lv_obj_set_style_transform_pivot_y(m, 10, 0);
    lv_obj_set_style_transform_rotation(m, 900, 0);
    lv_refr_now(disp);
    EXPECT_EQ(px(93, 110), rgb(0x000000));
    EXPECT_EQ(px(110, 110), rgb(0x000000));
    EXPECT_EQ(px(102, 102), rgb(0xFFFFFF));
}

int ink_in(lv_display_t * d, const lv_area_t & a)
{
    int n = 0;
    for(int32_t y = a.y1; y <= a.y2; ++y)
        for(int32_t x = a.x1; x <= a.x2; ++x) n += zvl_test_get_pixel(d, x, y) != 0xFFFF;
    return n;
}

TEST_F(Render, TrueTypeFontsFromMemoryAndTheBuiltInFallback)
{
    std::ifstream f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    lv_font_t * big = nullptr;
    if(!bytes.empty()) {
        big = lv_tiny_ttf_create_data(bytes.data(), bytes.size(), 40);
        ASSERT_NE(big, nullptr);
        EXPECT_GE(lv_font_get_line_height(big), 40);
    }
    const char junk[64] = "not a font";
    EXPECT_EQ(lv_tiny_ttf_create_data(junk, sizeof junk, 20), nullptr);
    EXPECT_EQ(lv_tiny_ttf_create_data(nullptr, 0, 20), nullptr);
    // the five built-in sizes are distinct objects
    const lv_font_t * sizes[] = {&lv_font_montserrat_8, &lv_font_montserrat_14, &lv_font_montserrat_20,
                                 &lv_font_montserrat_26, &lv_font_montserrat_34};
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
        lv_obj_set_style_text_font(l, &lv_font_montserrat_20, 0);
        lv_tiny_ttf_destroy(big);
    }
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
