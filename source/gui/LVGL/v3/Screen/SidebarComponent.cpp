/*
 * Builds the two-tab column and keeps its look fixed after init: activeScreen is read once there
 * to decide which tab is dark. A click goes through a free callback straight to the screen manager
 * singleton, so the component holds no click state and the callbacks need no user data. The
 * buttons and their labels are LVGL children of root, which is why deleting root is the whole
 * cleanup.
 */
#include "gui/LVGL/v3/Screen/SidebarComponent.hpp"

#include "gui/LVGL/v3/Screen/ScreenManager.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

// Background opacity is set along with the colour, because LVGL draws the colour only as far as
// the opacity lets it.
void setTabLook(lv_obj_t* button, lv_obj_t* label, uint32_t background, uint32_t text) {
    lv_obj_set_style_bg_color(button, lv_color_hex(background), 0);
    lv_obj_set_style_bg_opa(button, 255, 0);
    lv_obj_set_style_text_color(label, lv_color_hex(text), 0);
}

void onInstrumentClicked(lv_event_t*) { ScreenManager::getInstance().switchToScreen(ScreenName::Instrument); }
void onSequenceClicked(lv_event_t*) { ScreenManager::getInstance().switchToScreen(ScreenName::Sequencer); }

} // namespace

// Splits by byte, so the input has to be single-byte text such as ASCII. "Sequence" has 8 bytes
// and becomes 15: 8 letters and 7 newlines. Null and empty input both give an empty string.
std::string verticalText(const char* text) {
    std::string out;
    for (const char* c = text; c && *c; ++c) {
        if (c != text) out += '\n';
        out += *c;
    }
    return out;
}

SidebarComponent::SidebarComponent(ScreenName activeScreen) : activeScreen(activeScreen) {}

SidebarComponent::~SidebarComponent() {
    // Deleting root also deletes both buttons, so they must not be deleted separately.
    if (root) {
        lv_obj_delete(root);
        root = nullptr;
    }
}

void SidebarComponent::init(lv_obj_t* parent) {
    root = lv_obj_create(parent);
    lv_obj_set_size(root, Theme::SIDEBAR_W, lv_pct(100));
    lv_obj_set_style_bg_color(root, lv_color_hex(Theme::COLOR_NEUTRAL), 0);
    lv_obj_set_style_bg_opa(root, 255, 0);
    lv_obj_set_style_border_width(root, 0, 0);
    lv_obj_set_style_pad_left(root, 0, 0);
    lv_obj_set_style_pad_right(root, 0, 0);
    lv_obj_set_style_pad_top(root, 0, 0);
    lv_obj_set_style_pad_bottom(root, 0, 0);
    // With no padding and no gaps, two buttons of 50 percent height fill the column.
    lv_obj_set_style_pad_row(root, 0, 0);
    lv_obj_set_style_pad_column(root, 0, 0);
    lv_obj_set_layout(root, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(root, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_align(root, LV_FLEX_ALIGN_SPACE_BETWEEN, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);

    instrumentButton = makeButton(root, "Instrument");
    sequenceButton = makeButton(root, "Sequence");
    // Child 0 is the label because makeButton creates it first; another child added before it
    // would be styled in its place.
    lv_obj_t* instrumentLabel = lv_obj_get_child(instrumentButton, 0);
    lv_obj_t* sequenceLabel = lv_obj_get_child(sequenceButton, 0);
    if (activeScreen == ScreenName::Instrument) {
        styleActive(instrumentButton, instrumentLabel);
        styleInactive(sequenceButton, sequenceLabel);
    } else {
        // Any screen other than Instrument lands here and marks the Sequence tab.
        styleActive(sequenceButton, sequenceLabel);
        styleInactive(instrumentButton, instrumentLabel);
    }

    lv_obj_add_event_cb(instrumentButton, onInstrumentClicked, LV_EVENT_CLICKED, nullptr);
    lv_obj_add_event_cb(sequenceButton, onSequenceClicked, LV_EVENT_CLICKED, nullptr);
}

void SidebarComponent::update() {}

lv_obj_t* SidebarComponent::makeButton(lv_obj_t* parent, const char* text) {
    lv_obj_t* button = lv_button_create(parent);
    lv_obj_set_size(button, Theme::SIDEBAR_W, lv_pct(50));
    lv_obj_set_style_radius(button, 0, 0);
    lv_obj_set_style_border_width(button, 1, 0);
    lv_obj_set_style_border_color(button, lv_color_hex(Theme::COLOR_BORDER), 0);

    lv_obj_t* label = lv_label_create(button);
    // The label keeps its own copy, so the temporary string may end with this statement.
    lv_label_set_text(label, verticalText(text).c_str());
    lv_obj_set_style_text_font(label, FontManager::small(), 0);
    lv_obj_set_style_text_align(label, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(label, LV_ALIGN_CENTER, 0, 0);
    return button;
}

void SidebarComponent::styleActive(lv_obj_t* button, lv_obj_t* label) {
    setTabLook(button, label, Theme::COLOR_ACTIVE, Theme::COLOR_WHITE);
}

void SidebarComponent::styleInactive(lv_obj_t* button, lv_obj_t* label) {
    setTabLook(button, label, Theme::COLOR_NEUTRAL, Theme::COLOR_TEXT);
}

} // namespace GUI::V3
