/*
 * Turns SDL window, mouse and finger events into presses and positions of LVGL pointer devices.
 * The two create functions make a left and a right device whose driver data is one shared
 * MouseState. lv_sdl_mouse_handler finds the devices of the event's window, writes the new state
 * and only then asks LVGL to read them, which runs the read callbacks. The left device must be
 * created first and deleted last, since its delete callback frees the state.
 */
#include "gui/LVGL/drivers/lv_sdl_mouse.h"

#include <SDL.h>

#include <cstdint>

namespace {

// Plain data only: it is allocated with lv_malloc_zeroed and freed with lv_free, so no constructor
// or destructor runs.
struct MouseState {
    int16_t last_x;
    int16_t last_y;
    bool left_down;
    bool right_down;
};

void sdl_mouse_read(lv_indev_t* indev, lv_indev_data_t* data) {
    auto* state = static_cast<MouseState*>(lv_indev_get_driver_data(indev));
    if (!state) return;
    data->point = {state->last_x, state->last_y};
    data->state = state->left_down ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

void sdl_mouse_read_right(lv_indev_t* indev, lv_indev_data_t* data) {
    auto* state = static_cast<MouseState*>(lv_indev_get_driver_data(indev));
    if (!state) return;
    data->point = {state->last_x, state->last_y};
    data->state = state->right_down ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

void release_indev_cb(lv_event_t* e) {
    auto* indev = static_cast<lv_indev_t*>(lv_event_get_user_data(e));
    void* state = lv_indev_get_driver_data(indev);
    // A null state means that it was already released, so it is not freed twice.
    if (!state) return;
    // The pointer and the callback are cleared before the free, so this device cannot read freed
    // memory.
    lv_indev_set_driver_data(indev, nullptr);
    lv_indev_set_read_cb(indev, nullptr);
    lv_free(state);
}

// The right device borrows the state: it never frees it.
void release_shared_indev_cb(lv_event_t* e) {
    auto* indev = static_cast<lv_indev_t*>(lv_event_get_user_data(e));
    lv_indev_set_driver_data(indev, nullptr);
    lv_indev_set_read_cb(indev, nullptr);
}

// Pointer position in display pixels: single precision, truncated.
int16_t scaled(float value, float zoom) { return static_cast<int16_t>(static_cast<int32_t>(value / zoom)); }

} // namespace

extern "C" {

lv_indev_t* lv_sdl_mouse_create(void) {
    // Zeroed memory means position 0,0 with both buttons up.
    auto* state = static_cast<MouseState*>(lv_malloc_zeroed(sizeof(MouseState)));
    LV_ASSERT_MALLOC(state);
    lv_indev_t* indev = lv_indev_create();
    LV_ASSERT_MALLOC(indev);
    lv_indev_set_type(indev, LV_INDEV_TYPE_POINTER);
    lv_indev_set_read_cb(indev, sdl_mouse_read);
    lv_indev_set_driver_data(indev, state);
    lv_indev_set_mode(indev, LV_INDEV_MODE_EVENT);
    lv_indev_add_event_cb(indev, release_indev_cb, LV_EVENT_DELETE, indev);
    return indev;
}

lv_indev_t* lv_sdl_mouse_create_right(lv_indev_t* left) {
    if (!left || !lv_indev_get_driver_data(left)) return nullptr;
    lv_indev_t* indev = lv_indev_create();
    LV_ASSERT_MALLOC(indev);
    lv_indev_set_type(indev, LV_INDEV_TYPE_POINTER);
    lv_indev_set_read_cb(indev, sdl_mouse_read_right);
    lv_indev_set_driver_data(indev, lv_indev_get_driver_data(left));
    // The handler skips devices of other displays, so both devices must stay on the same one.
    lv_indev_set_display(indev, lv_indev_get_display(left));
    lv_indev_set_mode(indev, LV_INDEV_MODE_EVENT);
    lv_indev_add_event_cb(indev, release_shared_indev_cb, LV_EVENT_DELETE, indev);
    return indev;
}

void lv_sdl_mouse_handler(SDL_Event* event) {
    uint32_t windowId = 0;
    switch (event->type) {
    case SDL_WINDOWEVENT:
        windowId = event->window.windowID;
        break;
    case SDL_MOUSEMOTION:
        windowId = event->motion.windowID;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        windowId = event->button.windowID;
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        windowId = event->tfinger.windowID;
        break;
    default:
        return;
    }
    lv_display_t* disp = lv_sdl_get_disp_from_win_id(windowId);
    if (!disp) return;

    // Devices are recognised by their read callback, and the first match of each kind on this
    // display wins. A device whose callback was cleared on deletion is no longer found.
    lv_indev_t* left = nullptr;
    lv_indev_t* right = nullptr;
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i)) {
        if (lv_indev_get_display(i) != disp) continue;
        if (!left && lv_indev_get_read_cb(i) == sdl_mouse_read) left = i;
        if (!right && lv_indev_get_read_cb(i) == sdl_mouse_read_right) right = i;
    }
    if (!left) return;
    auto* state = static_cast<MouseState*>(lv_indev_get_driver_data(left));
    if (!state) return;

    const float horRes = static_cast<float>(lv_display_get_horizontal_resolution(disp));
    const float verRes = static_cast<float>(lv_display_get_vertical_resolution(disp));
    const float zoom = lv_sdl_window_get_zoom(disp);
    const auto mousePosition = [&](int32_t x, int32_t y) {
        state->last_x = scaled(static_cast<float>(x), zoom);
        state->last_y = scaled(static_cast<float>(y), zoom);
    };
    // SDL gives finger positions as fractions of the window, so they are multiplied by the
    // resolution first.
    const auto fingerPosition = [&] {
        state->last_x = scaled(horRes * event->tfinger.x, zoom);
        state->last_y = scaled(verRes * event->tfinger.y, zoom);
    };

    // Set only when the right button changes: motion updates the shared position but reads just
    // the left device.
    bool readRight = false;
    switch (event->type) {
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_LEAVE) {
            // The button-up may not arrive once the pointer is outside, so leaving releases both
            // buttons; otherwise one could stay held.
            state->left_down = false;
            if (state->right_down) {
                state->right_down = false;
                readRight = true;
            }
        }
        break;
    case SDL_MOUSEMOTION:
        mousePosition(event->motion.x, event->motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event->button.button == SDL_BUTTON_LEFT) {
            state->left_down = true;
            // The position comes from the press itself, so it does not depend on an earlier motion
            // event.
            mousePosition(event->button.x, event->button.y);
        } else if (event->button.button == SDL_BUTTON_RIGHT) {
            state->right_down = true;
            mousePosition(event->button.x, event->button.y);
            readRight = true;
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event->button.button == SDL_BUTTON_LEFT) {
            state->left_down = false;
        } else if (event->button.button == SDL_BUTTON_RIGHT) {
            state->right_down = false;
            readRight = true;
        }
        break;
    case SDL_FINGERDOWN:
        state->left_down = true;
        fingerPosition();
        break;
    case SDL_FINGERUP:
        state->left_down = false;
        fingerPosition();
        break;
    case SDL_FINGERMOTION:
        fingerPosition();
        break;
    default:
        break;
    }

    // In event mode no timer reads the devices, so this call delivers the state written above. A
    // window event that changes nothing also gets here and repeats the old state.
    lv_indev_read(left);
    if (readRight && right) lv_indev_read(right);
}

} // extern "C"
