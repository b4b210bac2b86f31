// Label: copied text, content size from the font, '\n' lines, per-line alignment.
#include "lv_private.hpp"

#include <cstdarg>

namespace lvgl {
namespace {

// Implements the label widget, whose text and long mode live in a LabelData stored in the object's
// ext. The setters change that data, then request a redraw and a layout. The layout asks
// label_self_size for the text's dimensions, and label_draw later paints the same text with the
// same font, spacing and wrapping rule, so the two have to stay in step.
struct LabelData : WidgetData {
    std::string text = "Text";
    lv_label_long_mode_t mode = LV_LABEL_LONG_WRAP;
};

// Comparing the class pointer is what justifies the static_cast. Null, or an object of another
// class, gives null, which the callers below check.
LabelData * data(const lv_obj_t * obj)
{
    return obj && obj->cls == &label_class ? static_cast<LabelData *>(obj->ext.get()) : nullptr;
}

void label_self_size(lv_obj_t * obj, int32_t * w, int32_t * h)
{
    LabelData * d = data(obj);
    // On entry *w holds the available width. Just the wrap mode breaks lines at it; in other modes
    // the text is measured as if the width were unlimited.
    int32_t wrap = d && d->mode == LV_LABEL_LONG_WRAP ? *w : LV_COORD_MAX;
    text_size(get<zv_font_p>(obj, LV_PART_MAIN, LV_STYLE_TEXT_FONT), d ? d->text.c_str() : "",
              get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_TEXT_LETTER_SPACE),
              get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_TEXT_LINE_SPACE), w, h, wrap);
}

void label_draw(lv_obj_t * obj, DrawCtx & c)
{
    draw_obj_main(obj, c, LV_PART_MAIN, obj->coords);
    LabelData * d = data(obj);
    if(!d || d->text.empty()) return;
    lv_area_t cb;
    content_box(obj, &cb);
    // Works on a copy, so narrowing the clip does not leak into the caller's context. The clip is
    // the object's full area, so long text may run into the padding but not beyond the object.
    DrawCtx t = c;
    if(!area_intersect(t.clip, c.clip, obj->coords)) return;
    lv_opa_t o = opa_mix(get<uint8_t>(obj, LV_PART_MAIN, LV_STYLE_TEXT_OPA), 255);
    draw_text(t, get<zv_font_p>(obj, LV_PART_MAIN, LV_STYLE_TEXT_FONT), d->text.c_str(), cb,
              get<lv_color_t>(obj, LV_PART_MAIN, LV_STYLE_TEXT_COLOR), o,
              get<uint8_t>(obj, LV_PART_MAIN, LV_STYLE_TEXT_ALIGN),
              get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_TEXT_LETTER_SPACE),
              get<int32_t>(obj, LV_PART_MAIN, LV_STYLE_TEXT_LINE_SPACE),
              d->mode == LV_LABEL_LONG_WRAP ? area_w(cb) : LV_COORD_MAX);
}

} // namespace

const ObjClass label_class = {"label", LV_SIZE_CONTENT, LV_SIZE_CONTENT, false, nullptr, nullptr, label_draw,
                              label_self_size, nullptr};

} // namespace lvgl

using namespace lvgl;

extern "C" {

lv_obj_t * lv_label_create(lv_obj_t * parent)
{
    lv_obj_t * obj = obj_create(&label_class, parent);
    obj->ext.reset(make<LabelData>());
    obj->flags &= ~(LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE);
    return obj;
}

void lv_label_set_text(lv_obj_t * obj, const char * text)
{
    LabelData * d = data(obj);
    if(!d) return;
    // Setting equal text costs neither a redraw nor a layout. A null text keeps the stored one but
    // still refreshes the label.
    if(text && d->text == text) return;
    if(text) d->text = text;
    invalidate_obj(obj);
    mark_layout_dirty();
}

void lv_label_set_text_static(lv_obj_t * obj, const char * text)
{
    lv_label_set_text(obj, text);
}

void lv_label_set_text_fmt(lv_obj_t * obj, const char * fmt, ...)
{
    if(!fmt) return;
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf only measures and uses up ap, so the second pass needs its own copy.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s;
    if(n > 0) {
        // One extra byte for the terminator, trimmed again below: "%d" with 42 gives n = 2, a
        // buffer of 3 and a final size of 2. With n of zero or less the label text becomes empty.
        s.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(s.data(), s.size(), fmt, ap2);
        s.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    lv_label_set_text(obj, s.c_str());
}

void lv_label_set_long_mode(lv_obj_t * obj, lv_label_long_mode_t long_mode)
{
    LabelData * d = data(obj);
    if(!d || d->mode == long_mode) return;
    d->mode = long_mode;
    invalidate_obj(obj);
    mark_layout_dirty();
}

lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t * obj)
{
    LabelData * d = data(obj);
    return d ? d->mode : LV_LABEL_LONG_WRAP;
}

// Points into the label's own string, so it may dangle after the next text change.
char * lv_label_get_text(const lv_obj_t * obj)
{
    LabelData * d = data(obj);
    return d ? d->text.data() : nullptr;
}

} // extern "C"
