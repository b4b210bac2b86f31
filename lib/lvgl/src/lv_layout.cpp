// Layout: size resolution (px, percent, content, min/max), free placement with
// alignment, flex (no wrap) and grid (px and fr tracks).
#include "lv_private.hpp"

#include <algorithm>

namespace lvgl {
namespace {

// Computes the screen coordinates of an object tree in two interleaved directions. measure finds
// the size of an object and, for content sizes, descends through content_extent into its children.
// arrange works from the parent down: it places the children by flex, grid or free alignment and
// then repeats this inside each child. Results are written through set_coords, which handles
// redraw and size-change notices. layout_screen starts the run and must give the screen its area
// first, because everything below is derived from it.
struct Size {
    int32_t w;
    int32_t h;
};

// Turns a style length into pixels: 50 percent of a base of 240 gives 120, rounded toward zero. A
// special value such as content size gives 0 here, and measure fills it in later.
int32_t resolve(int32_t size, int32_t base)
{
    if(LV_COORD_IS_PCT(size)) return (base * LV_COORD_GET_PCT(size)) / 100;
    if(LV_COORD_IS_SPEC(size)) return 0;
    return size;
}

int32_t clamp_len(const lv_obj_t * obj, int32_t v, bool horizontal, int32_t base)
{
    int32_t mx = get<int32_t>(obj, LV_PART_MAIN, horizontal ? LV_STYLE_MAX_WIDTH : LV_STYLE_MAX_HEIGHT);
    int32_t mn = get<int32_t>(obj, LV_PART_MAIN, horizontal ? LV_STYLE_MIN_WIDTH : LV_STYLE_MIN_HEIGHT);
    // The maximum is applied first, so the minimum wins when they conflict: 100 with a maximum of
    // 80 and a minimum of 90 ends as 90. Percent limits refer to base, and the result is never
    // negative.
    if(mx != LV_COORD_MAX) v = std::min(v, resolve(mx, base));
    if(mn) v = std::max(v, resolve(mn, base));
    return std::max(v, 0);
}

// Children that fail this test take no flex or grid slot. The layouts place them freely instead,
// unless they are hidden.
bool in_layout(const lv_obj_t * c)
{
    return !(c->flags & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING));
}

struct Frame {
    int32_t l, r, t, b; // pad + border per side
};

// The border takes up room just on the sides where it is enabled: a width of 2 with left padding
// 10 gives 12 on the left if that side is set, and 10 if not.
Frame frame_of(const lv_obj_t * obj)
{
    int32_t bw = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_BORDER_WIDTH);
    uint8_t side = get<uint8_t>(obj, LV_PART_MAIN, LV_STYLE_BORDER_SIDE);
    Frame f;
    f.l = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_LEFT) + ((side & LV_BORDER_SIDE_LEFT) ? bw : 0);
    f.r = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_RIGHT) + ((side & LV_BORDER_SIDE_RIGHT) ? bw : 0);
    f.t = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_TOP) + ((side & LV_BORDER_SIDE_TOP) ? bw : 0);
    f.b = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_BOTTOM) + ((side & LV_BORDER_SIDE_BOTTOM) ? bw : 0);
    return f;
}

// Declared early because measure and content_extent call each other while walking down the tree.
Size measure(const lv_obj_t * obj, int32_t pcw, int32_t pch);

