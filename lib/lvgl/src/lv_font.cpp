// Fonts: TrueType through stb_truetype, read from memory at render time, with a
// glyph cache; the built-in sizes are backed by DejaVu Sans when it is installed,
// else by stb_easy_font's bitmap strokes so text always renders.
#include "lv_private.hpp"

#include <stb_easy_font.h>
#include <stb_truetype.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <unordered_map>

namespace lvgl {

// ox and oy lead from the pen position on the base line to the top left of the bitmap, with y
// growing downwards, so oy is negative for ink above the line. The bitmap holds w * h coverage
// bytes, row by row, and is empty for blank glyphs.
struct Glyph {
    int32_t ox = 0, oy = 0, w = 0, h = 0, adv = 0;
    std::vector<uint8_t> bitmap;
};

namespace {

struct FontImpl {
    bool ttf = false;
    // Points into the font bytes and does not copy them, so those bytes must outlive this object.
    stbtt_fontinfo info{};
    float scale = 1.f;
    int32_t px = 14;
    int32_t ascent = 0;
    int32_t line_height = 0;
    // unordered_map keeps its elements in place when it grows, which lets font_glyph hand out
    // pointers to them.
    std::unordered_map<uint32_t, Glyph> cache;
};

const char * const kSystemFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};

} // namespace

// Consulted only when a built-in font is first set up, so a change has no effect on those already
// built.
bool g_force_fallback = false;

namespace {

// Loads once and remembers failure too: an empty vector means that no font could be read. The
// buffer is not changed after that, which the stbtt_fontinfo pointers into it depend on.
std::vector<unsigned char> & system_font_bytes()
{
    static std::vector<unsigned char> bytes;
    static bool tried = false;
    if(!tried) {
        tried = true;
        for(const char * path : kSystemFonts) {
            // Read whole: a byte-wise read holds up the first use of a font (at start-up) for long.
            std::ifstream f(path, std::ios::binary | std::ios::ate);
            if(!f) continue;
            // The stream was opened at its end, so the position is the file size.
            const std::streamoff size = f.tellg();
            if(size <= 0) continue;
            bytes.resize(static_cast<size_t>(size));
            f.seekg(0);
            // A short read discards the data, and the next path is tried.
            if(!f.read(reinterpret_cast<char *>(bytes.data()), size)) bytes.clear();
            if(!bytes.empty()) break;
        }
    }
    return bytes;
}

bool init_ttf(FontImpl & fi, const unsigned char * data, size_t size, int32_t px)
{
    // An empty system font buffer ends here as well, which leads impl_of to the fallback.
    if(!data || size < 12 || px <= 0) return false;
    int off = stbtt_GetFontOffsetForIndex(data, 0);
    if(off < 0 || static_cast<size_t>(off) >= size) return false;
    if(!stbtt_InitFont(&fi.info, data, off)) return false;
    fi.ttf = true;
    fi.px = px;
    fi.scale = stbtt_ScaleForPixelHeight(&fi.info, float(px));
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&fi.info, &asc, &desc, &gap);
    fi.ascent = int32_t(std::lround(asc * fi.scale));
    // desc is negative below the base line, so subtracting it adds. stbtt_ScaleForPixelHeight maps
    // asc - desc to px, so with no line gap a 14 pixel font has a line height of 14.
    fi.line_height = int32_t(std::lround((asc - desc + gap) * fi.scale));
    if(fi.line_height <= 0) fi.line_height = px;
    return true;
}

void init_fallback(FontImpl & fi, int32_t px)
{
    fi.ttf = false;
    fi.px = px;
    // stb_easy_font draws capitals about 7 units high in a 12-unit line
    fi.scale = float(px) / 12.f;
    // The base line sits 9 units down in the 12-unit line: at 24 pixels the scale is 2 and the
    // ascent 18.
    fi.ascent = int32_t(std::lround(9 * fi.scale));
    fi.line_height = px;
}

void render_ttf(FontImpl & fi, uint32_t cp, Glyph & g)
{
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&fi.info, int(cp), &adv, &lsb);
    g.adv = int32_t(std::lround(adv * fi.scale));
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&fi.info, int(cp), fi.scale, fi.scale, &x0, &y0, &x1, &y1);
    g.w = x1 - x0;
    g.h = y1 - y0;
    g.ox = x0;
    g.oy = y0;
    // A space has an empty box: it keeps its advance but gets no bitmap.
    if(g.w > 0 && g.h > 0) {
        g.bitmap.assign(size_t(g.w) * size_t(g.h), 0);
        stbtt_MakeCodepointBitmap(&fi.info, g.bitmap.data(), g.w, g.h, g.w, fi.scale, fi.scale, int(cp));
    } else {
        g.w = g.h = 0;
    }
}

