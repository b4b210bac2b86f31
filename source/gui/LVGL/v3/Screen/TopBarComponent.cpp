/*
 * Builds the top bar and keeps its play button's text in step with isPlaying in the shared
 * project. A click on the button and the space key both end in togglePlayState, which flips that
 * flag, refreshes the text and sends the new value if a dispatcher is set. A change of the flag
 * from elsewhere shows up at the next update, because syncPlayState compares it with
 * shownPlayState and writes the text only when they differ.
 */
#include "gui/LVGL/v3/Screen/TopBarComponent.hpp"

#include <algorithm>
#include <cmath>

#include "common/Event.hpp"
#include "common/MessageKeys.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/PatternSelectorComponent.hpp"
#include "gui/LVGL/v3/Screen/SequencerMessages.hpp"
#include "gui/LVGL/v3/Widget/ButtonWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

// Scales v, rounds it to the nearest whole number, then clamps it to lo..hi: at a scale of 2,
// scaled(84, 70, 120) goes from 168 to 120, and at 0.5 from 42 to 70.
int scaled(double v, int lo, int hi) {
    return std::clamp(static_cast<int>(std::lround(v * Theme::SCALE_UI)), lo, hi);
}

}  // namespace

TopBarComponent::~TopBarComponent() {
    // The key callback leaves the parent only when the parent is still there.
    links.release();
    delete patternSelector;
    patternSelector = nullptr;
    // playButton is one of the widgets, so it is deleted here and its own pointer is only cleared
    // below.
    for (IWidget* w : widgets) delete w;
    widgets.clear();
    if (root) lv_obj_delete(root);
    root = nullptr;
    playButton = nullptr;
}

void TopBarComponent::init(lv_obj_t* parent) {
    links.hold(root, lv_obj_create(parent));
    lv_obj_set_size(root, lv_pct(100), lv_pct(10));
    lv_obj_set_pos(root, 0, 0);
    lv_obj_set_style_bg_color(root, lv_color_hex(0xF0F0F0), 0);
    lv_obj_set_style_bg_opa(root, LV_OPA_COVER, 0);
    lv_obj_set_style_border_width(root, 1, 0);
    lv_obj_set_style_border_side(root, LV_BORDER_SIDE_BOTTOM, 0);
    lv_obj_set_style_border_color(root, lv_color_hex(0xB0B0B0), 0);
    lv_obj_set_style_radius(root, 0, 0);
    lv_obj_set_style_min_height(root, Theme::TOPBAR_H, 0);
    lv_obj_set_style_max_height(root, 2 * Theme::TOPBAR_H, 0);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_style_pad_all(root, 0, 0);

    // The button is placed by its minimum height h: a TOPBAR_H of 40 gives h = 32 and y = 4.
    const int h = std::clamp(Theme::TOPBAR_H - 8, 22, 42);
    const int w = scaled(84, 70, 120);

    playButton = new ButtonWidget();
    playButton->setButtonSize(lv_pct(10), lv_pct(80));
    playButton->setStyle(0x3C3C3C, 0x808080, 0xFFFFFF, 1, static_cast<uint16_t>(scaled(4, 2, 8)));
    playButton->setFont(FontManager::medium());
    playButton->init(root);
    playButton->setPosition(8, (Theme::TOPBAR_H - h) / 2);
    if (playButton->root) {
        lv_obj_set_style_min_height(playButton->root, h, 0);
        lv_obj_set_style_min_width(playButton->root, w, 0);
        lv_obj_set_style_max_height(playButton->root, 2 * h, 0);
        lv_obj_set_style_max_width(playButton->root, 2 * w, 0);
        lv_obj_set_style_radius(playButton->root, 0, 0);
    }
    playButton->setOnClick([this]() { togglePlayState(); });

    links.addEventCb(parent, onKey, LV_EVENT_KEY, this);
    widgets.push_back(playButton);

    patternSelector = new PatternSelectorComponent();
    patternSelector->init(root);

    // Starting from the opposite state makes syncPlayState see a difference and write the first
    // text; otherwise the button would keep its default "Button".
    shownPlayState = !ProjectData::getInstance().getProject().isPlaying;
    syncPlayState();
}

void TopBarComponent::onKey(lv_event_t* e) {
    auto* self = static_cast<TopBarComponent*>(lv_event_get_user_data(e));
    if (self && lv_event_get_key(e) == 32) self->togglePlayState();
}

void TopBarComponent::update() {
    syncPlayState();
    if (patternSelector) patternSelector->update();
}

void TopBarComponent::syncPlayState() {
    if (!playButton) return;
    const bool playing = ProjectData::getInstance().getProject().isPlaying;
    if (playing == shownPlayState) return;
    playButton->setText(playing ? "PAUSE" : "PLAY");
    shownPlayState = playing;
}

void TopBarComponent::togglePlayState() {
    Project& project = ProjectData::getInstance().getProject();
    project.isPlaying = !project.isPlaying;
    syncPlayState();
    // The flag and the text have already changed here, so they hold even without a dispatcher.
    if (dispatcher)
        dispatcher->send(SequencerMessages::envelope(Event::PlayStateChanged, {{Key::IsPlaying, project.isPlaying}}));
}

}  // namespace GUI::V3
