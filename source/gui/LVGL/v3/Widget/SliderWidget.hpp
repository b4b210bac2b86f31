#pragma once
// An integer slider in a transparent container; horizontal or vertical, can be
// disabled. Only the user's move calls the value callback. GUI thread only.

#include <functional>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"
#include "gui/LVGL/v3/Widget/SliderOrientation.hpp"

namespace GUI::V3 {

class SliderWidget : public AWidget {
public:
    SliderWidget() = default;
    ~SliderWidget() override;
    SliderWidget(const SliderWidget&) = delete;
    SliderWidget& operator=(const SliderWidget&) = delete;

    void init(lv_obj_t* parent) override;
    // sizes the knob to the track
    void update() override;
    void applyLayout();

    void setOrientation(SliderOrientation orientation);
    // once built, clamps the value into the new range
    void setRange(int min, int max);
    void setValue(int value);
    int getValue() const { return value; }
    void setOnValueChanged(std::function<void(int)> callback);
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled; }
    void refreshEnabledStyle();

    lv_obj_t* getSlider() const { return slider; }

private:
    static void onSliderChanged(lv_event_t* e);
    int clamped(int v) const;

    lv_obj_t* slider = nullptr;
    std::function<void(int)> valueCallback;
    SliderOrientation orientation = SliderOrientation::Horizontal;
    int min = 0;
    int max = 100;
    int value = 0;
    bool enabled = true;
};

}  // namespace GUI::V3
