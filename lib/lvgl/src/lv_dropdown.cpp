// Dropdown: a box showing the selected option and a list opened on the top layer.
#include "lv_private.hpp"

#include <algorithm>
#include <cstring>

namespace lvgl {
namespace {

// opts is the split form of options and has to be rebuilt by split() whenever options changes. It
// starts with one empty entry and split() pushes at least one, so opts.front() and size() - 1 need
// no check for an empty vector.
struct DropdownData : WidgetData {
    std::string options;
    std::vector<std::string> opts{""};
    uint32_t sel = 0;
    // Non-null while the list is open. The list object lives on the top layer, not among the
    // dropdown's children, so this pointer is how the dropdown finds and closes it.
    lv_obj_t * list = nullptr;
};

// State of one open list, owned by the list object's ext and gone when the list closes. The
// options and the selection stay in DropdownData and are reached through dd.
struct ListData : WidgetData {
    lv_obj_t * dd = nullptr;
    // Row height in pixels, text line plus padding above and below, fixed at the moment the list
    // opens.
    int32_t item_h = 0;
    // Pixels of rows hidden above the content box, kept within 0..max_scroll.
    int32_t scroll = 0;
    int32_t max_scroll = 0;
    int32_t press_y = 0;
    // Scroll value when the press began. Each drag step is computed from it and not from the
    // previous step, so hitting a limit leaves no accumulated error.
    int32_t press_scroll = 0;
    // Stays set until the next press, so the click that ends a drag selects nothing.
    bool dragged = false;
};

// The pointers are not owned. open_list adds an entry; close_list or the list's own delete event
// removes it.
std::vector<lv_obj_t *> g_open; // dropdowns with an open list

constexpr int32_t kArrowW = 12;
constexpr int32_t kItemPad = 5;
// Movement of up to 6 pixels still counts as a tap; the seventh starts a drag.
constexpr int32_t kDragThreshold = 6;

// The class pointer serves as a type tag that makes the cast valid. Null or an object of another
// class gives nullptr, which the public functions turn into a no-op or a default result.
DropdownData * data(const lv_obj_t * obj)
{
    return obj && obj->cls == &dropdown_class ? static_cast<DropdownData *>(obj->ext.get()) : nullptr;
}

ListData * list_data(const lv_obj_t * obj)
{
    return obj && obj->cls == &dropdown_list_class ? static_cast<ListData *>(obj->ext.get()) : nullptr;
}

// Every newline ends an option, so "A\nB" gives "A" and "B", while "A\n" gives "A" and an empty
// second option.
void split(DropdownData * d)
{
    d->opts.clear();
    std::string cur;
    for(char ch : d->options) {
        if(ch == '\n') {
            d->opts.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    d->opts.push_back(cur); // "" gives one empty option
}

// Default style values for the box. Returning false means that no default is given here and *out
// is left untouched.
bool theme(const lv_obj_t *, lv_part_t part, lv_style_prop_t prop, intptr_t * out)
{
    if(part != LV_PART_MAIN) return false;
    switch(prop) {
    case LV_STYLE_BG_COLOR: *out = 0xFFFFFF; return true;
    case LV_STYLE_BG_OPA: *out = LV_OPA_COVER; return true;
    case LV_STYLE_BORDER_COLOR: *out = 0xD6D6D6; return true;
    case LV_STYLE_BORDER_WIDTH: *out = 2; return true;
    case LV_STYLE_RADIUS: *out = 8; return true;
    case LV_STYLE_PAD_LEFT:
    case LV_STYLE_PAD_RIGHT: *out = 10; return true;
    case LV_STYLE_PAD_TOP:
    case LV_STYLE_PAD_BOTTOM: *out = 6; return true;
    default: return false;
    }
}

// The selected row gets only a background colour and opacity; the frame styles belong to the main
// part.
bool list_theme(const lv_obj_t *, lv_part_t part, lv_style_prop_t prop, intptr_t * out)
{
    if(part == LV_PART_SELECTED) {
        if(prop == LV_STYLE_BG_COLOR) {
            *out = 0xBBDEFB;
            return true;
        }
        if(prop == LV_STYLE_BG_OPA) {
            *out = LV_OPA_COVER;
            return true;
        }
        return false;
    }
    if(part != LV_PART_MAIN) return false;
    switch(prop) {
    case LV_STYLE_BG_COLOR: *out = 0xFFFFFF; return true;
    case LV_STYLE_BG_OPA: *out = LV_OPA_COVER; return true;
    case LV_STYLE_BORDER_COLOR: *out = 0xB0B0B0; return true;
    case LV_STYLE_BORDER_WIDTH: *out = 1; return true;
    case LV_STYLE_RADIUS: *out = 4; return true;
    // This padding of 3 and the border width of 1 are repeated as plain numbers in open_list's
    // frame height, so change them together.
    case LV_STYLE_PAD_TOP:
    case LV_STYLE_PAD_BOTTOM:
    case LV_STYLE_PAD_LEFT:
    case LV_STYLE_PAD_RIGHT: *out = 3; return true;
    case LV_STYLE_SHADOW_WIDTH: *out = 8; return true;
    case LV_STYLE_SHADOW_OPA: *out = LV_OPA_40; return true;
    case LV_STYLE_SHADOW_COLOR: *out = 0x808080; return true;
    case LV_STYLE_SHADOW_OFFSET_Y: *out = 2; return true;
    default: return false;
    }
}

// The list rows use this too, passing the dropdown and not the list, so a font set on the dropdown
// applies to both.
const lv_font_t * font_of(const lv_obj_t * dd)
{
    return get<zv_font_p>(dd, LV_PART_MAIN, LV_STYLE_TEXT_FONT);
}

void self_size(lv_obj_t * obj, int32_t * w, int32_t * h)
{
    *w = 0;
    *h = lv_font_get_line_height(font_of(obj));
}

void draw(lv_obj_t * obj, DrawCtx & c)
{
    DropdownData * d = data(obj);
    draw_obj_main(obj, c, LV_PART_MAIN, obj->coords);
    lv_area_t cb;
    content_box(obj, &cb);
    lv_color_t col = get<lv_color_t>(obj, LV_PART_MAIN, LV_STYLE_TEXT_COLOR);
    const lv_font_t * f = font_of(obj);
    int32_t lh = lv_font_get_line_height(f);
    // Centres one text line vertically: a content box 30 pixels high with a 14 pixel line starts
    // the text 8 pixels down.
    lv_area_t ta{cb.x1, cb.y1 + (area_h(cb) - lh) / 2, cb.x2 - kArrowW, cb.y2};
    DrawCtx t = c;
    // The text clip ends before the arrow, so a long option cannot run under it. Vertically it
    // spans the whole object, which lets glyphs reach into the padding.
    if(area_intersect(t.clip, c.clip, lv_area_t{cb.x1, obj->coords.y1, cb.x2 - kArrowW, obj->coords.y2})) {
        const std::string & s = d->sel < d->opts.size() ? d->opts[d->sel] : d->opts.front();
        draw_text(t, f, s.c_str(), ta, col, LV_OPA_COVER, LV_TEXT_ALIGN_LEFT, 0, 0);
    }
    // a small down arrow at the right
    float ax = float(cb.x2 - kArrowW / 2) + 0.5f, ay = float((cb.y1 + cb.y2) / 2) + 0.5f;
    // The two strokes meet at (ax, ay + 2), giving a V 8 pixels wide and 4 high.
    draw_line(c, ax - 4, ay - 2, ax, ay + 2, 2, col, LV_OPA_COVER, true, true);
    draw_line(c, ax, ay + 2, ax + 4, ay - 2, 2, col, LV_OPA_COVER, true, true);
}

// Options, font and text colour are read from the dropdown on each draw, so invalidating the list
// is enough to show a changed selection.
void list_draw(lv_obj_t * obj, DrawCtx & c)
{
    ListData * l = list_data(obj);
    draw_obj_main(obj, c, LV_PART_MAIN, obj->coords);
    DropdownData * d = data(l->dd);
    if(!d) return;
    lv_area_t cb;
    content_box(obj, &cb);
    DrawCtx t = c;
    // Rows are clipped to the content box, so a partly scrolled row does not paint over the border
    // or padding.
    if(!area_intersect(t.clip, c.clip, cb)) return;
    const lv_font_t * f = font_of(l->dd);
    lv_color_t col = get<lv_color_t>(l->dd, LV_PART_MAIN, LV_STYLE_TEXT_COLOR);
    // With scroll 30 and item_h 24, row 0 lies wholly above the box and row 1 starts 6 pixels
    // above it, showing its lower 18 pixels.
    int32_t y = cb.y1 - l->scroll;
    for(uint32_t i = 0; i < d->opts.size(); ++i, y += l->item_h) {
        // Rows run downwards, so the first one below the clip ends the loop, while those above it
        // are merely skipped.
        if(y > t.clip.y2) break;
        if(y + l->item_h <= t.clip.y1) continue;
        lv_area_t row{cb.x1, y, cb.x2, y + l->item_h - 1};
        // Painted before the text so that the highlight lies beneath it.
        if(i == d->sel) draw_obj_main(obj, t, LV_PART_SELECTED, row);
        lv_area_t ta{cb.x1 + kItemPad, y + kItemPad, cb.x2, y + l->item_h - 1};
        draw_text(t, f, d->opts[i].c_str(), ta, col, LV_OPA_COVER, LV_TEXT_ALIGN_LEFT, 0, 0);
    }
}

void close_list(lv_obj_t * dd)
{
    DropdownData * d = data(dd);
    if(!d || !d->list) return;
    lv_obj_t * list = d->list;
    // Cleared before the deletion, so the delete branch of list_event sees that this list is no
    // longer the current one and leaves the bookkeeping alone.
    d->list = nullptr;
    g_open.erase(std::remove(g_open.begin(), g_open.end(), dd), g_open.end());
    lv_obj_delete(list);
}

// Runs from process_pointer before the pressed event is sent. A press on the dropdown itself
// counts as inside: closing here would make the click that follows open the list again.
void press_outside(lv_obj_t * hit, lv_indev_t *)
{
    // Works on a copy because close_list erases from g_open during the loop.
    std::vector<lv_obj_t *> open = g_open;
    for(lv_obj_t * dd : open) {
        DropdownData * d = data(dd);
        if(!d || !d->list) continue;
        bool inside = false;
        // The hit object may be a descendant, so its parents are walked. A null hit leaves inside
        // false and closes the list.
        for(lv_obj_t * o = hit; o; o = o->parent)
            if(o == d->list || o == dd) inside = true;
        if(!inside) close_list(dd);
    }
}

void open_list(lv_obj_t * dd)
{
    DropdownData * d = data(dd);
    if(!d || d->list) return;
    lv_display_t * disp = obj_display(dd);
    lv_obj_t * top = lv_display_get_layer_top(disp);
    if(!top) return;
    // The position of the dropdown is read below, so pending layout has to be done first.
    layout_screen_of(dd);
    lv_obj_t * list = obj_create(&dropdown_list_class, top);
    auto * l = make<ListData>();
    list->ext.reset(l);
    // list_event does the scrolling itself through ListData::scroll.
    list->flags &= ~LV_OBJ_FLAG_SCROLLABLE;
    l->dd = dd;
    l->item_h = lv_font_get_line_height(font_of(dd)) + 2 * kItemPad;
    // Top and bottom together: padding 3 plus border 1 on each side, 8 pixels.
    int32_t frame = 2 * (3 + 1);
    int32_t total = l->item_h * int32_t(d->opts.size()) + frame;
    int32_t dh = lv_display_get_vertical_resolution(disp);
    const lv_area_t & a = dd->coords;
    // Coordinates are inclusive: on a display 240 high, a box ending at row 99 leaves rows 100 to
    // 239, which is 140 below.
    int32_t below = dh - a.y2 - 1, above = a.y1;
    int32_t y, h;
    // Below is preferred when everything fits there or when it has at least as much room as above.
    // A total of 200 with 140 below and 60 above opens below and scrolls.
    if(total <= below || below >= above) {
        h = std::min(total, below);
        y = a.y2 + 1;
    } else {
        h = std::min(total, above);
        y = a.y1 - h;
    }
    // Keeps one full row visible even where the free room is smaller than that.
    h = std::max(h, std::min(total, l->item_h + frame));
    // Ten rows of 24 plus the frame make 248; shown in 140 pixels, they leave 108 to scroll.
    l->max_scroll = std::max(0, total - h);
    // start with the selected option in view
    l->scroll = std::clamp(int32_t(d->sel) * l->item_h - (h - frame) / 2, 0, l->max_scroll);
    lv_obj_set_pos(list, a.x1, y);
    lv_obj_set_size(list, area_w(a), h);
    // the open list is laid out at once, so its place can be read right after opening
    layout_screen_of(list);
    d->list = list;
    g_open.push_back(dd);
    // The hook can stay set after closing, as press_outside has nothing to do when g_open is
    // empty.
    press_outside_hook = press_outside;
}

// A click toggles the list. Deletion of the dropdown must close it explicitly, because the list
// hangs under the top layer and not under the dropdown.
void event(lv_obj_t * obj, lv_event_t * e)
{
    lv_event_code_t code = lv_event_get_code(e);
    if(code == LV_EVENT_CLICKED) {
        DropdownData * d = data(obj);
        if(d->list) close_list(obj);
        else open_list(obj);
    } else if(code == LV_EVENT_DELETE) {
        close_list(obj);
    }
}

void list_event(lv_obj_t * obj, lv_event_t * e)
{
    ListData * l = list_data(obj);
    lv_event_code_t code = lv_event_get_code(e);
    // The device stored in the event comes first, then the active one; with neither, the point
    // stays at (0, 0).
    lv_indev_t * indev = e->indev ? e->indev : lv_indev_active();
    lv_point_t p{0, 0};
    if(indev) lv_indev_get_point(indev, &p);
    if(code == LV_EVENT_DELETE) {
        // deleted with its layer: forget it
        DropdownData * d = is_valid_obj(l->dd) ? data(l->dd) : nullptr;
        // False when close_list started the deletion, since it has already cleared d->list.
        if(d && d->list == obj) {
            d->list = nullptr;
            g_open.erase(std::remove(g_open.begin(), g_open.end(), l->dd), g_open.end());
        }
    } else if(code == LV_EVENT_PRESSED) {
        l->press_y = p.y;
        l->press_scroll = l->scroll;
        l->dragged = false;
    } else if(code == LV_EVENT_PRESSING) {
        int32_t dy = p.y - l->press_y;
        if(!l->dragged && std::abs(dy) > kDragThreshold) l->dragged = true;
        if(l->dragged && l->max_scroll > 0) {
            // The rows follow the finger: starting at scroll 54, a move 20 pixels down gives 34.
            int32_t s = std::clamp(l->press_scroll - dy, 0, l->max_scroll);
            if(s != l->scroll) {
                l->scroll = s;
                invalidate_obj(obj);
            }
        }
    } else if(code == LV_EVENT_CLICKED) {
        if(l->dragged) return;
        // Kept in a local because closing the list frees l.
        lv_obj_t * dd = l->dd;
        DropdownData * d = data(dd);
        if(!d) return;
        lv_area_t cb;
        content_box(obj, &cb);
        // Position within all rows, not just the visible ones: 10 pixels below the content top
        // with scroll 54 is 64, and with rows of 24 that is option 2.
        int32_t rel = p.y - cb.y1 + l->scroll;
        // Negative values must be refused before dividing, because -5 / 24 truncates to 0 and
        // would pick the first option.
        if(rel < 0 || l->item_h <= 0) return;
        uint32_t idx = uint32_t(rel / l->item_h);
        if(idx >= d->opts.size()) return;
        d->sel = idx;
        invalidate_obj(dd);
        close_list(dd); // deletes this list
        // Sent last, as a handler may delete the dropdown. It is also sent when the option picked
        // was already selected.
        send_event_indev(dd, LV_EVENT_VALUE_CHANGED, nullptr, indev);
    }
}

} // namespace

// The addresses of these two class records are what data() and list_data() compare against.
const ObjClass dropdown_class = {"dropdown", 150, LV_SIZE_CONTENT, true, theme, event, draw, self_size, nullptr};
const ObjClass dropdown_list_class = {"dropdown_list", 100, 100, true, list_theme, list_event, list_draw, nullptr,
                                     nullptr};

} // namespace lvgl

using namespace lvgl;

extern "C" {

lv_obj_t * lv_dropdown_create(lv_obj_t * parent)
{
    lv_obj_t * obj = obj_create(&dropdown_class, parent);
    auto * d = make<DropdownData>();
    d->options = "Option 1\nOption 2\nOption 3";
    split(d);
    obj->ext.reset(d);
    obj->flags &= ~LV_OBJ_FLAG_SCROLLABLE;
    return obj;
}

// Null is treated like an empty string and leaves one empty option. The selection returns to the
// first option without a value-changed event.
void lv_dropdown_set_options(lv_obj_t * obj, const char * options)
{
    DropdownData * d = data(obj);
    if(!d) return;
    d->options = options ? options : "";
    split(d);
    d->sel = 0;
    if(d->list) invalidate_obj(d->list);
    invalidate_obj(obj);
}

// The text is copied here as well, so the caller's buffer need not outlive the call.
void lv_dropdown_set_options_static(lv_obj_t * obj, const char * options)
{
    lv_dropdown_set_options(obj, options);
}

// Leaves one empty option, so the option count becomes 1 and not 0.
void lv_dropdown_clear_options(lv_obj_t * obj)
{
    lv_dropdown_set_options(obj, "");
}

// Clamps to the last option: with three options, 7 selects index 2. No value-changed event is
// sent, unlike a choice made in the list.
void lv_dropdown_set_selected(lv_obj_t * obj, uint32_t sel_opt)
{
    DropdownData * d = data(obj);
    if(!d) return;
    sel_opt = std::min<uint32_t>(sel_opt, uint32_t(d->opts.size() - 1));
    if(sel_opt == d->sel) return;
    d->sel = sel_opt;
    invalidate_obj(obj);
    if(d->list) invalidate_obj(d->list);
}

// The pointer refers to the dropdown's own string and holds only until the options change or the
// object is deleted.
const char * lv_dropdown_get_options(const lv_obj_t * obj)
{
    DropdownData * d = data(obj);
    return d ? d->options.c_str() : "";
}

uint32_t lv_dropdown_get_selected(const lv_obj_t * obj)
{
    DropdownData * d = data(obj);
    return d ? d->sel : 0;
}

uint32_t lv_dropdown_get_option_count(const lv_obj_t * obj)
{
    DropdownData * d = data(obj);
    return d ? uint32_t(d->opts.size()) : 0;
}

// Cuts the text to fit and terminates it: "Option 1" with a buf_size of 4 gives "Opt". The cut
// counts bytes, not characters. An object of another class gives an empty string.
void lv_dropdown_get_selected_str(const lv_obj_t * obj, char * buf, uint32_t buf_size)
{
    DropdownData * d = data(obj);
    if(!buf || buf_size == 0) return;
    buf[0] = 0;
    if(!d) return;
    const std::string & s = d->opts[d->sel];
    size_t n = std::min<size_t>(s.size(), buf_size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
}

// Takes the same path as a click on a closed box; opening an open list changes nothing.
void lv_dropdown_open(lv_obj_t * obj)
{
    open_list(obj);
}

void lv_dropdown_close(lv_obj_t * obj)
{
    close_list(obj);
}

bool lv_dropdown_is_open(lv_obj_t * obj)
{
    DropdownData * d = data(obj);
    return d && d->list;
}

// Null while closed. The list is deleted on closing, so the pointer should not be kept.
lv_obj_t * lv_dropdown_get_list(lv_obj_t * obj)
{
    DropdownData * d = data(obj);
    return d ? d->list : nullptr;
}

} // extern "C"
