#pragma once
// A round knob over a range of doubles, turned by dragging up (150 px cover the
// whole range) and down; a marker on a 280 degree sweep shows the value, a name
// label sits under the knob. Every change of the value by more than 1e-9 calls
// the value callback, programmatic ones included. The knob and its label belong
// to the parent object; the widget unhooks itself from them when it goes, and
// forgets them when LVGL deletes them first. GUI thread only.

#include <functional>
#include <string>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace GUI::V3 {

class PotentiometerWidget : public AWidget {
public:
    PotentiometerWidget() = default;
    ~PotentiometerWidget() override;
    PotentiometerWidget(const PotentiometerWidget&) = delete;
    PotentiometerWidget& operator=(const PotentiometerWidget&) = delete;

    void init(lv_obj_t* parent) override;
    void update() override {}

    void setValue(double value);
    double getValue() const { return value; }
    // min may be greater than max: a reversed knob
    void setMinMax(double min, double max);
    // knob diameter; ignored before init
    void setSize(int size);
    // ignored before init
    void setPosition(int x, int y);
    void setName(const std::string& name);
    void setOnValueChanged(std::function<void(double)> callback);

    lv_obj_t* getMarker() const { return marker; }
    lv_obj_t* getNameLabel() const { return nameLabel; }

private:
    static void onPotEvent(lv_event_t* e);
    double clampToRange(double v) const;
    // stores v, places the marker, calls back when it moved
    void commit(double v);
    void updateMarkerFromValue();
    void sizeMarker();
    void alignName();

    lv_obj_t* marker = nullptr;
    lv_obj_t* nameLabel = nullptr;
    std::function<void(double)> valueCallback;
    double value = 0.0;
    double min = 0.0;
    double max = 127.0;
    int size = 50;
    bool dragging = false;
    int dragStartY = 0;
    double dragStartValue = 0.0;
};

}  // namespace GUI::V3
