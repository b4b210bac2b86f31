// Internal declarations shared by the library's units (GUI thread only).
#pragma once

#include "lvgl.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using zv_font_p = const lv_font_t *;
using zv_dsc_p = const int32_t *;

// One registered callback. The event code it was added for and the user pointer travel with it, so
// the same function can be registered several times with different data.
struct lv_event_dsc_t {
    lv_event_cb_t cb;
    lv_event_code_t filter;
    void * user_data;
    bool removed = false;
};

// The targets are untyped because objects, displays and input devices all send events. A handler
// casts the target back to the type it was registered on: the SDL window code casts to a display,
// its keyboard code to an input device.
struct lv_event_t {
    lv_event_code_t code;
    void * target;
    void * current_target;
    void * user_data;
    void * param;
    // May be null when no input device caused the event. The slider then falls back to
    // lv_indev_active().
    lv_indev_t * indev;
    bool stop = false;
};

// Every style property: X(name, NAME, type, affects layout, inherited).
#define ZV_PROPS(ZV_X) \
    ZV_X(width, WIDTH, int32_t, 1, 0) \
    ZV_X(min_width, MIN_WIDTH, int32_t, 1, 0) \
    ZV_X(max_width, MAX_WIDTH, int32_t, 1, 0) \
    ZV_X(height, HEIGHT, int32_t, 1, 0) \
    ZV_X(min_height, MIN_HEIGHT, int32_t, 1, 0) \
    ZV_X(max_height, MAX_HEIGHT, int32_t, 1, 0) \
    ZV_X(x, X, int32_t, 1, 0) \
    ZV_X(y, Y, int32_t, 1, 0) \
    ZV_X(align, ALIGN, lv_align_t, 1, 0) \
    ZV_X(radius, RADIUS, int32_t, 0, 0) \
    ZV_X(clip_corner, CLIP_CORNER, bool, 0, 0) \
    ZV_X(pad_top, PAD_TOP, int32_t, 1, 0) \
    ZV_X(pad_bottom, PAD_BOTTOM, int32_t, 1, 0) \
    ZV_X(pad_left, PAD_LEFT, int32_t, 1, 0) \
    ZV_X(pad_right, PAD_RIGHT, int32_t, 1, 0) \
    ZV_X(pad_row, PAD_ROW, int32_t, 1, 0) \
    ZV_X(pad_column, PAD_COLUMN, int32_t, 1, 0) \
    ZV_X(bg_color, BG_COLOR, lv_color_t, 0, 0) \
    ZV_X(bg_opa, BG_OPA, lv_opa_t, 0, 0) \
    ZV_X(border_color, BORDER_COLOR, lv_color_t, 0, 0) \
    ZV_X(border_opa, BORDER_OPA, lv_opa_t, 0, 0) \
    ZV_X(border_width, BORDER_WIDTH, int32_t, 1, 0) \
    ZV_X(border_side, BORDER_SIDE, lv_border_side_t, 1, 0) \
    ZV_X(outline_width, OUTLINE_WIDTH, int32_t, 0, 0) \
    ZV_X(outline_color, OUTLINE_COLOR, lv_color_t, 0, 0) \
    ZV_X(outline_opa, OUTLINE_OPA, lv_opa_t, 0, 0) \
    ZV_X(outline_pad, OUTLINE_PAD, int32_t, 0, 0) \
    ZV_X(shadow_width, SHADOW_WIDTH, int32_t, 0, 0) \
    ZV_X(shadow_offset_x, SHADOW_OFFSET_X, int32_t, 0, 0) \
    ZV_X(shadow_offset_y, SHADOW_OFFSET_Y, int32_t, 0, 0) \
    ZV_X(shadow_spread, SHADOW_SPREAD, int32_t, 0, 0) \
    ZV_X(shadow_color, SHADOW_COLOR, lv_color_t, 0, 0) \
    ZV_X(shadow_opa, SHADOW_OPA, lv_opa_t, 0, 0) \
    ZV_X(line_width, LINE_WIDTH, int32_t, 1, 0) \
    ZV_X(line_rounded, LINE_ROUNDED, bool, 0, 0) \
    ZV_X(line_color, LINE_COLOR, lv_color_t, 0, 0) \
    ZV_X(line_opa, LINE_OPA, lv_opa_t, 0, 0) \
    ZV_X(arc_width, ARC_WIDTH, int32_t, 0, 0) \
    ZV_X(arc_rounded, ARC_ROUNDED, bool, 0, 0) \
    ZV_X(arc_color, ARC_COLOR, lv_color_t, 0, 0) \
    ZV_X(arc_opa, ARC_OPA, lv_opa_t, 0, 0) \
    ZV_X(text_color, TEXT_COLOR, lv_color_t, 0, 1) \
    ZV_X(text_opa, TEXT_OPA, lv_opa_t, 0, 1) \
    ZV_X(text_font, TEXT_FONT, zv_font_p, 1, 1) \
    ZV_X(text_letter_space, TEXT_LETTER_SPACE, int32_t, 1, 1) \
    ZV_X(text_line_space, TEXT_LINE_SPACE, int32_t, 1, 1) \
    ZV_X(text_align, TEXT_ALIGN, lv_text_align_t, 0, 1) \
    ZV_X(opa, OPA, lv_opa_t, 0, 0) \
    ZV_X(transform_pivot_x, TRANSFORM_PIVOT_X, int32_t, 0, 0) \
    ZV_X(transform_pivot_y, TRANSFORM_PIVOT_Y, int32_t, 0, 0) \
    ZV_X(transform_rotation, TRANSFORM_ROTATION, int32_t, 0, 0) \
    ZV_X(layout, LAYOUT, lv_layout_t, 1, 0) \
    ZV_X(flex_flow, FLEX_FLOW, lv_flex_flow_t, 1, 0) \
    ZV_X(flex_main_place, FLEX_MAIN_PLACE, lv_flex_align_t, 1, 0) \
    ZV_X(flex_cross_place, FLEX_CROSS_PLACE, lv_flex_align_t, 1, 0) \
    ZV_X(flex_track_place, FLEX_TRACK_PLACE, lv_flex_align_t, 1, 0) \
    ZV_X(flex_grow, FLEX_GROW, uint8_t, 1, 0) \
    ZV_X(grid_column_dsc_array, GRID_COLUMN_DSC_ARRAY, zv_dsc_p, 1, 0) \
    ZV_X(grid_row_dsc_array, GRID_ROW_DSC_ARRAY, zv_dsc_p, 1, 0) \
    ZV_X(grid_column_align, GRID_COLUMN_ALIGN, lv_grid_align_t, 1, 0) \
    ZV_X(grid_row_align, GRID_ROW_ALIGN, lv_grid_align_t, 1, 0) \
    ZV_X(grid_cell_column_pos, GRID_CELL_COLUMN_POS, int32_t, 1, 0) \
    ZV_X(grid_cell_column_span, GRID_CELL_COLUMN_SPAN, int32_t, 1, 0) \
    ZV_X(grid_cell_row_pos, GRID_CELL_ROW_POS, int32_t, 1, 0) \
    ZV_X(grid_cell_row_span, GRID_CELL_ROW_SPAN, int32_t, 1, 0) \
    ZV_X(grid_cell_x_align, GRID_CELL_X_ALIGN, lv_grid_align_t, 1, 0) \
    ZV_X(grid_cell_y_align, GRID_CELL_Y_ALIGN, lv_grid_align_t, 1, 0)

