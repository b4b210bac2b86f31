// Slider: track, indicator and knob; the value follows the pointer while pressed.
#include "lv_private.hpp"

#include <algorithm>

namespace lvgl {
namespace {

struct SliderData : WidgetData {
    // The value stays between min and max, whichever of the two is larger, because each place that
    // writes it clamps it first.
    int32_t min = 0, max = 100, value = 0;
    lv_slider_orientation_t orientation = LV_SLIDER_ORIENTATION_AUTO;
    bool dragged = false;
};

// Checked cast: null for a null object or another widget type. The public functions turn that into
// a no-op or a default result, while the class callbacks rely on getting a slider.
SliderData * data(const lv_obj_t * obj)
{
    return obj && obj->cls == &slider_class ? static_cast<SliderData *>(obj->ext.get()) : nullptr;
}

bool vertical(const lv_obj_t * obj, const SliderData * d)
{
    if(d->orientation == LV_SLIDER_ORIENTATION_VERTICAL) return true;
    if(d->orientation == LV_SLIDER_ORIENTATION_HORIZONTAL) return false;
    // In automatic mode the current shape decides, so the direction can change when the object is
    // resized. A square counts as horizontal.
    return area_h(obj->coords) > area_w(obj->coords);
}

// Defaults in raw form, used when neither a local nor an added style sets the property. Returning
// false leaves the property without a slider default.
bool theme(const lv_obj_t *, lv_part_t part, lv_style_prop_t prop, intptr_t * out)
{
    switch(prop) {
    case LV_STYLE_BG_OPA: *out = LV_OPA_COVER; return true;
    case LV_STYLE_RADIUS: *out = LV_RADIUS_CIRCLE; return true;
    case LV_STYLE_BG_COLOR:
        *out = part == LV_PART_MAIN ? 0xD6D6D6 : part == LV_PART_KNOB ? 0x1976D2 : 0x2196F3;
        return true;
    case LV_STYLE_PAD_TOP:
    case LV_STYLE_PAD_BOTTOM:
    case LV_STYLE_PAD_LEFT:
    case LV_STYLE_PAD_RIGHT:
        // The padding makes the knob larger than the track. The other parts get no padding from
        // here.
        if(part != LV_PART_KNOB) return false;
        *out = 5;
        return true;
    default: return false;
    }
}

// track area, indicator area and knob area for the current value
void geometry(const lv_obj_t * obj, const SliderData * d, lv_area_t & ind, lv_area_t & knob)
{
    const lv_area_t & a = obj->coords;
    bool vert = vertical(obj, d);
    int32_t range = d->max - d->min;
    int32_t len = vert ? area_h(a) : area_w(a);
    // Pixels from the low end: 25 in a range of 0 to 100 on a track of 200 pixels gives 50. The
    // product is formed in 64 bits because value times length can exceed 32, and an empty range
    // gives 0 instead of a division by zero.
    int32_t pos = range > 0 ? static_cast<int32_t>(int64_t(d->value - d->min) * len / range) : 0;
    int32_t thick = vert ? area_w(a) : area_h(a);
    // knob: its own width/height when set, else the track thickness plus the knob padding
    intptr_t v = 0;
    // With the default track, 10 pixels thick, and a padding of 5 the knob is 10 + 5 * 2 = 20
    // pixels on both sides.
    int32_t def = thick + get<int32_t>(obj, LV_PART_KNOB, LV_STYLE_PAD_TOP) * 2;
    // Asks for the object's own styles only, so that a width coming from the theme is not mistaken
    // for a knob size the application has set.
    int32_t kw = style_own(obj, LV_PART_KNOB, LV_STYLE_WIDTH, &v) ? int32_t(v) : def;
    int32_t kh = style_own(obj, LV_PART_KNOB, LV_STYLE_HEIGHT, &v) ? int32_t(v) : def;
    // Percentages refer to the thickness of the track in both directions: 150% of a 10 pixel track
    // is 15.
    if(LV_COORD_IS_PCT(kw)) kw = lv_pct_to_px(kw, vert ? area_w(a) : area_h(a));
    if(LV_COORD_IS_PCT(kh)) kh = lv_pct_to_px(kh, vert ? area_w(a) : area_h(a));
    if(kw < 0 || LV_COORD_IS_SPEC(kw)) kw = def;
    if(kh < 0 || LV_COORD_IS_SPEC(kh)) kh = def;
    if(vert) {
        // A vertical slider fills from the bottom up. At position 0 the top edge lies one below
        // the bottom edge, which is an empty area that draw() skips.
        ind = {a.x1, a.y2 + 1 - pos, a.x2, a.y2};
        int32_t cy = a.y2 + 1 - pos, cx = (a.x1 + a.x2 + 1) / 2;
        knob = {cx - kw / 2, cy - kh / 2, cx - kw / 2 + kw - 1, cy - kh / 2 + kh - 1};
    } else {
        ind = {a.x1, a.y1, a.x1 + pos - 1, a.y2};
        // The knob is centred on the end of the indicator. With a track from x = 0 and pos = 50,
        // the indicator covers 0..49 and a knob 20 wide covers 40..59. At either end half of the
        // knob hangs over the track.
        int32_t cx = a.x1 + pos, cy = (a.y1 + a.y2 + 1) / 2;
        knob = {cx - kw / 2, cy - kh / 2, cx - kw / 2 + kw - 1, cy - kh / 2 + kh - 1};
    }
}

// Painted from back to front: the indicator covers the track and the knob covers both.
void draw(lv_obj_t * obj, DrawCtx & c)
{
    SliderData * d = data(obj);
    draw_obj_main(obj, c, LV_PART_MAIN, obj->coords);
    lv_area_t ind, knob;
    geometry(obj, d, ind, knob);
    if(ind.x1 <= ind.x2 && ind.y1 <= ind.y2) draw_obj_main(obj, c, LV_PART_INDICATOR, ind);
    draw_obj_main(obj, c, LV_PART_KNOB, knob);
}

int32_t ext_draw(lv_obj_t * obj)
{
    SliderData * d = data(obj);
    lv_area_t ind, knob;
    geometry(obj, d, ind, knob);
    // The largest overhang of the knob on the four sides, or 0 when it lies inside, plus two
    // pixels. For a 200 by 10 slider at its minimum, a 20 pixel knob sticks out 10 to the left and
    // 5 above and below, giving 12.
    return std::max({obj->coords.x1 - knob.x1, obj->coords.y1 - knob.y1, knob.x2 - obj->coords.x2,
                     knob.y2 - obj->coords.y2, 0}) + 2;
}

void event(lv_obj_t * obj, lv_event_t * e)
{
    SliderData * d = data(obj);
    lv_event_code_t code = lv_event_get_code(e);
    if(code == LV_EVENT_RELEASED || code == LV_EVENT_PRESS_LOST) {
        d->dragged = false;
        return;
    }
    if(code != LV_EVENT_PRESSED && code != LV_EVENT_PRESSING) return;
    // A disabled slider ignores presses, but a release above still ends a drag that began before
    // it was disabled.
    if(obj->state & LV_STATE_DISABLED) return;
    lv_indev_t * indev = e->indev ? e->indev : lv_indev_active();
    if(!indev) return;
    d->dragged = true;
    lv_point_t p;
    lv_indev_get_point(indev, &p);
    const lv_area_t & a = obj->coords;
    int32_t range = d->max - d->min;
    int32_t v;
    // the first and the last pixel of the track are the two ends of the range
    if(vertical(obj, d)) {
        // The distance between the first and the last pixel, one less than the height. The lower
        // limit of 1 avoids dividing by zero on a track one pixel high.
        int32_t h = std::max(1, area_h(a) - 1);
        // Screen y grows downwards, so the distance is measured from the bottom. A pointer beyond
        // the track counts as being at its end.
        int32_t t = std::clamp(a.y2 - p.y, 0, h);
        v = d->min + static_cast<int32_t>((int64_t(t) * range + (range >= 0 ? h / 2 : -h / 2)) / h);
    } else {
        int32_t w = std::max(1, area_w(a) - 1);
        int32_t t = std::clamp(p.x - a.x1, 0, w);
        // Adding half the divisor rounds to the nearest value. On a 200 pixel track w is 199: t =
        // 199 gives (19900 + 99) / 199 = 100 for a range of 100. With a negative range the half is
        // subtracted, because integer division cuts towards zero.
        v = d->min + static_cast<int32_t>((int64_t(t) * range + (range >= 0 ? w / 2 : -w / 2)) / w);
    }
    // std::clamp needs its lower bound first, and min may be larger than max here.
    v = std::clamp(v, std::min(d->min, d->max), std::max(d->min, d->max));
    // PRESSING repeats while the pointer is held, so this keeps an unchanged value from sending
    // events.
    if(v == d->value) return;
    // Marked before and after the change, because the knob's area depends on the value: the first
    // call covers the old position and the second the new one.
    invalidate_obj(obj);
    d->value = v;
    invalidate_obj(obj);
    // Sent last, so callbacks read the new value. A callback may delete the slider, and nothing
    // here touches it afterwards.
    send_event_indev(obj, LV_EVENT_VALUE_CHANGED, nullptr, indev);
}

} // namespace

const ObjClass slider_class = {"slider", 200, 10, true, theme, event, draw, nullptr, ext_draw};

} // namespace lvgl

