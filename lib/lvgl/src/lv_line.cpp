// Line: a polyline through the caller's points (kept by pointer).
#include "lv_private.hpp"

#include <algorithm>

namespace lvgl {
namespace {

struct LineData : WidgetData {
    const lv_point_precise_t * pts = nullptr;
    uint32_t n = 0;
    bool y_invert = false;
    // the points' bounding box when they were set (the caller may reuse the array)
    lv_area_t span{0, 0, -1, -1};
};

// Gives null for a null object or one of another class, so the cast only runs on the data that
// lv_line_create attached.
LineData * data(const lv_obj_t * obj)
{
    return obj && obj->cls == &line_class ? static_cast<LineData *>(obj->ext.get()) : nullptr;
}

bool theme(const lv_obj_t *, lv_part_t part, lv_style_prop_t prop, intptr_t * out)
{
    if(part != LV_PART_MAIN) return false;
    switch(prop) {
    case LV_STYLE_LINE_WIDTH: *out = 2; return true;
    case LV_STYLE_LINE_COLOR: *out = 0x212121; return true;
    default: return false;
    }
}

// The box runs from the origin to the largest x and y plus the line width. The maxima start at 0,
// so negative points add nothing here and are left to ext_draw. Points (0,0) and (30,10) with
// width 2 give 32 by 12.
void self_size(lv_obj_t * obj, int32_t * w, int32_t * h)
{
    LineData * d = data(obj);
    int32_t mx = 0, my = 0;
    for(uint32_t i = 0; d && i < d->n; ++i) {
        mx = std::max(mx, d->pts[i].x);
        my = std::max(my, d->pts[i].y);
    }
    int32_t lw = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_LINE_WIDTH);
    *w = mx + lw;
    *h = my + lw;
}

void draw(lv_obj_t * obj, DrawCtx & c)
{
    LineData * d = data(obj);
    if(!d || d->n < 2) return;
    int32_t lw = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_LINE_WIDTH);
    lv_color_t col = get<lv_color_t>(obj, LV_PART_MAIN, LV_STYLE_LINE_COLOR);
    lv_opa_t opa = get<uint8_t>(obj, LV_PART_MAIN, LV_STYLE_LINE_OPA);
    bool round = get<bool>(obj, LV_PART_MAIN, LV_STYLE_LINE_ROUNDED);
    int32_t h = area_h(obj->coords);
    auto px = [&](uint32_t i) { return float(obj->coords.x1 + d->pts[i].x) + 0.5f; };
    auto py = [&](uint32_t i) {
        // Inverted y counts up from the bottom row: with h = 12, y = 0 lands on row 11 and y = 10
        // on row 1.
        int32_t y = d->y_invert ? h - 1 - d->pts[i].y : d->pts[i].y;
        return float(obj->coords.y1 + y) + 0.5f;
    };
    for(uint32_t i = 0; i + 1 < d->n; ++i) {
        // inner joints get round caps so segments meet without gaps
        draw_line(c, px(i), py(i), px(i + 1), py(i + 1), lw, col, opa, round || i > 0, round);
    }
}

lv_area_t points_span(const LineData & d)
{
    lv_area_t a{0, 0, -1, -1};
    for(uint32_t i = 0; i < d.n; ++i) {
        const lv_point_precise_t & p = d.pts[i];
        if(i == 0) a = {p.x, p.y, p.x, p.y};
        a = {std::min(a.x1, p.x), std::min(a.y1, p.y), std::max(a.x2, p.x), std::max(a.y2, p.y)};
    }
    return a;
}

int32_t margin(lv_obj_t * obj)
{
    return get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_LINE_WIDTH) / 2 + 2;
}

int32_t ext_draw(lv_obj_t * obj)
{
    // points outside the box are drawn outside it
    LineData * d = data(obj);
    int32_t e = 0;
    if(d && d->span.x2 >= d->span.x1) {
        int32_t w = area_w(obj->coords), h = area_h(obj->coords);
        e = std::max({-d->span.x1, -d->span.y1, d->span.x2 - (w - 1), d->span.y2 - (h - 1), 0});
    }
    return e + margin(obj);
}

// Marks for redraw what the points drew, instead of the whole box.
void invalidate_span(lv_obj_t * obj, const LineData & d)
{
    if(d.span.x2 < d.span.x1 || obj->coords.x2 < obj->coords.x1 || !obj_visible_on_display(obj)) return;
    int32_t y1 = d.span.y1, y2 = d.span.y2;
    if(d.y_invert) {
        int32_t h = area_h(obj->coords);
        y1 = h - 1 - d.span.y2;
        y2 = h - 1 - d.span.y1;
    }
    int32_t m = margin(obj);
    lv_area_t a{obj->coords.x1 + d.span.x1 - m, obj->coords.y1 + y1 - m, obj->coords.x1 + d.span.x2 + m,
                obj->coords.y1 + y2 + m};
    invalidate_area(obj_display(obj), a);
}

bool sized_by_content(const lv_obj_t * obj)
{
    return get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_WIDTH) == LV_SIZE_CONTENT ||
           get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_HEIGHT) == LV_SIZE_CONTENT;
}

} // namespace

const ObjClass line_class = {"line", LV_SIZE_CONTENT, LV_SIZE_CONTENT, false, theme, nullptr, draw, self_size, ext_draw};

} // namespace lvgl

using namespace lvgl;

extern "C" {

lv_obj_t * lv_line_create(lv_obj_t * parent)
{
    lv_obj_t * obj = obj_create(&line_class, parent);
    obj->ext.reset(make<LineData>());
    obj->flags &= ~(LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE);
    return obj;
}

void lv_line_set_points(lv_obj_t * obj, const lv_point_precise_t points[], uint32_t point_num)
{
    LineData * d = data(obj);
    if(!d) return;
    invalidate_span(obj, *d);
    d->pts = points;
    d->n = points ? point_num : 0;
    d->span = points_span(*d);
    invalidate_span(obj, *d);
    // only a line sized by its points changes the layout
    if(sized_by_content(obj)) mark_layout_dirty();
}

const lv_point_precise_t * lv_line_get_points(lv_obj_t * obj)
{
    LineData * d = data(obj);
    return d ? d->pts : nullptr;
}

uint32_t lv_line_get_point_count(lv_obj_t * obj)
{
    LineData * d = data(obj);
    return d ? d->n : 0;
}

void lv_line_set_y_invert(lv_obj_t * obj, bool en)
{
    LineData * d = data(obj);
    if(!d || d->y_invert == en) return;
    invalidate_span(obj, *d);
    d->y_invert = en;
    invalidate_span(obj, *d);
}

} // extern "C"
