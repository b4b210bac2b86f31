// Life cycle, memory and tick.
#include "lv_private.hpp"

#include <chrono>
#include <cstring>

namespace {

// Provides the init flag, the tick clock and allocation wrappers that abort on failure instead of
// returning null. Ticks come from the callback if one is set, otherwise from a steady clock, and
// lv_tick_inc() adds an offset to either.
bool g_initialized = false;
lv_tick_get_cb_t g_tick_cb = nullptr;
uint32_t g_tick_offset = 0;

uint32_t steady_ms()
{
    using namespace std::chrono;
    // Set on the first call, so the count starts near 0; as 32 bits it wraps after about 49.7
    // days.
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

} // namespace

namespace lvgl {

void fatal(const char * what)
{
    std::fprintf(stderr, "lvgl: fatal: %s\n", what);
    std::abort();
}

} // namespace lvgl

extern "C" {

void lv_init(void)
{
    g_initialized = true;
}

void lv_deinit(void)
{
    // displays first, so their delete callbacks still see the input devices
    lvgl::displays_delete_all();
    lvgl::indevs_delete_all();
    lvgl::groups_delete_all();
    lvgl::timers_delete_all();
    lvgl::fonts_release();
    g_initialized = false;
}

bool lv_is_initialized(void)
{
    return g_initialized;
}

void * lv_malloc(size_t size)
{
    // malloc(0) may return null, which would be taken for a failure, so one byte is requested
    // instead.
    void * p = std::malloc(size ? size : 1);
    if(!p) lvgl::fatal("out of memory");
    return p;
}

void * lv_malloc_zeroed(size_t size)
{
    void * p = std::calloc(1, size ? size : 1);
    if(!p) lvgl::fatal("out of memory");
    return p;
}

void * lv_realloc(void * p, size_t new_size)
{
    void * q = std::realloc(p, new_size ? new_size : 1);
    if(!q) lvgl::fatal("out of memory");
    return q;
}

void lv_free(void * p)
{
    std::free(p);
}

void zvl_assert_failed(const char * what, const char * file, int line)
{
    std::fprintf(stderr, "lvgl: assertion failed: %s (%s:%d)\n", what, file ? file : "?", line);
    std::abort();
}

uint32_t lv_tick_get(void)
{
    return (g_tick_cb ? g_tick_cb() : steady_ms()) + g_tick_offset;
}

uint32_t lv_tick_elaps(uint32_t prev_tick)
{
    // Unsigned subtraction stays right across a wrap: from 0xFFFFFFF0 to 0x10 is 32.
    return lv_tick_get() - prev_tick;
}

void lv_tick_set_cb(lv_tick_get_cb_t cb)
{
    g_tick_cb = cb;
}

void lv_tick_inc(uint32_t tick_period)
{
    g_tick_offset += tick_period;
}

} // extern "C"
