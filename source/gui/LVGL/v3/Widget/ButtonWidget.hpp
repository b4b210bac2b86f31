#pragma once
// A text button with its own colours, border, radius and font.
// GUI thread only. Setters before init only store; init applies them.

#include <cstdint>
#include <functional>
#include <string>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace GUI::V3 {

class ButtonWidget : public AWidget {
public:
    ButtonWidget() = default;
    ~ButtonWidget() override;
    ButtonWidget(const ButtonWidget&) = delete;
    ButtonWidget& operator=(const ButtonWidget&) = delete;

    void init(lv_obj_t* parent) override;
    void update() override {}

    void setText(const std::string& text);
    void setButtonSize(int width, int height);
    // colours are 0xRRGGBB
    void setStyle(uint32_t background, uint32_t border, uint32_t text, uint16_t borderWidth, uint16_t radius);
    // null means the medium font
    void setFont(const lv_font_t* font);
    void setOnClick(std::function<void()> callback);
    void applyVisuals();

    lv_obj_t* getLabel() const { return label; }

private:
    static void onButtonClicked(lv_event_t* e);

    std::string text = "Button";
    lv_obj_t* label = nullptr;
    int buttonWidth = 100;
    int buttonHeight = 50;
    uint32_t backgroundColor = 0xE0E0E0;
    uint32_t borderColor = 0x808080;
    uint32_t textColor = 0x505050;
    uint16_t borderWidth = 1;
    uint16_t cornerRadius = 0;
    const lv_font_t* font = nullptr;
    std::function<void()> clickCallback;
    lv_style_t style{};
    bool styleReady = false;
};

}  // namespace GUI::V3
