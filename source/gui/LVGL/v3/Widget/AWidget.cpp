/*
 * Moves and resizes the widget's LVGL object, recording the new values only when there is a root
 * to apply them to.
 */
#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace GUI::V3 {

void AWidget::setPosition(int newX, int newY) {
    if (!root) return;
    lv_obj_set_pos(root, newX, newY);
    x = newX;
    y = newY;
}

void AWidget::setSize(int newWidth, int newHeight) {
    if (!root) return;
    lv_obj_set_size(root, newWidth, newHeight);
    width = newWidth;
    height = newHeight;
}

} // namespace GUI::V3
