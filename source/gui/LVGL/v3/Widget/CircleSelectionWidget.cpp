/*
 * Draws one slot as a button holding an indicator block, a colour bar, a number and an "x", and
 * moves these parts to show whether it is selected. setCircleInfo gives the slot its number,
 * colour and row, whereas initAddButton turns it into the "+" slot and setAddButton sets the row
 * for that. Clicks on the slot reach onSelect and clicks on the "x" reach onDelete. Both a
 * selection and a change of width lead to applySelectedLook, which works from the laid-out width.
 * init comes first, since it creates the objects and sets the row height.
 */
#include "gui/LVGL/v3/Widget/BoxStyle.hpp"
#include "gui/LVGL/v3/Widget/CircleSelectionWidget.hpp"

#include <iostream>
#include <string>

#include "gui/LVGL/v3/Widget/ButtonWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

// The block takes no clicks itself, so a press on it goes to the slot underneath and still reaches
// onClicked.
lv_obj_t* plainBlock(lv_obj_t* parent, int32_t w, int32_t h, int32_t x, int32_t y, uint32_t color) {
    lv_obj_t* o = lv_obj_create(parent);
    lv_obj_set_size(o, w, h);
    lv_obj_set_pos(o, x, y);
    styleFlatBox(o, color, 0, 0);
    lv_obj_remove_flag(o, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_remove_flag(o, LV_OBJ_FLAG_CLICKABLE);
    return o;
}

}  // namespace

// The slot's own objects stay with their parent; its callbacks on them go.
CircleSelectionWidget::~CircleSelectionWidget() {
    links.release();
    delete deleteButton;
}

void CircleSelectionWidget::init(lv_obj_t* parent) {
    rowHeight = Theme::BTN_CIRC_H;
    indicatorWidth = Theme::BTN_CIRC_W / 3;
    holdRoot(lv_button_create(parent), [this] { indicator = colorBar = numberLabel = nullptr; });
    lv_obj_set_size(root, lv_pct(100), Theme::BTN_CIRC_H);
    lv_obj_set_pos(root, 0, 0);
    styleFlatBox(root, 0xF0F0F0, 0xB0B0B0, 1);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_style_shadow_width(root, 0, 0);
    links.addEventCb(root, onClicked, LV_EVENT_CLICKED, this);
    // The slot's width comes from the column's layout: keep the selected look at the edge.
    links.addEventCb(root, onSizeChanged, LV_EVENT_SIZE_CHANGED, this);

    deleteButton = new ButtonWidget();
    deleteButton->init(root);
    deleteButton->setButtonSize(16, 16);
    deleteButton->setText("x");
    // At 8 px the font's "x" comes out as a grey blot; the small font keeps it an x.
    deleteButton->setFont(FontManager::small());
    deleteButton->setStyle(0xA7001B, 0x808080, 0xFFFFFF, 1, 2);
    deleteButton->setPosition(Theme::BTN_CIRC_W - 18, 2);
    deleteButton->setOnClick([this]() {
        if (onDelete) onDelete();
    });
    raiseDeleteButton();

    indicator = plainBlock(root, indicatorWidth, Theme::BTN_CIRC_H, 0, 0, 0x3C3C3C);
    // The bar is centred in the indicator with 5 px free above and below: a BTN_CIRC_W of 72 gives
    // an indicator 24 wide and x = 72 / 6 - 2 = 10.
    colorBar = plainBlock(root, barWidth, Theme::BTN_CIRC_H - 10, Theme::BTN_CIRC_W / 6 - 2, 5, 0xAD1F95);

    numberLabel = lv_label_create(root);
    lv_label_set_text(numberLabel, "1");
    lv_obj_set_style_text_font(numberLabel, FontManager::large(), 0);
    lv_obj_set_style_text_color(numberLabel, lv_color_hex(0xAD1F95), 0);
    lv_obj_align(numberLabel, LV_ALIGN_CENTER, 4, 0);
}

void CircleSelectionWidget::onClicked(lv_event_t* e) {
    auto* self = static_cast<CircleSelectionWidget*>(lv_event_get_user_data(e));
    if (!self) return;
    // Marks only this slot; no other slot is cleared here. onSelect gets a zero-based index, so
    // circle 3 passes 2.
    if (!self->addMode) self->setCircleSelected(true);
    // An add slot without a number passes the all-ones value; its owner ignores it.
    if (self->onSelect) self->onSelect(static_cast<unsigned long>(self->circleNumber - 1));
}

