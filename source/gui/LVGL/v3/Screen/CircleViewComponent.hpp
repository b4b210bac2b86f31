#pragma once
// The large panel of the sequencer screen: the selected track's rhythm rings
// with the turning playhead, and the tempo caption and slider (30..240).
// Moving the slider sets the project's tempo and sends "set_bpm"; init sends
// the project's tempo once. GUI thread only.

#include <lvgl.h>

#include "gui/LVGL/v3/Screen/AComponent.hpp"

namespace GUI::V3 {

class PolyCircleWidget;
class PlayheadWidget;
class SliderWidget;

class CircleViewComponent : public AComponent {
public:
    CircleViewComponent() = default;
    ~CircleViewComponent() override;

    void init(lv_obj_t* parent) override;
    void update() override;

    lv_observer_t* circleObserver = nullptr;
    lv_observer_t* patternObserver = nullptr;
    lv_observer_t* trackObserver = nullptr;

    PolyCircleWidget* getRings() const { return rings; }
    PlayheadWidget* getPlayhead() const { return playhead; }
    SliderWidget* getTempoSlider() const { return tempoSlider; }
    lv_obj_t* getTempoCaption() const { return tempoCaption; }

private:
    static void onSelectionSubject(lv_observer_t* o, lv_subject_t* s);
    void onTempoChanged(int bpm);

    PolyCircleWidget* rings = nullptr;
    PlayheadWidget* playhead = nullptr;
    SliderWidget* tempoSlider = nullptr;
    lv_obj_t* tempoCaption = nullptr;
};

}  // namespace GUI::V3
