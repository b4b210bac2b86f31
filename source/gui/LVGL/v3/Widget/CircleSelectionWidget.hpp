#pragma once
// One slot of the circle column: a rhythm circle's number in its colour with
// an "x" that deletes it, or (add mode) the "+" slot that adds a circle.
// GUI thread only.

#include <functional>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace GUI::V3 {

class ButtonWidget;

class CircleSelectionWidget : public AWidget {
public:
    CircleSelectionWidget() = default;
    ~CircleSelectionWidget() override;

    void init(lv_obj_t* parent) override;
    void update() override {}

    // 1..4: number, colour and row; anything else is reported and ignored.
    void setCircleInfo(int n);
    void setCircleSelected(bool selected);
    void hideButton(bool hidden);
    void initAddButton();
    // Row 1 is the top.
    void setAddButton(int row);
    // Height of one row (the slot's height); rows are stacked from the top.
    void setRowHeight(int h);
    int getRowHeight() const { return rowHeight; }

    int circleNumber = 0;
    std::function<void(unsigned long)> onSelect;
    std::function<void()> onDelete;

    lv_obj_t* getIndicator() const { return indicator; }
    lv_obj_t* getColorBar() const { return colorBar; }
    lv_obj_t* getNumberLabel() const { return numberLabel; }
    ButtonWidget* getDeleteButton() const { return deleteButton; }
    bool isAddMode() const { return addMode; }

private:
    static void onClicked(lv_event_t* e);
    static void onSizeChanged(lv_event_t* e);
    void applySelectedLook();
    void raiseDeleteButton();

    lv_obj_t* indicator = nullptr;
    lv_obj_t* colorBar = nullptr;
    lv_obj_t* numberLabel = nullptr;
    ButtonWidget* deleteButton = nullptr;
    bool addMode = false;
    bool selected = false;
    int row = 0;
    int rowHeight = 0;
    int indicatorWidth = 0;
    int barWidth = 4;
};

}  // namespace GUI::V3
