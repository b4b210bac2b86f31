// Shared and local styles and the property lookup.
#include "lv_private.hpp"

#include <algorithm>

namespace {

uint32_t g_style_generation = 0;

// A selector packs the state bits in its low 16 bits and the part above them. The part must be
// equal, and each state bit named must be set on the object. A selector without state bits
// therefore fits in every state, while one naming two states needs both at once.
bool selector_applies(const lv_obj_t * obj, lv_style_selector_t sel, lv_part_t part)
{
    if((sel & LV_PART_ANY) != part) return false;
    lv_state_t st = sel & 0xFFFFu;
    return (st & ~obj->state) == 0;
}

// style_set overwrites a property that is already there, so the first hit is the only one. On a
// miss *out is left untouched, which lets callers go on to the next source with the same variable.
bool style_find(const lv_style_t * s, lv_style_prop_t prop, intptr_t * out)
{
    for(uint32_t i = 0; i < s->prop_cnt; ++i) {
        if(s->props[i] == static_cast<uint32_t>(prop)) {
            *out = s->values[i];
            return true;
        }
    }
    return false;
}

// Own value (local or added styles), without inheritance or theme.
bool own_value(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop, intptr_t * out)
{
    // Local values of a more specific state win over the default state: take the best match.
    bool found = false;
    uint32_t best_state_bits = 0;
    for(const auto & lp : obj->local) {
        if(lp.prop != prop || !selector_applies(obj, lp.selector, part)) continue;
        uint32_t bits = static_cast<uint32_t>(__builtin_popcount(lp.selector & 0xFFFF));
        // With >= the later entry wins a tie. For an object in two states with local entries of 0,
        // 1 and 1 state bits, the third entry's value is returned.
        if(!found || bits >= best_state_bits) {
            *out = lp.value;
            best_state_bits = bits;
            found = true;
        }
    }
    // Any fitting local value hides the added styles, even one whose selector names more states.
    if(found) return true;
    // Here the order of adding decides, not the number of state bits: the style added last that
    // fits and holds the property wins.
    for(auto it = obj->styles.rbegin(); it != obj->styles.rend(); ++it) {
        if(!selector_applies(obj, it->selector, part)) continue;
        if(style_find(it->style, prop, out)) return true;
    }
    return false;
}

void style_set(lv_style_t * s, lv_style_prop_t prop, intptr_t value)
{
    if(!s) return;
    for(uint32_t i = 0; i < s->prop_cnt; ++i) {
        if(s->props[i] == static_cast<uint32_t>(prop)) {
            // Writing an equal value is skipped because a change to a shared style costs a layout
            // and redraw of everything.
            if(s->values[i] != value) {
                s->values[i] = value;
                lvgl::styles_changed_globally();
            }
            return;
        }
    }
    // Checked after the search, so a full style still accepts new values for properties it already
    // holds; only a further property is dropped.
    if(s->prop_cnt >= LV_STYLE_MAX_PROPS) {
        std::fprintf(stderr, "lvgl: style full, property %d dropped\n", static_cast<int>(prop));
        return;
    }
    s->props[s->prop_cnt] = static_cast<uint32_t>(prop);
    s->values[s->prop_cnt] = value;
    s->prop_cnt++;
    lvgl::styles_changed_globally();
}

} // namespace

