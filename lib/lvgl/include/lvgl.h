/*
 * lvgl.h - the LVGL 9 API subset used by the GUI, implemented in this library.
 *
 * Everything here is for the GUI thread only: the library keeps global state
 * and takes no locks. Coordinates are int32, colours are 24-bit, displays draw
 * into RGB565 framebuffers.
 */
#ifndef ZV_LVGL_H
#define ZV_LVGL_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- basics */

#define LV_COLOR_DEPTH 16

/* Opacity on a 0 to 255 scale. The named steps are percent * 255 / 100 with the fraction dropped:
   50 % is 127.5, stored as 127, and 90 % is 229.5, stored as 229. */
typedef uint8_t lv_opa_t;
#define LV_OPA_TRANSP (0)
#define LV_OPA_0 (0)
#define LV_OPA_10 (25)
#define LV_OPA_20 (51)
#define LV_OPA_30 (76)
#define LV_OPA_40 (102)
#define LV_OPA_50 (127)
#define LV_OPA_60 (153)
#define LV_OPA_70 (178)
#define LV_OPA_80 (204)
#define LV_OPA_90 (229)
#define LV_OPA_100 (255)
#define LV_OPA_COVER (255)

/* Members lie in memory as blue, green, red, so a positional initialiser written in red, green,
   blue order swaps red and blue. Build values with lv_color_make or lv_color_hex instead. There is
   no alpha; opacity travels separately as lv_opa_t. */
typedef struct {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
} lv_color_t;

typedef struct {
    int32_t x;
    int32_t y;
} lv_point_t;

/* The point type of lv_line_set_points. Here it holds whole pixels like lv_point_t, but it is a
   distinct type, so an array of one cannot be passed where the other is expected. */
typedef struct {
    int32_t x;
    int32_t y;
} lv_point_precise_t;

/* Two corners, not a position and a size. Code that needs a width or height has to derive it from
   the corner pairs. */
typedef struct {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
} lv_area_t;

/* The invalid result is 0, so a result can be tested as a truth value. After lv_obj_send_event it
   means the object is gone and its pointer must not be used again. */
typedef enum {
    LV_RESULT_INVALID = 0,
    LV_RESULT_OK = 1,
} lv_result_t;

/* Takes red, green, blue and assigns by member name, which hides the reversed member order of
   lv_color_t from callers. */
static inline lv_color_t lv_color_make(uint8_t r, uint8_t g, uint8_t b)
{
    lv_color_t c;
    c.blue = b;
    c.green = g;
    c.red = r;
    return c;
}
/* Reads 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Bits above the low 24 are masked
   away, so an alpha byte in the argument has no effect and 0x80FF8000 gives the same colour. */
static inline lv_color_t lv_color_hex(uint32_t c)
{
    return lv_color_make((uint8_t)((c >> 16) & 0xFF), (uint8_t)((c >> 8) & 0xFF), (uint8_t)(c & 0xFF));
}
static inline lv_color_t lv_color_white(void) { return lv_color_make(0xFF, 0xFF, 0xFF); }
static inline lv_color_t lv_color_black(void) { return lv_color_make(0, 0, 0); }
/* Packs to 0xAARRGGBB with alpha fixed at 0xFF, so red 255, green 128, blue 0 becomes 0xFFFF8000.
   Passing the result to lv_color_hex gives the same colour back, since that drops the alpha byte. */
static inline uint32_t lv_color_to_u32(lv_color_t c)
{
    return 0xFF000000u | ((uint32_t)c.red << 16) | ((uint32_t)c.green << 8) | c.blue;
}
/* Packs to RGB565, the framebuffer format: 5 bits of red, 6 of green, 5 of blue. Red 255, green
   128, blue 0 gives 0xF800 | 0x0400 = 0xFC00. The low bits are cut, not rounded, so blue values 0
   to 7 all become 0 and the conversion cannot be undone exactly. */
static inline uint16_t lv_color_to_u16(lv_color_t c)
{
    return (uint16_t)(((c.red & 0xF8) << 8) | ((c.green & 0xFC) << 3) | (c.blue >> 3));
}
/* Compares the full 24-bit colours; C has no == for structs. Two colours that differ here can
   still look the same on the display, because lv_color_to_u16 may map both to one RGB565 value. */
