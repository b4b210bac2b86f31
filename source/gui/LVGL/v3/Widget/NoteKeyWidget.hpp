#pragma once
// One white or black piano key for a MIDI note, with a text at its bottom.
// A click on an enabled key calls onClick with the note; a disabled key is
// dimmed and lets clicks through. The owner sizes it. GUI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"
#include "gui/LVGL/v3/Widget/NoteKeyType.hpp"

namespace GUI::V3 {

class NoteKeyWidget : public AWidget {
public:
    NoteKeyWidget() = default;
    ~NoteKeyWidget() override;
    NoteKeyWidget(const NoteKeyWidget&) = delete;
    NoteKeyWidget& operator=(const NoteKeyWidget&) = delete;

    void init(lv_obj_t* parent) override;
    // re-applies the colours
    void update() override;

    void configure(NoteKeyType type, unsigned char midi, const std::string& text);
    void setSelected(bool selected);
    void setEnabled(bool enabled);
    void applyStyle();

    NoteKeyType getType() const { return type; }
    unsigned char getMidi() const { return midi; }
    bool isSelected() const { return selected; }
    bool isEnabled() const { return enabled; }
    lv_obj_t* getLabel() const { return label; }

    std::function<void(unsigned char)> onClick;

private:
    static void onClickCB(lv_event_t* e);
    void applyEnabled();

    lv_obj_t* label = nullptr;
    NoteKeyType type = NoteKeyType::White;
    unsigned char midi = 60;
    std::string text;
    bool selected = false;
    bool enabled = true;
};

}  // namespace GUI::V3
