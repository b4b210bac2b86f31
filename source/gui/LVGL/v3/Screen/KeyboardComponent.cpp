/*
 * Edits the pitch, length and velocity of the selected note through a two-octave keyboard and
 * three sliders. A selection change reaches refreshFromSelection through the observers, which
 * loads the note into the controls or disables them if there is none. In the other direction, each
 * key or slider handler writes into the note held by ProjectData, passes the project back to the
 * store and then sends the whole note with sendNoteUpdate. The octave slider changes no note: it
 * deletes the keys and builds them again. The widgets list holds just the keys, and the sliders
 * are deleted by name.
 */
#include "gui/LVGL/v3/Widget/BoxStyle.hpp"
#include "gui/LVGL/v3/Screen/KeyboardComponent.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/Event.hpp"
#include "common/EventDispatcher.hpp"
#include "common/MessageKeys.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/SequencerMessages.hpp"
#include "gui/LVGL/v3/Widget/NoteKeyWidget.hpp"
#include "gui/LVGL/v3/Widget/SliderWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

constexpr int kOctaveColumnW = 56;
constexpr int kPanelH = 52;

// Indexed in step with kWhiteOffsets and kBlackOffsets: entry j of both must mean the same key, or
// labels and MIDI numbers drift apart.
const char* const kWhiteNames[7] = {"C", "D", "E", "F", "G", "A", "B"};
const char* const kBlackNames[5] = {"C#", "D#", "F#", "G#", "A#"};

lv_obj_t* panel(lv_obj_t* parent, int w, int h, int x, int y) {
    lv_obj_t* o = lv_obj_create(parent);
    lv_obj_set_size(o, w, h);
    lv_obj_set_pos(o, x, y);
    styleFlatBox(o, 0xE0E0E0, 0xB0B0B0, 1);
    lv_obj_remove_flag(o, LV_OBJ_FLAG_SCROLLABLE);
    return o;
}

lv_obj_t* text(lv_obj_t* parent, const char* s, uint32_t color, lv_align_t align, int dx, int dy) {
    lv_obj_t* l = lv_label_create(parent);
    lv_label_set_text(l, s);
    lv_obj_set_style_text_font(l, FontManager::small(), 0);
    lv_obj_set_style_text_color(l, lv_color_hex(color), 0);
    lv_obj_align(l, align, dx, dy);
    return l;
}

// Turns a note's duration step into its slider position, the reverse of onDurationChanged: 8 (an
// eighth) gives 3. A step outside the list, such as 3, lands on position 0 like a whole note.
int durationPosition(int step) {
    switch (step) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    default: return 0;
    }
}

}  // namespace

// Observers are removed first because they carry this object as user data. The widgets follow
// while their parent objects still exist, and root goes last. Before init all these pointers may
// be null, which delete accepts.
KeyboardComponent::~KeyboardComponent() {
    for (lv_observer_t* o : {circleObserver, subdivisionObserver, stepObserver})
        if (o) lv_observer_remove(o);
    delete octaveSlider;
    delete durationSlider;
    delete velocitySlider;
    deleteKeys();
    widgets.clear();
    if (root) lv_obj_delete(root);
    root = nullptr;
}