namespace lvgl {

// Does not return. make() relies on this: its catch branch has no value to give back.
[[noreturn]] void fatal(const char * what);

// Allocation that ends the program on failure, so callers use the result without a null check. The
// caller owns the raw pointer and has to delete it or hand it to an owner, as the slider does with
// its ext pointer.
template <typename T, typename... A> T * make(A &&... args)
{
    // The catch takes everything, so an exception thrown by the constructor of T also ends in
    // fatal() and is reported as lack of memory.
    try {
        return new T(static_cast<A &&>(args)...);
    } catch (...) {
        fatal("out of memory");
    }
}

// ---- style values
inline intptr_t to_raw(int32_t v) { return v; }
// Style values of different types share one intptr_t slot, and each to_raw() overload has to be
// undone by the from_raw() of the same type. Where intptr_t has 32 bits, a large unsigned value
// turns negative here, but the cast back restores it.
inline intptr_t to_raw(uint32_t v) { return static_cast<intptr_t>(v); }
inline intptr_t to_raw(uint8_t v) { return v; }
inline intptr_t to_raw(bool v) { return v ? 1 : 0; }
// Packs a colour as 0xRRGGBB: red 0x21, green 0x96 and blue 0xF3 give 0x2196F3. Theme callbacks
// can therefore write such a hex number straight into the raw slot.
inline intptr_t to_raw(lv_color_t c) { return static_cast<intptr_t>((c.red << 16) | (c.green << 8) | c.blue); }
// Stores the address and not the contents, so a font or a grid array has to stay alive as long as
// a style refers to it. For a pointer argument, overload resolution prefers this version to the
// bool one.
inline intptr_t to_raw(const void * p) { return reinterpret_cast<intptr_t>(p); }
// The primary template has no body. Reading a value as a type that has no specialisation fails at
// link time instead of quietly reinterpreting the bits.
template <typename T> T from_raw(intptr_t v);
// Negative numbers survive the round trip: to_raw() sign-extends -5 into the wider slot and this
// cast cuts it back to -5.
template <> inline int32_t from_raw<int32_t>(intptr_t v) { return static_cast<int32_t>(v); }
template <> inline uint32_t from_raw<uint32_t>(intptr_t v) { return static_cast<uint32_t>(v); }
// Keeps the low eight bits, so a raw value outside 0 to 255 wraps: 256 reads back as 0.
template <> inline uint8_t from_raw<uint8_t>(intptr_t v) { return static_cast<uint8_t>(v); }
template <> inline bool from_raw<bool>(intptr_t v) { return v != 0; }
// Inverse of the colour packing in to_raw(): lv_color_hex() splits 0xRRGGBB into its channels
// again.
template <> inline lv_color_t from_raw<lv_color_t>(intptr_t v) { return lv_color_hex(static_cast<uint32_t>(v)); }
template <> inline zv_font_p from_raw<zv_font_p>(intptr_t v) { return reinterpret_cast<zv_font_p>(v); }
template <> inline zv_dsc_p from_raw<zv_dsc_p>(intptr_t v) { return reinterpret_cast<zv_dsc_p>(v); }

bool prop_affects_layout(lv_style_prop_t prop);
bool prop_is_inherited(lv_style_prop_t prop);

// A property set directly on one object. The selector says where it applies, and value holds the
// to_raw() form, so it has to be read back with the type belonging to prop.
struct LocalProp {
    lv_style_selector_t selector;
    lv_style_prop_t prop;
    intptr_t value;
};

// Refers to a style kept elsewhere. No copy is made, so the style has to outlive its use by the
// object.
struct AddedStyle {
    const lv_style_t * style;
    lv_style_selector_t selector;
};

// ---- widget classes
struct ObjClass;

// Base for the private data of a widget class. The virtual destructor is what lets lv_obj_t::ext
// destroy a derived type such as SliderData through this base pointer.
struct WidgetData {
    virtual ~WidgetData() = default;
};

using EventDsc = lv_event_dsc_t;

struct EventList {
    // Held through pointers so that a descriptor keeps its address when the vector grows; add()
    // can then hand out a plain pointer to it.
    std::vector<std::unique_ptr<EventDsc>> items;
    int depth = 0;
    bool dirty = false;
    lv_event_dsc_t * add(lv_event_cb_t cb, lv_event_code_t filter, void * user_data);
    bool remove_if(lv_event_cb_t cb, bool match_user_data, void * user_data, bool all, uint32_t * count);
    void compact();
};

} // namespace lvgl