void CircleSelectionWidget::setCircleInfo(int n) {
    if (n < 1 || n > 4) {
        std::cerr << "Invalid circle number: " << n << std::endl;
        return;
    }
    circleNumber = n;
    const uint32_t c = Theme::CIRCLE_COLORS[n - 1];
    if (colorBar) lv_obj_set_style_bg_color(colorBar, lv_color_hex(c), 0);
    if (numberLabel) {
        lv_label_set_text(numberLabel, std::to_string(n).c_str());
        lv_obj_set_style_text_color(numberLabel, lv_color_hex(c), 0);
    }
    // Circle 3 goes to row 2, so with rows of 40 px its y is 80.
    row = n - 1;
    if (root) lv_obj_set_pos(root, 0, rowHeight * row);
}

void CircleSelectionWidget::setCircleSelected(bool isSelected) {
    selected = isSelected;
    if (!root) return;
    // The width is a percentage of the parent's and may be out of date until LVGL has done its
    // layout; applySelectedLook reads it.
    lv_obj_update_layout(root);
    applySelectedLook();
}

void CircleSelectionWidget::onSizeChanged(lv_event_t* e) {
    auto* self = static_cast<CircleSelectionWidget*>(lv_event_get_user_data(e));
    // An add slot is left alone, since its "+" stays centred and its other parts are hidden.
    if (self && !self->addMode) self->applySelectedLook();
}

void CircleSelectionWidget::applySelectedLook() {
    if (!root || !indicator || !colorBar || !numberLabel) return;
    const int32_t W = lv_obj_get_width(root);
    const int32_t w1 = indicatorWidth;
    const int32_t w2 = barWidth;
    // 18 px from the right edge in both looks: (54, 2) in a 72 px column.
    if (deleteButton) deleteButton->setPosition(W - 18, 2);
    // With W = 72, w1 = 24 and w2 = 4, the selected look puts the indicator at 48 and the bar at
    // 58; the other look has 0 and 10. The number shifts 10 px away from the indicator.
    if (selected) {
        lv_obj_set_pos(indicator, W - w1, 0);
        lv_obj_set_pos(colorBar, (W - w1) + (w1 - w2) / 2, 5);
        lv_obj_align(numberLabel, LV_ALIGN_CENTER, -10, 0);
    } else {
        lv_obj_set_pos(indicator, 0, 0);
        lv_obj_set_pos(colorBar, (w1 - w2) / 2, 5);
        lv_obj_align(numberLabel, LV_ALIGN_CENTER, 10, 0);
    }
    raiseDeleteButton();
}

// Hides or shows the whole slot, not just its "x".
void CircleSelectionWidget::hideButton(bool hidden) {
    if (!root) return;
    if (hidden)
        lv_obj_add_flag(root, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_remove_flag(root, LV_OBJ_FLAG_HIDDEN);
}

// Does nothing before init. No method sets addMode back to false, so the slot stays an add slot.
void CircleSelectionWidget::initAddButton() {
    if (!root) return;
    lv_obj_remove_flag(root, LV_OBJ_FLAG_HIDDEN);
    lv_obj_set_style_bg_color(root, lv_color_hex(0xCCCCCC), 0);
    if (indicator) lv_obj_add_flag(indicator, LV_OBJ_FLAG_HIDDEN);
    if (colorBar) lv_obj_add_flag(colorBar, LV_OBJ_FLAG_HIDDEN);
    if (deleteButton && deleteButton->root) lv_obj_add_flag(deleteButton->root, LV_OBJ_FLAG_HIDDEN);
    if (numberLabel) {
        lv_label_set_text(numberLabel, "+");
        lv_obj_set_style_text_font(numberLabel, FontManager::large(), 0);
        lv_obj_set_style_text_color(numberLabel, lv_color_hex(0x808080), 0);
        lv_obj_align(numberLabel, LV_ALIGN_CENTER, 0, 0);
    }
    addMode = true;
}

void CircleSelectionWidget::setAddButton(int r) {
    row = r - 1;
    if (root) lv_obj_set_pos(root, 0, row * rowHeight);
}

void CircleSelectionWidget::setRowHeight(int h) {
    // The bar is h - 10 high, so h must be above 10. init sets the height to BTN_CIRC_H, so a
    // value given before it is lost.
    if (h <= 10 || h == rowHeight) return;
    rowHeight = h;
    if (!root) return;
    lv_obj_set_height(root, h);
    lv_obj_set_pos(root, 0, row * h);
    if (indicator) lv_obj_set_height(indicator, h);
    if (colorBar) lv_obj_set_height(colorBar, h - 10);
}

// LVGL draws later children on top; as the last child the "x" stays visible over the indicator,
// which shares the right edge in the selected look.
void CircleSelectionWidget::raiseDeleteButton() {
    if (!deleteButton || !deleteButton->root) return;
    lv_obj_t* parent = lv_obj_get_parent(deleteButton->root);
    if (parent) lv_obj_move_to_index(deleteButton->root, static_cast<int32_t>(lv_obj_get_child_count(parent)) - 1);
}

}  // namespace GUI::V3
