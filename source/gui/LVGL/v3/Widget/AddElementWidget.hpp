#pragma once
// A "+" box; a click calls onClick. The owner sizes it after init. GUI thread only.

#include <functional>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace GUI::V3 {

class AddElementWidget : public AWidget {
public:
    AddElementWidget() = default;
    ~AddElementWidget() override;
    AddElementWidget(const AddElementWidget&) = delete;
    AddElementWidget& operator=(const AddElementWidget&) = delete;

    void init(lv_obj_t* parent) override;
    // nothing: LVGL redraws the box when its look changes
    void update() override;

    std::function<void()> onClick;

private:
    static void onClicked(lv_event_t* e);
};

}  // namespace GUI::V3
