/*
 * Builds eight buttons, each with a marker strip, and keeps the strips in step with the selected
 * pattern held in ProjectData. Two paths lead to refreshSelection: update polls the store, and a
 * click passes through onButtonClicked to selectPattern, which writes the store first. Messages
 * leave from selectPattern alone, so a selection changed elsewhere moves the marker here without
 * sending anything. shownPattern remembers the selection last drawn and spares the polling path
 * any work while nothing changes.
 */
#include "gui/LVGL/v3/Screen/PatternSelectorComponent.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/Event.hpp"
#include "common/MessageKeys.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/SequencerMessages.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

// Rounds to the nearest pixel before clamping: at a UI scale of 0.5, scaled(4, 2, 6) gives 2, and
// at a scale of 2 it gives 8, cut to 6.
int scaled(double v, int lo, int hi) {
    return std::clamp(static_cast<int>(std::lround(v * Theme::SCALE_UI)), lo, hi);
}

}  // namespace

// links is released while root still exists, and root is deleted after that. root is null if init
// never ran.
PatternSelectorComponent::~PatternSelectorComponent() {
    links.release();
    if (root) lv_obj_delete(root);
    root = nullptr;
}

void PatternSelectorComponent::init(lv_obj_t* parent) {
    // The two pixel widths are clamped separately, then turned into a whole percentage of the
    // screen. At scale 1 on a screen 1280 wide, (360 + 72) * 100 / 1280 gives 33.
    const int p = (scaled(360, 240, 520) + scaled(72, 56, 110)) * 100 / Theme::SCREEN_W;
    links.hold(root, lv_obj_create(parent), [this] {
        patternButtons.fill(nullptr);
        patternMarkers.fill(nullptr);
    });
    lv_obj_set_size(root, lv_pct(p), lv_pct(100));
    lv_obj_align(root, LV_ALIGN_RIGHT_MID, -scaled(8, 4, 14), 0);
    lv_obj_set_style_bg_opa(root, LV_OPA_TRANSP, 0);
    lv_obj_set_style_border_width(root, 0, 0);
    lv_obj_set_style_pad_all(root, 0, 0);
    lv_obj_set_style_radius(root, 0, 0);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);

    lv_obj_t* caption = lv_label_create(root);
    lv_label_set_text(caption, "PATTERN");
    lv_obj_set_style_text_font(caption, std::lround(100 * Theme::SCALE_UI) > 80 ? FontManager::medium()
                                                                               : FontManager::small(),
                               0);
    lv_obj_set_style_text_color(caption, lv_color_hex(0x505050), 0);
    lv_obj_align(caption, LV_ALIGN_LEFT_MID, 0, 0);

    lv_obj_t* row = lv_obj_create(root);
    lv_obj_set_size(row, lv_pct(100), lv_pct(100));
    lv_obj_set_pos(row, 0, 0);
    // The row is painted in the bar's colour: the caption under it must not show
    // through the gaps between the buttons.
    lv_obj_set_style_bg_color(row, lv_color_hex(0xF0F0F0), 0);
    lv_obj_set_style_bg_opa(row, LV_OPA_COVER, 0);
    lv_obj_set_style_border_width(row, 0, 0);
    lv_obj_set_style_pad_all(row, 0, 0);
    const int gap = scaled(2, 1, 4);
    lv_obj_set_style_pad_row(row, gap, 0);
    lv_obj_set_style_pad_column(row, gap, 0);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(row, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_remove_flag(row, LV_OBJ_FLAG_SCROLLABLE);

    // One bound for all buttons: with a top bar of 48 this is 38, so a button's 80 percent height
    // is kept between 38 and 76 pixels.
    const int m = std::clamp(Theme::TOPBAR_H - 10, 22, 42);
    for (unsigned i = 0; i < 8; ++i) buildButton(i, row, m);

    // New markers start out visible. Resetting the remembered value makes refreshSelection run its
    // loop even for pattern 0, which hides the other seven.
    shownPattern = -1;
    refreshSelection();
}