// Extent of the children and the object's own content, inside the content box.
Size content_extent(const lv_obj_t * obj, int32_t cw, int32_t ch, bool content_w)
{
    // With content width, the object's own content is measured against an unlimited width;
    // otherwise cw is the limit. Without a self_size function the width has to go back to 0, or
    // the placeholder would win the maximum at the end.
    Size self{content_w ? LV_COORD_MAX : cw, 0};
    if(obj->cls && obj->cls->self_size) obj->cls->self_size(const_cast<lv_obj_t *>(obj), &self.w, &self.h);
    else self.w = 0;
    uint32_t layout = get<uint32_t>(obj, LV_PART_MAIN, LV_STYLE_LAYOUT);
    Size ext{0, 0};
    if(layout == LV_LAYOUT_FLEX) {
        bool row = !(get<uint32_t>(obj, LV_PART_MAIN, LV_STYLE_FLEX_FLOW) & LV_FLEX_FLOW_COLUMN);
        int32_t gap = get<int32_t>(obj, LV_PART_MAIN, row ? LV_STYLE_PAD_COLUMN : LV_STYLE_PAD_ROW);
        int32_t main = 0, cross = 0, n = 0;
        for(const lv_obj_t * c : obj->children) {
            if(!in_layout(c)) continue;
            Size s = measure(c, cw, ch);
            main += row ? s.w : s.h;
            cross = std::max(cross, row ? s.h : s.w);
            ++n;
        }
        // Gaps lie between items only: widths 30, 40 and 20 with a gap of 5 give 90 + 10 = 100.
        if(n > 1) main += gap * (n - 1);
        ext = row ? Size{main, cross} : Size{cross, main};
    } else if(layout == LV_LAYOUT_GRID) {
        // Pixel tracks alone add length, though the others still count for gaps: 50, one fr track
        // and 30 with a gap of 10 give 80 + 20 = 100. The children of a grid are not measured
        // here.
        auto sum_fixed = [](const int32_t * dsc, int32_t gap) {
            int32_t s = 0, n = 0;
            for(; dsc && dsc[0] != LV_GRID_TEMPLATE_LAST; ++dsc, ++n)
                if(dsc[0] < LV_GRID_CONTENT) s += dsc[0];
            return s + (n > 1 ? gap * (n - 1) : 0);
        };
        ext.w = sum_fixed(get<zv_dsc_p>(obj, LV_PART_MAIN, LV_STYLE_GRID_COLUMN_DSC_ARRAY),
                          get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_COLUMN));
        ext.h = sum_fixed(get<zv_dsc_p>(obj, LV_PART_MAIN, LV_STYLE_GRID_ROW_DSC_ARRAY),
                          get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_ROW));
    } else {
        for(const lv_obj_t * c : obj->children) {
            if(c->flags & LV_OBJ_FLAG_HIDDEN) continue;
            Size s = measure(c, cw, ch);
            lv_align_t al = get<uint8_t>(c, LV_PART_MAIN, LV_STYLE_ALIGN);
            int32_t x = resolve(get<int32_t>(c, LV_PART_MAIN, LV_STYLE_X), cw);
            int32_t y = resolve(get<int32_t>(c, LV_PART_MAIN, LV_STYLE_Y), ch);
            // The offset counts just for children anchored at the left or top edge. A child 40
            // wide at x = 10 needs 50 when left aligned, but 40 when centred.
            bool left = al == LV_ALIGN_DEFAULT || al == LV_ALIGN_TOP_LEFT || al == LV_ALIGN_LEFT_MID ||
                        al == LV_ALIGN_BOTTOM_LEFT;
            bool top = al == LV_ALIGN_DEFAULT || al == LV_ALIGN_TOP_LEFT || al == LV_ALIGN_TOP_MID ||
                       al == LV_ALIGN_TOP_RIGHT;
            if(al >= LV_ALIGN_OUT_TOP_LEFT) continue; // outside the parent: no content
            ext.w = std::max(ext.w, left ? x + s.w : s.w);
            ext.h = std::max(ext.h, top ? y + s.h : s.h);
        }
    }
    return Size{std::max(self.w, ext.w), std::max(self.h, ext.h)};
}

// Size of obj inside a parent content box of pcw x pch.
Size measure(const lv_obj_t * obj, int32_t pcw, int32_t pch)
{
    int32_t ws = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_WIDTH);
    int32_t hs = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_HEIGHT);
    Size s{resolve(ws, pcw), resolve(hs, pch)};
    if(ws == LV_SIZE_CONTENT || hs == LV_SIZE_CONTENT) {
        Frame f = frame_of(obj);
        // Converts the outer size to the inner one, limits first. An axis with content size passes
        // 0, so children with a percent size on that axis resolve to 0 while the parent is being
        // measured.
        int32_t cw = ws == LV_SIZE_CONTENT ? 0 : std::max(0, clamp_len(obj, s.w, true, pcw) - f.l - f.r);
        int32_t ch = hs == LV_SIZE_CONTENT ? 0 : std::max(0, clamp_len(obj, s.h, false, pch) - f.t - f.b);
        Size e = content_extent(obj, cw, ch, ws == LV_SIZE_CONTENT);
        if(ws == LV_SIZE_CONTENT) s.w = e.w + f.l + f.r;
        if(hs == LV_SIZE_CONTENT) s.h = e.h + f.t + f.b;
    }
    // The limits apply to the outer size, padding and border included.
    s.w = clamp_len(obj, s.w, true, pcw);
    s.h = clamp_len(obj, s.h, false, pch);
    return s;
}