void render_fallback(FontImpl & fi, uint32_t cp, Glyph & g)
{
    // Control characters and anything beyond ASCII are drawn as a question mark.
    char s[2] = {char(cp < 128 && cp >= 32 ? cp : '?'), 0};
    float s_ = fi.scale;
    g.adv = int32_t(std::lround(stb_easy_font_width(s) * s_)) + 1;
    static char quads[4096];
    int nq = stb_easy_font_print(0, 0, s, nullptr, quads, sizeof(quads));
    int32_t W = std::max<int32_t>(1, g.adv + 1), H = std::max<int32_t>(1, fi.line_height);
    g.bitmap.assign(size_t(W) * size_t(H), 0);
    g.w = W;
    g.h = H;
    g.ox = 0;
    g.oy = -fi.ascent;
    // Matches the 16-byte vertex that stb_easy_font_print writes: three floats and four colour
    // bytes.
    struct V {
        float x, y, z;
        unsigned char c[4];
    };
    const V * v = reinterpret_cast<const V *>(quads);
    for(int q = 0; q < nq; ++q) {
        // Vertices 0 and 2 of each quad are opposite corners, which is enough for an upright
        // rectangle.
        float qx0 = v[q * 4].x * s_, qy0 = v[q * 4].y * s_, qx1 = v[q * 4 + 2].x * s_, qy1 = v[q * 4 + 2].y * s_;
        for(int32_t y = 0; y < H; ++y) {
            float cy0 = std::max(qy0, float(y)), cy1 = std::min(qy1, float(y + 1));
            if(cy1 <= cy0) continue;
            for(int32_t x = 0; x < W; ++x) {
                float cx0 = std::max(qx0, float(x)), cx1 = std::min(qx1, float(x + 1));
                if(cx1 <= cx0) continue;
                // Adds the share of the pixel that the quad covers: half a pixel gives 127, and
                // two such halves 254. The sum is capped at 255 so that overlapping quads cannot
                // wrap the byte.
                int a = g.bitmap[size_t(y) * size_t(W) + size_t(x)] + int((cx1 - cx0) * (cy1 - cy0) * 255.f);
                g.bitmap[size_t(y) * size_t(W) + size_t(x)] = uint8_t(std::min(a, 255));
            }
        }
    }
}

// Keyed by the address of the lv_font_t, and owner of the FontImpl objects until fonts_release.
std::unordered_map<const lv_font_t *, FontImpl *> & builtin_impls()
{
    static std::unordered_map<const lv_font_t *, FontImpl *> m;
    return m;
}

// A font with dsc set brings its own FontImpl. Others are built on first use, from the system font
// or else the fallback, and null means the default font.
FontImpl * impl_of(const lv_font_t * font)
{
    if(!font) font = LV_FONT_DEFAULT;
    if(font->dsc) return static_cast<FontImpl *>(const_cast<void *>(font->dsc));
    auto & m = builtin_impls();
    auto it = m.find(font);
    if(it != m.end()) return it->second;
    FontImpl * fi = make<FontImpl>();
    auto & bytes = system_font_bytes();
    if(g_force_fallback || !init_ttf(*fi, bytes.data(), bytes.size(), font->px)) init_fallback(*fi, font->px);
    m[font] = fi;
    return fi;
}

} // namespace

// Renders a glyph on its first request only. The pointer stays valid until the font is destroyed
// or, for a built-in font, fonts_release runs.
const Glyph * font_glyph(const lv_font_t * font, uint32_t cp)
{
    FontImpl * fi = impl_of(font);
    auto it = fi->cache.find(cp);
    if(it != fi->cache.end()) return &it->second;
    Glyph & g = fi->cache[cp];
    if(fi->ttf) render_ttf(*fi, cp, g);
    else render_fallback(*fi, cp, g);
    return &g;
}

int32_t font_ascent(const lv_font_t * font)
{
    return impl_of(font)->ascent;
}

int32_t glyph_advance(const Glyph * g)
{
    return g ? g->adv : 0;
}

// A blank glyph yields a null bitmap. Unlike glyph_advance, this needs a non-null glyph.
void glyph_box(const Glyph * g, int32_t * ox, int32_t * oy, int32_t * w, int32_t * h, const uint8_t ** bitmap)
{
    *ox = g->ox;
    *oy = g->oy;
    *w = g->w;
    *h = g->h;
    *bitmap = g->bitmap.empty() ? nullptr : g->bitmap.data();
}

// Invalidates glyph pointers of the built-in fonts; the next use of such a font builds it again.
// The loaded font file stays in memory.
void fonts_release()
{
    for(auto & kv : builtin_impls()) delete kv.second;
    builtin_impls().clear();
}

} // namespace lvgl

// Line heights and base lines of DejaVu Sans (and of the fallback) at these sizes;
// the glyph data is loaded on first use.
extern "C" {
// The null dsc is what sends these fonts through builtin_impls.
const lv_font_t lv_font_montserrat_8 = {8, 2, 8, nullptr};
const lv_font_t lv_font_montserrat_14 = {14, 3, 14, nullptr};
const lv_font_t lv_font_montserrat_20 = {20, 4, 20, nullptr};
const lv_font_t lv_font_montserrat_26 = {26, 5, 26, nullptr};
const lv_font_t lv_font_montserrat_34 = {34, 7, 34, nullptr};

// Built-in fonts keep the renderer chosen when they were set up, so they are dropped here to be
// chosen anew.
void zvl_test_force_font_fallback(bool on)
{
    lvgl::fonts_release();
    lvgl::g_force_fallback = on;
}

// The data is not copied and must stay in place until lv_tiny_ttf_destroy. Returns null if
// stb_truetype cannot use it or the size is not positive.
lv_font_t * lv_tiny_ttf_create_data(const void * data, size_t data_size, int32_t font_size)
{
    auto * fi = lvgl::make<lvgl::FontImpl>();
    if(!lvgl::init_ttf(*fi, static_cast<const unsigned char *>(data), data_size, font_size)) {
        delete fi;
        return nullptr;
    }
    auto * f = lvgl::make<lv_font_t>();
    f->line_height = fi->line_height;
    // Distance from the bottom of the line up to the base line: height 24 with ascent 18 gives 6.
    f->base_line = fi->line_height - fi->ascent;
    f->px = font_size;
    f->dsc = fi;
    return f;
}

// Deletes the lv_font_t itself along with its glyph cache, so it fits only fonts from
// lv_tiny_ttf_create_data.
void lv_tiny_ttf_destroy(lv_font_t * font)
{
    if(!font) return;
    delete static_cast<lvgl::FontImpl *>(const_cast<void *>(font->dsc));
    delete font;
}

int32_t lv_font_get_line_height(const lv_font_t * font)
{
    return lvgl::impl_of(font)->line_height;
}
}