struct lv_obj_t {
    const lvgl::ObjClass * cls = nullptr;
    lv_obj_t * parent = nullptr;
    std::vector<lv_obj_t *> children;
    lv_display_t * disp = nullptr; // set on screens and the top layer
    uint32_t flags = 0;
    lv_state_t state = LV_STATE_DEFAULT;
    lv_area_t coords{0, 0, -1, -1};
    bool deleting = false;
    bool size_changed_pending = false;
    uint64_t layout_epoch = 0; // screens: the layout epoch they were last laid out in
    bool theme_removed = false; // every style removed, the theme's included
    // Looked up before the added styles below, so a local value wins for the same property.
    std::vector<lvgl::LocalProp> local;
    // Order matters: a later entry takes precedence over an earlier one.
    std::vector<lvgl::AddedStyle> styles;
    lvgl::EventList events;
    void * user_data = nullptr;
    // Owned by the object and freed with it. It is still null when obj_create() hands a new slider
    // back; lv_slider_create() fills it right afterwards.
    std::unique_ptr<lvgl::WidgetData> ext;
    lv_group_t * group = nullptr;
    std::vector<lv_observer_t *> bound_observers;
};

namespace lvgl {

// The table of behaviour for one widget type. Instances are written as positional initialisers, so
// adding or moving a member means changing the definitions too. An entry can be null when the
// class has nothing to offer, as the slider does for self_size.
struct ObjClass {
    const char * name;
    int32_t width_def;  // LV_SIZE_CONTENT or px
    int32_t height_def;
    // Tells whether objects of the class react to a pointer by default; it is a property of the
    // type, whereas the flags belong to one object.
    bool clickable;
    // theme default of a property of a part; false when the theme has none
    bool (*theme)(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop, intptr_t * out);
    // class event handler, runs before the user callbacks
    void (*event)(lv_obj_t * obj, lv_event_t * e);
    // The struct keyword also declares DrawCtx in this namespace, which is needed because its
    // definition comes further down.
    void (*draw)(lv_obj_t * obj, struct DrawCtx & ctx);
    // content size of the object itself (text, points), without padding; *w comes in as the
    // available content width (LV_COORD_MAX when the width follows the content)
    void (*self_size)(lv_obj_t * obj, int32_t * w, int32_t * h);
    // extra area drawn outside coords (knobs, outlines)
    int32_t (*ext_draw)(lv_obj_t * obj);
};

// Constants at namespace scope have internal linkage by default. These extern declarations make
// the definitions shared, so that comparing cls with the address of a class works the same in all
// units.
extern const ObjClass obj_class;
extern const ObjClass screen_class;
extern const ObjClass layer_class;
extern const ObjClass button_class;
extern const ObjClass label_class;
extern const ObjClass slider_class;
extern const ObjClass dropdown_class;
extern const ObjClass dropdown_list_class;
extern const ObjClass arc_class;
extern const ObjClass line_class;

// A widget's create function calls this first and then attaches its own data, so class callbacks
// that read ext depend on that second step being done before they run.
lv_obj_t * obj_create(const ObjClass * cls, lv_obj_t * parent);

// style lookup: local > added (later first) > inherited from parent (inherited props) > theme
intptr_t style_get(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop);
// the object's own value (local or added styles), without inheritance or theme
bool style_own(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop, intptr_t * out);
// The value has to be in to_raw() form and match the type listed for the property in ZV_PROPS;
// nothing in the signature checks this.
void style_set_local(lv_obj_t * obj, lv_style_prop_t prop, intptr_t value, lv_style_selector_t selector);
// Typed read of the resolved value. T has to fit the encoding of the property. With nothing set on
// a slider, reading the knob's top padding as int32_t falls through to the theme and gives 5.
template <typename T> inline T get(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop)
{
    return from_raw<T>(style_get(obj, part, prop));
}
void styles_changed_globally();

// ---- layout and refresh
void mark_layout_dirty();
// lays out the shown screens (and top layers) that changed since their last layout
void layout_if_dirty();
// lays out the screen holding obj if it changed; the shown ones when obj is null
void layout_screen_of(const lv_obj_t * obj);
void invalidate_area(lv_display_t * disp, const lv_area_t & area);
void invalidate_obj(const lv_obj_t * obj);
lv_display_t * obj_display(const lv_obj_t * obj);
int32_t obj_ext_size(const lv_obj_t * obj);
void content_box(const lv_obj_t * obj, lv_area_t * out);
int32_t clamp_radius(int32_t radius, int32_t w, int32_t h);
void layout_screen(lv_obj_t * scr, int32_t w, int32_t h);

// ---- events
using Event = lv_event_t;

// dispatch frames let deletion stop the callbacks of a deleted object
struct DispatchFrame {
    const void * target;
    bool deleted;
    // A callback may send a further event, as the slider does with VALUE_CHANGED while it handles
    // PRESSING. Dispatches therefore nest, and their frames are linked from the inner to the outer
    // one.
    DispatchFrame * outer;
};
void mark_deleted(const void * target);
bool send_list(EventList & list, Event & ev, void * owner);
lv_result_t send_event_indev(lv_obj_t * obj, lv_event_code_t code, void * param, lv_indev_t * indev);

// ---- displays
struct Timer;
bool is_valid_obj(const lv_obj_t * obj);
void register_obj(lv_obj_t * obj);
void unregister_obj(lv_obj_t * obj);
void delete_obj_now(lv_obj_t * obj);
void displays_delete_all();
// Called after a display is deleted, except while lv_deinit deletes them all.
extern void (*g_display_deleted_hook)();
void timers_delete_all();
void indevs_delete_all();
void indev_obj_deleted(lv_obj_t * obj);
void indev_display_deleted(lv_display_t * disp);
void groups_delete_all();
void group_obj_deleted(lv_obj_t * obj);
void fonts_release();
void process_deferred_deletes();
void observers_obj_deleted(lv_obj_t * obj);
void display_add_screen(lv_display_t * disp, lv_obj_t * scr);
void queue_size_changed(lv_obj_t * obj);
void display_screen_deleted(lv_obj_t * scr);
uint16_t * display_fb(lv_display_t * disp);
bool timer_valid(const lv_timer_t * t);
bool obj_visible_on_display(const lv_obj_t * obj);

// top layer hook: the dropdown list closes on a press outside it
extern void (*press_outside_hook)(lv_obj_t * hit, lv_indev_t * indev);

// ---- drawing
struct DrawCtx {
    uint16_t * buf;
    // Counted in pixels and not in bytes: the pixel at (x, y) is buf[y * stride + x]. SDL in
    // contrast wants its pitch in bytes.
    int32_t stride;   // pixels per row
    lv_area_t clip;   // absolute
    lv_opa_t opa;     // accumulated object opacity
};

// Edges are inclusive, so areas sharing one pixel column do intersect: 0..9 and 9..14 give 9..9.
// With 0..4 and 5..9 the result is 5..4 and the function returns false. The output is written in
// both cases, so it holds an inverted area after false.
inline bool area_intersect(lv_area_t & out, const lv_area_t & a, const lv_area_t & b)
{
    // Each output edge depends only on the same edge of the inputs. That makes it valid to pass
    // one of the inputs as the output, for example to narrow a clip area in place.
    out.x1 = a.x1 > b.x1 ? a.x1 : b.x1;
    out.y1 = a.y1 > b.y1 ? a.y1 : b.y1;
    out.x2 = a.x2 < b.x2 ? a.x2 : b.x2;
    out.y2 = a.y2 < b.y2 ? a.y2 : b.y2;
    return out.x1 <= out.x2 && out.y1 <= out.y2;
}
// The +1 follows from inclusive corners: x1 = 10 and x2 = 19 are ten pixels. An empty area with x2
// = x1 - 1 gives 0.
inline int32_t area_w(const lv_area_t & a) { return a.x2 - a.x1 + 1; }
inline int32_t area_h(const lv_area_t & a) { return a.y2 - a.y1 + 1; }
// The right and bottom edges count as inside, in line with area_w() and area_h(). An inverted area
// contains no point.
inline bool point_in(const lv_area_t & a, int32_t x, int32_t y)
{
    return x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2;
}

void draw_rect(DrawCtx & c, const lv_area_t & a, int32_t radius, lv_color_t color, lv_opa_t opa);
// ring between the outer rounded rect and the one inset by width (sides: lv_border_side_t)
void draw_border(DrawCtx & c, const lv_area_t & a, int32_t radius, int32_t width, lv_color_t color, lv_opa_t opa,
                 uint8_t sides);
void draw_arc(DrawCtx & c, int32_t cx, int32_t cy, int32_t radius, int32_t width, int32_t start_deg,
              int32_t end_deg, lv_color_t color, lv_opa_t opa, bool rounded);
void draw_line(DrawCtx & c, float x1, float y1, float x2, float y2, int32_t width, lv_color_t color, lv_opa_t opa,
               bool round_start, bool round_end);
void draw_rotated_rect(DrawCtx & c, const lv_area_t & a, int32_t radius, lv_color_t color, lv_opa_t opa,
                       int32_t pivot_x, int32_t pivot_y, int32_t rotation_tenth_deg);
// one line of text with its top-left at (x, y)
void draw_text_line(DrawCtx & c, const lv_font_t * font, const char * txt, uint32_t len, int32_t x, int32_t y,
                    lv_color_t color, lv_opa_t opa, int32_t letter_space);
// multi-line text in an area with alignment
// wrap_w: lines longer than this break at spaces (LV_COORD_MAX: only at '\n')
void draw_text(DrawCtx & c, const lv_font_t * font, const char * txt, const lv_area_t & a, lv_color_t color,
               lv_opa_t opa, lv_text_align_t align, int32_t letter_space, int32_t line_space,
               int32_t wrap_w = LV_COORD_MAX);
void text_size(const lv_font_t * font, const char * txt, int32_t letter_space, int32_t line_space, int32_t * w,
               int32_t * h, int32_t wrap_w = LV_COORD_MAX);
// the lines of a text: '\n' breaks, and word wrapping at wrap_w
struct TextLine {
    // A line is a range inside the original text and not a copy. It carries a length because there
    // is no terminator at the end of a wrapped line, and it is meaningless once the text changes.
    uint32_t start;
    uint32_t len;
};
void break_lines(const lv_font_t * font, const char * txt, int32_t letter_space, int32_t wrap_w,
                 std::vector<TextLine> & out);
// the standard object look: shadow, background, border, outline
void draw_obj_main(lv_obj_t * obj, DrawCtx & c, lv_part_t part, const lv_area_t & a);
inline lv_opa_t opa_mix(lv_opa_t a, lv_opa_t b)
{
    // Adding 127 rounds the quotient to the nearest value. Mixing 128 with 128 gives (16384 + 127)
    // / 255 = 64, and mixing with 255 returns the other operand unchanged. The product needs more
    // than eight bits, hence the wider type.
    return static_cast<lv_opa_t>((static_cast<uint32_t>(a) * b + 127) / 255);
}

} // namespace lvgl