void set_coords(lv_obj_t * obj, const lv_area_t & a)
{
    const lv_area_t & o = obj->coords;
    // Unchanged coordinates cause no redraw and no size notice, so repeated layouts of a settled
    // tree stay quiet.
    if(o.x1 == a.x1 && o.y1 == a.y1 && o.x2 == a.x2 && o.y2 == a.y2) return;
    // Has to be worked out before the assignment below, because o is a reference to obj->coords
    // and changes with it.
    bool resized = area_w(o) != area_w(a) || area_h(o) != area_h(a);
    // Invalidated before and after the change, so both the area left behind and the area now
    // covered are redrawn.
    invalidate_obj(obj);
    obj->coords = a;
    invalidate_obj(obj);
    if(resized) queue_size_changed(obj);
}

void arrange(lv_obj_t * obj);

void place(lv_obj_t * c, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Area ends are inclusive: x = 10 with w = 20 gives x2 = 29, and a zero width gives an x2 one
    // below x1.
    set_coords(c, lv_area_t{x, y, x + w - 1, y + h - 1});
}

// Places a child by its alignment and its x and y offsets. The alignment picks a base point, and
// the offsets, whose percentages refer to the content box, are added at the end for every
// alignment.
void place_free(lv_obj_t * parent, const lv_area_t & cb, lv_obj_t * c)
{
    int32_t cw = std::max(0, area_w(cb)), ch = std::max(0, area_h(cb));
    Size s = measure(c, cw, ch);
    int32_t x = resolve(get<int32_t>(c, LV_PART_MAIN, LV_STYLE_X), cw);
    int32_t y = resolve(get<int32_t>(c, LV_PART_MAIN, LV_STYLE_Y), ch);
    lv_align_t al = get<uint8_t>(c, LV_PART_MAIN, LV_STYLE_ALIGN);
    const lv_area_t & pb = parent->coords;
    int32_t pw = area_w(pb), ph = area_h(pb);
    int32_t bx = cb.x1, by = cb.y1;
    // A child 40 wide centred in a content width of 100 starts 30 from the left; x = 5 moves it to
    // 35. Default and top left keep the content box origin.
    switch(al) {
    case LV_ALIGN_TOP_MID: bx += (cw - s.w) / 2; break;
    case LV_ALIGN_TOP_RIGHT: bx += cw - s.w; break;
    case LV_ALIGN_BOTTOM_LEFT: by += ch - s.h; break;
    case LV_ALIGN_BOTTOM_MID: bx += (cw - s.w) / 2; by += ch - s.h; break;
    case LV_ALIGN_BOTTOM_RIGHT: bx += cw - s.w; by += ch - s.h; break;
    case LV_ALIGN_LEFT_MID: by += (ch - s.h) / 2; break;
    case LV_ALIGN_RIGHT_MID: bx += cw - s.w; by += (ch - s.h) / 2; break;
    case LV_ALIGN_CENTER: bx += (cw - s.w) / 2; by += (ch - s.h) / 2; break;
    // outside aligns are relative to the parent's border box
    case LV_ALIGN_OUT_TOP_LEFT: bx = pb.x1; by = pb.y1 - s.h; break;
    case LV_ALIGN_OUT_TOP_MID: bx = pb.x1 + (pw - s.w) / 2; by = pb.y1 - s.h; break;
    // The + 1 is due to the inclusive x2: with x2 = 99 and a width of 30 the child covers 70 to
    // 99, flush with the parent's right edge.
    case LV_ALIGN_OUT_TOP_RIGHT: bx = pb.x2 + 1 - s.w; by = pb.y1 - s.h; break;
    case LV_ALIGN_OUT_BOTTOM_LEFT: bx = pb.x1; by = pb.y2 + 1; break;
    case LV_ALIGN_OUT_BOTTOM_MID: bx = pb.x1 + (pw - s.w) / 2; by = pb.y2 + 1; break;
    case LV_ALIGN_OUT_BOTTOM_RIGHT: bx = pb.x2 + 1 - s.w; by = pb.y2 + 1; break;
    case LV_ALIGN_OUT_LEFT_TOP: bx = pb.x1 - s.w; by = pb.y1; break;
    case LV_ALIGN_OUT_LEFT_MID: bx = pb.x1 - s.w; by = pb.y1 + (ph - s.h) / 2; break;
    case LV_ALIGN_OUT_LEFT_BOTTOM: bx = pb.x1 - s.w; by = pb.y2 + 1 - s.h; break;
    case LV_ALIGN_OUT_RIGHT_TOP: bx = pb.x2 + 1; by = pb.y1; break;
    case LV_ALIGN_OUT_RIGHT_MID: bx = pb.x2 + 1; by = pb.y1 + (ph - s.h) / 2; break;
    case LV_ALIGN_OUT_RIGHT_BOTTOM: bx = pb.x2 + 1; by = pb.y2 + 1 - s.h; break;
    default: break;
    }
    place(c, bx + x, by + y, s.w, s.h);
}