namespace lvgl {

bool prop_affects_layout(lv_style_prop_t prop)
{
    switch(prop) {
#define ZV_CASE(name, NAME, type, layout, inherit)                                                                     \
    case LV_STYLE_##NAME:                                                                                              \
        return layout;
        // Expands to one case per table row, so a property added to ZV_PROPS is handled here
        // without an edit.
        ZV_PROPS(ZV_CASE)
#undef ZV_CASE
    default:
        return false;
    }
}

bool prop_is_inherited(lv_style_prop_t prop)
{
    switch(prop) {
#define ZV_CASE(name, NAME, type, layout, inherit)                                                                     \
    case LV_STYLE_##NAME:                                                                                              \
        return inherit;
        ZV_PROPS(ZV_CASE)
#undef ZV_CASE
    default:
        return false;
    }
}

bool style_own(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop, intptr_t * out)
{
    return own_value(obj, part, prop, out);
}

// Sources are asked in order: own value, own class theme, ancestors (inherited properties only),
// built-in defaults. Since the object's theme comes before its ancestors, a text color set on a
// parent reaches a child only if the child's theme supplies none.
intptr_t style_get(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop)
{
    intptr_t v = 0;
    if(own_value(obj, part, prop, &v)) return v;
    if(!obj->theme_removed && obj->cls && obj->cls->theme && obj->cls->theme(obj, part, prop, &v)) return v;
    // Inherited properties come from the nearest ancestor that has them (theme included).
    if(prop_is_inherited(prop)) {
        for(const lv_obj_t * p = obj->parent; p; p = p->parent) {
            // Ancestors are asked for their main part whichever part the caller wanted, and
            // selectors are matched against the ancestor's state, not the object's.
            if(own_value(p, LV_PART_MAIN, prop, &v)) return v;
            if(!p->theme_removed && p->cls && p->cls->theme && p->cls->theme(p, LV_PART_MAIN, prop, &v)) return v;
        }
    }
    // library-wide defaults
    switch(prop) {
    case LV_STYLE_WIDTH:
        return obj->cls ? obj->cls->width_def : 0;
    case LV_STYLE_HEIGHT:
        return obj->cls ? obj->cls->height_def : 0;
    case LV_STYLE_MAX_WIDTH:
    case LV_STYLE_MAX_HEIGHT:
        return LV_COORD_MAX;
    case LV_STYLE_BORDER_SIDE:
        return LV_BORDER_SIDE_FULL;
    // Background opacity is not in this list and falls through to 0, so a background stays
    // transparent until a style or theme gives it an opacity.
    case LV_STYLE_OPA:
    case LV_STYLE_BORDER_OPA:
    case LV_STYLE_OUTLINE_OPA:
    case LV_STYLE_SHADOW_OPA:
    case LV_STYLE_LINE_OPA:
    case LV_STYLE_ARC_OPA:
    case LV_STYLE_TEXT_OPA:
        return LV_OPA_COVER;
    case LV_STYLE_TEXT_FONT:
        return to_raw(static_cast<const void *>(LV_FONT_DEFAULT));
    case LV_STYLE_TEXT_COLOR:
        // Raw colors are 0xRRGGBB, the packing to_raw uses for lv_color_t.
        return 0x212121;
    case LV_STYLE_GRID_CELL_COLUMN_SPAN:
    case LV_STYLE_GRID_CELL_ROW_SPAN:
        return 1;
    case LV_STYLE_GRID_CELL_X_ALIGN:
    case LV_STYLE_GRID_CELL_Y_ALIGN:
        return LV_GRID_ALIGN_START;
    case LV_STYLE_SHADOW_COLOR:
        return 0;
    default:
        return 0;
    }
}

void style_set_local(lv_obj_t * obj, lv_style_prop_t prop, intptr_t value, lv_style_selector_t selector)
{
    if(!obj) return;
    // Entries are keyed by property and selector together, so one property can hold a separate
    // value per part and state.
    auto it = std::find_if(obj->local.begin(), obj->local.end(),
                           [&](const LocalProp & lp) { return lp.prop == prop && lp.selector == selector; });
    if(it != obj->local.end() && it->value == value) return;
    // the old extended area first: the new value may draw less outside the box
    invalidate_obj(obj);
    if(it != obj->local.end()) it->value = value;
    else obj->local.push_back({selector, prop, value});
    invalidate_obj(obj);
    if(prop_affects_layout(prop)) mark_layout_dirty();
}

// A shared style keeps no list of the objects using it, so a change to one has to count as a
// change to all of them.
void styles_changed_globally()
{
    ++g_style_generation;
    // Objects read styles lazily; re-lay out and redraw everything at the next refresh.
    mark_layout_dirty();
    for(lv_display_t * d = lv_display_get_next(nullptr); d; d = lv_display_get_next(d)) {
        // Area corners are inclusive, hence the - 1: a 320 x 240 display gives 0,0 to 319,239.
        lv_area_t all{0, 0, lv_display_get_horizontal_resolution(d) - 1, lv_display_get_vertical_resolution(d) - 1};
        invalidate_area(d, all);
    }
}

} // namespace lvgl

using namespace lvgl;

