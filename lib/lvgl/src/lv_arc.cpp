// Arc: background and indicator arcs with a knob at the indicator's end.
#include "lv_private.hpp"

#include <algorithm>
#include <cmath>

namespace lvgl {
namespace {

// State stored in the object's ext, with all angles in degrees. The bg angles are the track the
// caller sets, while the ind angles are normally derived from value by value_to_angles. The angle
// setters write the ind pair directly and leave value alone, so the next change of value, range or
// background angles overwrites them.
struct ArcData : WidgetData {
    // Added when drawing and aligning, not stored into the angles, so the angle getters report
    // unrotated numbers.
    int32_t rotation = 0;
    // From 135 up through 360 to 45 is a sweep of 270 degrees, leaving a gap centred on 90.
    int32_t bg_start = 135, bg_end = 45;
    int32_t ind_start = 135, ind_end = 135;
    int32_t min = 0, max = 100, value = 0;
};

// Returns null for a null object or one of another class. The public setters then do nothing and
// the getters return 0.
ArcData * data(const lv_obj_t * obj)
{
    return obj && obj->cls == &arc_class ? static_cast<ArcData *>(obj->ext.get()) : nullptr;
}

// Writes *out and returns true when the arc has a value for this part and property; on false *out
// is left untouched.
bool theme(const lv_obj_t *, lv_part_t part, lv_style_prop_t prop, intptr_t * out)
{
    switch(prop) {
    case LV_STYLE_ARC_WIDTH:
        if(part == LV_PART_KNOB) return false;
        *out = 12;
        return true;
    case LV_STYLE_ARC_COLOR: *out = part == LV_PART_MAIN ? 0xD6D6D6 : 0x2196F3; return true;
    case LV_STYLE_ARC_ROUNDED: *out = 1; return true;
    case LV_STYLE_BG_COLOR:
        if(part != LV_PART_KNOB) return false;
        *out = 0x2196F3;
        return true;
    case LV_STYLE_BG_OPA:
        if(part != LV_PART_KNOB) return false;
        *out = LV_OPA_COVER;
        return true;
    case LV_STYLE_RADIUS:
        if(part != LV_PART_KNOB) return false;
        *out = LV_RADIUS_CIRCLE;
        return true;
    case LV_STYLE_PAD_TOP:
    case LV_STYLE_PAD_BOTTOM:
    case LV_STYLE_PAD_LEFT:
    case LV_STYLE_PAD_RIGHT:
        // With an indicator 12 wide, a padding of 4 gives the knob a half size of 12 / 2 + 4 = 10.
        if(part != LV_PART_KNOB) return false;
        *out = 4;
        return true;
    default: return false;
    }
}

// centre (in half pixels) and outer radius of the background arc
void centre(const lv_obj_t * obj, int32_t & cx2, int32_t & cy2, int32_t & r)
{
    const lv_area_t & a = obj->coords;
    int32_t pl = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_LEFT);
    int32_t pr = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_RIGHT);
    int32_t pt = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_TOP);
    int32_t pb = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_PAD_BOTTOM);
    // The smaller content side decides the radius, and padding larger than the box gives 0 instead
    // of a negative radius.
    r = std::max(0, std::min(area_w(a) - pl - pr, area_h(a) - pt - pb) / 2);
    // x2 is inclusive, so x1 + x2 + 1 is twice the centre: 0 and 99 give 100, meaning 50.0. A left
    // padding of 10 adds 10 half pixels and so moves the centre 5 pixels right.
    cx2 = a.x1 + a.x2 + 1 + pl - pr;
    cy2 = a.y1 + a.y2 + 1 + pt - pb;
}

// Maps value linearly onto the background sweep. With the default angles and range, a value of 50
// gives 50 * 270 / 100 = 135, so the indicator runs from 135 to 270.
void value_to_angles(ArcData * d)
{
    int32_t span = d->bg_end - d->bg_start;
    while(span < 0) span += 360;
    // Catches angles that differ by whole negative turns: 360 to 0 gives -360, which the loop
    // raises to 0, yet it means a full circle.
    if(span == 0 && d->bg_end != d->bg_start) span = 360;
    if(d->bg_end - d->bg_start == 360) span = 360;
    int32_t range = d->max - d->min;
    // The product is taken in 64 bits so a large range cannot overflow it. An empty range yields a
    // zero-length indicator. A reversed range works because both signs flip: min 100, max 0 and
    // value 25 give -75 * 270 / -100 = 202.
    int32_t a = range != 0 ? static_cast<int32_t>(int64_t(d->value - d->min) * span / range) : 0;
    d->ind_start = d->bg_start;
    // Not wrapped at 360: the default arc at its maximum ends at 135 + 270 = 405.
    d->ind_end = d->bg_start + a;
}

