/*
 * Moves, sizes, holds and deletes a widget's root object, with x, y, width and height recording
 * what the setters last applied.
 */
#include "gui/LVGL/v3/Widget/AWidget.hpp"

#include <utility>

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

void AWidget::holdRoot(lv_obj_t* obj, std::function<void()> gone) { links.hold(root, obj, std::move(gone)); }

// root is null afterwards, so a second call deletes nothing.
void AWidget::deleteRoot() {
    links.release();
    if (root) lv_obj_delete(root);
    root = nullptr;
}

} // namespace GUI::V3
