#pragma once
// The "Div" stepper: a caption, the value in a box, and "-" and "+" buttons
// for a step count 0..16. Every button click calls onValueChanged, also at a
// bound; setValue never does. GUI thread only.

#include <functional>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace GUI::V3 {

class Incrementer : public AWidget {
public:
    static constexpr int minValue = 0;
    static constexpr int maxValue = 16;

    Incrementer() = default;
    ~Incrementer() override;
    Incrementer(const Incrementer&) = delete;
    Incrementer& operator=(const Incrementer&) = delete;

    void init(lv_obj_t* parent) override;
    // lays the parts out again when the root's size changed
    void update() override;
    void applyLayout();

    void setValue(int value);
    int getValue() const { return value; }
    // An integer subject holding the last written value; initialised on the first call.
    lv_subject_t* getSubject();

    lv_obj_t* getValueLabel() const { return valueLabel; }
    lv_obj_t* getMinusButton() const { return minusButton; }
    lv_obj_t* getPlusButton() const { return plusButton; }
    lv_obj_t* getCaption() const { return caption; }
    lv_obj_t* getValueBox() const { return valueBox; }

    std::function<void(int)> onValueChanged;

private:
    static void onMinusClicked(lv_event_t* e);
    static void onPlusClicked(lv_event_t* e);
    void write(int v);
    void step(int delta);

    lv_subject_t valueSubject{};
    bool subjectReady = false;
    lv_obj_t* caption = nullptr;
    lv_obj_t* valueBox = nullptr;
    lv_obj_t* valueLabel = nullptr;
    lv_obj_t* minusButton = nullptr;
    lv_obj_t* plusButton = nullptr;
    int lastWidth = -1;
    int lastHeight = -1;
    int value = 4;
    int writtenValue = 0;
};

}  // namespace GUI::V3