// Paints back to front: the box, the background arc, the indicator, then the knob over both.
void draw(lv_obj_t * obj, DrawCtx & c)
{
    ArcData * d = data(obj);
    draw_obj_main(obj, c, LV_PART_MAIN, obj->coords);
    int32_t cx2, cy2, r;
    centre(obj, cx2, cy2, r);
    // No radius means no knob either, only the box.
    if(r <= 0) return;
    int32_t mw = get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_ARC_WIDTH);
    lv_opa_t mo = get<uint8_t>(obj, LV_PART_MAIN, LV_STYLE_ARC_OPA);
    if(mw > 0 && mo > 2)
        draw_arc(c, cx2, cy2, 2 * r, mw, d->bg_start + d->rotation, d->bg_end + d->rotation,
                 get<lv_color_t>(obj, LV_PART_MAIN, LV_STYLE_ARC_COLOR), mo,
                 get<bool>(obj, LV_PART_MAIN, LV_STYLE_ARC_ROUNDED));
    // Top padding alone insets the indicator ring; its other paddings are not read here.
    int32_t ir = r - get<int32_t>(obj, LV_PART_INDICATOR, LV_STYLE_PAD_TOP);
    int32_t iw = get<int32_t>(obj, LV_PART_INDICATOR, LV_STYLE_ARC_WIDTH);
    lv_opa_t io = get<uint8_t>(obj, LV_PART_INDICATOR, LV_STYLE_ARC_OPA);
    if(iw > 0 && io > 2 && ir > 0)
        draw_arc(c, cx2, cy2, 2 * ir, iw, d->ind_start + d->rotation, d->ind_end + d->rotation,
                 get<lv_color_t>(obj, LV_PART_INDICATOR, LV_STYLE_ARC_COLOR), io,
                 get<bool>(obj, LV_PART_INDICATOR, LV_STYLE_ARC_ROUNDED));
    // knob on the indicator's end, on the middle of the indicator ring
    float ang = float(d->ind_end + d->rotation) * 3.14159265358979f / 180.f;
    // A ring 12 wide with outer radius 50 has its middle at 44.
    float kr = ir - iw / 2.f;
    int32_t kcx = int32_t(std::lround(cx2 / 2.f + kr * std::cos(ang)));
    int32_t kcy = int32_t(std::lround(cy2 / 2.f + kr * std::sin(ang)));
    int32_t ks = iw / 2 + get<int32_t>(obj, LV_PART_KNOB, LV_STYLE_PAD_TOP);
    if(ks > 0) {
        // Area ends are inclusive, hence the -1: a half size of 10 makes a box 20 pixels wide.
        lv_area_t k{kcx - ks, kcy - ks, kcx + ks - 1, kcy + ks - 1};
        draw_obj_main(obj, c, LV_PART_KNOB, k);
    }
}

int32_t ext_draw(lv_obj_t * obj)
{
    // The knob's centre lies iw / 2 inside the ring's edge and its half size is iw / 2 plus the
    // padding, so it sticks out by the padding. The 2 covers rounding.
    return get<int32_t>(obj, LV_PART_KNOB, LV_STYLE_PAD_TOP) + 2;
}

// Callers store the new state first; this just marks the object for repainting, with no new layout
// since its box is unchanged.
void set_and_redraw(lv_obj_t * obj)
{
    invalidate_obj(obj);
}

} // namespace

// The address of this object doubles as the type tag that data() compares against.
const ObjClass arc_class = {"arc", 100, 100, true, theme, nullptr, draw, nullptr, ext_draw};

} // namespace lvgl

using namespace lvgl;