using namespace lvgl;

extern "C" {

lv_obj_t * lv_slider_create(lv_obj_t * parent)
{
    lv_obj_t * obj = obj_create(&slider_class, parent);
    // Has to happen before the slider is drawn or receives a press, since those callbacks use the
    // data without a null check.
    obj->ext.reset(make<SliderData>());
    obj->flags &= ~LV_OBJ_FLAG_SCROLLABLE;
    return obj;
}

// The value is applied at once and the animation argument is not used. No VALUE_CHANGED is sent,
// so calling this from a VALUE_CHANGED callback does not recurse.
void lv_slider_set_value(lv_obj_t * obj, int32_t value, lv_anim_enable_t)
{
    SliderData * d = data(obj);
    if(!d) return;
    value = std::clamp(value, std::min(d->min, d->max), std::max(d->min, d->max));
    if(value == d->value) return;
    invalidate_obj(obj);
    d->value = value;
    invalidate_obj(obj);
}

void lv_slider_set_range(lv_obj_t * obj, int32_t min, int32_t max)
{
    SliderData * d = data(obj);
    if(!d) return;
    invalidate_obj(obj);
    d->min = min;
    d->max = max;
    // A value outside the new range moves to the nearer end without an event: 80 becomes 50 when
    // the range is set to 0 to 50.
    d->value = std::clamp(d->value, std::min(min, max), std::max(min, max));
    invalidate_obj(obj);
}

void lv_slider_set_orientation(lv_obj_t * obj, lv_slider_orientation_t orientation)
{
    SliderData * d = data(obj);
    if(!d || d->orientation == orientation) return;
    // Changes the direction in which the value runs; the width and height of the object stay as
    // they are.
    d->orientation = orientation;
    invalidate_obj(obj);
}

// Gives 0 for an object that is not a slider, which a caller cannot tell from a real value of 0.
int32_t lv_slider_get_value(const lv_obj_t * obj)
{
    SliderData * d = data(obj);
    return d ? d->value : 0;
}

int32_t lv_slider_get_min_value(const lv_obj_t * obj)
{
    SliderData * d = data(obj);
    return d ? d->min : 0;
}

int32_t lv_slider_get_max_value(const lv_obj_t * obj)
{
    SliderData * d = data(obj);
    return d ? d->max : 0;
}

lv_slider_orientation_t lv_slider_get_orientation(lv_obj_t * obj)
{
    SliderData * d = data(obj);
    return d ? d->orientation : LV_SLIDER_ORIENTATION_AUTO;
}

// True from the first press or move that is handled until the release or the loss of the press,
// even if the value has not changed.
bool lv_slider_is_dragged(const lv_obj_t * obj)
{
    SliderData * d = data(obj);
    return d && d->dragged;
}

} // extern "C"
