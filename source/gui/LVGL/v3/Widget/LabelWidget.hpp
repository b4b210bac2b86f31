#pragma once
// A text placed at a position; its root is the LVGL label itself. GUI thread only.

#include <string>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace GUI::V3 {

class LabelWidget : public AWidget {
public:
    LabelWidget() = default;
    ~LabelWidget() override;
    LabelWidget(const LabelWidget&) = delete;
    LabelWidget& operator=(const LabelWidget&) = delete;

    void init(lv_obj_t* parent) override;
    void update() override {}

    // Does nothing before init.
    void setText(const std::string& text, int x, int y, const lv_font_t* font, lv_color_t color);
};

}  // namespace GUI::V3
