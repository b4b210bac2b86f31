/*
 * Shows a list of strings in an LVGL dropdown and reports the user's choice with its index and
 * text. items and selectedIndex are the widget's own record: the setters store there first, then
 * pass the values to LVGL, or mark them as pending until init applies them. A choice goes the
 * other way, from LVGL through onDropdownEvent into selectedIndex and then to the callback.
 */
#include "gui/LVGL/v3/Widget/DropdownWidget.hpp"

#include <algorithm>
#include <utility>

#include "gui/LVGL/v3/utils/FontManager.hpp"

namespace GUI::V3 {

// Two items A and B become "A\nB"; an empty list gives an empty string.
std::string buildOptionsString(const std::vector<std::string>& items)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += '\n';
        out += items[i];
    }
    return out;
}

DropdownWidget::~DropdownWidget()
{
    // the dropdown and its caption stay with the parent; only the link back to this widget goes
    links.release();
    root = nullptr;
    caption = nullptr;
}

void DropdownWidget::init(lv_obj_t* parent)
{
    holdRoot(lv_dropdown_create(parent));
    lv_obj_set_size(root, 120, 28);
    lv_obj_set_pos(root, 0, 0);
    lv_obj_set_style_bg_color(root, lv_color_hex(0xF0F0F0), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(root, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_border_width(root, 1, LV_PART_MAIN);
    lv_obj_set_style_border_color(root, lv_color_hex(0xB0B0B0), LV_PART_MAIN);
    lv_obj_set_style_radius(root, 4, LV_PART_MAIN);
    lv_obj_set_style_pad_left(root, 8, LV_PART_MAIN);
    lv_obj_set_style_pad_right(root, 8, LV_PART_MAIN);
    lv_obj_set_style_text_font(root, FontManager::small(), LV_PART_MAIN);
    lv_obj_set_style_text_color(root, lv_color_hex(0x505050), LV_PART_MAIN);

    links.addEventCb(root, onDropdownEvent, LV_EVENT_VALUE_CHANGED, this);

    // The caption is a sibling of the dropdown, not a child, so it needs a hold of its own.
    links.hold(caption, lv_label_create(parent));
    lv_label_set_text(caption, "");

    if (itemsPending) applyItems();
    if (labelPending) applyLabel();
}

void DropdownWidget::setItems(const std::vector<std::string>& newItems, unsigned short selected)
{
    items = newItems;
    // The empty case is handled apart because size() - 1 would wrap round at zero. With 3 items, a
    // selected of 7 becomes 2.
    selectedIndex = items.empty() ? 0 : std::min<unsigned short>(selected, items.size() - 1);
    if (!root) {
        itemsPending = true;
        return;
    }
    applyItems();
}

void DropdownWidget::applyItems()
{
    itemsPending = false;
    lv_dropdown_set_options(root, buildOptionsString(items).c_str());
    // Setting the options puts LVGL back on the first one, so the selection has to follow.
    if (!items.empty()) lv_dropdown_set_selected(root, selectedIndex);
}

void DropdownWidget::setSelectedIndex(unsigned short index)
{
    if (items.empty()) {
        selectedIndex = 0;
        return;
    }
    selectedIndex = std::min<unsigned short>(index, items.size() - 1);
    // Without root the items flag is reused, since applyItems writes both the options and the
    // selection.
    if (root) lv_dropdown_set_selected(root, selectedIndex);
    else itemsPending = true;
}

void DropdownWidget::setOnValueChanged(ValueCallback callback)
{
    valueCallback = std::move(callback);
}

void DropdownWidget::setLabel(const std::string& text, LabelPosition position)
{
    captionText = text;
    captionPosition = position;
    if (!caption) {
        labelPending = true;
        return;
    }
    applyLabel();
}

// The alignment is worked out once, from the sizes and the dropdown's position at this moment, so
// a dropdown moved later leaves its caption behind until setLabel is called again.
void DropdownWidget::applyLabel()
{
    labelPending = false;
    lv_label_set_text(caption, captionText.c_str());
    lv_obj_set_style_text_font(caption, FontManager::small(), LV_PART_MAIN);
    lv_obj_set_style_text_color(caption, lv_color_hex(0x505050), LV_PART_MAIN);
    switch (captionPosition) {
    case LabelPosition::Left: lv_obj_align_to(caption, root, LV_ALIGN_LEFT_MID, 0, 30); break;
    case LabelPosition::Right: lv_obj_align_to(caption, root, LV_ALIGN_RIGHT_MID, 0, 30); break;
    case LabelPosition::Top: lv_obj_align_to(caption, root, LV_ALIGN_TOP_MID, 0, -30); break;
    case LabelPosition::Bottom: lv_obj_align_to(caption, root, LV_ALIGN_BOTTOM_MID, 0, 30); break;
    default: break;
    }
}

void DropdownWidget::onDropdownEvent(lv_event_t* e)
{
    auto* self = static_cast<DropdownWidget*>(lv_event_get_user_data(e));
    if (!self || !self->root || self->items.empty()) return;
    uint32_t chosen = lv_dropdown_get_selected(self->root);
    // the LVGL list may hold more options than the items
    auto index = static_cast<unsigned short>(std::min<uint32_t>(chosen, self->items.size() - 1));
    // Stored before the callback runs, so getSelectedIndex already gives the new choice there.
    self->selectedIndex = index;
    if (self->valueCallback) self->valueCallback(index, self->items[index]);
}

}  // namespace GUI::V3
