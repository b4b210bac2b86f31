#pragma once
// Envelope panel of the instrument screen: a framed box titled "ADSR Envelope"
// with a drawing of the envelope and four knobs. Holds four integers: attack,
// decay and release 0..200, sustain 0..100; the owner gives them their units.
// GUI thread only.

#include <array>
#include <functional>
#include <string>

#include <lvgl.h>

#include "gui/LVGL/v3/Screen/AComponent.hpp"

namespace GUI::V3 {

class PotentiometerWidget;

class ADSRComponent : public AComponent {
public:
    static constexpr int maxTime = 200;
    static constexpr int maxSustain = 100;

    ADSRComponent() = default;
    ~ADSRComponent() override;
    ADSRComponent(const ADSRComponent&) = delete;
    ADSRComponent& operator=(const ADSRComponent&) = delete;

    void init(lv_obj_t* parent) override;
    void update() override;

    // Clamps, stores, sets the four knobs and redraws; never calls onChange.
    // Only after init.
    void setValues(int attack, int decay, int sustain, int release);
    // Recomputes the polyline from the values and the box's size.
    void redrawEnvelope();
    // Replaces the "ADSR Envelope" title (after init); an empty text keeps it.
    void setTitle(const std::string& text);

    int getAttack() const { return attack; }
    int getDecay() const { return decay; }
    int getSustain() const { return sustain; }
    int getRelease() const { return release; }
    lv_obj_t* getTitle() const { return title; }
    lv_obj_t* getEnvelopeBox() const { return envelopeBox; }
    lv_obj_t* getEnvelopeLine() const { return envelopeLine; }
    const std::array<lv_point_precise_t, 5>& getEnvelopePoints() const { return envelopePoints; }

    // Called with the four values after every knob change.
    std::function<void(int, int, int, int)> onChange;

private:
    void onKnobChanged(int& field, double value);

    lv_obj_t* title = nullptr;
    lv_obj_t* envelopeBox = nullptr;
    lv_obj_t* envelopeLine = nullptr;
    std::array<lv_point_precise_t, 5> envelopePoints{};
    int attack = 32;
    int decay = 50;
    int sustain = 80;
    int release = 45;
};

}  // namespace GUI::V3
