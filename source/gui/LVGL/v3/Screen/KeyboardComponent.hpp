#pragma once
// The note keyboard: edits the one selected step's note. Two octaves of keys
// set its MIDI note, "Duration" and "Velocity" sliders its length and
// loudness, the "Octave" slider picks the octaves shown. Each edit goes into
// the project and then out as "NoteUpdated". Without a selected note every
// control is disabled. GUI thread only.

#include <cstdint>
#include <vector>

#include <lvgl.h>

#include "gui/LVGL/v3/Screen/AComponent.hpp"

namespace GUI::V3 {

class NoteKeyWidget;
class SliderWidget;

class KeyboardComponent : public AComponent {
public:
    static constexpr int32_t kWhiteOffsets[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int32_t kBlackOffsets[5] = {1, 3, 6, 8, 10};
    static constexpr int32_t kBlackAfterWhite[5] = {0, 1, 3, 4, 5};
    static constexpr uint8_t kDurationSteps[5] = {1, 2, 4, 8, 16};

    KeyboardComponent() = default;
    ~KeyboardComponent() override;

    void init(lv_obj_t* parent) override;
    void update() override {}

    void buildKeyboard(lv_obj_t* parent, int x, int y, int width, int height);
    void rebuildKeyboard();
    void updateOctaveLabel();
    void setSlidersEnabled(bool enabled);
    void refreshFromSelection(bool followOctave);
    static void selectionChangedCB(lv_observer_t* o, lv_subject_t* s);
    void onKeyPressed(uint8_t midi);
    void onDurationChanged(int position);
    void onVelocityChanged(int value);
    void sendNoteUpdate();

    SliderWidget* octaveSlider = nullptr;
    SliderWidget* durationSlider = nullptr;
    SliderWidget* velocitySlider = nullptr;
    lv_obj_t* octaveLabel = nullptr;
    lv_obj_t* durationLabel = nullptr;
    lv_obj_t* velocityLabel = nullptr;
    std::vector<NoteKeyWidget*> whiteKeys;
    std::vector<NoteKeyWidget*> blackKeys;
    int octave = 3;
    int selectedMidi = -1;
    lv_obj_t* keysParent = nullptr;
    int keysX = 0;
    int keysY = 0;
    int keysWidth = 0;
    int keysHeight = 0;
    lv_observer_t* stepObserver = nullptr;
    lv_observer_t* subdivisionObserver = nullptr;
    lv_observer_t* circleObserver = nullptr;

private:
    void onOctaveChanged(int v);
    void deleteKeys();
    void highlight(int midi);
};

}  // namespace GUI::V3