static inline bool lv_color_eq(lv_color_t a, lv_color_t b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

/* ------------------------------------------------------------- life cycle */

void lv_init(void);
/* Counterpart of lv_init. Deleting the last SDL window's display from within this call does not
   end the process, whereas deleting it at another time does. */
void lv_deinit(void);
bool lv_is_initialized(void);

/* Memory; an allocation failure is fatal. */
void * lv_malloc(size_t size);
/* Useful for structs whose zero state has a meaning: an lv_subject_t inside such a block starts
   out inert. */
void * lv_malloc_zeroed(size_t size);
/* The block may move, so keep the returned pointer and treat p as gone. */
void * lv_realloc(void * p, size_t new_size);
void lv_free(void * p);

/* Assertions: a failure prints where it happened and aborts. */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
void zvl_assert_failed(const char * what, const char * file, int line);
/* The do/while wrapper makes the macro a single statement, so it can stand in an unbraced if/else.
   The expression is evaluated once, and its source text becomes part of the message. No build
   switch in this header turns the check off. */
#define LV_ASSERT(expr) do { if(!(expr)) zvl_assert_failed(#expr, __FILE__, __LINE__); } while(0)
/* Same shape as LV_ASSERT, but with a fixed message instead of the expression text.
   LV_ASSERT_MALLOC differs from it just in the wording, so a failed allocation can be told from a
   bad argument. */
#define LV_ASSERT_NULL(p) do { if((p) == NULL) zvl_assert_failed("NULL pointer", __FILE__, __LINE__); } while(0)
#define LV_ASSERT_MALLOC(p) do { if((p) == NULL) zvl_assert_failed("out of memory", __FILE__, __LINE__); } while(0)

/* ------------------------------------------------------------------ tick */

typedef uint32_t (*lv_tick_get_cb_t)(void);
/* Milliseconds in an unsigned 32-bit counter, which wraps to 0 after about 49.7 days. Don't
   compare two ticks with < to find the later one. */
uint32_t lv_tick_get(void);
/* Time since prev_tick. Unsigned subtraction gives the right span across one wrap: from 0xFFFFFFF0
   to 0x10 is 32 ms. */
uint32_t lv_tick_elaps(uint32_t prev_tick);
/* Replaces the steady clock (tests); NULL restores it. */
void lv_tick_set_cb(lv_tick_get_cb_t cb);
void lv_tick_inc(uint32_t tick_period);

/* ----------------------------------------------------- coordinates, enums */

#define LV_COORD_MAX ((int32_t)((1 << 29) - 1))
/* Mirror image of LV_COORD_MAX, which is 2^29 - 1. Plain non-negative coordinates up to that limit
   leave bit 29 clear, and that bit is what marks the special values below. */
#define LV_COORD_MIN (-LV_COORD_MAX)
/* Special coordinate values (percentages, content size) carry this bit. */
#define LV_COORD_TYPE_SPEC ((int32_t)(1 << 29))
/* The x > 0 test is needed because small negative numbers also have bit 29 set in two's
   complement: -10 is 0xFFFFFFF6. Without it a negative position would be taken for a percentage or
   a content size. The macro evaluates x twice. */
#define LV_COORD_IS_SPEC(x) ((((x) & LV_COORD_TYPE_SPEC) != 0) && (x) > 0)
/* Largest percentage that can be encoded, in either direction. Payloads 0 to 1000 are positive
   percentages and 1001 to 2000 negative ones. */
#define LV_PCT_MAX 1000
/* The payload 3000 lies above the percentage range, which ends at 2 * LV_PCT_MAX = 2000. So
   LV_COORD_IS_SPEC accepts this value while LV_COORD_IS_PCT rejects it. */
#define LV_SIZE_CONTENT ((int32_t)(LV_COORD_TYPE_SPEC | 3000))
/* Encodes a percentage as marker bit plus payload, clamped to -1000..1000. 50 is stored as 50, -25
   as 1000 + 25 = 1025, and 1500 as 1000. Negative values get their own payload range because a
   real minus sign would fail the x > 0 test of LV_COORD_IS_SPEC. The argument is evaluated several
   times; use lv_pct when it has side effects. */
#define LV_PCT(x) ((int32_t)(LV_COORD_TYPE_SPEC | ((x) < 0 ? (LV_PCT_MAX + ((x) < -LV_PCT_MAX ? LV_PCT_MAX : -(x))) : ((x) > LV_PCT_MAX ? LV_PCT_MAX : (x)))))
/* Payloads up to 2000 count as percentages, covering the positive and the negative range but not
   LV_SIZE_CONTENT. */
#define LV_COORD_IS_PCT(x) (LV_COORD_IS_SPEC(x) && ((x) & ~LV_COORD_TYPE_SPEC) <= 2 * LV_PCT_MAX)
/* Reverses LV_PCT: payload 50 stays 50, and payload 1025 gives 1000 - 1025 = -25. Check
   LV_COORD_IS_PCT first, because another value also yields a number: LV_SIZE_CONTENT would decode
   to -2000. */
#define LV_COORD_GET_PCT(x) (((x) & ~LV_COORD_TYPE_SPEC) > LV_PCT_MAX ? LV_PCT_MAX - ((x) & ~LV_COORD_TYPE_SPEC) : ((x) & ~LV_COORD_TYPE_SPEC))
/* Function form of LV_PCT, which evaluates its argument once. */
static inline int32_t lv_pct(int32_t x) { return LV_PCT(x); }
/* With base 200, LV_PCT(50) gives 100 and LV_PCT(-25) gives -50. Division truncates towards zero,
   so 50 % of 33 is 16. A value that is not a percentage comes back unchanged, LV_SIZE_CONTENT
   included, so the caller has to handle that case itself. The product is formed in 32 bits: at
   1000 % the base must not exceed 2147483. */
static inline int32_t lv_pct_to_px(int32_t v, int32_t base) { return LV_COORD_IS_PCT(v) ? (base * LV_COORD_GET_PCT(v)) / 100 : v; }

/* A deliberately oversized corner radius. LVGL caps a radius at half the shorter side, so a square
   box becomes a circle and an oblong one a pill, whatever its size. */
#define LV_RADIUS_CIRCLE 0x7FFF
#define LV_ANIM_OFF 0
#define LV_ANIM_ON 1
typedef int lv_anim_enable_t;

#define LV_NO_TIMER_READY 0xFFFFFFFFu
/* Milliseconds, about 30 rounds per second. Input devices that are polled use the same period, so
   a change here affects input latency as well as drawing. */
#define LV_DEF_REFR_PERIOD 33

/* Parts occupy bits 16 to 19 and states bits 0 to 15, so one of each can be ORed into a selector.
   Parts are numbers, not flags: LV_PART_SCROLLBAR | LV_PART_INDICATOR equals LV_PART_KNOB, so two
   parts must not be combined. To style two parts, make two calls. */
typedef uint32_t lv_part_t;
/* Both this and LV_STATE_DEFAULT are 0, which is why a plain 0 as selector means the main part in
   its default state. */
#define LV_PART_MAIN (0x000000)
#define LV_PART_SCROLLBAR (0x010000)
#define LV_PART_INDICATOR (0x020000)
#define LV_PART_KNOB (0x030000)
#define LV_PART_SELECTED (0x040000)
#define LV_PART_ITEMS (0x050000)
#define LV_PART_CURSOR (0x060000)
/* Start of the range for a widget's own parts. They must step by 0x010000 and stay below
   LV_PART_ANY, which leaves 0x080000 to 0x0E0000. */
#define LV_PART_CUSTOM_FIRST (0x080000)
/* Has every part bit set, so it serves as a wildcard in lv_obj_remove_style and as the mask that
   isolates the part of a selector. */
#define LV_PART_ANY (0x0F0000)

/* Unlike parts, states are single bits and can be combined: checked and pressed together are
   0x0021. */
typedef uint32_t lv_state_t;
#define LV_STATE_DEFAULT (0x0000)
#define LV_STATE_CHECKED (0x0001)
#define LV_STATE_FOCUSED (0x0002)
#define LV_STATE_FOCUS_KEY (0x0004)
#define LV_STATE_EDITED (0x0008)
#define LV_STATE_HOVERED (0x0010)
#define LV_STATE_PRESSED (0x0020)
#define LV_STATE_SCROLLED (0x0040)
#define LV_STATE_DISABLED (0x0080)
/* Covers the whole 16-bit state half of a selector and does not reach into the part bits. */
#define LV_STATE_ANY (0xFFFF)

/* part | state */
typedef uint32_t lv_style_selector_t;

/* One bit per flag, so several can be ORed together and passed in one call. */
typedef uint32_t lv_obj_flag_t;
#define LV_OBJ_FLAG_HIDDEN ((1u << 0))
#define LV_OBJ_FLAG_CLICKABLE ((1u << 1))
#define LV_OBJ_FLAG_CLICK_FOCUSABLE ((1u << 2))
#define LV_OBJ_FLAG_CHECKABLE ((1u << 3))
#define LV_OBJ_FLAG_SCROLLABLE ((1u << 4))
#define LV_OBJ_FLAG_SCROLL_ELASTIC ((1u << 5))
#define LV_OBJ_FLAG_SCROLL_MOMENTUM ((1u << 6))
#define LV_OBJ_FLAG_SCROLL_ONE ((1u << 7))
#define LV_OBJ_FLAG_SCROLL_CHAIN_HOR ((1u << 8))
#define LV_OBJ_FLAG_SCROLL_CHAIN_VER ((1u << 9))
/* Bits 8 and 9 together, that is the horizontal and the vertical chain flag, so one call changes
   both axes. */
#define LV_OBJ_FLAG_SCROLL_CHAIN ((3u << 8))
#define LV_OBJ_FLAG_SCROLL_ON_FOCUS ((1u << 10))
#define LV_OBJ_FLAG_SCROLL_WITH_ARROW ((1u << 11))
#define LV_OBJ_FLAG_SNAPPABLE ((1u << 12))
#define LV_OBJ_FLAG_PRESS_LOCK ((1u << 13))
#define LV_OBJ_FLAG_EVENT_BUBBLE ((1u << 14))
#define LV_OBJ_FLAG_GESTURE_BUBBLE ((1u << 15))
#define LV_OBJ_FLAG_ADV_HITTEST ((1u << 16))
#define LV_OBJ_FLAG_IGNORE_LAYOUT ((1u << 17))
#define LV_OBJ_FLAG_FLOATING ((1u << 18))
#define LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS ((1u << 19))
#define LV_OBJ_FLAG_OVERFLOW_VISIBLE ((1u << 20))

/* The type is a plain byte and the constants come from an unnamed enum, so the compiler does not
   check that an argument is one of them. The same pattern is used for the other style enumerations
   below. */
typedef uint8_t lv_align_t;
enum {
    LV_ALIGN_DEFAULT = 0,
    LV_ALIGN_TOP_LEFT,
    LV_ALIGN_TOP_MID,
    LV_ALIGN_TOP_RIGHT,
    LV_ALIGN_BOTTOM_LEFT,
    LV_ALIGN_BOTTOM_MID,
    LV_ALIGN_BOTTOM_RIGHT,
    LV_ALIGN_LEFT_MID,
    LV_ALIGN_RIGHT_MID,
    LV_ALIGN_CENTER,
    /* The OUT positions lie outside the reference object's box. They are meant for
       lv_obj_align_to, which takes such a reference. */
    LV_ALIGN_OUT_TOP_LEFT,
    LV_ALIGN_OUT_TOP_MID,
    LV_ALIGN_OUT_TOP_RIGHT,
    LV_ALIGN_OUT_BOTTOM_LEFT,
    LV_ALIGN_OUT_BOTTOM_MID,
    LV_ALIGN_OUT_BOTTOM_RIGHT,
    LV_ALIGN_OUT_LEFT_TOP,
    LV_ALIGN_OUT_LEFT_MID,
    LV_ALIGN_OUT_LEFT_BOTTOM,
    LV_ALIGN_OUT_RIGHT_TOP,
    LV_ALIGN_OUT_RIGHT_MID,
    LV_ALIGN_OUT_RIGHT_BOTTOM,
};

/* Sides are bits and can be combined: bottom and left is 0x05. */
typedef uint8_t lv_border_side_t;
enum {
    LV_BORDER_SIDE_NONE = 0x00,
    LV_BORDER_SIDE_BOTTOM = 0x01,
    LV_BORDER_SIDE_TOP = 0x02,
    LV_BORDER_SIDE_LEFT = 0x04,
    LV_BORDER_SIDE_RIGHT = 0x08,
    /* The OR of the four sides. LV_BORDER_SIDE_INTERNAL is a separate bit and is not included. */
    LV_BORDER_SIDE_FULL = 0x0F,
    LV_BORDER_SIDE_INTERNAL = 0x10,
};

typedef uint8_t lv_text_align_t;
enum {
    LV_TEXT_ALIGN_AUTO = 0,
    LV_TEXT_ALIGN_LEFT,
    LV_TEXT_ALIGN_CENTER,
    LV_TEXT_ALIGN_RIGHT,
};

/* Chooses how a parent places its children. With LV_LAYOUT_NONE they stay where their own position
   and alignment put them. */
typedef uint32_t lv_layout_t;
enum {
    LV_LAYOUT_NONE = 0,
    LV_LAYOUT_FLEX,
    LV_LAYOUT_GRID,
};

/* Modifier bits that sit above the axis bit of a flow. A wrapping row is LV_FLEX_FLOW_ROW |
   LV_FLEX_WRAP = 0x04; there is no named constant for it here. */
#define LV_FLEX_WRAP (1 << 2)
#define LV_FLEX_REVERSE (1 << 3)
/* Bit 0 is the axis, 0 for a row and 1 for a column, with the modifiers ORed on top:
   LV_FLEX_FLOW_COLUMN_REVERSE is 0x01 | 0x08 = 0x09. */
typedef uint32_t lv_flex_flow_t;
enum {
    LV_FLEX_FLOW_ROW = 0x00,
    LV_FLEX_FLOW_COLUMN = 0x01,
    LV_FLEX_FLOW_ROW_REVERSE = 0x00 | LV_FLEX_REVERSE,
    LV_FLEX_FLOW_COLUMN_REVERSE = 0x01 | LV_FLEX_REVERSE,
};

/* The order differs from the grid alignments: 1 is END here but CENTER there, and 2 is CENTER here
   but END there. Both types are plain uint32_t, so the compiler does not notice when a constant of
   the wrong family is passed. */
typedef uint32_t lv_flex_align_t;
enum {
    LV_FLEX_ALIGN_START = 0,
    LV_FLEX_ALIGN_END,
    LV_FLEX_ALIGN_CENTER,
    LV_FLEX_ALIGN_SPACE_EVENLY,
    LV_FLEX_ALIGN_SPACE_AROUND,
    LV_FLEX_ALIGN_SPACE_BETWEEN,
};

/* Has STRETCH in addition to the flex choices and its own numbering; don't interchange it with
   lv_flex_align_t. */
typedef uint32_t lv_grid_align_t;
enum {
    LV_GRID_ALIGN_START = 0,
    LV_GRID_ALIGN_CENTER,
    LV_GRID_ALIGN_END,
    LV_GRID_ALIGN_STRETCH,
    LV_GRID_ALIGN_SPACE_EVENLY,
    LV_GRID_ALIGN_SPACE_AROUND,
    LV_GRID_ALIGN_SPACE_BETWEEN,
};

/* Grid track sizes: pixels, or fr units (LV_GRID_FR); a list ends with LV_GRID_TEMPLATE_LAST. */
#define LV_GRID_TEMPLATE_LAST LV_COORD_MAX
/* Encodes a share of the free space as a value just below LV_COORD_MAX: 1 fr is LV_COORD_MAX - 99.
   Keep x below 100, since 100 fr would equal LV_GRID_TEMPLATE_LAST and end the track list early. */
#define LV_GRID_FR(x) (LV_COORD_MAX - 100 + (x))
/* One below the value for 0 fr, so it collides neither with an fr track nor with the end mark. */
#define LV_GRID_CONTENT (LV_COORD_MAX - 101)
/* The uint8_t parameter accepts up to 255, but the limit of LV_GRID_FR still holds: stay below
   100. */
static inline int32_t lv_grid_fr(uint8_t x) { return LV_GRID_FR(x); }

/* Codes are numbered by position, so inserting one in the middle renumbers those after it, and
   everything that uses the codes must then be rebuilt. 0 is reserved for the filter that matches
   all codes. */
typedef enum {
    LV_EVENT_ALL = 0,
    LV_EVENT_PRESSED,
    LV_EVENT_PRESSING,
    /* A press can end here instead of with LV_EVENT_RELEASED, for example through lv_indev_reset.
       Code that starts something on LV_EVENT_PRESSED has to end it on both. */
    LV_EVENT_PRESS_LOST,
    LV_EVENT_SHORT_CLICKED,
    LV_EVENT_LONG_PRESSED,
    LV_EVENT_LONG_PRESSED_REPEAT,
    LV_EVENT_CLICKED,
    LV_EVENT_RELEASED,
    LV_EVENT_SCROLL_BEGIN,
    LV_EVENT_SCROLL_END,
    LV_EVENT_SCROLL,
    LV_EVENT_GESTURE,
    LV_EVENT_KEY,
    LV_EVENT_FOCUSED,
    LV_EVENT_DEFOCUSED,
    LV_EVENT_LEAVE,
    LV_EVENT_HIT_TEST,
    LV_EVENT_INDEV_RESET,
    LV_EVENT_HOVER_OVER,
    LV_EVENT_HOVER_LEAVE,
    LV_EVENT_COVER_CHECK,
    LV_EVENT_REFR_EXT_DRAW_SIZE,
    LV_EVENT_DRAW_MAIN_BEGIN,
    LV_EVENT_DRAW_MAIN,
    LV_EVENT_DRAW_MAIN_END,
    LV_EVENT_DRAW_POST_BEGIN,
    LV_EVENT_DRAW_POST,
    LV_EVENT_DRAW_POST_END,
    LV_EVENT_DRAW_TASK_ADDED,
    /* Does not prove that the value differs from before: a dropdown also sends it when the user
       picks the option that is already selected. */
    LV_EVENT_VALUE_CHANGED,
    LV_EVENT_INSERT,
    LV_EVENT_REFRESH,
    LV_EVENT_READY,
    LV_EVENT_CANCEL,
    LV_EVENT_CREATE,
    /* Last chance to release what belongs to the object or display. A display's callbacks get it
       while its screens still exist. */
    LV_EVENT_DELETE,
    LV_EVENT_CHILD_CHANGED,
    LV_EVENT_CHILD_CREATED,
    LV_EVENT_CHILD_DELETED,
    LV_EVENT_SCREEN_UNLOAD_START,
    LV_EVENT_SCREEN_LOAD_START,
    LV_EVENT_SCREEN_LOADED,
    LV_EVENT_SCREEN_UNLOADED,
    LV_EVENT_SIZE_CHANGED,
    LV_EVENT_STYLE_CHANGED,
    LV_EVENT_LAYOUT_CHANGED,
    LV_EVENT_GET_SELF_SIZE,
    LV_EVENT_INVALIDATE_AREA,
    LV_EVENT_RESOLUTION_CHANGED,
    LV_EVENT_COLOR_FORMAT_CHANGED,
    LV_EVENT_REFR_REQUEST,
    LV_EVENT_REFR_START,
    LV_EVENT_REFR_READY,
    LV_EVENT_RENDER_START,
    LV_EVENT_RENDER_READY,
    LV_EVENT_FLUSH_START,
    LV_EVENT_FLUSH_FINISH,
    LV_EVENT_VSYNC,
    LV_EVENT_LAST,
    /* A high bit well above the numbered codes, so it can be ORed with one of them without
       changing which code is meant. */
    LV_EVENT_PREPROCESS = 0x8000,
} lv_event_code_t;

/* Special keys use values from the control range of ASCII, which leaves the printable codes free
   for typed characters. One uint32_t can therefore carry either: 10 is LV_KEY_ENTER, 65 is the
   letter A. */
typedef enum {
    LV_KEY_UP = 17,
    LV_KEY_DOWN = 18,
    LV_KEY_RIGHT = 19,
    LV_KEY_LEFT = 20,
    LV_KEY_ESC = 27,
    LV_KEY_DEL = 127,
    LV_KEY_BACKSPACE = 8,
    LV_KEY_ENTER = 10,
    LV_KEY_NEXT = 9,
    LV_KEY_PREV = 11,
    LV_KEY_HOME = 2,
    LV_KEY_END = 3,
} lv_key_t;

/* The type decides which members of lv_indev_data_t are meaningful, so set it before the device is
   first read. */
typedef enum {
    LV_INDEV_TYPE_NONE = 0,
    LV_INDEV_TYPE_POINTER,
    LV_INDEV_TYPE_KEYPAD,
    LV_INDEV_TYPE_BUTTON,
    LV_INDEV_TYPE_ENCODER,
} lv_indev_type_t;

/* Released is 0, so a zeroed lv_indev_data_t reports no press. */
typedef enum {
    LV_INDEV_STATE_RELEASED = 0,
    LV_INDEV_STATE_PRESSED,
} lv_indev_state_t;

/* In timer mode the library polls the device. In event mode nothing polls it, and the driver has
   to call lv_indev_read when input arrives. */
typedef enum {
    LV_INDEV_MODE_NONE = 0,
    LV_INDEV_MODE_TIMER,
    LV_INDEV_MODE_EVENT,
} lv_indev_mode_t;

/* ----------------------------------------------------------- opaque types */

typedef struct lv_obj_t lv_obj_t;
/* These types are incomplete here: a user holds pointers to them and reaches their content through
   functions. They cannot be declared by value, so their lifetime runs through the matching create
   and delete calls. */
typedef struct lv_display_t lv_display_t;
typedef struct lv_indev_t lv_indev_t;
typedef struct lv_group_t lv_group_t;
typedef struct lv_event_t lv_event_t;
typedef struct lv_event_dsc_t lv_event_dsc_t;
typedef struct lv_timer_t lv_timer_t;

/* What the callback needs comes through the event: its code, target, parameter and the user data
   given at registration, each read with its lv_event_get function. */
typedef void (*lv_event_cb_t)(lv_event_t * e);
/* Gets the timer itself, so the callback can read its user data and also pause, re-time or delete
   the timer. */
typedef void (*lv_timer_cb_t)(lv_timer_t * timer);

/* One input sample, filled in by the read callback. A pointer device uses point, a keypad key, a
   button device btn_id and an encoder enc_diff; state applies to each of them. */
typedef struct {
    lv_point_t point;
    uint32_t key;
    uint32_t btn_id;
    /* Signed steps turned since the previous read, not an absolute position. */
    int16_t enc_diff;
    lv_indev_state_t state;
    /* Set to true by the callback when it holds more samples, so that it is called again at once.
       Without it a key press and release queued together would take two polling periods to arrive. */
    bool continue_reading;
} lv_indev_data_t;

/* Reports the device's current state by filling in data. It is called at every poll, whether or
   not something happened, so a driver has to repeat the present state. */
typedef void (*lv_indev_read_cb_t)(lv_indev_t * indev, lv_indev_data_t * data);

/* Fonts: the metrics are filled when the font is created; the glyph data is internal. */
typedef struct lv_font_t {
    int32_t line_height;
    /* Distance of the baseline from the bottom of the line, not from its top. */
    int32_t base_line;
    int32_t px;
    const void * dsc;
} lv_font_t;

/* Built-in fonts draw their glyphs from a system font or from a stroke fallback, so text widths
   can differ between machines. Measure with lv_text_get_width instead of writing pixel widths into
   a layout. */
extern const lv_font_t lv_font_montserrat_8;
extern const lv_font_t lv_font_montserrat_14;
extern const lv_font_t lv_font_montserrat_20;
extern const lv_font_t lv_font_montserrat_26;
extern const lv_font_t lv_font_montserrat_34;
#define LV_FONT_DEFAULT (&lv_font_montserrat_14)

/* TrueType font read from the caller's bytes, which must stay valid while the font exists. */
lv_font_t * lv_tiny_ttf_create_data(const void * data, size_t data_size, int32_t font_size);
/* Styles hold fonts by pointer, so first make sure that no style or object still refers to this
   one. The bytes given to lv_tiny_ttf_create_data may be released after this call, not before. */
void lv_tiny_ttf_destroy(lv_font_t * font);
int32_t lv_font_get_line_height(const lv_font_t * font);
/* Width in pixels of one line of UTF-8 text. */
int32_t lv_text_get_width(const char * txt, uint32_t length, const lv_font_t * font, int32_t letter_space);

/* ----------------------------------------------------------------- styles */

#define LV_STYLE_MAX_PROPS 32
/* A shared style. Its storage is inline: a style needs no reset before it goes away. */
typedef struct {
    /* Number of used entries in the two arrays below. A style has room for 32 different
       properties, fewer than the 67 that exist, so one style cannot hold a value for each. */
    uint32_t prop_cnt;
    /* Property identifiers; the value of props[i] is in values[i], so both arrays must be changed
       together. */
    uint32_t props[LV_STYLE_MAX_PROPS];
    /* Wide enough for a pointer, because besides numbers and colours a value can be a font or a
       grid track array. Such a pointer is stored as it is: what it points to must outlive the
       style. */
    intptr_t values[LV_STYLE_MAX_PROPS];
} lv_style_t;

/* Style properties: shared (lv_style_set_*), local (lv_obj_set_style_*) and resolved (lv_obj_get_style_*). */
typedef enum {
    /* Reserved as "no property", so a zeroed slot does not name a real one. */
    LV_STYLE_PROP_INV = 0,
    LV_STYLE_WIDTH,
    LV_STYLE_MIN_WIDTH,
    LV_STYLE_MAX_WIDTH,
    LV_STYLE_HEIGHT,
    LV_STYLE_MIN_HEIGHT,
    LV_STYLE_MAX_HEIGHT,
    LV_STYLE_X,
    LV_STYLE_Y,
    LV_STYLE_ALIGN,
    LV_STYLE_RADIUS,
    LV_STYLE_CLIP_CORNER,
    LV_STYLE_PAD_TOP,
    LV_STYLE_PAD_BOTTOM,
    LV_STYLE_PAD_LEFT,
    LV_STYLE_PAD_RIGHT,
    LV_STYLE_PAD_ROW,
    LV_STYLE_PAD_COLUMN,
    LV_STYLE_BG_COLOR,
    LV_STYLE_BG_OPA,
    LV_STYLE_BORDER_COLOR,
    LV_STYLE_BORDER_OPA,
    LV_STYLE_BORDER_WIDTH,
    LV_STYLE_BORDER_SIDE,
    LV_STYLE_OUTLINE_WIDTH,
    LV_STYLE_OUTLINE_COLOR,
    LV_STYLE_OUTLINE_OPA,
    LV_STYLE_OUTLINE_PAD,
    LV_STYLE_SHADOW_WIDTH,
    LV_STYLE_SHADOW_OFFSET_X,
    LV_STYLE_SHADOW_OFFSET_Y,
    LV_STYLE_SHADOW_SPREAD,
    LV_STYLE_SHADOW_COLOR,
    LV_STYLE_SHADOW_OPA,
    LV_STYLE_LINE_WIDTH,
    LV_STYLE_LINE_ROUNDED,
    LV_STYLE_LINE_COLOR,
    LV_STYLE_LINE_OPA,
    LV_STYLE_ARC_WIDTH,
    LV_STYLE_ARC_ROUNDED,
    LV_STYLE_ARC_COLOR,
    LV_STYLE_ARC_OPA,
    LV_STYLE_TEXT_COLOR,
    LV_STYLE_TEXT_OPA,
    LV_STYLE_TEXT_FONT,
    LV_STYLE_TEXT_LETTER_SPACE,
    LV_STYLE_TEXT_LINE_SPACE,
    LV_STYLE_TEXT_ALIGN,
    /* Fades the object as a whole, unlike the separate opacities for background, border, text and
       so on, which affect one element. */
    LV_STYLE_OPA,
    LV_STYLE_TRANSFORM_PIVOT_X,
    LV_STYLE_TRANSFORM_PIVOT_Y,
    LV_STYLE_TRANSFORM_ROTATION,
    LV_STYLE_LAYOUT,
    LV_STYLE_FLEX_FLOW,
    LV_STYLE_FLEX_MAIN_PLACE,
    LV_STYLE_FLEX_CROSS_PLACE,
    LV_STYLE_FLEX_TRACK_PLACE,
    LV_STYLE_FLEX_GROW,
    LV_STYLE_GRID_COLUMN_DSC_ARRAY,
    LV_STYLE_GRID_ROW_DSC_ARRAY,
    LV_STYLE_GRID_COLUMN_ALIGN,
    LV_STYLE_GRID_ROW_ALIGN,
    LV_STYLE_GRID_CELL_COLUMN_POS,
    LV_STYLE_GRID_CELL_COLUMN_SPAN,
    LV_STYLE_GRID_CELL_ROW_POS,
    LV_STYLE_GRID_CELL_ROW_SPAN,
    LV_STYLE_GRID_CELL_X_ALIGN,
    LV_STYLE_GRID_CELL_Y_ALIGN,
    /* One past the last property; it marks the end of the range and is not a property itself. */
    LV_STYLE_LAST_BUILT_IN_PROP,
} lv_style_prop_t;

/* The setters below store one property each in a shared style, which affects every object the
   style was added to. Changing a style that is already in use does not by itself force a redraw;
   follow it with lv_obj_report_style_change. */
void lv_style_set_width(lv_style_t * style, int32_t value);
void lv_style_set_min_width(lv_style_t * style, int32_t value);
void lv_style_set_max_width(lv_style_t * style, int32_t value);
void lv_style_set_height(lv_style_t * style, int32_t value);
void lv_style_set_min_height(lv_style_t * style, int32_t value);
void lv_style_set_max_height(lv_style_t * style, int32_t value);
void lv_style_set_x(lv_style_t * style, int32_t value);
void lv_style_set_y(lv_style_t * style, int32_t value);
void lv_style_set_align(lv_style_t * style, lv_align_t value);
void lv_style_set_radius(lv_style_t * style, int32_t value);
void lv_style_set_clip_corner(lv_style_t * style, bool value);
void lv_style_set_pad_top(lv_style_t * style, int32_t value);
void lv_style_set_pad_bottom(lv_style_t * style, int32_t value);
void lv_style_set_pad_left(lv_style_t * style, int32_t value);
void lv_style_set_pad_right(lv_style_t * style, int32_t value);
void lv_style_set_pad_row(lv_style_t * style, int32_t value);
void lv_style_set_pad_column(lv_style_t * style, int32_t value);
void lv_style_set_bg_color(lv_style_t * style, lv_color_t value);
void lv_style_set_bg_opa(lv_style_t * style, lv_opa_t value);
void lv_style_set_border_color(lv_style_t * style, lv_color_t value);
void lv_style_set_border_opa(lv_style_t * style, lv_opa_t value);
void lv_style_set_border_width(lv_style_t * style, int32_t value);
void lv_style_set_border_side(lv_style_t * style, lv_border_side_t value);
void lv_style_set_outline_width(lv_style_t * style, int32_t value);
void lv_style_set_outline_color(lv_style_t * style, lv_color_t value);
void lv_style_set_outline_opa(lv_style_t * style, lv_opa_t value);
void lv_style_set_outline_pad(lv_style_t * style, int32_t value);
void lv_style_set_shadow_width(lv_style_t * style, int32_t value);
void lv_style_set_shadow_offset_x(lv_style_t * style, int32_t value);
void lv_style_set_shadow_offset_y(lv_style_t * style, int32_t value);
void lv_style_set_shadow_spread(lv_style_t * style, int32_t value);
void lv_style_set_shadow_color(lv_style_t * style, lv_color_t value);
void lv_style_set_shadow_opa(lv_style_t * style, lv_opa_t value);
void lv_style_set_line_width(lv_style_t * style, int32_t value);
void lv_style_set_line_rounded(lv_style_t * style, bool value);
void lv_style_set_line_color(lv_style_t * style, lv_color_t value);
void lv_style_set_line_opa(lv_style_t * style, lv_opa_t value);
void lv_style_set_arc_width(lv_style_t * style, int32_t value);
void lv_style_set_arc_rounded(lv_style_t * style, bool value);
void lv_style_set_arc_color(lv_style_t * style, lv_color_t value);
void lv_style_set_arc_opa(lv_style_t * style, lv_opa_t value);
void lv_style_set_text_color(lv_style_t * style, lv_color_t value);
void lv_style_set_text_opa(lv_style_t * style, lv_opa_t value);
/* Keeps the pointer, so the font must exist for as long as the style is in use. */
void lv_style_set_text_font(lv_style_t * style, const lv_font_t *value);
void lv_style_set_text_letter_space(lv_style_t * style, int32_t value);
void lv_style_set_text_line_space(lv_style_t * style, int32_t value);
void lv_style_set_text_align(lv_style_t * style, lv_text_align_t value);
void lv_style_set_opa(lv_style_t * style, lv_opa_t value);
void lv_style_set_transform_pivot_x(lv_style_t * style, int32_t value);
void lv_style_set_transform_pivot_y(lv_style_t * style, int32_t value);
void lv_style_set_transform_rotation(lv_style_t * style, int32_t value);
void lv_style_set_layout(lv_style_t * style, lv_layout_t value);
void lv_style_set_flex_flow(lv_style_t * style, lv_flex_flow_t value);
void lv_style_set_flex_main_place(lv_style_t * style, lv_flex_align_t value);
void lv_style_set_flex_cross_place(lv_style_t * style, lv_flex_align_t value);
void lv_style_set_flex_track_place(lv_style_t * style, lv_flex_align_t value);
void lv_style_set_flex_grow(lv_style_t * style, uint8_t value);
/* Keeps the pointer to a list that must end with LV_GRID_TEMPLATE_LAST, as no length is passed. A
   local array would dangle after the function returns. With {100, LV_GRID_FR(1), LV_GRID_FR(2),
   LV_GRID_TEMPLATE_LAST} in 400 px without gaps, the 300 px left over split into 100 and 200. */
void lv_style_set_grid_column_dsc_array(lv_style_t * style, const int32_t *value);
void lv_style_set_grid_row_dsc_array(lv_style_t * style, const int32_t *value);
void lv_style_set_grid_column_align(lv_style_t * style, lv_grid_align_t value);
void lv_style_set_grid_row_align(lv_style_t * style, lv_grid_align_t value);
void lv_style_set_grid_cell_column_pos(lv_style_t * style, int32_t value);
void lv_style_set_grid_cell_column_span(lv_style_t * style, int32_t value);
void lv_style_set_grid_cell_row_pos(lv_style_t * style, int32_t value);
void lv_style_set_grid_cell_row_span(lv_style_t * style, int32_t value);
void lv_style_set_grid_cell_x_align(lv_style_t * style, lv_grid_align_t value);
void lv_style_set_grid_cell_y_align(lv_style_t * style, lv_grid_align_t value);

/* The setters below change one object and take precedence over its added styles. The selector says
   for which part and state the value holds: LV_PART_KNOB | LV_STATE_PRESSED is 0x030020, and 0 is
   the main part by default. */
void lv_obj_set_style_width(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_min_width(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_max_width(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_height(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_min_height(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_max_height(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_x(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_y(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_align(lv_obj_t * obj, lv_align_t value, lv_style_selector_t selector);
void lv_obj_set_style_radius(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_clip_corner(lv_obj_t * obj, bool value, lv_style_selector_t selector);
void lv_obj_set_style_pad_top(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_bottom(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_left(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_right(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_row(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_column(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_bg_color(lv_obj_t * obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_bg_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_border_color(lv_obj_t * obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_border_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_border_width(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_border_side(lv_obj_t * obj, lv_border_side_t value, lv_style_selector_t selector);
void lv_obj_set_style_outline_width(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_outline_color(lv_obj_t * obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_outline_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_outline_pad(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_shadow_width(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_shadow_offset_x(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_shadow_offset_y(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_shadow_spread(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_shadow_color(lv_obj_t * obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_shadow_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_line_width(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_line_rounded(lv_obj_t * obj, bool value, lv_style_selector_t selector);
void lv_obj_set_style_line_color(lv_obj_t * obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_line_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_arc_width(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_arc_rounded(lv_obj_t * obj, bool value, lv_style_selector_t selector);
void lv_obj_set_style_arc_color(lv_obj_t * obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_arc_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_text_color(lv_obj_t * obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_text_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
/* As with the shared style, the font is referenced and not copied. */
void lv_obj_set_style_text_font(lv_obj_t * obj, const lv_font_t *value, lv_style_selector_t selector);
void lv_obj_set_style_text_letter_space(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_text_line_space(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_text_align(lv_obj_t * obj, lv_text_align_t value, lv_style_selector_t selector);
void lv_obj_set_style_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_transform_pivot_x(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_transform_pivot_y(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_transform_rotation(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_layout(lv_obj_t * obj, lv_layout_t value, lv_style_selector_t selector);
void lv_obj_set_style_flex_flow(lv_obj_t * obj, lv_flex_flow_t value, lv_style_selector_t selector);
void lv_obj_set_style_flex_main_place(lv_obj_t * obj, lv_flex_align_t value, lv_style_selector_t selector);
void lv_obj_set_style_flex_cross_place(lv_obj_t * obj, lv_flex_align_t value, lv_style_selector_t selector);
void lv_obj_set_style_flex_track_place(lv_obj_t * obj, lv_flex_align_t value, lv_style_selector_t selector);
void lv_obj_set_style_flex_grow(lv_obj_t * obj, uint8_t value, lv_style_selector_t selector);
/* The same lifetime and end-mark rules hold as for lv_style_set_grid_column_dsc_array;
   lv_obj_set_grid_dsc_array sets columns and rows in one call. */
void lv_obj_set_style_grid_column_dsc_array(lv_obj_t * obj, const int32_t *value, lv_style_selector_t selector);
void lv_obj_set_style_grid_row_dsc_array(lv_obj_t * obj, const int32_t *value, lv_style_selector_t selector);
void lv_obj_set_style_grid_column_align(lv_obj_t * obj, lv_grid_align_t value, lv_style_selector_t selector);
void lv_obj_set_style_grid_row_align(lv_obj_t * obj, lv_grid_align_t value, lv_style_selector_t selector);
void lv_obj_set_style_grid_cell_column_pos(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_grid_cell_column_span(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_grid_cell_row_pos(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_grid_cell_row_span(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_grid_cell_x_align(lv_obj_t * obj, lv_grid_align_t value, lv_style_selector_t selector);
void lv_obj_set_style_grid_cell_y_align(lv_obj_t * obj, lv_grid_align_t value, lv_style_selector_t selector);

/* The getters below take a part and not a full selector, because the state is the object's present
   one; the answer can therefore change when the object is pressed or checked. This reports the
   style property, which may be a percentage or content size; for the laid-out pixels use
   lv_obj_get_width. */
int32_t lv_obj_get_style_width(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_min_width(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_max_width(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_height(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_min_height(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_max_height(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_x(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_y(const lv_obj_t * obj, lv_part_t part);
lv_align_t lv_obj_get_style_align(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_radius(const lv_obj_t * obj, lv_part_t part);
bool lv_obj_get_style_clip_corner(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_pad_top(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_pad_bottom(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_pad_left(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_pad_right(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_pad_row(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_pad_column(const lv_obj_t * obj, lv_part_t part);
lv_color_t lv_obj_get_style_bg_color(const lv_obj_t * obj, lv_part_t part);
lv_opa_t lv_obj_get_style_bg_opa(const lv_obj_t * obj, lv_part_t part);
lv_color_t lv_obj_get_style_border_color(const lv_obj_t * obj, lv_part_t part);
lv_opa_t lv_obj_get_style_border_opa(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_border_width(const lv_obj_t * obj, lv_part_t part);
lv_border_side_t lv_obj_get_style_border_side(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_outline_width(const lv_obj_t * obj, lv_part_t part);
lv_color_t lv_obj_get_style_outline_color(const lv_obj_t * obj, lv_part_t part);
lv_opa_t lv_obj_get_style_outline_opa(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_outline_pad(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_shadow_width(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_shadow_offset_x(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_shadow_offset_y(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_shadow_spread(const lv_obj_t * obj, lv_part_t part);
lv_color_t lv_obj_get_style_shadow_color(const lv_obj_t * obj, lv_part_t part);
lv_opa_t lv_obj_get_style_shadow_opa(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_line_width(const lv_obj_t * obj, lv_part_t part);
bool lv_obj_get_style_line_rounded(const lv_obj_t * obj, lv_part_t part);
lv_color_t lv_obj_get_style_line_color(const lv_obj_t * obj, lv_part_t part);
lv_opa_t lv_obj_get_style_line_opa(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_arc_width(const lv_obj_t * obj, lv_part_t part);
bool lv_obj_get_style_arc_rounded(const lv_obj_t * obj, lv_part_t part);
lv_color_t lv_obj_get_style_arc_color(const lv_obj_t * obj, lv_part_t part);
lv_opa_t lv_obj_get_style_arc_opa(const lv_obj_t * obj, lv_part_t part);
lv_color_t lv_obj_get_style_text_color(const lv_obj_t * obj, lv_part_t part);
lv_opa_t lv_obj_get_style_text_opa(const lv_obj_t * obj, lv_part_t part);
/* The pointer belongs to whoever created the font; don't free it. */
const lv_font_t *lv_obj_get_style_text_font(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_text_letter_space(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_text_line_space(const lv_obj_t * obj, lv_part_t part);
lv_text_align_t lv_obj_get_style_text_align(const lv_obj_t * obj, lv_part_t part);
lv_opa_t lv_obj_get_style_opa(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_transform_pivot_x(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_transform_pivot_y(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_transform_rotation(const lv_obj_t * obj, lv_part_t part);
lv_layout_t lv_obj_get_style_layout(const lv_obj_t * obj, lv_part_t part);
lv_flex_flow_t lv_obj_get_style_flex_flow(const lv_obj_t * obj, lv_part_t part);
lv_flex_align_t lv_obj_get_style_flex_main_place(const lv_obj_t * obj, lv_part_t part);
lv_flex_align_t lv_obj_get_style_flex_cross_place(const lv_obj_t * obj, lv_part_t part);
lv_flex_align_t lv_obj_get_style_flex_track_place(const lv_obj_t * obj, lv_part_t part);
uint8_t lv_obj_get_style_flex_grow(const lv_obj_t * obj, lv_part_t part);
/* Returns the caller-supplied track list, which is read up to LV_GRID_TEMPLATE_LAST. */
const int32_t *lv_obj_get_style_grid_column_dsc_array(const lv_obj_t * obj, lv_part_t part);
const int32_t *lv_obj_get_style_grid_row_dsc_array(const lv_obj_t * obj, lv_part_t part);
lv_grid_align_t lv_obj_get_style_grid_column_align(const lv_obj_t * obj, lv_part_t part);
lv_grid_align_t lv_obj_get_style_grid_row_align(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_grid_cell_column_pos(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_grid_cell_column_span(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_grid_cell_row_pos(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_grid_cell_row_span(const lv_obj_t * obj, lv_part_t part);
lv_grid_align_t lv_obj_get_style_grid_cell_x_align(const lv_obj_t * obj, lv_part_t part);
lv_grid_align_t lv_obj_get_style_grid_cell_y_align(const lv_obj_t * obj, lv_part_t part);

/* Call it before the first setter, since the property count of an uninitialised local variable is
   indeterminate. Objects refer to a style after lv_obj_add_style, so its storage must outlive them
   or be removed from them first; a static variable is the usual choice. */
void lv_style_init(lv_style_t * style);
/* Empties a style for reuse. Objects that still have it added then get nothing from it, so follow
   with lv_obj_report_style_change if it is in use. */
void lv_style_reset(lv_style_t * style);
/* Shorthand for the four sides; it takes four of the style's property slots. The gaps between
   children are separate, see lv_style_set_pad_gap. */
void lv_style_set_pad_all(lv_style_t * style, int32_t value);
/* Left and right; lv_style_set_pad_ver does top and bottom. */
void lv_style_set_pad_hor(lv_style_t * style, int32_t value);
void lv_style_set_pad_ver(lv_style_t * style, int32_t value);
/* Sets the row and the column gap, the spacing that flex and grid layouts leave between children. */
void lv_style_set_pad_gap(lv_style_t * style, int32_t value);
void lv_style_set_size(lv_style_t * style, int32_t width, int32_t height);
/* Objects re-read styles at the next refresh; this only forces a redraw. */
void lv_obj_report_style_change(lv_style_t * style);

/* Adding a style already present with the same selector moves it to the top. */
void lv_obj_add_style(lv_obj_t * obj, const lv_style_t * style, lv_style_selector_t selector);
/* style NULL matches every style; selector LV_PART_ANY | LV_STATE_ANY matches every selector. */
void lv_obj_remove_style(lv_obj_t * obj, const lv_style_t * style, lv_style_selector_t selector);
/* Removes the local styles, the added ones and the theme's: the object keeps only the library defaults. */
void lv_obj_remove_style_all(lv_obj_t * obj);
/* The local counterparts of the shorthands above, again limited to the part and state in the
   selector. */
void lv_obj_set_style_pad_all(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_hor(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_ver(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_gap(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_size(lv_obj_t * obj, int32_t width, int32_t height, lv_style_selector_t selector);

/* ---------------------------------------------------------------- objects */

lv_obj_t * lv_obj_create(lv_obj_t * parent);
/* Deletes the children too, so pointers to the object and to its descendants become invalid.
   Inside one of the object's own callbacks prefer lv_obj_delete_async. */
void lv_obj_delete(lv_obj_t * obj);
/* Puts the deletion off until the timer handler runs, so the event being processed can finish with
   the object still in place. */
void lv_obj_delete_async(lv_obj_t * obj);
/* Deletes the children and keeps the object itself. */
void lv_obj_clean(lv_obj_t * obj);
/* Tells whether an object now exists at this address. A new object can reuse the address of a
   deleted one, so true does not prove that it is still the same object. */
bool lv_obj_is_valid(const lv_obj_t * obj);

/* NULL for a screen, which has no parent. */
lv_obj_t * lv_obj_get_parent(const lv_obj_t * obj);
lv_obj_t * lv_obj_get_screen(const lv_obj_t * obj);
lv_display_t * lv_obj_get_display(const lv_obj_t * obj);
/* idx < 0 counts from the end (-1 = last). */
lv_obj_t * lv_obj_get_child(const lv_obj_t * obj, int32_t idx);
uint32_t lv_obj_get_child_count(const lv_obj_t * obj);
/* Position among the siblings, which is also the drawing order: later siblings are drawn over
   earlier ones. */
int32_t lv_obj_get_index(const lv_obj_t * obj);
/* Indexes of the siblings in between shift, so read them again afterwards. */
void lv_obj_move_to_index(lv_obj_t * obj, int32_t index);
/* Makes the object the last child, drawn on top of its siblings. In a flex layout this also moves
   its place in the flow. */
void lv_obj_move_foreground(lv_obj_t * obj);
void lv_obj_move_background(lv_obj_t * obj);
/* The position is kept as numbers but is now relative to the new parent's content box, so the
   object may jump on screen. */
void lv_obj_set_parent(lv_obj_t * obj, lv_obj_t * parent);

/* With an alignment set, x and y are offsets from that anchor and not from the top left corner. */
void lv_obj_set_pos(lv_obj_t * obj, int32_t x, int32_t y);
void lv_obj_set_x(lv_obj_t * obj, int32_t x);
void lv_obj_set_y(lv_obj_t * obj, int32_t y);
/* Accepts LV_PCT values, relative to the parent, and LV_SIZE_CONTENT as well as pixels. */
void lv_obj_set_size(lv_obj_t * obj, int32_t w, int32_t h);
void lv_obj_set_width(lv_obj_t * obj, int32_t w);
void lv_obj_set_height(lv_obj_t * obj, int32_t h);
/* Changes the anchor and leaves x and y as they are; lv_obj_align sets the three together. */
void lv_obj_set_align(lv_obj_t * obj, lv_align_t align);
/* Kept: re-applied whenever sizes change. */
void lv_obj_align(lv_obj_t * obj, lv_align_t align, int32_t x_ofs, int32_t y_ofs);
/* The same as lv_obj_align with LV_ALIGN_CENTER and zero offsets, so the object stays centred when
   sizes change. */
void lv_obj_center(lv_obj_t * obj);
/* One shot: computed from base's current coordinates and stored as plain x/y. */
void lv_obj_align_to(lv_obj_t * obj, const lv_obj_t * base, lv_align_t align, int32_t x_ofs, int32_t y_ofs);
/* Applies pending size and position changes without drawing. A layout pass covers more than the
   one object, so make a batch of changes first and call this once before reading geometry. */
void lv_obj_update_layout(const lv_obj_t * obj);
void lv_obj_set_layout(lv_obj_t * obj, uint32_t layout);

/* Geometry getters report the last layout pass: after a change, call lv_obj_update_layout (or refresh)
 * before reading. x/y are relative to the parent's content box. */
int32_t lv_obj_get_x(const lv_obj_t * obj);
int32_t lv_obj_get_y(const lv_obj_t * obj);
int32_t lv_obj_get_x2(const lv_obj_t * obj);
int32_t lv_obj_get_y2(const lv_obj_t * obj);
int32_t lv_obj_get_width(const lv_obj_t * obj);
int32_t lv_obj_get_height(const lv_obj_t * obj);
/* The width without the padding, that is the room children have. */
int32_t lv_obj_get_content_width(const lv_obj_t * obj);
int32_t lv_obj_get_content_height(const lv_obj_t * obj);
/* Writes absolute display coordinates into the caller's area, unlike lv_obj_get_x and its
   relatives. This is the form lv_obj_invalidate_area expects. */
void lv_obj_get_coords(const lv_obj_t * obj, lv_area_t * coords);
void lv_obj_get_content_coords(const lv_obj_t * obj, lv_area_t * area);

void lv_obj_add_flag(lv_obj_t * obj, lv_obj_flag_t f);
void lv_obj_remove_flag(lv_obj_t * obj, lv_obj_flag_t f);
/* Adds the flags when v is true and removes them when it is false, which saves an if/else around
   the two calls above. */
void lv_obj_set_flag(lv_obj_t * obj, lv_obj_flag_t f, bool v);
bool lv_obj_has_flag(const lv_obj_t * obj, lv_obj_flag_t f);
/* Adds bits and leaves the other states alone. Styles that are bound to the new state begin to
   apply. */
void lv_obj_add_state(lv_obj_t * obj, lv_state_t state);
void lv_obj_remove_state(lv_obj_t * obj, lv_state_t state);
void lv_obj_set_state(lv_obj_t * obj, lv_state_t state, bool v);
bool lv_obj_has_state(const lv_obj_t * obj, lv_state_t state);
/* Several bits can be set at once, so test with & and not with ==: checked and focused together
   are 0x0003. */
lv_state_t lv_obj_get_state(const lv_obj_t * obj);

/* Marks the object for redraw; the drawing itself happens at the next refresh, so repeated calls
   before it do not paint repeatedly. */
void lv_obj_invalidate(const lv_obj_t * obj);
/* Marks the part of an area (absolute coordinates) that the object covers for redraw. */
void lv_obj_invalidate_area(const lv_obj_t * obj, const lv_area_t * area);
/* One pointer slot per object, separate from the user data of its callbacks. A second call
   replaces the first pointer, and freeing what it points to stays with the caller. */
void lv_obj_set_user_data(lv_obj_t * obj, void * user_data);
void * lv_obj_get_user_data(lv_obj_t * obj);

/* Flex and grid helpers (they set the corresponding style properties). */
void lv_obj_set_flex_flow(lv_obj_t * obj, lv_flex_flow_t flow);
/* main_place works along the flow, cross_place across it within one track, and track_cross_place
   distributes the tracks themselves, which matters once a flow wraps. */
void lv_obj_set_flex_align(lv_obj_t * obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_cross_place);
/* Shares out the space that the children without growth leave over: with 80 px left, children with
   grow 1 and 3 get 20 and 60. 0 turns growing off. */
void lv_obj_set_flex_grow(lv_obj_t * obj, uint8_t grow);
/* The arrays are kept by pointer and must outlive the object. */
void lv_obj_set_grid_dsc_array(lv_obj_t * obj, const int32_t col_dsc[], const int32_t row_dsc[]);
/* Places the tracks as a whole within the container; the placing inside a cell comes from
   lv_obj_set_grid_cell on the child. */
void lv_obj_set_grid_align(lv_obj_t * obj, lv_grid_align_t column_align, lv_grid_align_t row_align);
/* Called on the child, with the column arguments first. Positions count from 0 and spans from 1:
   column position 1 with span 2 covers the second and third column. */
void lv_obj_set_grid_cell(lv_obj_t * obj, lv_grid_align_t column_align, int32_t col_pos, int32_t col_span,
                          lv_grid_align_t row_align, int32_t row_pos, int32_t row_span);

/* ----------------------------------------------------------------- events */

/* Callbacks of one object run in the order they were added; LV_EVENT_ALL receives every code. */
lv_event_dsc_t * lv_obj_add_event_cb(lv_obj_t * obj, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data);
/* Matches by function alone, so it cannot tell apart registrations of one function with different
   user data. Use one of the two calls below for that. */
bool lv_obj_remove_event_cb(lv_obj_t * obj, lv_event_cb_t event_cb);
/* Matches function and user data together and returns how many registrations were removed. */
uint32_t lv_obj_remove_event_cb_with_user_data(lv_obj_t * obj, lv_event_cb_t event_cb, void * user_data);
/* Removes exactly the registration that lv_obj_add_event_cb returned; the descriptor is invalid
   afterwards. */
bool lv_obj_remove_event_dsc(lv_obj_t * obj, lv_event_dsc_t * dsc);
/* Upper bound for the index of lv_obj_get_event_dsc. When removing in a loop go from the last
   index down, as a removal shifts the later ones. */
uint32_t lv_obj_get_event_count(lv_obj_t * obj);
/* The index-th callback of the object (0 .. count - 1, in the order added), else NULL. */
lv_event_dsc_t * lv_obj_get_event_dsc(lv_obj_t * obj, uint32_t index);
lv_event_cb_t lv_event_dsc_get_cb(lv_event_dsc_t * dsc);
void * lv_event_dsc_get_user_data(lv_event_dsc_t * dsc);
/* LV_RESULT_INVALID when the object was deleted by a callback. */
lv_result_t lv_obj_send_event(lv_obj_t * obj, lv_event_code_t event_code, void * param);

lv_event_code_t lv_event_get_code(lv_event_t * e);
void * lv_event_get_user_data(lv_event_t * e);
/* The pointer passed as param to lv_obj_send_event. Its meaning depends on the event code, so
   check the code before casting. */
void * lv_event_get_param(lv_event_t * e);
/* The object (or display, or input device) the event was sent to. */
void * lv_event_get_target(lv_event_t * e);
/* The object whose callback is running. It differs from the target when an event bubbles up from a
   child that has LV_OBJ_FLAG_EVENT_BUBBLE, so a handler on a container finds the child through the
   target and the container here. */
void * lv_event_get_current_target(lv_event_t * e);
/* Typed form for events that were sent to an object; events of displays and input devices have a
   target of another kind. */
lv_obj_t * lv_event_get_target_obj(lv_event_t * e);
lv_obj_t * lv_event_get_current_target_obj(lv_event_t * e);
/* The input device behind an input event, else NULL. */
lv_indev_t * lv_event_get_indev(lv_event_t * e);
/* Meaningful for LV_EVENT_KEY. The result is an LV_KEY_* value or the code of a typed character. */
uint32_t lv_event_get_key(lv_event_t * e);
/* Keeps the callbacks that were added later from seeing this event, so the order of registration
   decides who can be cut off. */
void lv_event_stop_processing(lv_event_t * e);

/* --------------------------------------------------- displays and screens */

typedef void (*lv_display_flush_cb_t)(lv_display_t * disp, const lv_area_t * area, uint8_t * px_map);

/* A display with its own RGB565 framebuffer; the first one becomes the default. */
lv_display_t * lv_display_create(int32_t hor_res, int32_t ver_res);
/* Sends LV_EVENT_DELETE to the display's callbacks, then deletes its screens. */
void lv_display_delete(lv_display_t * disp);
/* New input devices attach to the default display, so choose it before creating them. */
void lv_display_set_default(lv_display_t * disp);
lv_display_t * lv_display_get_default(void);
/* Walks the displays: NULL gives the first one, and NULL comes back after the last. */
lv_display_t * lv_display_get_next(lv_display_t * disp);
/* Changes the framebuffer's size and with it the stride: 800 pixels wide means 1600 bytes per row.
   Don't keep a framebuffer pointer from an earlier flush across this call. */
void lv_display_set_resolution(lv_display_t * disp, int32_t hor_res, int32_t ver_res);
int32_t lv_display_get_horizontal_resolution(const lv_display_t * disp);
int32_t lv_display_get_vertical_resolution(const lv_display_t * disp);
/* Called after each refresh with the redrawn area and the whole framebuffer (stride = width * 2). */
void lv_display_set_flush_cb(lv_display_t * disp, lv_display_flush_cb_t flush_cb);
/* Called by the flush callback once it has finished with the pixels it was given. */
void lv_display_flush_ready(lv_display_t * disp);
/* Belongs to the display driver; the application's own pointer goes into the user data slot below,
   so the two do not overwrite each other. */
void lv_display_set_driver_data(lv_display_t * disp, void * driver_data);
void * lv_display_get_driver_data(lv_display_t * disp);
void lv_display_set_user_data(lv_display_t * disp, void * user_data);
void * lv_display_get_user_data(lv_display_t * disp);
/* Returns no descriptor, unlike the object version, so remember the function and user data pair:
   that is what removal matches. */
void lv_display_add_event_cb(lv_display_t * disp, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data);
bool lv_display_remove_event_cb_with_user_data(lv_display_t * disp, lv_event_cb_t event_cb, void * user_data);
lv_obj_t * lv_display_get_screen_active(lv_display_t * disp);
/* Lies above the active screen and is not replaced when another screen is loaded. Open dropdown
   lists are placed here. */
lv_obj_t * lv_display_get_layer_top(lv_display_t * disp);
/* The timer that drives this display's redraws; while it is paused, changes pile up undrawn. */
lv_timer_t * lv_display_get_refr_timer(lv_display_t * disp);

lv_obj_t * lv_screen_active(void);
/* Loads at once; loading the active screen does nothing. */
void lv_screen_load(lv_obj_t * scr);
lv_obj_t * lv_layer_top(void);
/* Lays out and redraws what changed now; NULL refreshes every display. */
void lv_refr_now(lv_display_t * disp);

/* ----------------------------------------------------------------- timers */

lv_timer_t * lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void * user_data);
/* The pointer is invalid afterwards, so clear stored copies. */
void lv_timer_delete(lv_timer_t * timer);
void lv_timer_set_period(lv_timer_t * timer, uint32_t period);
/* Number of runs still to come, -1 for no limit. In LVGL a timer that has used up its count is
   deleted, so a stored pointer to it must not be used after the last run. */
void lv_timer_set_repeat_count(lv_timer_t * timer, int32_t repeat_count);
/* Makes the timer due at the next lv_timer_handler call; it does not run the callback here and
   now. */
void lv_timer_ready(lv_timer_t * timer);
/* Starts the period again from now, which puts off the next run. Called on every change, it turns
   a timer into one that fires after things have been quiet for a period. */
void lv_timer_reset(lv_timer_t * timer);
/* The timer stays allocated and keeps its settings until lv_timer_resume. */
void lv_timer_pause(lv_timer_t * timer);
void lv_timer_resume(lv_timer_t * timer);
void * lv_timer_get_user_data(lv_timer_t * timer);
void lv_timer_set_user_data(lv_timer_t * timer, void * user_data);
/* Runs due timers (input, layout, drawing); returns ms until the next one is due, at most 500. */
uint32_t lv_timer_handler(void);

/* ---------------------------------------------------------- input devices */

/* Attached to the default display; read every LV_DEF_REFR_PERIOD ms unless in event mode. */
lv_indev_t * lv_indev_create(void);
void lv_indev_delete(lv_indev_t * indev);
/* Walks the devices in the same way as lv_display_get_next. */
lv_indev_t * lv_indev_get_next(lv_indev_t * indev);
void lv_indev_set_type(lv_indev_t * indev, lv_indev_type_t indev_type);
lv_indev_type_t lv_indev_get_type(const lv_indev_t * indev);
/* A device needs this and a type before it can deliver input. */
void lv_indev_set_read_cb(lv_indev_t * indev, lv_indev_read_cb_t read_cb);
/* Lets code wrap a driver: fetch the present callback, install another, and call the first from
   it. */
lv_indev_read_cb_t lv_indev_get_read_cb(lv_indev_t * indev);
void lv_indev_set_driver_data(lv_indev_t * indev, void * driver_data);
void * lv_indev_get_driver_data(const lv_indev_t * indev);
void lv_indev_set_user_data(lv_indev_t * indev, void * user_data);
void * lv_indev_get_user_data(const lv_indev_t * indev);
/* A switch to event mode stops the polling, so from then on each input has to be announced with
   lv_indev_read. */
void lv_indev_set_mode(lv_indev_t * indev, lv_indev_mode_t mode);
lv_indev_mode_t lv_indev_get_mode(const lv_indev_t * indev);
void lv_indev_set_display(lv_indev_t * indev, lv_display_t * disp);
lv_display_t * lv_indev_get_display(const lv_indev_t * indev);
/* A keypad or encoder has no screen position, so the focused object of this group is what receives
   its input. */
void lv_indev_set_group(lv_indev_t * indev, lv_group_t * group);
lv_group_t * lv_indev_get_group(const lv_indev_t * indev);
/* Runs the read callback now and processes what it reports. */
void lv_indev_read(lv_indev_t * indev);
/* Copies the last reported position into point. */
void lv_indev_get_point(const lv_indev_t * indev, lv_point_t * point);
lv_indev_state_t lv_indev_get_state(const lv_indev_t * indev);
uint32_t lv_indev_get_key(const lv_indev_t * indev);
/* The device being processed right now (inside its events), else NULL. */
lv_indev_t * lv_indev_active(void);
/* The object the device being processed acts on, or NULL when there is none. */
lv_obj_t * lv_indev_get_active_obj(void);
/* Drops the pressed object (PRESS_LOST) of indev, or of every device when indev is NULL. */
void lv_indev_reset(lv_indev_t * indev, lv_obj_t * obj);
void lv_indev_add_event_cb(lv_indev_t * indev, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data);
/* Topmost clickable object under a point of the display (top layer first). */
lv_obj_t * lv_indev_search_obj(lv_obj_t * obj, lv_point_t * point);

/* ----------------------------------------------------------------- groups */

lv_group_t * lv_group_create(void);
/* Deletes the group and not the objects in it. */
void lv_group_delete(lv_group_t * group);
void lv_group_set_default(lv_group_t * group);
lv_group_t * lv_group_get_default(void);
/* The first object added becomes the focused one. */
void lv_group_add_obj(lv_group_t * group, lv_obj_t * obj);
/* Needs no group argument, since an object belongs to at most one. */
void lv_group_remove_obj(lv_obj_t * obj);
void lv_group_remove_all_objs(lv_group_t * group);
/* Moves the focus within the group the object already belongs to. */
void lv_group_focus_obj(lv_obj_t * obj);
void lv_group_focus_next(lv_group_t * group);
void lv_group_focus_prev(lv_group_t * group);
lv_obj_t * lv_group_get_focused(const lv_group_t * group);
uint32_t lv_group_get_obj_count(lv_group_t * group);
/* Delivers a key to the focused object as if a keypad had sent it. Its callbacks may delete the
   object, so look at the result before using it again. */
lv_result_t lv_group_send_data(lv_group_t * group, uint32_t c);
lv_group_t * lv_obj_get_group(const lv_obj_t * obj);

/* ---------------------------------------------------------------- widgets */

lv_obj_t * lv_button_create(lv_obj_t * parent);

/* With a set width, WRAP breaks lines at spaces; the other modes keep lines whole, cut at the box. */
typedef enum {
    LV_LABEL_LONG_WRAP = 0,
    LV_LABEL_LONG_DOT,
    LV_LABEL_LONG_SCROLL,
    LV_LABEL_LONG_SCROLL_CIRCULAR,
    LV_LABEL_LONG_CLIP,
} lv_label_long_mode_t;

lv_obj_t * lv_label_create(lv_obj_t * parent);
/* Matters once the label has a set width; a label sized by its content has nothing to wrap or cut. */
void lv_label_set_long_mode(lv_obj_t * obj, lv_label_long_mode_t long_mode);
lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t * obj);
/* The text is copied. NULL re-reads the current text. */
void lv_label_set_text(lv_obj_t * obj, const char * text);
/* Formats as printf does. Pass text from outside through lv_label_set_text or a "%s" format, since
   a % in it would otherwise be read as a conversion. */
void lv_label_set_text_fmt(lv_obj_t * obj, const char * fmt, ...);
/* Under LVGL's contract the caller keeps the text alive and unchanged while the label shows it;
   string literals meet that. */
void lv_label_set_text_static(lv_obj_t * obj, const char * text);
/* The label owns the text. The pointer may be invalid after the next change of text, so copy what
   has to last. */
char * lv_label_get_text(const lv_obj_t * obj);


typedef enum {
    /* Decides by the shape of the box: wider than high is horizontal, otherwise vertical. */
    LV_SLIDER_ORIENTATION_AUTO = 0,
    LV_SLIDER_ORIENTATION_HORIZONTAL,
    LV_SLIDER_ORIENTATION_VERTICAL,
} lv_slider_orientation_t;

/* Slider: the value follows the pointer while pressed; VALUE_CHANGED only from input, once per change.
 * Vertical sliders have their minimum at the bottom. The knob size comes from LV_PART_KNOB width/height. */
lv_obj_t * lv_slider_create(lv_obj_t * parent);
/* Sends no LV_EVENT_VALUE_CHANGED, so a handler can set the slider without calling itself again,
   and code that depends on the new value has to be told separately. */
void lv_slider_set_value(lv_obj_t * obj, int32_t value, lv_anim_enable_t anim);
/* Set the range before the value, since a value is held within the range in force at that moment. */
void lv_slider_set_range(lv_obj_t * obj, int32_t min, int32_t max);
void lv_slider_set_orientation(lv_obj_t * obj, lv_slider_orientation_t orientation);
int32_t lv_slider_get_value(const lv_obj_t * obj);
int32_t lv_slider_get_min_value(const lv_obj_t * obj);
int32_t lv_slider_get_max_value(const lv_obj_t * obj);
lv_slider_orientation_t lv_slider_get_orientation(lv_obj_t * obj);
/* Lets code that mirrors an outside value skip its update while the user is holding the knob. */
bool lv_slider_is_dragged(const lv_obj_t * obj);

/* Dropdown: options are '\n'-separated and copied. A click opens the list on the top layer; choosing an
 * option (also the selected one) closes it and sends VALUE_CHANGED; a press elsewhere closes it unchanged. */
lv_obj_t * lv_dropdown_create(lv_obj_t * parent);
/* The order fixes the indexes: "Low\nMid\nHigh" gives options 0, 1 and 2. */
void lv_dropdown_set_options(lv_obj_t * obj, const char * options);
void lv_dropdown_set_options_static(lv_obj_t * obj, const char * options);
void lv_dropdown_clear_options(lv_obj_t * obj);
void lv_dropdown_set_selected(lv_obj_t * obj, uint32_t sel_opt);
const char * lv_dropdown_get_options(const lv_obj_t * obj);
uint32_t lv_dropdown_get_selected(const lv_obj_t * obj);
/* Valid selections run from 0 to this count minus 1. */
uint32_t lv_dropdown_get_option_count(const lv_obj_t * obj);
/* buf_size includes the closing zero byte; a longer option is cut to fit. */
void lv_dropdown_get_selected_str(const lv_obj_t * obj, char * buf, uint32_t buf_size);
void lv_dropdown_open(lv_obj_t * obj);
void lv_dropdown_close(lv_obj_t * obj);
bool lv_dropdown_is_open(lv_obj_t * obj);
/* The list sits on the top layer and is not a child of the dropdown, so styling the dropdown's
   children does not reach it. */
lv_obj_t * lv_dropdown_get_list(lv_obj_t * obj);

/* Arc: angles in degrees, clockwise from 3 o'clock, offset by the rotation. */
lv_obj_t * lv_arc_create(lv_obj_t * parent);
void lv_arc_set_start_angle(lv_obj_t * obj, int32_t start);
void lv_arc_set_end_angle(lv_obj_t * obj, int32_t end);
/* Sets the indicator, the part that shows the value. 0 is at the right, 90 at the bottom and 270
   at the top, as angles run clockwise. */
void lv_arc_set_angles(lv_obj_t * obj, int32_t start, int32_t end);
void lv_arc_set_bg_start_angle(lv_obj_t * obj, int32_t start);
void lv_arc_set_bg_end_angle(lv_obj_t * obj, int32_t end);
/* Sets the track behind the indicator. The end may be smaller than the start, as the arc then
   passes through 0: 135 to 45 sweeps 270 degrees and leaves the gap at the bottom. */
void lv_arc_set_bg_angles(lv_obj_t * obj, int32_t start, int32_t end);
/* Added to the indicator and the background angles alike; 270 moves angle 0 to 12 o'clock. */
void lv_arc_set_rotation(lv_obj_t * obj, int32_t rotation);
/* Maps the value onto the background sweep. With a range of 0 to 100 and a background from 135 to
   45, value 50 lies 135 degrees past the start, at 270, which is the top. */
void lv_arc_set_value(lv_obj_t * obj, int32_t value);
void lv_arc_set_range(lv_obj_t * obj, int32_t min, int32_t max);
int32_t lv_arc_get_angle_start(lv_obj_t * obj);
int32_t lv_arc_get_angle_end(lv_obj_t * obj);
int32_t lv_arc_get_bg_angle_start(lv_obj_t * obj);
int32_t lv_arc_get_bg_angle_end(lv_obj_t * obj);
int32_t lv_arc_get_value(const lv_obj_t * obj);
int32_t lv_arc_get_min_value(const lv_obj_t * obj);
int32_t lv_arc_get_max_value(const lv_obj_t * obj);
int32_t lv_arc_get_rotation(const lv_obj_t * obj);
/* Centres obj on the indicator's end angle, r_offset px outside the indicator's middle radius. */
void lv_arc_align_obj_to_angle(const lv_obj_t * obj, lv_obj_t * obj_to_align, int32_t r_offset);

/* Line: the points are kept by pointer and must outlive the line. */
lv_obj_t * lv_line_create(lv_obj_t * parent);
/* Takes a count because the array has no end mark, unlike the grid track lists. */
void lv_line_set_points(lv_obj_t * obj, const lv_point_precise_t points[], uint32_t point_num);
const lv_point_precise_t * lv_line_get_points(lv_obj_t * obj);
uint32_t lv_line_get_point_count(lv_obj_t * obj);
/* Measures y upwards from the bottom of the line object instead of downwards from its top, as is
   usual for plots. */
void lv_line_set_y_invert(lv_obj_t * obj, bool en);

/* --------------------------------------------------------------- SDL2 drivers */

/* An SDL window showing a new display (RGB565 streaming texture, presented after each refresh).
 * Its event timer (every 5 ms) hands each SDL event to lv_sdl_mouse_handler, then to the keyboard,
 * then handles the window: resize, close (deletes the display) and quit (deletes every window's display).
 * Once the last window's display is deleted, outside lv_deinit, the process ends at once after its DELETE
 * callbacks: SDL_Quit, lv_deinit, exit(0). */
lv_display_t * lv_sdl_window_create(int32_t hor_res, int32_t ver_res);
void lv_sdl_window_set_resizeable(lv_display_t * disp, bool value);
void lv_sdl_window_set_title(lv_display_t * disp, const char * title);
/* Scales the window and not the display: at zoom 2 a 400 pixel wide display fills an 800 pixel
   window. */
void lv_sdl_window_set_zoom(lv_display_t * disp, float zoom);
/* A mouse driver needs this to get from window to display coordinates: window x 300 at zoom 2 is
   display x 150. */
float lv_sdl_window_get_zoom(lv_display_t * disp);
/* Finds the display for the window id carried by an SDL event, which is needed as soon as there is
   more than one window. */
lv_display_t * lv_sdl_get_disp_from_win_id(uint32_t win_id);
/* Keypad device: printable characters from SDL_TEXTINPUT, other keys from SDL_KEYDOWN as LV_KEY_*. */
lv_indev_t * lv_sdl_keyboard_create(void);
/* Forward declarations, so users of this header need no SDL headers unless they work with the
   window itself. */
struct SDL_Window;
struct SDL_Renderer;
/* The window and its renderer stay the property of the driver; don't destroy them. */
struct SDL_Window * lv_sdl_window_get_window(lv_display_t * disp);
struct SDL_Renderer * lv_sdl_window_get_renderer(lv_display_t * disp);
void lv_sdl_quit(void);
/* The mouse driver is the application's (not this library's): it creates the pointer device on the
 * default display, and its handler is called for every polled event. */
lv_indev_t * lv_sdl_mouse_create(void);
/* Declared ahead for the same reason as the SDL structs above. */
union SDL_Event;
/* The application must define this and lv_sdl_mouse_create, or a program that uses the window
   driver will not link. Events of other kinds arrive here too, so the handler has to check the
   type and ignore what is not its own. */
void lv_sdl_mouse_handler(union SDL_Event * event);

/* ------------------------------------------------------ subjects/observers */

typedef enum {
    /* Being 0, this is the type a zeroed subject has, which is what makes it inert until an init
       call. */
    LV_SUBJECT_TYPE_INVALID = 0,
    LV_SUBJECT_TYPE_NONE = 1,
    LV_SUBJECT_TYPE_INT = 2,
    LV_SUBJECT_TYPE_POINTER = 3,
    LV_SUBJECT_TYPE_COLOR = 4,
} lv_subject_type_t;

/* Holds one member at a time; the type of the subject tells which one may be read. */
typedef union {
    int32_t num;
    const void * pointer;
    lv_color_t color;
} lv_subject_value_t;

typedef struct lv_observer_t lv_observer_t;

/* A zero-initialised subject is inert: set, notify and deinit do nothing. */
typedef struct lv_subject_t {
    /* Head and tail of the observer list. Appending at the tail keeps the observers in the order
       they were added. */
    lv_observer_t * observers_first;
    lv_observer_t * observers_last;
    lv_subject_value_t value;
    /* The value before the last change, kept so that an observer can compare old and new. */
    lv_subject_value_t prev_value;
    /* One of lv_subject_type_t, fixed by the init call; use the get and set functions of that same
       type. */
    uint32_t type;
    void * user_data;
} lv_subject_t;

/* Its first call comes while the observer is still being added, so whatever it touches must exist
   before that. */
typedef void (*lv_observer_cb_t)(lv_observer_t * observer, lv_subject_t * subject);

/* Makes a zeroed subject live. Do this before adding observers and before the first set, which
   does nothing on an inert subject. */
void lv_subject_init_int(lv_subject_t * subject, int32_t value);
/* The old value moves to the previous one, so an observer can read both during the call. */
void lv_subject_set_int(lv_subject_t * subject, int32_t value);
int32_t lv_subject_get_int(lv_subject_t * subject);
int32_t lv_subject_get_previous_int(lv_subject_t * subject);
void lv_subject_init_pointer(lv_subject_t * subject, void * value);
/* Stores the pointer and not the data behind it. When that data changes in place while the pointer
   stays the same, tell the observers with lv_subject_notify. */
void lv_subject_set_pointer(lv_subject_t * subject, void * ptr);
const void * lv_subject_get_pointer(lv_subject_t * subject);
const void * lv_subject_get_previous_pointer(lv_subject_t * subject);
void lv_subject_init_color(lv_subject_t * subject, lv_color_t color);
void lv_subject_set_color(lv_subject_t * subject, lv_color_t color);
lv_color_t lv_subject_get_color(lv_subject_t * subject);
/* Calls every observer, changed or not. */
void lv_subject_notify(lv_subject_t * subject);
/* Removes all observers; the subject becomes inert. */
void lv_subject_deinit(lv_subject_t * subject);

/* Adds an observer (called once at once); observers run in the order added. */
lv_observer_t * lv_subject_add_observer(lv_subject_t * subject, lv_observer_cb_t observer_cb, void * user_data);
/* Like lv_subject_add_observer; the observer is removed when obj is deleted. */
lv_observer_t * lv_subject_add_observer_obj(lv_subject_t * subject, lv_observer_cb_t observer_cb, lv_obj_t * obj,
                                            void * user_data);
/* For observers that must end before their subject does. Don't use it on a handle that went away
   with lv_subject_deinit or with the deleted object it was bound to. */
void lv_observer_remove(lv_observer_t * observer);
/* The object given to lv_subject_add_observer_obj, so one callback can serve several widgets. */
lv_obj_t * lv_observer_get_target_obj(const lv_observer_t * observer);
void * lv_observer_get_target(const lv_observer_t * observer);
void * lv_observer_get_user_data(const lv_observer_t * observer);
lv_subject_t * lv_observer_get_subject(const lv_observer_t * observer);


/* ------------------------------------------------------------- test hooks */
/* The library's own helpers for tests; not part of the LVGL API. */

/* RGB565 value of a framebuffer pixel; 0 outside the display. */
uint16_t zvl_test_get_pixel(lv_display_t * disp, int32_t x, int32_t y);
/* Processes one pointer sample on indev as if its read callback had reported it. */
void zvl_test_pointer(lv_indev_t * indev, int32_t x, int32_t y, bool pressed);
/* Press then release at one point. */
void zvl_test_click(lv_indev_t * indev, int32_t x, int32_t y);
/* Processes one key press and release on a keypad device. */
void zvl_test_key(lv_indev_t * indev, uint32_t key);
/* Backs the built-in fonts by the stroke fallback instead of the system font (or back). */
void zvl_test_force_font_fallback(bool on);
/* Overwrites the whole framebuffer with one RGB565 value, without marking anything for redraw. */
void zvl_test_fill_framebuffer(lv_display_t * disp, uint16_t value);
/* Number of redrawn pixels of the last refresh of disp. */
uint32_t zvl_test_last_refresh_pixels(lv_display_t * disp);
/* Number of screen (and top layer) layouts done since the start of the process. */
uint32_t zvl_test_layout_count(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZV_LVGL_H */
