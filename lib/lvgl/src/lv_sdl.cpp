// SDL2 window and keyboard drivers. The mouse driver is the application's
// (lv_sdl_mouse_handler); this unit only calls it.
#include "lv_private.hpp"

#include <SDL.h>

#include <algorithm>
#include <deque>

namespace {

// Ties one display to its SDL objects. It is created in lv_sdl_window_create(), listed in
// g_windows and freed by destroy_window() when the display is deleted.
struct Window {
    SDL_Window * win = nullptr;
    SDL_Renderer * ren = nullptr;
    SDL_Texture * tex = nullptr;
    lv_display_t * disp = nullptr;
    // Window pixels per display pixel. The display keeps its own resolution, and the difference is
    // made up when the texture is stretched onto the window.
    float zoom = 1.f;
    // The size the texture was made for. flush_cb() compares it with the display's resolution to
    // notice a change.
    int32_t tw = 0, th = 0;
};

// Keys waiting to be delivered to one keyboard device. The device's driver data points here, and
// keyboard_delete() frees it.
struct Keyboard {
    std::deque<uint32_t> queue;
    uint32_t last = 0;
    // Set after a press was reported, so that the next read reports its release before another key
    // is taken from the queue.
    bool pending_release = false;
};

std::vector<Window *> g_windows;
// One timer serves all windows, because SDL has a single event queue for the process.
lv_timer_t * g_event_timer = nullptr;
// Set when the last window's display is being deleted: the process ends
// once the deletion (every DELETE callback included) is complete.
bool g_exit_pending = false;
constexpr uint32_t kEventPeriod = 5;

// Returns null for a display that has no SDL window, which is how the public functions below
// ignore displays of another driver.
Window * window_of(lv_display_t * disp)
{
    for(Window * w : g_windows)
        if(w->disp == disp) return w;
    return nullptr;
}

// Copies the full texture even after a small update, since SDL does not keep the back buffer's
// contents after a present. The null rectangles stretch the texture over the whole window, and
// this is where the zoom takes effect.
void present(Window * w)
{
    SDL_RenderClear(w->ren);
    SDL_RenderCopy(w->ren, w->tex, nullptr, nullptr);
    SDL_RenderPresent(w->ren);
}

// SDL textures have a fixed size, so a change of resolution needs a new one. The 16-bit format
// matches the framebuffer pixels that flush_cb() uploads. A new texture has no usable contents
// until it is filled.
bool make_texture(Window * w)
{
    if(w->tex) SDL_DestroyTexture(w->tex);
    w->tw = lv_display_get_horizontal_resolution(w->disp);
    w->th = lv_display_get_vertical_resolution(w->disp);
    w->tex = SDL_CreateTexture(w->ren, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, w->tw, w->th);
    return w->tex != nullptr;
}

// Here px is the start of the full framebuffer and not of the changed area, so the offset of the
// area is worked out below.
void flush_cb(lv_display_t * disp, const lv_area_t * area, uint8_t * px)
{
    Window * w = window_of(disp);
    if(!w || !w->tex) return;
    int32_t dw = lv_display_get_horizontal_resolution(disp);
    // The resolution can change between two flushes, for instance after the user resized the
    // window.
    if(dw != w->tw || lv_display_get_vertical_resolution(disp) != w->th) {
        if(!make_texture(w)) return;
        area = nullptr; // new texture: upload everything
    }
    const uint16_t * fb = reinterpret_cast<const uint16_t *>(px);
    if(area) {
        SDL_Rect r{area->x1, area->y1, area->x2 - area->x1 + 1, area->y2 - area->y1 + 1};
        // The source starts at the first pixel of the area: on a display 800 wide, an area at x1 =
        // 10, y1 = 2 starts at pixel 2 * 800 + 10 = 1610. The pitch is that of a full framebuffer
        // row in bytes, 1600 here, so SDL skips the rest of each row.
        SDL_UpdateTexture(w->tex, &r, fb + size_t(area->y1) * size_t(dw) + size_t(area->x1), dw * 2);
    } else {
        SDL_UpdateTexture(w->tex, nullptr, fb, dw * 2);
    }
    present(w);
}

// Runs as the DELETE callback of the display, so closing a window and deleting its display take
// the same path.
void destroy_window(lv_event_t * e)
{
    lv_display_t * disp = static_cast<lv_display_t *>(lv_event_get_target(e));
    Window * w = window_of(disp);
    if(!w) return;
    // The order matters: destroying a renderer also frees its textures, and the renderer draws
    // into the window, so the texture goes first and the window last.
    if(w->tex) SDL_DestroyTexture(w->tex);
    if(w->ren) SDL_DestroyRenderer(w->ren);
    if(w->win) SDL_DestroyWindow(w->win);
    g_windows.erase(std::find(g_windows.begin(), g_windows.end(), w));
    delete w;
    // Only a note is left here, because further DELETE callbacks of the display may still have to
    // run. display_deleted() acts on it afterwards.
    if(g_windows.empty()) g_exit_pending = true;
}

// The application quits: the process ends here with status 0.
[[noreturn]] void direct_exit()
{
    // Cleared first so that the shutdown below cannot lead back into this function through
    // display_deleted().
    g_exit_pending = false;
    // By now the window list is empty on both paths that lead here, so lv_deinit() finds no SDL
    // window to destroy after SDL has shut down.
    SDL_Quit();
    lv_deinit();
    std::exit(0);
}

// Installed as the hook that runs after a display is gone. It does nothing unless that display had
// the last SDL window.
void display_deleted()
{
    if(g_exit_pending) direct_exit();
}

// Turns one queued key into two reads, a press and a release. With A and B queued, successive
// reads give A pressed, A released, B pressed, B released, and continue_reading stays true until
// the last of them.
void keyboard_read(lv_indev_t * indev, lv_indev_data_t * data)
{
    auto * k = static_cast<Keyboard *>(lv_indev_get_driver_data(indev));
    if(!k) return;
    data->key = k->last;
    // Checked before the queue; otherwise two queued keys would be reported as presses with no
    // release between them. The key reported is still the one last pressed.
    if(k->pending_release) {
        k->pending_release = false;
        data->state = LV_INDEV_STATE_RELEASED;
        data->continue_reading = !k->queue.empty();
        return;
    }
    if(!k->queue.empty()) {
        k->last = k->queue.front();
        k->queue.pop_front();
        data->key = k->last;
        data->state = LV_INDEV_STATE_PRESSED;
        k->pending_release = true;
        data->continue_reading = true;
        return;
    }
    data->state = LV_INDEV_STATE_RELEASED;
}

void keyboard_delete(lv_event_t * e)
{
    auto * indev = static_cast<lv_indev_t *>(lv_event_get_target(e));
    delete static_cast<Keyboard *>(lv_indev_get_driver_data(indev));
    // Clearing the pointer makes keyboard_read() and keyboard_handler() pass over this device from
    // now on.
    lv_indev_set_driver_data(indev, nullptr);
}

// Maps the keys that produce no text. Zero means "not handled here", and the caller drops it.
uint32_t key_of(const SDL_Keysym & ks)
{
    switch(ks.sym) {
    case SDLK_UP: return LV_KEY_UP;
    case SDLK_DOWN: return LV_KEY_DOWN;
    case SDLK_RIGHT: return LV_KEY_RIGHT;
    case SDLK_LEFT: return LV_KEY_LEFT;
    case SDLK_ESCAPE: return LV_KEY_ESC;
    case SDLK_DELETE: return LV_KEY_DEL;
    case SDLK_BACKSPACE: return LV_KEY_BACKSPACE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return LV_KEY_ENTER;
    // Tab moves the focus forward and Shift+Tab backward, so the modifier picks the key code.
    case SDLK_TAB: return (ks.mod & KMOD_SHIFT) ? LV_KEY_PREV : LV_KEY_NEXT;
    case SDLK_HOME: return LV_KEY_HOME;
    case SDLK_END: return LV_KEY_END;
    default: return 0; // printable keys arrive as SDL_TEXTINPUT
    }
}

// Decodes the event into key codes first and then gives the same codes to each SDL keyboard
// device, each of which has its own queue.
void keyboard_handler(const SDL_Event & e)
{
    std::vector<uint32_t> keys;
    if(e.type == SDL_KEYDOWN) {
        uint32_t k = key_of(e.key.keysym);
        if(k) keys.push_back(k);
    } else if(e.type == SDL_TEXTINPUT) {
        const unsigned char * s = reinterpret_cast<const unsigned char *>(e.text.text);
        while(*s) {
            uint32_t cp = *s;
            // The lead byte of a UTF-8 sequence tells its length, and the mask removes the length
            // bits. For E2 82 AC, n is 3 and the lead leaves 2; adding six bits from each
            // following byte gives 0x82 and then 0x20AC, the euro sign.
            int n = cp < 0x80 ? 1 : (cp & 0xE0) == 0xC0 ? 2 : (cp & 0xF0) == 0xE0 ? 3 : 4;
            cp = n == 1 ? cp : (cp & (0x7F >> n));
            int i = 1;
            // Stops at a byte that is not a continuation byte. The terminating zero is one of
            // those, so a sequence cut short does not carry s past the end of the text.
            for(; i < n && (s[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (s[i] & 0x3F);
            s += i;
            keys.push_back(cp);
        }
    }
    if(keys.empty()) return;
    std::vector<lv_indev_t *> kbs;
    // The read callback identifies the devices made by lv_sdl_keyboard_create(). Other devices may
    // keep a different type in their driver data, and the cast below would be wrong for them.
    for(lv_indev_t * i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
        if(lv_indev_get_read_cb(i) == keyboard_read && lv_indev_get_driver_data(i)) kbs.push_back(i);
    for(lv_indev_t * i : kbs) {
        auto * k = static_cast<Keyboard *>(lv_indev_get_driver_data(i));
        for(uint32_t key : keys) k->queue.push_back(key);
        // These devices are in event mode, so they are read from here when keys arrive. One call
        // is enough for several keys, as keyboard_read() asks to be read again while there is
        // more.
        lv_indev_read(i);
    }
}

void window_handler(const SDL_Event & e)
{
    if(e.type == SDL_QUIT) {
        // Close what is still open, so every display's DELETE callbacks run
        // once; deleting the last one ends the process.
        while(!g_windows.empty()) lv_display_delete(g_windows.back()->disp);
        // Reached when no window was open to begin with. Otherwise deleting the last display has
        // already ended the process through display_deleted().
        direct_exit();
    }
    if(e.type != SDL_WINDOWEVENT) return;
    lv_display_t * disp = lv_sdl_get_disp_from_win_id(e.window.windowID);
    // Null when the event belongs to a window that this driver did not create.
    Window * w = window_of(disp);
    if(!w) return;
    switch(e.window.event) {
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // Converts window pixels to display pixels: a window 1600 wide at zoom 2 gives a
        // resolution of 800. A size that comes down to zero is ignored.
        int32_t nw = int32_t(e.window.data1 / w->zoom), nh = int32_t(e.window.data2 / w->zoom);
        if(nw > 0 && nh > 0) lv_display_set_resolution(disp, nw, nh);
        break;
    }
    // The texture still holds the last image, so showing it again is enough and nothing has to be
    // redrawn.
    case SDL_WINDOWEVENT_EXPOSED: present(w); break;
    // destroy_window() frees w during this call, so w must not be used after it. For the last
    // window the call does not come back at all.
    case SDL_WINDOWEVENT_CLOSE: lv_display_delete(disp); break;
    default: break;
    }
}

// Empties the SDL queue on each tick. The window handler comes last because it can delete the
// display or end the process, while the other two may still need the window the event refers to.
void event_timer_cb(lv_timer_t *)
{
    SDL_Event e;
    while(SDL_PollEvent(&e)) {
        lv_sdl_mouse_handler(&e);
        keyboard_handler(e);
        window_handler(e);
    }
}

} // namespace

extern "C" {

lv_display_t * lv_sdl_window_create(int32_t hor_res, int32_t ver_res)
{
    // SDL may already be running, either from an earlier window or because the application started
    // it.
    if(!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "lvgl: SDL_Init failed: %s\n", SDL_GetError());
        return nullptr;
    }
    auto * w = lvgl::make<Window>();
    w->win = SDL_CreateWindow("LVGL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, hor_res, ver_res, 0);
    if(w->win) w->ren = SDL_CreateRenderer(w->win, -1, 0);
    // Second try with the software renderer, for systems where no other renderer can be created.
    if(w->win && !w->ren) w->ren = SDL_CreateRenderer(w->win, -1, SDL_RENDERER_SOFTWARE);
    if(!w->win || !w->ren) {
        std::fprintf(stderr, "lvgl: cannot open an SDL window: %s\n", SDL_GetError());
        if(w->win) SDL_DestroyWindow(w->win);
        delete w;
        return nullptr;
    }
    // Created after the window and the renderer exist, so the failure path above has no display to
    // undo.
    w->disp = lv_display_create(hor_res, ver_res);
    if(!make_texture(w)) {
        std::fprintf(stderr, "lvgl: cannot create the SDL texture: %s\n", SDL_GetError());
    }
    g_windows.push_back(w);
    // A window opened while the last one is being deleted, for example from a DELETE callback,
    // cancels the pending exit.
    g_exit_pending = false;
    lvgl::g_display_deleted_hook = display_deleted;
    lv_display_set_driver_data(w->disp, w);
    lv_display_set_flush_cb(w->disp, flush_cb);
    lv_display_add_event_cb(w->disp, destroy_window, LV_EVENT_DELETE, nullptr);
    // The timer is shared, so a second window reuses it. The validity check covers the case where
    // the library has deleted its timers and the pointer kept here is stale.
    if(!g_event_timer || !lvgl::timer_valid(g_event_timer)) g_event_timer = lv_timer_create(event_timer_cb, kEventPeriod, nullptr);
    // Printable characters reach keyboard_handler() as text input events, which SDL sends while
    // text input is on.
    SDL_StartTextInput();
    return w->disp;
}

void lv_sdl_window_set_resizeable(lv_display_t * disp, bool value)
{
    if(Window * w = window_of(disp)) SDL_SetWindowResizable(w->win, value ? SDL_TRUE : SDL_FALSE);
}

void lv_sdl_window_set_title(lv_display_t * disp, const char * title)
{
    if(Window * w = window_of(disp)) SDL_SetWindowTitle(w->win, title ? title : "");
}

void lv_sdl_window_set_zoom(lv_display_t * disp, float zoom)
{
    Window * w = window_of(disp);
    if(!w || zoom <= 0.f) return;
    // Stored before the window is resized, because window_handler() divides the new window size by
    // this value when the resize event arrives. The display's resolution is meant to stay the
    // same.
    w->zoom = zoom;
    SDL_SetWindowSize(w->win, int(lv_display_get_horizontal_resolution(disp) * zoom),
                      int(lv_display_get_vertical_resolution(disp) * zoom));
}

// Falls back to 1 for a display without an SDL window, so a caller can scale by the result without
// a special case.
float lv_sdl_window_get_zoom(lv_display_t * disp)
{
    Window * w = window_of(disp);
    return w ? w->zoom : 1.f;
}

lv_display_t * lv_sdl_get_disp_from_win_id(uint32_t win_id)
{
    for(Window * w : g_windows)
        if(SDL_GetWindowID(w->win) == win_id) return w->disp;
    return nullptr;
}

SDL_Window * lv_sdl_window_get_window(lv_display_t * disp)
{
    Window * w = window_of(disp);
    return w ? w->win : nullptr;
}

SDL_Renderer * lv_sdl_window_get_renderer(lv_display_t * disp)
{
    Window * w = window_of(disp);
    return w ? w->ren : nullptr;
}

lv_indev_t * lv_sdl_keyboard_create(void)
{
    lv_indev_t * i = lv_indev_create();
    lv_indev_set_type(i, LV_INDEV_TYPE_KEYPAD);
    lv_indev_set_read_cb(i, keyboard_read);
    lv_indev_set_driver_data(i, lvgl::make<Keyboard>());
    // No periodic polling: keyboard_handler() triggers the reads when a key arrives.
    lv_indev_set_mode(i, LV_INDEV_MODE_EVENT);
    lv_indev_add_event_cb(i, keyboard_delete, LV_EVENT_DELETE, nullptr);
    return i;
}

void lv_sdl_quit(void)
{
    SDL_Quit();
}

} // extern "C"