void KeyboardComponent::init(lv_obj_t* parent) {
    root = lv_obj_create(parent);
    lv_obj_set_size(root, lv_pct(100), Theme::PIANO_ZONE_H);
    lv_obj_set_pos(root, 0, 0);
    styleFlatBox(root, 0xCCCCCC, 0xB0B0B0, 1);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_SCROLLABLE);

    // Laid out for the width the parent really gives (read after a layout pass).
    lv_obj_update_layout(root);
    // The percentage width is only resolved by the layout pass above; read earlier it would not be
    // the real one.
    const int available = lv_obj_get_content_width(root);
    // Falls back to the theme width if the parent gives no more than two octave columns (112).
    // With 600 available, e is 544 and b is 272; for an odd e the velocity panel, sized e - b,
    // takes the extra pixel.
    const int e = (available > kOctaveColumnW * 2 ? available : Theme::LEFT_CONTENT_W) - kOctaveColumnW;
    const int b = e / 2;
    const int H = Theme::PIANO_ZONE_H;

    lv_obj_t* column = panel(root, kOctaveColumnW, H, 0, 0);
    text(column, "Octave", 0x505050, LV_ALIGN_TOP_MID, 0, 4);
    lv_obj_t* box = lv_obj_create(column);
    lv_obj_set_size(box, 36, 36);
    lv_obj_align(box, LV_ALIGN_TOP_MID, 0, 22);
    lv_obj_set_style_bg_color(box, lv_color_hex(0xCCCCCC), 0);
    lv_obj_set_style_border_width(box, 1, 0);
    lv_obj_set_style_border_color(box, lv_color_hex(0x808080), 0);
    lv_obj_set_style_radius(box, 2, 0);
    lv_obj_set_style_pad_all(box, 0, 0);
    lv_obj_remove_flag(box, LV_OBJ_FLAG_SCROLLABLE);
    octaveLabel = lv_label_create(box);
    lv_label_set_text(octaveLabel, std::to_string(octave).c_str());
    lv_obj_set_style_text_font(octaveLabel, FontManager::large(), 0);
    lv_obj_set_style_text_color(octaveLabel, lv_color_hex(0x1A1A1A), 0);
    lv_obj_center(octaveLabel);
    octaveSlider = new SliderWidget();
    octaveSlider->setOrientation(SliderOrientation::Vertical);
    octaveSlider->init(column);
    octaveSlider->setRange(1, 8);
    octaveSlider->setValue(octave);
    octaveSlider->setPosition(19, 64);
    octaveSlider->setSize(18, H - 74);
    octaveSlider->update();
    octaveSlider->setOnValueChanged([this](int v) { onOctaveChanged(v); });

    lv_obj_t* dur = panel(root, b, kPanelH, kOctaveColumnW, 0);
    text(dur, "Duration", 0x505050, LV_ALIGN_TOP_LEFT, 8, 4);
    durationLabel = text(dur, "1/1", 0x1A1A1A, LV_ALIGN_TOP_RIGHT, -8, 4);
    durationSlider = new SliderWidget();
    durationSlider->setOrientation(SliderOrientation::Horizontal);
    durationSlider->init(dur);
    // Positions, not durations: 0 to 4 stand for 1/1, 1/2, 1/4, 1/8 and 1/16, as durationPosition
    // maps them.
    durationSlider->setRange(0, 4);
    durationSlider->setValue(0);
    durationSlider->setPosition(10, 22);
    durationSlider->setSize(b - 20, 16);
    durationSlider->update();
    durationSlider->setOnValueChanged([this](int p) { onDurationChanged(p); });

    lv_obj_t* vel = panel(root, e - b, kPanelH, b + kOctaveColumnW, 0);
    text(vel, "Velocity", 0x505050, LV_ALIGN_TOP_LEFT, 8, 4);
    velocityLabel = text(vel, "100", 0x1A1A1A, LV_ALIGN_TOP_RIGHT, -8, 4);
    velocitySlider = new SliderWidget();
    velocitySlider->setOrientation(SliderOrientation::Horizontal);
    velocitySlider->init(vel);
    velocitySlider->setRange(0, 127);
    velocitySlider->setValue(100);
    velocitySlider->setPosition(10, 22);
    velocitySlider->setSize(e - b - 20, 16);
    velocitySlider->update();
    velocitySlider->setOnValueChanged([this](int v) { onVelocityChanged(v); });

    buildKeyboard(root, kOctaveColumnW, kPanelH, e, H - kPanelH);

    UIState& ui = ProjectData::getInstance().getUIState();
    // Adding an observer calls selectionChangedCB at once, which may move the octave and rebuild
    // the keys. The sliders, labels and keyboard must therefore be complete before this point.
    circleObserver = lv_subject_add_observer(&ui.circleSubject, selectionChangedCB, this);
    subdivisionObserver = lv_subject_add_observer(&ui.subdivisionSubject, selectionChangedCB, this);
    stepObserver = lv_subject_add_observer(&ui.stepSubject, selectionChangedCB, this);
    refreshFromSelection(false);
}