extern "C" {

lv_obj_t * lv_arc_create(lv_obj_t * parent)
{
    lv_obj_t * obj = obj_create(&arc_class, parent);
    // draw() uses the result of data() unchecked, so the ArcData has to be attached before the arc
    // is painted.
    obj->ext.reset(make<ArcData>());
    obj->flags &= ~LV_OBJ_FLAG_SCROLLABLE;
    return obj;
}

void lv_arc_set_start_angle(lv_obj_t * obj, int32_t start)
{
    if(ArcData * d = data(obj)) {
        d->ind_start = start;
        set_and_redraw(obj);
    }
}

void lv_arc_set_end_angle(lv_obj_t * obj, int32_t end)
{
    if(ArcData * d = data(obj)) {
        d->ind_end = end;
        set_and_redraw(obj);
    }
}

void lv_arc_set_angles(lv_obj_t * obj, int32_t start, int32_t end)
{
    if(ArcData * d = data(obj)) {
        d->ind_start = start;
        d->ind_end = end;
        set_and_redraw(obj);
    }
}

void lv_arc_set_bg_start_angle(lv_obj_t * obj, int32_t start)
{
    if(ArcData * d = data(obj)) {
        d->bg_start = start;
        // Keeps the value's share of the new sweep: at 50 of 0..100, a background of 0 to 180 puts
        // the indicator at 0 to 90.
        value_to_angles(d);
        set_and_redraw(obj);
    }
}

void lv_arc_set_bg_end_angle(lv_obj_t * obj, int32_t end)
{
    if(ArcData * d = data(obj)) {
        d->bg_end = end;
        value_to_angles(d);
        set_and_redraw(obj);
    }
}

void lv_arc_set_bg_angles(lv_obj_t * obj, int32_t start, int32_t end)
{
    if(ArcData * d = data(obj)) {
        d->bg_start = start;
        d->bg_end = end;
        value_to_angles(d);
        set_and_redraw(obj);
    }
}

void lv_arc_set_rotation(lv_obj_t * obj, int32_t rotation)
{
    if(ArcData * d = data(obj)) {
        d->rotation = rotation;
        set_and_redraw(obj);
    }
}

void lv_arc_set_value(lv_obj_t * obj, int32_t value)
{
    if(ArcData * d = data(obj)) {
        // std::clamp requires low <= high, so the bounds are sorted to allow a reversed range.
        d->value = std::clamp(value, std::min(d->min, d->max), std::max(d->min, d->max));
        value_to_angles(d);
        set_and_redraw(obj);
    }
}

void lv_arc_set_range(lv_obj_t * obj, int32_t min, int32_t max)
{
    if(ArcData * d = data(obj)) {
        d->min = min;
        d->max = max;
        // Pulls the old value into the new range before the angles are derived: 80 becomes 50 when
        // the range shrinks to 0..50.
        d->value = std::clamp(d->value, std::min(min, max), std::max(min, max));
        value_to_angles(d);
        set_and_redraw(obj);
    }
}

int32_t lv_arc_get_angle_start(lv_obj_t * obj)
{
    ArcData * d = data(obj);
    return d ? d->ind_start : 0;
}

int32_t lv_arc_get_angle_end(lv_obj_t * obj)
{
    ArcData * d = data(obj);
    return d ? d->ind_end : 0;
}

int32_t lv_arc_get_bg_angle_start(lv_obj_t * obj)
{
    ArcData * d = data(obj);
    return d ? d->bg_start : 0;
}

int32_t lv_arc_get_bg_angle_end(lv_obj_t * obj)
{
    ArcData * d = data(obj);
    return d ? d->bg_end : 0;
}

int32_t lv_arc_get_value(const lv_obj_t * obj)
{
    ArcData * d = data(obj);
    return d ? d->value : 0;
}

int32_t lv_arc_get_min_value(const lv_obj_t * obj)
{
    ArcData * d = data(obj);
    return d ? d->min : 0;
}

int32_t lv_arc_get_max_value(const lv_obj_t * obj)
{
    ArcData * d = data(obj);
    return d ? d->max : 0;
}

int32_t lv_arc_get_rotation(const lv_obj_t * obj)
{
    ArcData * d = data(obj);
    return d ? d->rotation : 0;
}

void lv_arc_align_obj_to_angle(const lv_obj_t * obj, lv_obj_t * obj_to_align, int32_t r_offset)
{
    ArcData * d = data(obj);
    if(!d || !obj_to_align) return;
    // The coordinates read below must be current, so a pending layout is done first.
    layout_screen_of(obj);
    int32_t cx2, cy2, r;
    centre(obj, cx2, cy2, r);
    int32_t iw = get<int32_t>(obj, LV_PART_INDICATOR, LV_STYLE_ARC_WIDTH);
    // A positive r_offset moves the target outwards from the middle of the ring.
    double rr = double(r) - iw / 2 + r_offset;
    double ang = double(d->ind_end + d->rotation) * 3.14159265358979323846 / 180.0;
    // offset of the target point from the arc's centre (the centre of its content box)
    int32_t dx = int32_t(std::lround(rr * std::cos(ang)));
    int32_t dy = int32_t(std::lround(rr * std::sin(ang)));
    const lv_area_t & a = obj->coords;
    // LV_ALIGN_CENTER works from the centre of the whole box, so uneven padding must be added
    // back. The difference is in half pixels, so it is halved.
    dx += (cx2 - (a.x1 + a.x2 + 1)) / 2;
    dy += (cy2 - (a.y1 + a.y2 + 1)) / 2;
    lv_obj_align_to(obj_to_align, obj, LV_ALIGN_CENTER, dx, dy);
}

} // extern "C"
