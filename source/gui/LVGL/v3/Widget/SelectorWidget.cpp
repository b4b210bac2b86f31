/*
 * Builds a panel with a caption and two buttons whose look is derived from one integer, the
 * selection. The buttons hold no state of their own: a click goes through its static handler to
 * onOptionClicked, which changes the selection, and applySelectionState repaints both buttons from
 * it. The selection can be set before init, which shows it at its end.
 */
#include "gui/LVGL/v3/Widget/SelectorWidget.hpp"

#include "gui/LVGL/v3/Widget/BoxStyle.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"

namespace GUI::V3 {

namespace {

constexpr uint32_t kIdleFill = 0xE0E0E0;
constexpr uint32_t kIdleText = 0x505050;
constexpr uint32_t kMuteFill = 0x882222;
constexpr uint32_t kSoloFill = 0x00297B;
constexpr uint32_t kOnText = 0xFFFFFF;

// one button style for every selector of the process
lv_style_t buttonStyle;
bool buttonStyleReady = false;

// Runs its body once per process. LVGL objects keep a pointer to an added style, not a copy, so
// the style is static and must not be initialised again while buttons use it.
void fillButtonStyle()
{
    if (buttonStyleReady) return;
    lv_style_init(&buttonStyle);
    lv_style_set_bg_color(&buttonStyle, lv_color_hex(kIdleFill));
    lv_style_set_bg_opa(&buttonStyle, LV_OPA_COVER);
    lv_style_set_border_width(&buttonStyle, 1);
    lv_style_set_border_color(&buttonStyle, lv_color_hex(0x808080));
    lv_style_set_radius(&buttonStyle, 0);
    lv_style_set_shadow_width(&buttonStyle, 0);
    lv_style_set_pad_all(&buttonStyle, 0);
    buttonStyleReady = true;
}

// Sets local styles, which take precedence over the shared button style, so one button changes
// without touching the others.
void showToggle(lv_obj_t* button, lv_obj_t* label, bool on, uint32_t onFill)
{
    lv_obj_set_style_bg_color(button, lv_color_hex(on ? onFill : kIdleFill), LV_PART_MAIN);
    lv_obj_set_style_text_color(label, lv_color_hex(on ? kOnText : kIdleText), LV_PART_MAIN);
}

}  // namespace

SelectorWidget::~SelectorWidget()
{
    deleteRoot();
}

void SelectorWidget::init(lv_obj_t* parent)
{
    // The child pointers are cleared together with the root; applySelectionState tests them before
    // drawing.
    holdRoot(lv_obj_create(parent), [this] { caption = muteLabel = muteButton = soloLabel = soloButton = nullptr; });
    lv_obj_set_size(root, 100, 100);
    lv_obj_set_pos(root, 0, 0);
    styleFramedPanel(root);
    lv_obj_set_flex_flow(root, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_align(root, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_row(root, 2, LV_PART_MAIN);

    caption = lv_label_create(root);
    lv_label_set_text(caption, "Mode");
    lv_obj_set_style_text_font(caption, FontManager::medium(), LV_PART_MAIN);
    lv_obj_set_style_text_color(caption, lv_color_hex(0x808080), LV_PART_MAIN);
    lv_obj_set_style_text_align(caption, LV_TEXT_ALIGN_CENTER, LV_PART_MAIN);

    // Must come before makeToggle, which attaches this style.
    fillButtonStyle();
    muteButton = makeToggle("Mute", &muteLabel);
    soloButton = makeToggle("Solo", &soloLabel);
    lv_obj_add_event_cb(muteButton, onMuteClicked, LV_EVENT_CLICKED, this);
    lv_obj_add_event_cb(soloButton, onSoloClicked, LV_EVENT_CLICKED, this);

    applySelectionState();
}

// Hands back the button and, through labelOut, its label, because showToggle recolours both.
lv_obj_t* SelectorWidget::makeToggle(const char* text, lv_obj_t** labelOut)
{
    lv_obj_t* button = lv_button_create(root);
    lv_obj_add_style(button, &buttonStyle, LV_PART_MAIN);
    lv_obj_set_size(button, lv_pct(90), LV_SIZE_CONTENT);
    lv_obj_t* label = lv_label_create(button);
    lv_label_set_text(label, text);
    lv_obj_set_style_text_font(label, FontManager::medium(), LV_PART_MAIN);
    lv_obj_set_style_text_color(label, lv_color_hex(kIdleText), LV_PART_MAIN);
    lv_obj_center(label);
    *labelOut = label;
    return button;
}

void SelectorWidget::applySelectionState()
{
    if (!muteButton || !muteLabel || !soloButton || !soloLabel) return;
    showToggle(muteButton, muteLabel, selection == 1, kMuteFill);
    showToggle(soloButton, soloLabel, selection == 2, kSoloFill);
}

void SelectorWidget::setSelection(int value)
{
    // Anything else counts as neither: 7 is stored as 0 and both buttons go idle.
    selection = (value == 1 || value == 2) ? value : 0;
    applySelectionState();
}

void SelectorWidget::onOptionClicked(int option)
{
    // With Solo on (2), a click on Mute gives 1, which also turns Solo off; a second click on Mute
    // gives 0.
    selection = selection == option ? 0 : option;
    applySelectionState();
    // Called last, so the callback finds the new selection already stored and shown.
    if (onSelectionChanged) onSelectionChanged(selection);
}

void SelectorWidget::onMuteClicked(lv_event_t* e)
{
    auto* self = static_cast<SelectorWidget*>(lv_event_get_user_data(e));
    if (self) self->onOptionClicked(1);
}

void SelectorWidget::onSoloClicked(lv_event_t* e)
{
    auto* self = static_cast<SelectorWidget*>(lv_event_get_user_data(e));
    if (self) self->onOptionClicked(2);
}

void SelectorWidget::update() {}

}  // namespace GUI::V3
