/*
 * Builds a clickable box with a centred "+" and passes a click through onClicked to the owner's
 * onClick, if one is set.
 */
#include "gui/LVGL/v3/Widget/AddElementWidget.hpp"

#include "gui/LVGL/v3/Widget/BoxStyle.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"

namespace GUI::V3 {

AddElementWidget::~AddElementWidget()
{
    deleteRoot();
}

void AddElementWidget::init(lv_obj_t* parent)
{
    holdRoot(lv_obj_create(parent));
    styleFlatBox(root, 0xE0E0E0, 0x808080);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(root, LV_OBJ_FLAG_CLICKABLE);

    lv_obj_t* plus = lv_label_create(root);
    lv_label_set_text(plus, "+");
    lv_obj_set_style_text_font(plus, FontManager::medium(), LV_PART_MAIN);
    lv_obj_set_style_text_color(plus, lv_color_hex(0x505050), LV_PART_MAIN);
    lv_obj_center(plus);

    // The callback needs no link of its own: the destructor deletes root, and the callback with
    // it, before this widget is gone.
    lv_obj_add_event_cb(root, onClicked, LV_EVENT_CLICKED, this);
}

void AddElementWidget::update() {}

void AddElementWidget::onClicked(lv_event_t* e)
{
    auto* self = static_cast<AddElementWidget*>(lv_event_get_user_data(e));
    if (self && self->onClick) self->onClick();
}

}  // namespace GUI::V3