// Offsets of n items of the given sizes along a track of length len.
void distribute(uint32_t mode, int32_t len, int32_t gap, const std::vector<int32_t> & sizes, std::vector<int32_t> & pos)
{
    size_t n = sizes.size();
    pos.assign(n, 0);
    if(!n) return;
    int32_t used = gap * static_cast<int32_t>(n - 1);
    for(int32_t s : sizes) used += s;
    // Negative when the items do not fit. END and CENTER then start before the track, while the
    // spacing modes treat it as 0.
    int32_t free = len - used;
    int32_t start = 0;
    // extra space before item i = extra(i); cumulative to keep integer rounding exact
    auto place_with = [&](int32_t slots, int32_t first_slot) {
        int32_t acc = start;
        int32_t fr = std::max(free, 0);
        for(size_t i = 0; i < n; ++i) {
            // Space around uses 2n half slots. Two items of 20 in 100 leave 60, so the first
            // starts at 60 * 1 / 4 = 15 and the second at 20 + 60 * 3 / 4 = 65, leaving 15 at the
            // end. The 64-bit product avoids overflow.
            int32_t before = slots ? static_cast<int32_t>(int64_t(fr) * (first_slot + 2 * int32_t(i)) / slots) : 0;
            pos[i] = acc + before;
            acc += sizes[i] + gap;
        }
    };
    switch(mode) {
    case LV_FLEX_ALIGN_END:
        start = free;
        place_with(0, 0);
        break;
    case LV_FLEX_ALIGN_CENTER:
        start = free / 2;
        place_with(0, 0);
        break;
    case LV_FLEX_ALIGN_SPACE_BETWEEN:
        // A single item would divide by n - 1 = 0 below, so it is put at the start.
        if(n == 1) {
            place_with(0, 0);
        } else {
            int32_t acc = 0, fr = std::max(free, 0);
            for(size_t i = 0; i < n; ++i) {
                // The last item receives the whole free space, so it ends exactly at len: three
                // items of 10 in 40 start at 0, 15 and 30.
                pos[i] = acc + static_cast<int32_t>(int64_t(fr) * int32_t(i) / int32_t(n - 1));
                acc += sizes[i] + gap;
            }
        }
        break;
    case LV_FLEX_ALIGN_SPACE_AROUND:
        place_with(2 * static_cast<int32_t>(n), 1);
        break;
    case LV_FLEX_ALIGN_SPACE_EVENLY: {
        int32_t acc = 0, fr = std::max(free, 0);
        for(size_t i = 0; i < n; ++i) {
            // n + 1 equal spaces, ends included: two items of 20 in 100 start at 20 and 60.
            pos[i] = acc + static_cast<int32_t>(int64_t(fr) * int32_t(i + 1) / int32_t(n + 1));
            acc += sizes[i] + gap;
        }
        break;
    }
    default:
        place_with(0, 0);
        break;
    }
}

// Start is the fallback for other modes. An oversized item gets a negative offset: size 30 centred
// in 20 gives -5.
int32_t cross_offset(uint32_t mode, int32_t track, int32_t size)
{
    if(mode == LV_FLEX_ALIGN_CENTER) return (track - size) / 2;
    if(mode == LV_FLEX_ALIGN_END) return track - size;
    return 0;
}

