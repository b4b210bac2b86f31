/*
 * Builds the rhythm ring panel and ties it to the shared project state in both directions.
 * Selection flows in: observers on the circle, pattern and track subjects hand the rings the
 * pattern and track now stored in UIState. Tempo flows out: a slider move goes through
 * onTempoChanged into the project, the caption and the default dispatcher. The widgets list owns
 * the widgets, while the typed pointers are second references to the same objects, so only the
 * list is used for deletion.
 */
#include "gui/LVGL/v3/Widget/BoxStyle.hpp"
#include "gui/LVGL/v3/Screen/CircleViewComponent.hpp"

#include "common/EventDispatcher.hpp"
#include "common/MessageKeys.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/SequencerMessages.hpp"
#include "gui/LVGL/v3/Widget/LabelWidget.hpp"
#include "gui/LVGL/v3/Widget/PlayheadWidget.hpp"
#include "gui/LVGL/v3/Widget/PolyCircleWidget.hpp"
#include "gui/LVGL/v3/Widget/SliderWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

// The observers go first because their user data is the rings widget: a subject that changed after
// the widgets were deleted would call onSelectionSubject with a dangling pointer. The subjects
// belong to the store's UIState, not to root, so deleting root does not detach them.
CircleViewComponent::~CircleViewComponent() {
    for (lv_observer_t* o : {circleObserver, patternObserver, trackObserver})
        if (o) lv_observer_remove(o);
    // A null root means init never ran, so there are no widgets to delete.
    if (!root) return;
    for (IWidget* w : widgets) delete w;
    widgets.clear();
    lv_obj_delete(root);
    root = nullptr;
}

void CircleViewComponent::init(lv_obj_t* parent) {
    ProjectData& store = ProjectData::getInstance();
    Project& project = store.getProject();
    const UIState& ui = store.getUIState();

    root = lv_obj_create(parent);
    lv_obj_set_size(root, lv_pct(100), lv_pct(100));
    lv_obj_set_pos(root, Theme::CIRCLE_ZONE_X, Theme::TOPBAR_H);
    styleFlatBox(root, 0xF0F0F0, 0xB0B0B0, 1);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_style_clip_corner(root, false, 0);

    auto* caption = new LabelWidget();
    caption->init(root);
    caption->setText("Sequence", 8, 4, FontManager::small(), lv_color_hex(0x505050));
    widgets.push_back(caption);

    rings = new PolyCircleWidget();
    rings->init(root);
    rings->setSequence(static_cast<unsigned long>(ui.selectedPattern), static_cast<unsigned long>(ui.selectedTrack));
    widgets.push_back(rings);

    playhead = new PlayheadWidget();
    playhead->init(root);
    widgets.push_back(playhead);

    // A bare label outside the widgets list: it is a child of root and goes with it in the
    // destructor.
    tempoCaption = lv_label_create(root);
    lv_obj_set_style_text_font(tempoCaption, FontManager::small(), 0);
    lv_obj_set_style_text_color(tempoCaption, lv_color_hex(0x505050), 0);
    lv_obj_set_pos(tempoCaption, 8, 22);
    lv_label_set_text_fmt(tempoCaption, "BPM %d", static_cast<int>(project.bpm));

    tempoSlider = new SliderWidget();
    tempoSlider->init(root);
    tempoSlider->setOrientation(SliderOrientation::Vertical);
    tempoSlider->setRange(static_cast<int>(ProjectData::minTempo), static_cast<int>(ProjectData::maxTempo));
    // The upper limit is compared before the cast to int, so a large stored tempo cannot wrap when
    // narrowed: 300 becomes 240, while 120 passes as it is.
    tempoSlider->setValue(project.bpm > ProjectData::maxTempo ? static_cast<int>(ProjectData::maxTempo)
                                                              : static_cast<int>(project.bpm));
    tempoSlider->setPosition(14, 50);
    tempoSlider->setSize(20, Theme::CIRCLE_ZONE_H - 70);
    tempoSlider->update();
    // Connected after the starting value is set, so placing the slider cannot run onTempoChanged.
    tempoSlider->setOnValueChanged([this](int v) { onTempoChanged(v); });
    widgets.push_back(tempoSlider);

    if (Engine::EventDispatcher::_default)
        Engine::EventDispatcher::_default->send(
            SequencerMessages::envelope(std::string(Message::SetBpm), {{Key::Bpm, project.bpm}}));

    UIState& state = store.getUIState();
    // LVGL calls an observer once as it is added, so rings must already be initialised here.
    circleObserver = lv_subject_add_observer(&state.circleSubject, onSelectionSubject, rings);
    patternObserver = lv_subject_add_observer(&state.patternSubject, onSelectionSubject, rings);
    trackObserver = lv_subject_add_observer(&state.trackSubject, onSelectionSubject, rings);
}

void CircleViewComponent::onSelectionSubject(lv_observer_t* o, lv_subject_t*) {
    // Serves three subjects, so it ignores which one fired and reads both indexes afresh from
    // UIState.
    auto* w = static_cast<PolyCircleWidget*>(lv_observer_get_user_data(o));
    if (!w) return;
    const UIState& ui = ProjectData::getInstance().getUIState();
    w->setSequence(static_cast<unsigned long>(ui.selectedPattern), static_cast<unsigned long>(ui.selectedTrack));
    w->update();
}

void CircleViewComponent::update() {
    for (IWidget* w : widgets) w->update();
}

// Stores the tempo before announcing it, so a handler that reads the project during the send finds
// the new value. Without a dispatcher the project and caption still change.
void CircleViewComponent::onTempoChanged(int bpm) {
    ProjectData::getInstance().getProject().bpm = static_cast<uint64_t>(bpm);
    if (tempoCaption) lv_label_set_text_fmt(tempoCaption, "BPM %d", bpm);
    if (Engine::EventDispatcher::_default)
        Engine::EventDispatcher::_default->send(
            SequencerMessages::envelope(std::string(Message::SetBpm), {{Key::Bpm, bpm}}));
}

}  // namespace GUI::V3
