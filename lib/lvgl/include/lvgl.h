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

typedef uint8_t lv_opa_t;
enum {
    LV_OPA_TRANSP = 0,
    LV_OPA_0 = 0,
    LV_OPA_10 = 25,
    LV_OPA_20 = 51,
    LV_OPA_30 = 76,
    LV_OPA_40 = 102,
    LV_OPA_50 = 127,
    LV_OPA_60 = 153,
    LV_OPA_70 = 178,
    LV_OPA_80 = 204,
    LV_OPA_90 = 229,
    LV_OPA_100 = 255,
    LV_OPA_COVER = 255,
};

typedef struct {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
} lv_color_t;

typedef struct {
    int32_t x;
    int32_t y;
} lv_point_t;

typedef struct {
    int32_t x;
    int32_t y;
} lv_point_precise_t;

typedef struct {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
} lv_area_t;

typedef enum {
    LV_RESULT_INVALID = 0,
    LV_RESULT_OK = 1,
} lv_result_t;

static inline lv_color_t lv_color_make(uint8_t r, uint8_t g, uint8_t b)
{
    lv_color_t c;
    c.blue = b;
    c.green = g;
    c.red = r;
    return c;
}
static inline lv_color_t lv_color_hex(uint32_t c)
{
    return lv_color_make((uint8_t)((c >> 16) & 0xFF), (uint8_t)((c >> 8) & 0xFF), (uint8_t)(c & 0xFF));
}
static inline lv_color_t lv_color_white(void) { return lv_color_make(0xFF, 0xFF, 0xFF); }
static inline lv_color_t lv_color_black(void) { return lv_color_make(0, 0, 0); }
static inline uint32_t lv_color_to_u32(lv_color_t c)
{
    return 0xFF000000u | ((uint32_t)c.red << 16) | ((uint32_t)c.green << 8) | c.blue;
}
static inline uint16_t lv_color_to_u16(lv_color_t c)
{
    return (uint16_t)(((c.red & 0xF8) << 8) | ((c.green & 0xFC) << 3) | (c.blue >> 3));
}
static inline bool lv_color_eq(lv_color_t a, lv_color_t b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

/* ------------------------------------------------------------- life cycle */

void lv_init(void);
void lv_deinit(void);
bool lv_is_initialized(void);

/* Memory; an allocation failure is fatal. */
void * lv_malloc(size_t size);
void * lv_malloc_zeroed(size_t size);
void * lv_realloc(void * p, size_t new_size);
void lv_free(void * p);

/* ------------------------------------------------------------------ tick */

typedef uint32_t (*lv_tick_get_cb_t)(void);
uint32_t lv_tick_get(void);
uint32_t lv_tick_elaps(uint32_t prev_tick);
/* Replaces the steady clock (tests); NULL restores it. */
void lv_tick_set_cb(lv_tick_get_cb_t cb);
void lv_tick_inc(uint32_t tick_period);

/* ------------------------------------------------------ subjects/observers */

typedef enum {
    LV_SUBJECT_TYPE_INVALID = 0,
    LV_SUBJECT_TYPE_NONE = 1,
    LV_SUBJECT_TYPE_INT = 2,
    LV_SUBJECT_TYPE_POINTER = 3,
    LV_SUBJECT_TYPE_COLOR = 4,
} lv_subject_type_t;

typedef union {
    int32_t num;
    const void * pointer;
    lv_color_t color;
} lv_subject_value_t;

typedef struct lv_observer_t lv_observer_t;

/* A zero-initialised subject is inert: set, notify and deinit do nothing. */
typedef struct lv_subject_t {
    lv_observer_t * observers_first;
    lv_observer_t * observers_last;
    lv_subject_value_t value;
    lv_subject_value_t prev_value;
    uint32_t type;
    void * user_data;
} lv_subject_t;

typedef void (*lv_observer_cb_t)(lv_observer_t * observer, lv_subject_t * subject);

void lv_subject_init_int(lv_subject_t * subject, int32_t value);
void lv_subject_set_int(lv_subject_t * subject, int32_t value);
int32_t lv_subject_get_int(lv_subject_t * subject);
int32_t lv_subject_get_previous_int(lv_subject_t * subject);
void lv_subject_init_pointer(lv_subject_t * subject, void * value);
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
void lv_observer_remove(lv_observer_t * observer);
void * lv_observer_get_user_data(const lv_observer_t * observer);
lv_subject_t * lv_observer_get_subject(const lv_observer_t * observer);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZV_LVGL_H */