void layout_flex(lv_obj_t * obj, const lv_area_t & cb)
{
    uint32_t flow = get<uint32_t>(obj, LV_PART_MAIN, LV_STYLE_FLEX_FLOW);
    bool row = !(flow & LV_FLEX_FLOW_COLUMN);
    bool rev = (flow & LV_FLEX_REVERSE) != 0;
    int32_t cw = std::max(0, area_w(cb)), ch = std::max(0, area_h(cb));
    int32_t gap = get<int32_t>(obj, LV_PART_MAIN, row ? LV_STYLE_PAD_COLUMN : LV_STYLE_PAD_ROW);
    int32_t main_len = row ? cw : ch;
    int32_t cross_len = row ? ch : cw;

    std::vector<lv_obj_t *> items;
    for(lv_obj_t * c : obj->children) {
        // Children outside the flow are placed right away and do not affect the items. Hidden ones
        // keep their old coordinates.
        if(in_layout(c)) items.push_back(c);
        else if(!(c->flags & LV_OBJ_FLAG_HIDDEN)) place_free(obj, cb, c);
    }
    // Reverses the local list alone, so positions run backwards while the order of obj->children
    // stays as it was.
    if(rev) std::reverse(items.begin(), items.end());
    size_t n = items.size();
    std::vector<int32_t> main(n), cross(n), grow(n);
    int32_t fixed = 0, total_grow = 0;
    for(size_t i = 0; i < n; ++i) {
        Size s = measure(items[i], cw, ch);
        main[i] = row ? s.w : s.h;
        cross[i] = row ? s.h : s.w;
        grow[i] = get<uint8_t>(items[i], LV_PART_MAIN, LV_STYLE_FLEX_GROW);
        // The measured main size of a growing item is left out, because its share of the free
        // space replaces it.
        if(grow[i]) total_grow += grow[i];
        else fixed += main[i];
    }
    if(total_grow) {
        int32_t free = std::max(0, main_len - fixed - gap * static_cast<int32_t>(n ? n - 1 : 0));
        int32_t acc = 0;
        for(size_t i = 0; i < n; ++i) {
            if(!grow[i]) continue;
            // Shares are differences of cumulative values, so rounding loses no pixel: 100 split
            // over three items with grow 1 gives 33, 33 and 34.
            int32_t a = static_cast<int32_t>(int64_t(free) * acc / total_grow);
            acc += grow[i];
            int32_t b = static_cast<int32_t>(int64_t(free) * acc / total_grow);
            // Space that a maximum size cuts off is not offered to other growing items; distribute
            // sees it as free space.
            main[i] = clamp_len(items[i], b - a, row, row ? cw : ch);
        }
    }
    std::vector<int32_t> pos;
    distribute(get<uint32_t>(obj, LV_PART_MAIN, LV_STYLE_FLEX_MAIN_PLACE), main_len, gap, main, pos);
    // without wrapping the single track spans the whole cross size
    uint32_t cross_place = get<uint32_t>(obj, LV_PART_MAIN, LV_STYLE_FLEX_CROSS_PLACE);
    for(size_t i = 0; i < n; ++i) {
        int32_t co = cross_offset(cross_place, cross_len, cross[i]);
        if(row) place(items[i], cb.x1 + pos[i], cb.y1 + co, main[i], cross[i]);
        else place(items[i], cb.x1 + co, cb.y1 + pos[i], cross[i], main[i]);
    }
}

// Turns a track list into start offsets and sizes. A null list leaves both vectors empty, which
// the cell lookup in layout_grid expects.
void grid_tracks(const int32_t * dsc, int32_t len, int32_t gap, std::vector<int32_t> & start, std::vector<int32_t> & size)
{
    start.clear();
    size.clear();
    if(!dsc) return;
    int32_t fixed = 0, fr_total = 0;
    for(const int32_t * d = dsc; *d != LV_GRID_TEMPLATE_LAST; ++d) {
        size.push_back(*d);
        // Values above LV_GRID_CONTENT encode a fr share as an offset from LV_COORD_MAX - 100;
        // values below it are pixels.
        if(*d > LV_GRID_CONTENT) fr_total += *d - (LV_COORD_MAX - 100);
        else if(*d < LV_GRID_CONTENT) fixed += *d;
    }
    int32_t n = static_cast<int32_t>(size.size());
    int32_t free = std::max(0, len - fixed - (n > 1 ? gap * (n - 1) : 0));
    int32_t acc = 0;
    for(auto & s : size) {
        if(s > LV_GRID_CONTENT) {
            int32_t fr = s - (LV_COORD_MAX - 100);
            // Cumulative rounding as in flex: 320 with tracks 100, 1 fr and 2 fr and a gap of 10
            // leaves 200, split into 66 and 134. The starts are 0, 110 and 186, and the last track
            // ends at 320.
            int32_t a = fr_total ? static_cast<int32_t>(int64_t(free) * acc / fr_total) : 0;
            acc += fr;
            int32_t b = fr_total ? static_cast<int32_t>(int64_t(free) * acc / fr_total) : 0;
            s = b - a;
        } else if(s == LV_GRID_CONTENT) {
            // Content tracks collapse to zero width but still have gaps around them.
            s = 0;
        }
    }
    int32_t p = 0;
    for(int32_t s : size) {
        start.push_back(p);
        p += s + gap;
    }
}

