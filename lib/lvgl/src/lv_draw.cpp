// Software renderer into RGB565: rounded rectangles, borders, outlines, shadows,
// arcs, thick lines, a rotated rectangle and text. Coverage-based antialiasing.
#include "lv_private.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lvgl {

// Paints shapes and text into the RGB565 buffer of a DrawCtx. A shape drawer mixes its opacity
// with c.opa, gives up at 2 or less, cuts its bounding box to c.clip, and blends pixels by how
// much of them the shape covers. That clipping must come first, since put() and fill_span() don't
// check bounds. Rectangles, borders and outlines end in fill_ring(); arcs, lines and rotated
// rectangles derive coverage from distance to the edge, with pixel centres at +0.5.
// draw_obj_main() reads styles and combines these for a widget part, and text is split by
// break_lines() before glyphs are blended.
struct Glyph;
const Glyph * font_glyph(const lv_font_t * font, uint32_t cp);
int32_t font_ascent(const lv_font_t * font);
int32_t glyph_advance(const Glyph * g);
void glyph_box(const Glyph * g, int32_t * ox, int32_t * oy, int32_t * w, int32_t * h, const uint8_t ** bitmap);

namespace {

inline uint16_t to565(lv_color_t c)
{
    return lv_color_to_u16(c);
}

inline uint16_t blend(uint16_t dst, lv_color_t c, uint32_t opa)
{
    if(opa >= 255) return to565(c);
    uint32_t dr = (dst >> 11) & 0x1F, dg = (dst >> 5) & 0x3F, db = dst & 0x1F;
    // Repeating the top bits widens 5 or 6 bits to the full range: 31 becomes 248 | 7 = 255. A
    // plain shift would stop at 248, short of full white.
    dr = (dr << 3) | (dr >> 2);
    dg = (dg << 2) | (dg >> 4);
    db = (db << 3) | (db >> 2);
    uint32_t inv = 255 - opa;
    uint32_t r = (c.red * opa + dr * inv + 127) / 255;
    uint32_t g = (c.green * opa + dg * inv + 127) / 255;
    uint32_t b = (c.blue * opa + db * inv + 127) / 255;
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

inline void put(DrawCtx & c, int32_t x, int32_t y, lv_color_t col, uint32_t opa)
{
    if(opa == 0) return;
    uint16_t & px = c.buf[static_cast<size_t>(y) * static_cast<size_t>(c.stride) + static_cast<size_t>(x)];
    px = blend(px, col, opa);
}

void fill_span(DrawCtx & c, int32_t y, int32_t xa, int32_t xb, lv_color_t col, uint32_t opa)
{
    // Callers pass clipped ends without comparing them, so an empty span is normal here.
    if(xa > xb) return;
    uint16_t * row = c.buf + static_cast<size_t>(y) * static_cast<size_t>(c.stride);
    if(opa >= 255) {
        uint16_t v = to565(col);
        std::fill(row + xa, row + xb + 1, v);
    } else {
        for(int32_t x = xa; x <= xb; ++x) row[x] = blend(row[x], col, opa);
    }
}

inline float clamp01(float v)
{
    return v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
}

// Coverage of the pixel centred at (px, py) by the rounded rectangle [x1, x2+1) x [y1, y2+1).
inline float rrect_cov(float x1, float y1, float x2, float y2, float r, float px, float py)
{
    if(px < x1 || px > x2 + 1 || py < y1 || py > y2 + 1) return 0.f;
    // Distance from the centre of the nearest corner circle; 0 on the stretch between two corners,
    // which the next test takes as full coverage.
    float dx = std::max({x1 + r - px, px - (x2 + 1 - r), 0.f});
    float dy = std::max({y1 + r - py, py - (y2 + 1 - r), 0.f});
    if(dx == 0.f || dy == 0.f) {
        // straight edges sit on pixel boundaries
        return 1.f;
    }
    float d2 = dx * dx + dy * dy;
    // only pixels on the curve need the square root
    if(r > 0.5f && d2 <= (r - 0.5f) * (r - 0.5f)) return 1.f;
    if(d2 >= (r + 0.5f) * (r + 0.5f)) return 0.f;
    // The edge is one pixel wide: at distance r coverage is 0.5, half a pixel further in it is 1.
    return clamp01(r - std::sqrt(d2) + 0.5f);
}

// Filled ring: outer rounded rect minus inner rounded rect (inner may be empty).
void fill_ring(DrawCtx & c, const lv_area_t & o, int32_t ro, const lv_area_t * in, int32_t ri, lv_color_t col,
               lv_opa_t opa)
{
    lv_area_t clip;
    if(!area_intersect(clip, o, c.clip)) return;
    // An inner box turned inside out by a wide border counts as no hole, so the whole shape is
    // filled.
    bool has_in = in && in->x1 <= in->x2 && in->y1 <= in->y2;
    // Width at the left and right that may hold curved pixels, the larger of outer radius and hole
    // offset plus inner radius. For radius 10 and border 2 that is max(10, 2 + 8) = 10. Columns
    // between the bands can use fill_span().
    int32_t band = std::max(ro, has_in ? std::max(in->x1 - o.x1, in->y1 - o.y1) + ri : 0);
    band = std::max(band, has_in ? std::max(o.x2 - in->x2, o.y2 - in->y2) + ri : 0);
    for(int32_t y = clip.y1; y <= clip.y2; ++y) {
        float py = y + 0.5f;
        bool corner_row = y < o.y1 + ro || y > o.y2 - ro;
        bool inner_row = has_in && y >= in->y1 && y <= in->y2;
        bool inner_corner_row = inner_row && (y < in->y1 + ri || y > in->y2 - ri);
        if(!corner_row && !inner_row) {
            fill_span(c, y, clip.x1, clip.x2, col, opa);
            continue;
        }
        if(!corner_row && inner_row && !inner_corner_row) {
            // two straight strips
            fill_span(c, y, clip.x1, std::min(clip.x2, in->x1 - 1), col, opa);
            fill_span(c, y, std::max(clip.x1, in->x2 + 1), clip.x2, col, opa);
            continue;
        }
        // left band, straight middle, right band; the bands are computed per pixel
        int32_t band_l = o.x1 + band - 1, band_r = o.x2 - band + 1;
        auto pix = [&](int32_t x) {
            float px = x + 0.5f;
            float cov = rrect_cov(float(o.x1), float(o.y1), float(o.x2), float(o.y2), float(ro), px, py);
            if(cov <= 0.f) return;
            // Subtracting the hole's coverage smooths the inner edge the same way as the outer
            // one.
            if(has_in) cov -= rrect_cov(float(in->x1), float(in->y1), float(in->x2), float(in->y2), float(ri), px, py);
            if(cov > 0.f) put(c, x, y, col, static_cast<uint32_t>(cov * opa + 0.5f));
        };
        // The bands leave no column between them, so the whole row goes pixel by pixel and nothing
        // is painted twice.
        if(band_l >= band_r - 1) {
            for(int32_t x = clip.x1; x <= clip.x2; ++x) pix(x);
            continue;
        }
        for(int32_t x = clip.x1; x <= std::min(clip.x2, band_l); ++x) pix(x);
        int32_t ma = std::max(clip.x1, band_l + 1), mb = std::min(clip.x2, band_r - 1);
        if(ma <= mb) {
            if(!inner_row) fill_span(c, y, ma, mb, col, opa);
            else {
                fill_span(c, y, ma, std::min(mb, in->x1 - 1), col, opa);
                fill_span(c, y, std::max(ma, in->x2 + 1), mb, col, opa);
                if(inner_corner_row) {
                    // only the inner corners are partly covered; between them the inner box is empty
                    int32_t e1 = std::min(mb, std::min(in->x2, in->x1 + ri - 1));
                    int32_t s2 = std::max(ma, std::max(in->x1, in->x2 - ri + 1));
                    for(int32_t x = std::max(ma, in->x1); x <= e1; ++x) pix(x);
                    // Starting after e1 keeps a pixel out of both loops when the inner corners
                    // overlap; blending it twice would make translucent colours too strong.
                    for(int32_t x = std::max(s2, e1 + 1); x <= std::min(mb, in->x2); ++x) pix(x);
                }
            }
        }
        for(int32_t x = std::max(clip.x1, band_r); x <= clip.x2; ++x) pix(x);
    }
}

} // namespace

int32_t clamp_radius(int32_t radius, int32_t w, int32_t h)
{
    // Half the shorter side is the largest radius that fits, so a huge radius on a 20x20 box
    // becomes 10, a circle.
    int32_t m = std::min(w, h) / 2;
    return std::clamp(radius, 0, std::max(m, 0));
}

void draw_rect(DrawCtx & c, const lv_area_t & a, int32_t radius, lv_color_t color, lv_opa_t opa)
{
    lv_opa_t o = opa_mix(opa, c.opa);
    if(o <= 2 || a.x1 > a.x2 || a.y1 > a.y2) return;
    fill_ring(c, a, clamp_radius(radius, area_w(a), area_h(a)), nullptr, 0, color, o);
}

void draw_border(DrawCtx & c, const lv_area_t & a, int32_t radius, int32_t width, lv_color_t color, lv_opa_t opa,
                 uint8_t sides)
{
    lv_opa_t o = opa_mix(opa, c.opa);
    if(o <= 2 || width <= 0 || a.x1 > a.x2 || a.y1 > a.y2) return;
    if((sides & LV_BORDER_SIDE_FULL) == LV_BORDER_SIDE_FULL) {
        int32_t r = clamp_radius(radius, area_w(a), area_h(a));
        // The hole's radius shrinks by the width to keep the rim even: radius 10 and width 3 give
        // 7.
        lv_area_t in{a.x1 + width, a.y1 + width, a.x2 - width, a.y2 - width};
        fill_ring(c, a, r, &in, std::max(0, r - width), color, o);
        return;
    }
    // partial sides: straight strips
    auto strip = [&](lv_area_t s) { fill_ring(c, s, 0, nullptr, 0, color, o); };
    if(sides & LV_BORDER_SIDE_TOP) strip({a.x1, a.y1, a.x2, std::min(a.y2, a.y1 + width - 1)});
    if(sides & LV_BORDER_SIDE_BOTTOM) strip({a.x1, std::max(a.y1, a.y2 - width + 1), a.x2, a.y2});
    if(sides & LV_BORDER_SIDE_LEFT) strip({a.x1, a.y1, std::min(a.x2, a.x1 + width - 1), a.y2});
    if(sides & LV_BORDER_SIDE_RIGHT) strip({std::max(a.x1, a.x2 - width + 1), a.y1, a.x2, a.y2});
}

// Angles are degrees, 0 to the right and growing clockwise since y points down. start_deg and
// end_deg may be negative or above 360; equal angles draw nothing, and a sweep of 360 or more is a
// closed ring. The ring's outer edge is at the radius and the width goes inwards.
void draw_arc(DrawCtx & c, int32_t cx2, int32_t cy2, int32_t radius2, int32_t width, int32_t start_deg,
              int32_t end_deg, lv_color_t color, lv_opa_t opa, bool rounded)
{
    // centre and radius come in half pixels so even-sized boxes centre exactly
    lv_opa_t o = opa_mix(opa, c.opa);
    if(o <= 2 || width <= 0 || radius2 <= 0) return;
    float cx = cx2 / 2.f, cy = cy2 / 2.f, R = radius2 / 2.f;
    float w = std::min(float(width), R);
    float Ri = R - w;
    int32_t span = end_deg - start_deg;
    while(span < 0) span += 360;
    if(end_deg != start_deg && span == 0) span = 360;
    if(span == 0) return;
    bool full = span >= 360;
    // The % keeps the sign, so -90 needs the extra turn to become 270.
    float st = float(((start_deg % 360) + 360) % 360);
    lv_area_t box{int32_t(std::floor(cx - R)) - 1, int32_t(std::floor(cy - R)) - 1, int32_t(std::ceil(cx + R)) + 1,
                  int32_t(std::ceil(cy + R)) + 1};
    lv_area_t clip;
    if(!area_intersect(clip, box, c.clip)) return;
    const float kRad = 3.14159265358979f / 180.f;
    float mid = (R + Ri) / 2.f, hw = w / 2.f;
    float e1x = cx + mid * std::cos(st * kRad), e1y = cy + mid * std::sin(st * kRad);
    float en = st + float(span);
    float e2x = cx + mid * std::cos(en * kRad), e2y = cy + mid * std::sin(en * kRad);
    float ro2 = (R + 1) * (R + 1), ri2 = Ri > 1 ? (Ri - 1) * (Ri - 1) : 0.f;
    for(int32_t y = clip.y1; y <= clip.y2; ++y) {
        float dy = y + 0.5f - cy;
        for(int32_t x = clip.x1; x <= clip.x2; ++x) {
            float dx = x + 0.5f - cx;
            float d2 = dx * dx + dy * dy;
            if(d2 > ro2 || d2 < ri2) continue;
            float d = std::sqrt(d2);
            // Distance to the nearer of both edges, positive inside the ring; the 0.5 puts half
            // coverage on the edge.
            float cov = clamp01(std::min(R - d, d - Ri) + 0.5f);
            if(cov <= 0.f) continue;
            if(!full) {
                float ang = std::atan2(dy, dx) / kRad;
                if(ang < 0) ang += 360.f;
                // Measured from the start angle so that a sweep across 0 works: start 300, sweep
                // 120, pixel at 30 gives -270 + 360 = 90, which is inside.
                float rel = ang - st;
                if(rel < 0) rel += 360.f;
                bool in = rel <= float(span);
                if(!in) {
                    if(!rounded) continue;
                    float d1 = std::hypot(x + 0.5f - e1x, y + 0.5f - e1y);
                    float d2e = std::hypot(x + 0.5f - e2x, y + 0.5f - e2y);
                    // Beyond the ends coverage comes from a disc of the ring's width on its middle
                    // line, around the closer end. It replaces the ring's coverage instead of
                    // adding to it, so no pixel is blended twice.
                    cov = clamp01(hw - std::min(d1, d2e) + 0.5f);
                    if(cov <= 0.f) continue;
                }
            }
            put(c, x, y, color, static_cast<uint32_t>(cov * o + 0.5f));
        }
    }
}

void draw_line(DrawCtx & c, float x1, float y1, float x2, float y2, int32_t width, lv_color_t color, lv_opa_t opa,
               bool round_start, bool round_end)
{
    lv_opa_t o = opa_mix(opa, c.opa);
    if(o <= 2 || width <= 0) return;
    float hw = width / 2.f;
    lv_area_t box{int32_t(std::floor(std::min(x1, x2) - hw)) - 1, int32_t(std::floor(std::min(y1, y2) - hw)) - 1,
                  int32_t(std::ceil(std::max(x1, x2) + hw)) + 1, int32_t(std::ceil(std::max(y1, y2) + hw)) + 1};
    lv_area_t clip;
    if(!area_intersect(clip, box, c.clip)) return;
    float vx = x2 - x1, vy = y2 - y1;
    float len2 = vx * vx + vy * vy;
    float len = std::sqrt(len2);
    for(int32_t y = clip.y1; y <= clip.y2; ++y) {
        for(int32_t x = clip.x1; x <= clip.x2; ++x) {
            float px = x + 0.5f - x1, py = y + 0.5f - y1;
            float t = len2 > 0 ? (px * vx + py * vy) / len2 : 0.f;
            float cov;
            if(t < 0.f && round_start) cov = clamp01(hw - std::hypot(px, py) + 0.5f);
            else if(t > 1.f && round_end) cov = clamp01(hw - std::hypot(px - vx, py - vy) + 0.5f);
            else {
                float tc = std::clamp(t, 0.f, 1.f);
                float dist = std::hypot(px - tc * vx, py - tc * vy);
                // The cross product divided by the length is the distance to the endless line; the
                // ends are cut off by along below. With zero length the distance to the start
                // point is kept, which avoids dividing by 0.
                if(len2 > 0) dist = std::fabs(px * vy - py * vx) / len;
                cov = clamp01(hw - dist + 0.5f);
                // Pixels past an end by half a pixel or more get 0, and at the end itself 0.5,
                // which smooths a flat end.
                float along = len2 > 0 ? std::max(-t * len, (t - 1.f) * len) : 0.f;
                cov = std::min(cov, clamp01(0.5f - along));
            }
            if(cov > 0.f) put(c, x, y, color, static_cast<uint32_t>(cov * o + 0.5f));
        }
    }
}

void draw_rotated_rect(DrawCtx & c, const lv_area_t & a, int32_t radius, lv_color_t color, lv_opa_t opa,
                       int32_t pivot_x, int32_t pivot_y, int32_t rotation)
{
    // rotation is in tenths of a degree, so 3600 is a full turn, and whole turns use the simpler
    // upright path.
    if(rotation % 3600 == 0) {
        draw_rect(c, a, radius, color, opa);
        return;
    }
    lv_opa_t o = opa_mix(opa, c.opa);
    if(o <= 2) return;
    float th = rotation * 3.14159265358979f / 1800.f;
    float cs = std::cos(th), sn = std::sin(th);
    float px0 = float(pivot_x), py0 = float(pivot_y);
    float hx = area_w(a) / 2.f, hy = area_h(a) / 2.f;
    float ccx = a.x1 + hx, ccy = a.y1 + hy;
    float r = float(clamp_radius(radius, area_w(a), area_h(a)));
    // bounding box of the rotated rectangle
    float xs[4] = {float(a.x1), float(a.x2 + 1), float(a.x2 + 1), float(a.x1)};
    float ys[4] = {float(a.y1), float(a.y1), float(a.y2 + 1), float(a.y2 + 1)};
    float mnx = 1e9f, mny = 1e9f, mxx = -1e9f, mxy = -1e9f;
    for(int i = 0; i < 4; ++i) {
        float dx = xs[i] - px0, dy = ys[i] - py0;
        float rx = px0 + dx * cs - dy * sn, ry = py0 + dx * sn + dy * cs;
        mnx = std::min(mnx, rx);
        mxx = std::max(mxx, rx);
        mny = std::min(mny, ry);
        mxy = std::max(mxy, ry);
    }
    lv_area_t box{int32_t(std::floor(mnx)) - 1, int32_t(std::floor(mny)) - 1, int32_t(std::ceil(mxx)) + 1,
                  int32_t(std::ceil(mxy)) + 1};
    lv_area_t clip;
    if(!area_intersect(clip, box, c.clip)) return;
    for(int32_t y = clip.y1; y <= clip.y2; ++y) {
        for(int32_t x = clip.x1; x <= clip.x2; ++x) {
            // back into the unrotated frame
            float dx = x + 0.5f - px0, dy = y + 0.5f - py0;
            // Turns the pixel by the opposite angle, then measures from the rectangle's centre, so
            // the shape can be tested as if upright.
            float lx = px0 + dx * cs + dy * sn - ccx, ly = py0 - dx * sn + dy * cs - ccy;
            float qx = std::fabs(lx) - (hx - r), qy = std::fabs(ly) - (hy - r);
            // Signed distance to the outline, negative inside. Half width 20, half height 10,
            // radius 5 and the point (20, 0) give qx = 5, qy = -5, so 5 + 0 - 5 = 0 and coverage
            // 0.5.
            float out = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - r;
            float cov = clamp01(0.5f - out);
            if(cov > 0.f) put(c, x, y, color, static_cast<uint32_t>(cov * o + 0.5f));
        }
    }
}

namespace {

// Needs i < len and moves i on by at least one byte, so callers' loops end. A bad lead byte, a
// sequence cut off by len or a wrong continuation byte yields 0xFFFD and skips one byte, so
// decoding can resume at the next valid character.
uint32_t utf8_next(const char * s, uint32_t len, uint32_t & i)
{
    auto b = [&](uint32_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c0 = b(i);
    if(c0 < 0x80) {
        i += 1;
        return c0;
    }
    int n = (c0 & 0xE0) == 0xC0 ? 2 : (c0 & 0xF0) == 0xE0 ? 3 : (c0 & 0xF8) == 0xF0 ? 4 : 1;
    if(n == 1 || i + uint32_t(n) > len) {
        i += 1;
        return 0xFFFD;
    }
    // The mask drops the length bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = c0 & (0x7F >> n);
    for(int k = 1; k < n; ++k) {
        uint8_t cc = b(i + uint32_t(k));
        if((cc & 0xC0) != 0x80) {
            i += 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += uint32_t(n);
    return cp;
}

} // namespace

} // namespace lvgl

extern "C" int32_t lv_text_get_width(const char * txt, uint32_t length, const lv_font_t * font, int32_t letter_space)
{
    if(!txt) return 0;
    if(!font) font = LV_FONT_DEFAULT;
    int32_t w = 0;
    uint32_t i = 0;
    int n = 0;
    while(i < length) {
        uint32_t cp = lvgl::utf8_next(txt, length, i);
        if(cp == '\n' || cp == '\r') continue;
        w += lvgl::glyph_advance(lvgl::font_glyph(font, cp));
        ++n;
    }
    // Space goes between glyphs, not after the last: three 8 pixel glyphs with a spacing of 2
    // measure 28.
    if(n > 1) w += letter_space * (n - 1);
    return w;
}

namespace lvgl {

void draw_text_line(DrawCtx & c, const lv_font_t * font, const char * txt, uint32_t len, int32_t x, int32_t y,
                    lv_color_t color, lv_opa_t opa, int32_t letter_space)
{
    lv_opa_t o = opa_mix(opa, c.opa);
    if(o <= 2 || !txt) return;
    int32_t lh = lv_font_get_line_height(font);
    if(y > c.clip.y2 || y + lh <= c.clip.y1) return;
    int32_t base = y + font_ascent(font);
    int32_t pen = x;
    uint32_t i = 0;
    while(i < len) {
        if(pen > c.clip.x2) break;
        uint32_t cp = utf8_next(txt, len, i);
        const Glyph * g = font_glyph(font, cp);
        int32_t ox, oy, gw, gh;
        const uint8_t * bm;
        glyph_box(g, &ox, &oy, &gw, &gh, &bm);
        int32_t gx = pen + ox, gy = base + oy;
        // A glyph without a bitmap paints nothing but still advances the pen.
        if(bm) {
            int32_t ya = std::max(gy, c.clip.y1), yb = std::min(gy + gh - 1, c.clip.y2);
            int32_t xa = std::max(gx, c.clip.x1), xb = std::min(gx + gw - 1, c.clip.x2);
            for(int32_t yy = ya; yy <= yb; ++yy) {
                const uint8_t * row = bm + (yy - gy) * gw;
                for(int32_t xx = xa; xx <= xb; ++xx) {
                    uint32_t a = row[xx - gx];
                    if(a) put(c, xx, yy, color, (a * o + 127) / 255);
                }
            }
        }
        pen += glyph_advance(g) + letter_space;
    }
}

// Fills out with start and length pairs into txt, which must stay alive while they're used.
// Newlines split paragraphs, and a paragraph wider than wrap_w is cut at its last fitting space,
// or inside a word if there is none. With 10 pixel glyphs, no letter spacing and a width of 60,
// "hello world" gives {0, 5} and {6, 5}. An empty text or a trailing newline still yields an empty
// line, so there is at least one.
void break_lines(const lv_font_t * font, const char * txt, int32_t letter_space, int32_t wrap_w,
                 std::vector<TextLine> & out)
{
    out.clear();
    if(!txt) txt = "";
    uint32_t n = uint32_t(std::strlen(txt));
    uint32_t para = 0;
    while(true) {
        uint32_t end = para;
        while(end < n && txt[end] != '\n') ++end;
        // greedy word wrap inside one paragraph
        uint32_t start = para;
        while(wrap_w != LV_COORD_MAX && start < end &&
              lv_text_get_width(txt + start, end - start, font, letter_space) > wrap_w) {
            uint32_t brk = start, last_space = 0;
            bool has_space = false;
            uint32_t i = start;
            while(i < end) {
                uint32_t j = i + 1;
                while(j < end && (static_cast<uint8_t>(txt[j]) & 0xC0) == 0x80) ++j; // whole UTF-8 sequence
                if(lv_text_get_width(txt + start, j - start, font, letter_space) > wrap_w) break;
                if(txt[i] == ' ') {
                    last_space = i;
                    has_space = true;
                }
                brk = j;
                i = j;
            }
            // The space itself didn't fit but the word before it did, so the break goes here and
            // keeps that word whole.
            if(i < end && txt[i] == ' ') {
                last_space = i;
                has_space = true;
            }
            if(has_space && last_space > start) brk = last_space;
            // Without this a width below one glyph would loop forever.
            if(brk <= start) brk = start + 1; // at least one character per line
            while(brk < end && (static_cast<uint8_t>(txt[brk]) & 0xC0) == 0x80) ++brk;
            out.push_back({start, brk - start});
            start = brk;
            while(start < end && txt[start] == ' ') ++start;
        }
        out.push_back({start, end - start});
        if(end >= n) break;
        para = end + 1;
    }
}

void text_size(const lv_font_t * font, const char * txt, int32_t letter_space, int32_t line_space, int32_t * w,
               int32_t * h, int32_t wrap_w)
{
    if(!font) font = LV_FONT_DEFAULT;
    int32_t lh = lv_font_get_line_height(font);
    std::vector<TextLine> lines;
    break_lines(font, txt, letter_space, wrap_w, lines);
    int32_t maxw = 0;
    // txt may be null here: the single empty line has length 0 and measures 0.
    for(const TextLine & l : lines) maxw = std::max(maxw, lv_text_get_width(txt + l.start, l.len, font, letter_space));
    // Line spacing counts between lines: 3 lines of 16 with 4 between give 56.
    int32_t nl = int32_t(lines.size());
    *w = maxw;
    *h = nl * lh + (nl - 1) * line_space;
}

void draw_text(DrawCtx & c, const lv_font_t * font, const char * txt, const lv_area_t & a, lv_color_t color,
               lv_opa_t opa, lv_text_align_t align, int32_t letter_space, int32_t line_space, int32_t wrap_w)
{
    if(!txt) return;
    if(!font) font = LV_FONT_DEFAULT;
    int32_t lh = lv_font_get_line_height(font);
    std::vector<TextLine> lines;
    break_lines(font, txt, letter_space, wrap_w, lines);
    int32_t y = a.y1;
    for(const TextLine & l : lines) {
        if(y > c.clip.y2) break;
        if(y + lh > c.clip.y1) {
            int32_t lw = lv_text_get_width(txt + l.start, l.len, font, letter_space);
            int32_t x = a.x1;
            if(align == LV_TEXT_ALIGN_CENTER) x = a.x1 + (area_w(a) - lw) / 2;
            else if(align == LV_TEXT_ALIGN_RIGHT) x = a.x2 + 1 - lw;
            draw_text_line(c, font, txt + l.start, l.len, x, y, color, opa, letter_space);
        }
        y += lh + line_space;
    }
}

// Layers go from back to front: shadow, background, border, outline. A shadow and outline reach
// outside a, which obj_ext_size() has to allow for.
void draw_obj_main(lv_obj_t * obj, DrawCtx & c, lv_part_t part, const lv_area_t & a)
{
    int32_t w = area_w(a), h = area_h(a);
    if(w <= 0 || h <= 0) return;
    int32_t r = clamp_radius(get<int32_t>(obj, part, LV_STYLE_RADIUS), w, h);
    int32_t sw = get<int32_t>(obj, part, LV_STYLE_SHADOW_WIDTH);
    if(sw > 0) {
        lv_opa_t so = get<uint8_t>(obj, part, LV_STYLE_SHADOW_OPA);
        lv_color_t sc = get<lv_color_t>(obj, part, LV_STYLE_SHADOW_COLOR);
        int32_t ox = get<int32_t>(obj, part, LV_STYLE_SHADOW_OFFSET_X);
        int32_t oy = get<int32_t>(obj, part, LV_STYLE_SHADOW_OFFSET_Y);
        int32_t sp = get<int32_t>(obj, part, LV_STYLE_SHADOW_SPREAD);
        // a few widening layers stand in for a blur
        int32_t steps = std::clamp(sw / 2, 1, 4);
        for(int32_t i = steps; i >= 1; --i) {
            // A shadow width of 20 gives 4 steps growing by 10, 7, 5 and 2 pixels. Each has a
            // fifth of the opacity, and their overlap makes the shadow denser near the box.
            int32_t e = sp + (sw / 2) * i / steps;
            lv_area_t s{a.x1 - e + ox, a.y1 - e + oy, a.x2 + e + ox, a.y2 + e + oy};
            draw_rect(c, s, r + e, sc, static_cast<lv_opa_t>(so / (steps + 1)));
        }
    }
    lv_opa_t bo = get<uint8_t>(obj, part, LV_STYLE_BG_OPA);
    if(bo > 2) draw_rect(c, a, r, get<lv_color_t>(obj, part, LV_STYLE_BG_COLOR), bo);
    int32_t bw = get<int32_t>(obj, part, LV_STYLE_BORDER_WIDTH);
    if(bw > 0) {
        draw_border(c, a, r, bw, get<lv_color_t>(obj, part, LV_STYLE_BORDER_COLOR),
                    get<uint8_t>(obj, part, LV_STYLE_BORDER_OPA), get<uint8_t>(obj, part, LV_STYLE_BORDER_SIDE));
    }
    int32_t ow = get<int32_t>(obj, part, LV_STYLE_OUTLINE_WIDTH);
    if(ow > 0) {
        lv_opa_t oo = get<uint8_t>(obj, part, LV_STYLE_OUTLINE_OPA);
        int32_t op = get<int32_t>(obj, part, LV_STYLE_OUTLINE_PAD);
        lv_area_t outer{a.x1 - op - ow, a.y1 - op - ow, a.x2 + op + ow, a.y2 + op + ow};
        // A square box keeps a square outline; otherwise the radius grows with the distance so the
        // gap stays even.
        int32_t ro = r ? r + op + ow : 0;
        // fill_ring() takes the final opacity, so the mixing that draw_rect() does itself is done
        // here.
        lv_opa_t o = opa_mix(oo, c.opa);
        if(o > 2) {
            lv_area_t in{a.x1 - op, a.y1 - op, a.x2 + op, a.y2 + op};
            fill_ring(c, outer, clamp_radius(ro, area_w(outer), area_h(outer)), &in, r ? r + op : 0,
                      get<lv_color_t>(obj, part, LV_STYLE_OUTLINE_COLOR), o);
        }
    }
}

// Pixels the object may paint beyond its box. draw_tree() skips objects by it and invalidate_obj()
// widens the dirty area with it, so a value too small leaves traces when the object moves or
// changes. The largest need counts, not the sum, since each is measured from the box edge.
int32_t obj_ext_size(const lv_obj_t * obj)
{
    int32_t e = 0;
    int32_t ow = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_OUTLINE_WIDTH);
    if(ow > 0) e = std::max(e, ow + get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_OUTLINE_PAD));
    int32_t sw = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_SHADOW_WIDTH);
    if(sw > 0) {
        // The offset pushes the shadow to one side, but the margin is the same on four sides, so
        // its size is what counts.
        int32_t ox = std::abs(get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_SHADOW_OFFSET_X));
        int32_t oy = std::abs(get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_SHADOW_OFFSET_Y));
        e = std::max(e, sw / 2 + 1 + std::max(ox, oy) + get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_SHADOW_SPREAD));
    }
    if(get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_TRANSFORM_ROTATION) != 0) {
        e = std::max(e, std::max(area_w(obj->coords), area_h(obj->coords)));
    }
    if(obj->cls && obj->cls->ext_draw) e = std::max(e, obj->cls->ext_draw(const_cast<lv_obj_t *>(obj)));
    return std::max(e, 0);
}

} // namespace lvgl