extern "C" {

// Each table row yields three functions: shared setter, local setter and getter. A row's type
// needs a to_raw overload and a from_raw specialization, as the primary from_raw template has no
// body. The getter turns a null object into the type's raw 0.
#define ZV_DEFINE(name, NAME, type, layout, inherit)                                                                  \
    void lv_style_set_##name(lv_style_t * style, type value) { style_set(style, LV_STYLE_##NAME, to_raw(value)); } \
    void lv_obj_set_style_##name(lv_obj_t * obj, type value, lv_style_selector_t selector)                          \
    {                                                                                                                  \
        style_set_local(obj, LV_STYLE_##NAME, to_raw(value), selector);                                              \
    }                                                                                                                  \
    type lv_obj_get_style_##name(const lv_obj_t * obj, lv_part_t part)                                               \
    {                                                                                                                  \
        return from_raw<type>(obj ? style_get(obj, part, LV_STYLE_##NAME) : 0);                                      \
    }
ZV_PROPS(ZV_DEFINE)
#undef ZV_DEFINE

void lv_style_init(lv_style_t * style)
{
    // Clearing the count is enough, since lookups read only the slots below prop_cnt.
    if(style) style->prop_cnt = 0;
}

void lv_style_reset(lv_style_t * style)
{
    if(style) style->prop_cnt = 0;
    // Objects may still point at this style, so they must be laid out and drawn again without its
    // values.
    styles_changed_globally();
}

// Each side takes its own slot. With two slots left and no padding set yet, top and bottom are
// stored while left and right are dropped with a message.
void lv_style_set_pad_all(lv_style_t * s, int32_t v)
{
    lv_style_set_pad_top(s, v);
    lv_style_set_pad_bottom(s, v);
    lv_style_set_pad_left(s, v);
    lv_style_set_pad_right(s, v);
}

void lv_style_set_pad_hor(lv_style_t * s, int32_t v)
{
    lv_style_set_pad_left(s, v);
    lv_style_set_pad_right(s, v);
}

void lv_style_set_pad_ver(lv_style_t * s, int32_t v)
{
    lv_style_set_pad_top(s, v);
    lv_style_set_pad_bottom(s, v);
}

void lv_style_set_pad_gap(lv_style_t * s, int32_t v)
{
    lv_style_set_pad_row(s, v);
    lv_style_set_pad_column(s, v);
}

void lv_style_set_size(lv_style_t * s, int32_t w, int32_t h)
{
    lv_style_set_width(s, w);
    lv_style_set_height(s, h);
}

void lv_obj_report_style_change(lv_style_t *)
{
    // The argument is ignored; every object is refreshed whichever style changed.
    styles_changed_globally();
}

// The object stores the pointer, not a copy, so the style must stay alive for as long as it is
// attached.
void lv_obj_add_style(lv_obj_t * obj, const lv_style_t * style, lv_style_selector_t selector)
{
    if(!obj || !style) return;
    auto & v = obj->styles;
    auto it = std::find_if(v.begin(), v.end(),
                           [&](const AddedStyle & a) { return a.style == style && a.selector == selector; });
    invalidate_obj(obj);
    if(it != v.end()) {
        // Already last, so precedence would not change; the area has been invalidated above and
        // only the layout mark is left to do.
        if(it + 1 == v.end()) {
            mark_layout_dirty();
            return;
        }
        // Erasing before the push moves the pair to the end instead of duplicating it. With A, B
        // attached, adding A again gives B, A, and A now wins.
        v.erase(it);
    }
    v.push_back({style, selector});
    invalidate_obj(obj);
    mark_layout_dirty();
}

void lv_obj_remove_style(lv_obj_t * obj, const lv_style_t * style, lv_style_selector_t selector)
{
    if(!obj) return;
    bool any_sel = selector == (LV_PART_ANY | LV_STATE_ANY);
    // A null style and the any-selector are both wildcards. Together they clear local values and
    // the theme as well, whereas any other combination touches only added styles.
    if(!style && any_sel) {
        lv_obj_remove_style_all(obj);
        return;
    }
    auto & v = obj->styles;
    auto match = [&](const AddedStyle & a) {
        return (!style || a.style == style) && (any_sel || a.selector == selector);
    };
    if(std::none_of(v.begin(), v.end(), match)) return;
    // the old extended area first: without the style the object may draw less outside its box
    invalidate_obj(obj);
    // remove_if keeps the remaining styles in order, so their precedence is unchanged.
    v.erase(std::remove_if(v.begin(), v.end(), match), v.end());
    invalidate_obj(obj);
    mark_layout_dirty();
}

void lv_obj_remove_style_all(lv_obj_t * obj)
{
    if(!obj) return;
    invalidate_obj(obj);
    obj->styles.clear();
    obj->local.clear();
    // From here on style_get skips the class theme, both for this object and when a descendant
    // looks up through it. Styles added later still apply.
    obj->theme_removed = true;
    invalidate_obj(obj);
    mark_layout_dirty();
}

// Each side becomes its own local entry, so a later single-side call with the same selector
// overrides just that side.
void lv_obj_set_style_pad_all(lv_obj_t * obj, int32_t v, lv_style_selector_t sel)
{
    lv_obj_set_style_pad_top(obj, v, sel);
    lv_obj_set_style_pad_bottom(obj, v, sel);
    lv_obj_set_style_pad_left(obj, v, sel);
    lv_obj_set_style_pad_right(obj, v, sel);
}

void lv_obj_set_style_pad_hor(lv_obj_t * obj, int32_t v, lv_style_selector_t sel)
{
    lv_obj_set_style_pad_left(obj, v, sel);
    lv_obj_set_style_pad_right(obj, v, sel);
}

void lv_obj_set_style_pad_ver(lv_obj_t * obj, int32_t v, lv_style_selector_t sel)
{
    lv_obj_set_style_pad_top(obj, v, sel);
    lv_obj_set_style_pad_bottom(obj, v, sel);
}

void lv_obj_set_style_pad_gap(lv_obj_t * obj, int32_t v, lv_style_selector_t sel)
{
    lv_obj_set_style_pad_row(obj, v, sel);
    lv_obj_set_style_pad_column(obj, v, sel);
}

// Repeating the call with the same selector overwrites the two entries rather than growing the
// list.
void lv_obj_set_style_size(lv_obj_t * obj, int32_t w, int32_t h, lv_style_selector_t sel)
{
    lv_obj_set_style_width(obj, w, sel);
    lv_obj_set_style_height(obj, h, sel);
}

} // extern "C"