void layout_grid(lv_obj_t * obj, const lv_area_t & cb)
{
    int32_t cw = std::max(0, area_w(cb)), ch = std::max(0, area_h(cb));
    std::vector<int32_t> cs, csz, rs, rsz;
    grid_tracks(get<zv_dsc_p>(obj, LV_PART_MAIN, LV_STYLE_GRID_COLUMN_DSC_ARRAY), cw,
                get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_COLUMN), cs, csz);
    grid_tracks(get<zv_dsc_p>(obj, LV_PART_MAIN, LV_STYLE_GRID_ROW_DSC_ARRAY), ch,
                get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_ROW), rs, rsz);
    for(lv_obj_t * c : obj->children) {
        if(!in_layout(c)) {
            if(!(c->flags & LV_OBJ_FLAG_HIDDEN)) place_free(obj, cb, c);
            continue;
        }
        // Finds the offset and length of a cell span. Position and span are clamped to the
        // existing tracks, and a grid without tracks gives an empty cell at the origin.
        auto cell = [](const std::vector<int32_t> & st, const std::vector<int32_t> & sz, int32_t pos, int32_t span,
                       int32_t & o, int32_t & len) {
            if(st.empty()) {
                o = 0;
                len = 0;
                return;
            }
            int32_t last = static_cast<int32_t>(st.size()) - 1;
            pos = std::clamp(pos, 0, last);
            int32_t end = std::clamp(pos + std::max(span, 1) - 1, pos, last);
            o = st[static_cast<size_t>(pos)];
            // Includes the gaps inside the span: starts 0 and 60 with sizes of 50 give 60 + 50 - 0
            // = 110 for a span of 2.
            len = st[static_cast<size_t>(end)] + sz[static_cast<size_t>(end)] - o;
        };
        int32_t cx, cwid, cy, chgt;
        cell(cs, csz, get<int32_t>(c, LV_PART_MAIN, LV_STYLE_GRID_CELL_COLUMN_POS),
             get<int32_t>(c, LV_PART_MAIN, LV_STYLE_GRID_CELL_COLUMN_SPAN), cx, cwid);
        cell(rs, rsz, get<int32_t>(c, LV_PART_MAIN, LV_STYLE_GRID_CELL_ROW_POS),
             get<int32_t>(c, LV_PART_MAIN, LV_STYLE_GRID_CELL_ROW_SPAN), cy, chgt);
        // Measured against the cell, so percent sizes refer to the cell and not to the whole grid.
        Size s = measure(c, cwid, chgt);
        auto align = [](uint32_t a, int32_t cell_len, int32_t & size) {
            if(a == LV_GRID_ALIGN_STRETCH) {
                // Writes back into s, so both align calls must run before place reads the size.
                // Minimum and maximum limits are not applied to a stretched size.
                size = cell_len;
                return 0;
            }
            if(a == LV_GRID_ALIGN_CENTER) return (cell_len - size) / 2;
            if(a == LV_GRID_ALIGN_END) return cell_len - size;
            return 0;
        };
        int32_t ox = align(get<uint32_t>(c, LV_PART_MAIN, LV_STYLE_GRID_CELL_X_ALIGN), cwid, s.w);
        int32_t oy = align(get<uint32_t>(c, LV_PART_MAIN, LV_STYLE_GRID_CELL_Y_ALIGN), chgt, s.h);
        place(c, cb.x1 + cx + ox, cb.y1 + cy + oy, s.w, s.h);
    }
}

void arrange(lv_obj_t * obj)
{
    if(obj->children.empty()) return;
    lv_area_t cb;
    content_box(obj, &cb);
    uint32_t layout = get<uint32_t>(obj, LV_PART_MAIN, LV_STYLE_LAYOUT);
    if(layout == LV_LAYOUT_FLEX) layout_flex(obj, cb);
    else if(layout == LV_LAYOUT_GRID) layout_grid(obj, cb);
    else
        for(lv_obj_t * c : obj->children) place_free(obj, cb, c);
    // Runs after the children have been placed, since the content box of a child depends on its
    // final coordinates.
    for(lv_obj_t * c : obj->children) arrange(c);
}

} // namespace

// Entry point: the screen always covers the full w x h from 0,0, and its own size styles are not
// consulted.
void layout_screen(lv_obj_t * scr, int32_t w, int32_t h)
{
    set_coords(scr, lv_area_t{0, 0, w - 1, h - 1});
    arrange(scr);
}

} // namespace lvgl