// index must be below 8, the size of both arrays. The label shows index + 1, so button 0 reads
// "1".
void PatternSelectorComponent::buildButton(unsigned index, lv_obj_t* parent, int m) {
    lv_obj_t* b = lv_button_create(parent);
    // Eight buttons at 12 percent take 96 percent of the row; the other 4 percent has to hold the
    // seven gaps.
    lv_obj_set_size(b, lv_pct(12), lv_pct(80));
    lv_obj_set_style_bg_color(b, lv_color_hex(0x3C3C3C), 0);
    lv_obj_set_style_bg_opa(b, LV_OPA_COVER, 0);
    lv_obj_set_style_border_width(b, 1, 0);
    lv_obj_set_style_border_color(b, lv_color_hex(0x808080), 0);
    lv_obj_set_style_radius(b, 0, 0);
    lv_obj_set_style_shadow_width(b, 0, 0);
    lv_obj_set_style_pad_all(b, 0, 0);
    lv_obj_set_style_min_height(b, m, 0);
    lv_obj_set_style_max_height(b, 2 * m, 0);
    lv_obj_remove_flag(b, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_event_cb(b, onButtonClicked, LV_EVENT_CLICKED, this);

    lv_obj_t* marker = lv_obj_create(b);
    lv_obj_set_size(marker, lv_pct(100), scaled(4, 2, 6));
    lv_obj_set_pos(marker, 0, 0);
    lv_obj_set_style_bg_color(marker, lv_color_hex(0x015726), 0);
    lv_obj_set_style_bg_opa(marker, LV_OPA_COVER, 0);
    lv_obj_set_style_border_width(marker, 0, 0);
    lv_obj_set_style_radius(marker, 0, 0);
    lv_obj_set_style_pad_all(marker, 0, 0);
    // Plain LVGL objects are clickable by default. Without this a press on the strip would go to
    // the marker and not reach the button's handler.
    lv_obj_remove_flag(marker, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_remove_flag(marker, LV_OBJ_FLAG_SCROLLABLE);

    lv_obj_t* number = lv_label_create(b);
    lv_label_set_text(number, std::to_string(index + 1).c_str());
    lv_obj_set_style_text_font(number, FontManager::medium(), 0);
    lv_obj_set_style_text_color(number, lv_color_hex(0xFFFFFF), 0);
    lv_obj_center(number);

    patternButtons[index] = b;
    patternMarkers[index] = marker;
}

void PatternSelectorComponent::update() { refreshSelection(); }

void PatternSelectorComponent::refreshSelection() {
    const int selected = ProjectData::getInstance().getUIState().selectedPattern;
    // Makes repeated calls cheap, but also means that markers created later stay undrawn unless
    // shownPattern is reset first.
    if (selected == shownPattern) return;
    for (std::size_t i = 0; i < patternMarkers.size(); ++i) {
        if (!patternMarkers[i]) continue;
        // A selection outside 0 to 7 matches no marker, so all of them end up hidden.
        if (static_cast<int>(i) == selected)
            lv_obj_remove_flag(patternMarkers[i], LV_OBJ_FLAG_HIDDEN);
        else
            lv_obj_add_flag(patternMarkers[i], LV_OBJ_FLAG_HIDDEN);
    }
    shownPattern = selected;
}

void PatternSelectorComponent::selectPattern(unsigned index) {
    ProjectData& store = ProjectData::getInstance();
    // A click on the pattern already selected changes nothing and sends nothing.
    if (static_cast<int>(index) == store.getUIState().selectedPattern) return;
    store.setSelectedPattern(static_cast<int>(index));
    refreshSelection();
    // Read back from the store, so the messages carry the selection it actually holds and not the
    // index that was asked for.
    const int pattern = store.getUIState().selectedPattern;
    // Without a dispatcher the selection and the marker have still changed; only the messages are
    // left out.
    if (!dispatcher) return;
    dispatcher->send(SequencerMessages::envelope(Event::PatternSelected, {{Key::PatternIdx, pattern}}));
    // The engine keeps one circle list per track: give it the shown pattern's.
    for (int track = 0; track < ProjectData::trackCount; ++track)
        SequencerMessages::sendTrackCircles(dispatcher, store.getProject(), pattern, track, true, -1);
}

void PatternSelectorComponent::onButtonClicked(lv_event_t* e) {
    auto* self = static_cast<PatternSelectorComponent*>(lv_event_get_user_data(e));
    // The current target is the object the handler was added to, so this is the button even if the
    // event came from a child. Its position in patternButtons is the pattern index.
    auto* target = static_cast<lv_obj_t*>(lv_event_get_current_target(e));
    if (!self || !target) return;
    for (unsigned i = 0; i < self->patternButtons.size(); ++i)
        if (self->patternButtons[i] == target) {
            self->selectPattern(i);
            return;
        }
}

}  // namespace GUI::V3