// Keeps its geometry in the keys fields so that rebuildKeyboard can repeat the call with another
// octave.
void KeyboardComponent::buildKeyboard(lv_obj_t* parent, int x, int y, int w, int h) {
    keysParent = parent;
    keysX = x;
    keysY = y;
    keysWidth = w;
    keysHeight = h;
    // Fourteen white keys share the width and the division remainder stays free at the right: 544
    // gives 38 each and leaves 12.
    const int ww = w / 14;
    const int wh = static_cast<int>(h * 0.8);
    // Black keys are three fifths of a white key in each direction, but at least 8 wide and 20
    // high: for ww 38 the width is 114 / 5 = 22.
    const int bw = 3 * ww > 44 ? 3 * ww / 5 : 8;
    const int bh = 3 * wh > 104 ? 3 * wh / 5 : 20;

    auto makeKey = [&](NoteKeyType type, int m, const std::string& label, int kx, int kw, int kh) {
        auto* key = new NoteKeyWidget();
        key->init(parent);
        key->setSize(kw, kh);
        key->setPosition(kx, y);
        key->configure(type, static_cast<unsigned char>(m), label);
        // Captures just this, since the click comes long after the locals of buildKeyboard are
        // gone.
        key->onClick = [this](unsigned char midi) { onKeyPressed(midi); };
        // With octave 8 the upper half counts from 12 * (8 + 1 + 1) = 120, so offsets above 7
        // leave the MIDI range. Those keys stay visible but disabled, and their numbers still fit
        // an unsigned char.
        if (m > 127) key->setEnabled(false);
        widgets.push_back(key);
        return key;
    };
    for (int o = 0; o < 2; ++o)
        for (int j = 0; j < 7; ++j) {
            // Octave 4 starts at 12 * (4 + 0 + 1) = 60; refreshFromSelection undoes this with
            // value / 12 - 1.
            const int m = 12 * (octave + o + 1) + kWhiteOffsets[j];
            whiteKeys.push_back(makeKey(NoteKeyType::White, m, kWhiteNames[j] + std::to_string(octave + o),
                                        x + (7 * o + j) * ww, ww, wh));
        }
    // Black keys are created after all the white ones because LVGL draws later siblings on top and
    // gives them the press where they overlap.
    for (int o = 0; o < 2; ++o)
        for (int j = 0; j < 5; ++j) {
            const int m = 12 * (octave + o + 1) + kBlackOffsets[j];
            // Centres the key on the right edge of the white key it follows. For index 0 in the
            // first octave, with ww 38 and bw 22, it starts at x + 38 - 11 = x + 27.
            blackKeys.push_back(makeKey(NoteKeyType::Black, m, kBlackNames[j] + std::to_string(octave + o),
                                        x + ww * (7 * o + kBlackAfterWhite[j] + 1) - bw / 2, bw, bh));
        }
}

// The widgets list repeats the pointers of both key vectors, so it is emptied as well and nothing
// is deleted through it.
void KeyboardComponent::deleteKeys() {
    for (NoteKeyWidget* k : whiteKeys) delete k;
    for (NoteKeyWidget* k : blackKeys) delete k;
    whiteKeys.clear();
    blackKeys.clear();
    widgets.clear();
}

// New keys have neither the highlight nor the disabled state of the old ones, so a caller must
// apply both again afterwards. Do not call it from a key's own onClick, as it deletes that key.
void KeyboardComponent::rebuildKeyboard() {
    deleteKeys();
    if (keysParent) buildKeyboard(keysParent, keysX, keysY, keysWidth, keysHeight);
}

void KeyboardComponent::updateOctaveLabel() {
    if (octaveLabel) lv_label_set_text(octaveLabel, std::to_string(octave).c_str());
}

void KeyboardComponent::setSlidersEnabled(bool enabled) {
    for (SliderWidget* s : {durationSlider, velocitySlider, octaveSlider})
        if (s) s->setEnabled(enabled);
    // Keys above 127 stay disabled even when the rest are switched on, matching what buildKeyboard
    // set.
    for (NoteKeyWidget* k : whiteKeys) k->setEnabled(enabled && k->getMidi() <= 127);
    for (NoteKeyWidget* k : blackKeys) k->setEnabled(enabled && k->getMidi() <= 127);
}

// Selects the key with this number and deselects the others; -1 matches no key and so clears the
// highlight.
void KeyboardComponent::highlight(int midi) {
    for (NoteKeyWidget* k : whiteKeys) k->setSelected(static_cast<int>(k->getMidi()) == midi);
    for (NoteKeyWidget* k : blackKeys) k->setSelected(static_cast<int>(k->getMidi()) == midi);
}

// Brings the controls in line with the selected note. followOctave lets the keyboard move to the
// note; without it the shown octaves stay, even if the note lies outside them.
void KeyboardComponent::refreshFromSelection(bool followOctave) {
    ProjectData& store = ProjectData::getInstance();
    const UIState& ui = store.getUIState();
    auto showNone = [this] {
        selectedMidi = -1;
        setSlidersEnabled(false);
        if (durationLabel) lv_label_set_text(durationLabel, "--");
        if (velocityLabel) lv_label_set_text(velocityLabel, "--");
        highlight(-1);
    };
    if (!store.hasNoteSelection()) {
        showNone();
        return;
    }
    if (ui.selectedPattern < 0 || ui.selectedTrack < 0 || ui.selectedCircle < 0) {
        selectedMidi = -1;
        setSlidersEnabled(false);
        return;
    }
    // A step that no longer exists is no selection.
    const Note* note = store.currentNote();
    if (!note) {
        showNone();
        return;
    }
    selectedMidi = note->value;
    if (followOctave) {
        const int h = note->value / 12 - 1;
        // Two octaves are on show, so the keyboard moves only if the note is in neither. From
        // octave 4, note 84 gives h = 6 and moves to 6; note 127 gives 9, is clamped to 8 and
        // appears in the upper half.
        if (h < octave || h > octave + 1) {
            octave = std::clamp(h, 1, 8);
            if (octaveSlider) octaveSlider->setValue(octave);
            updateOctaveLabel();
            rebuildKeyboard();
        }
    }
    // Must follow the possible rebuild, because it and highlight act on the keys that exist now.
    setSlidersEnabled(true);
    if (durationSlider) durationSlider->setValue(durationPosition(note->durationStep));
    if (velocitySlider) velocitySlider->setValue(note->velocity);
    if (durationLabel) lv_label_set_text(durationLabel, ("1/" + std::to_string(note->durationStep)).c_str());
    if (velocityLabel) lv_label_set_text(velocityLabel, std::to_string(note->velocity).c_str());
    highlight(selectedMidi);
}

void KeyboardComponent::selectionChangedCB(lv_observer_t* o, lv_subject_t*) {
    auto* self = static_cast<KeyboardComponent*>(lv_observer_get_user_data(o));
    if (self) self->refreshFromSelection(true);
}

// Does nothing without a selected note. The change is made in place through the pointer, which is
// not used after setProject; sendNoteUpdate looks the note up again.
void KeyboardComponent::onKeyPressed(uint8_t midi) {
    ProjectData& store = ProjectData::getInstance();
    Note* note = store.hasNoteSelection() ? store.currentNote() : nullptr;
    if (!note) return;
    note->value = midi;
    store.setProject(store.getProject());
    selectedMidi = midi;
    highlight(midi);
    sendNoteUpdate();
}

void KeyboardComponent::onDurationChanged(int p) {
    // The ends are handled apart, so the table is only read at positions 1 to 3 whatever p is. The
    // label follows the slider even when no note is selected.
    const int step = p >= 4 ? 16 : (p <= 0 ? 1 : kDurationSteps[p]);
    if (durationLabel) lv_label_set_text(durationLabel, ("1/" + std::to_string(step)).c_str());
    ProjectData& store = ProjectData::getInstance();
    Note* note = store.hasNoteSelection() ? store.currentNote() : nullptr;
    if (!note) return;
    note->durationStep = static_cast<uint8_t>(step);
    store.setProject(store.getProject());
    sendNoteUpdate();
}

void KeyboardComponent::onVelocityChanged(int v) {
    // Clamped before use, so the later cast to uint8_t cannot change the value.
    v = std::clamp(v, 0, 127);
    if (velocityLabel) lv_label_set_text(velocityLabel, std::to_string(v).c_str());
    ProjectData& store = ProjectData::getInstance();
    Note* note = store.hasNoteSelection() ? store.currentNote() : nullptr;
    if (!note) return;
    note->velocity = static_cast<uint8_t>(v);
    store.setProject(store.getProject());
    sendNoteUpdate();
}

void KeyboardComponent::onOctaveChanged(int v) {
    octave = v;
    if (octaveLabel) lv_label_set_text(octaveLabel, std::to_string(v).c_str());
    rebuildKeyboard();
    // Restores highlight and enabled state on the new keys. Passing false matters: with note 60
    // selected and the slider moved to 6, true would pull the octave straight back to 4.
    refreshFromSelection(false);
}

// Sends every field of the note, not just the changed one, addressed by the current selection
// indexes. Handlers must write the note first, since the values are read from the store here.
void KeyboardComponent::sendNoteUpdate() {
    ProjectData& store = ProjectData::getInstance();
    const Note* note = store.hasNoteSelection() ? store.currentNote() : nullptr;
    if (!note || !dispatcher) return;
    const UIState& ui = store.getUIState();
    dispatcher->send(SequencerMessages::envelope(Event::NoteUpdated, {{Key::Track, ui.selectedTrack},
                                                                     {Key::Circle, ui.selectedCircle},
                                                                     {Key::Subdivision, ui.selectedSubdivision},
                                                                     {Key::Note, ui.selectedStep},
                                                                     {Key::Midi, note->value},
                                                                     {Key::DurationStep, note->durationStep},
                                                                     {Key::Velocity, note->velocity},
                                                                     {Key::Active, note->active}}));
}

}  // namespace GUI::V3
