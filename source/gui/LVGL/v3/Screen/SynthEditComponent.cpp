/*
 * Edits the instrument of the selected track through widgets generated from a preset's parameter
 * list. The library preset is a template: loadPreset copies it into the track's project slot, puts
 * back values edited earlier and builds a widget per non-empty parameter. A widget change finds
 * its parameter again by module name and key, writes it into the slot, normalises the project and
 * sends a module update. Two subscribed events are answered from the same data, one with the
 * instrument's file path and the other with all parameter values. The preset list must stay the
 * first entry of widgets, and the selected track must be set before loadPreset runs.
 */
#include "gui/LVGL/v3/Screen/SynthEditComponent.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <type_traits>
#include <variant>

#include "common/Event.hpp"
#include "common/EventDispatcher.hpp"
#include "common/Logger.hpp"
#include "common/MessageKeys.hpp"
#include "gui/LVGL/v3/PresetLibrary.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/ADSRComponent.hpp"
#include "gui/LVGL/v3/Widget/DropdownWidget.hpp"
#include "gui/LVGL/v3/Widget/PotentiometerWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

using json = nlohmann::json;

namespace GUI::V3 {

namespace {

// Rounds to the nearest pixel. Positions are given for an 800 by 480 screen and scaled: 170 on a
// viewport 1024 wide is 217.6, so 218.
int nearest(double v) { return static_cast<int>(std::lround(v)); }

// A reference into the live project, not a copy; writes through it change the project.
std::vector<Instrument>& slots() { return ProjectData::getInstance().getProject().instruments; }

int selectedTrack() { return ProjectData::getInstance().getUIState().selectedTrack; }

// Null past the end of the list. The pointer is for short use, as replacing the project's
// instruments may invalidate it.
Instrument* slotAt(std::size_t track) {
    auto& list = slots();
    return track < list.size() ? &list[track] : nullptr;
}

void styleArea(lv_obj_t* obj, int32_t w, int32_t h) {
    lv_obj_set_size(obj, w, h);
    lv_obj_set_style_bg_color(obj, lv_color_hex(0xF0F0F0), 0);
    lv_obj_set_style_bg_opa(obj, 255, 0);
    lv_obj_set_style_border_width(obj, 1, 0);
    lv_obj_set_style_border_color(obj, lv_color_hex(0xB0B0B0), 0);
    lv_obj_set_style_radius(obj, 0, 0);
    // No padding, so the theme's own padding does not shift the fixed positions of the children.
    lv_obj_set_style_pad_all(obj, 0, 0);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

// A handshake's "track": a JSON integer >= 0, else the selected track.
std::size_t trackOf(const json& data) {
    if (data.is_object()) {
        const auto it = data.find(Key::Track);
        if (it != data.end()) {
            // Tested first because is_number_integer is also true for unsigned values, and a very
            // large one would turn negative as int64. A track of 2 is taken as it is; -1, 2.0 and
            // "2" fall through to the selected track.
            if (it->is_number_unsigned()) return it->get<std::uint64_t>();
            if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
                return static_cast<std::size_t>(it->get<std::int64_t>());
        }
    }
    // A negative selection becomes track 0, since the result is unsigned.
    return static_cast<std::size_t>(std::max(selectedTrack(), 0));
}

// One shape for both messages and recorded values; restoreValue reads the same four keys.
json adsrValue(double attack, double decay, double sustain, double release) {
    return json{{Key::Attack, attack}, {Key::Decay, decay}, {Key::Sustain, sustain}, {Key::Release, release}};
}

// The value a parameter holds, as stored and sent; null for an empty entry.
json parameterValue(const PresetParameter& parameter) {
    return std::visit(
        [](const auto& p) -> json {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, PresetSelectParameter>) return p.value;
            else if constexpr (std::is_same_v<T, PresetKnobParameter>) return p.value;
            else if constexpr (std::is_same_v<T, PresetADSRParameter>)
                return adsrValue(p.attack, p.decay, p.sustain, p.release);
            else return nullptr;
        },
        parameter);
}

// Puts a recorded value back into a parameter of the same kind; a value of
// another kind is ignored.
void restoreValue(PresetParameter& parameter, const json& recorded) {
    if (auto* knob = std::get_if<PresetKnobParameter>(&parameter)) {
        // Accepts integers as well as floating-point numbers, since JSON keeps them as different
        // types.
        if (recorded.is_number()) knob->value = recorded.get<double>();
    } else if (auto* adsr = std::get_if<PresetADSRParameter>(&parameter)) {
        if (!recorded.is_object()) return;
        // Fields are taken one by one, so a missing or non-numeric one keeps the value the
        // parameter already has.
        const auto take = [&](const char* key, double& field) {
            const auto it = recorded.find(key);
            if (it != recorded.end() && it->is_number()) field = it->get<double>();
        };
        take(Key::Attack, adsr->attack);
        take(Key::Decay, adsr->decay);
        take(Key::Sustain, adsr->sustain);
        take(Key::Release, adsr->release);
    } else if (auto* select = std::get_if<PresetSelectParameter>(&parameter)) {
        if (recorded.is_string()) select->value = recorded.get<std::string>();
    }
}

// Hundredths shown on the ADSR panel: clamped before the conversion, so any
// stored number is safe. The small tolerance keeps a value the panel wrote
// (29 -> 0.29) showing as it was written.
int toPanel(double stored, int max) {
    // In binary 0.29 * 100 comes out just below 29, and the cast would cut it to 28 without the
    // tolerance. Real fractions are still cut: 0.295 shows as 29.
    const double v = stored * 100.0 + 1e-7;
    // The negated test also catches NaN, for which every ordering comparison is false, and gives
    // 0.
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(max)) return max;
    return static_cast<int>(v);
}

// A knob value within its range whatever the project holds (NaN: the low end).
double toKnobRange(double value, double a, double b) {
    // The bounds may come in either order: with 10 and 0 the range is 0 to 10, and a value of 12
    // becomes 10.
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    if (!(value >= lo)) return lo;
    return std::min(value, hi);
}

// Needs module name, key and parameter kind to match. Returns a pointer into the slot, good until
// its modules are replaced, or null.
template <typename Kind>
Kind* findParameter(Instrument& slot, const std::string& module, const std::string& key) {
    for (PresetModule& m : slot.preset.modules) {
        if (m.name != module) continue;
        for (PresetParameter& p : m.parameters)
            if (auto* found = std::get_if<Kind>(&p); found && found->key == key) return found;
        // The search ends at the first module of that name; a later module with the same name is
        // not looked at.
        return nullptr;
    }
    return nullptr;
}

}  // namespace

// The value is a string for a select, a number for a knob and an object of four numbers for an
// envelope. Without a dispatcher the call does nothing.
void sendModuleUpdateEvent(Engine::EventDispatcher* dispatcher, const std::string& instrument,
                           std::size_t track, const std::string& module, const std::string& parameter,
                           const json& value) {
    if (!dispatcher) return;
    dispatcher->send(json{{Key::Type, Event::ModuleUpdated},
                          {Key::Data,
                           {{Key::Instrument, instrument},
                            {Key::Track, track},
                            {Key::ModuleName, module},
                            {Key::Parameter, parameter},
                            {Key::Value, value}}}});
}

SynthEditComponent::~SynthEditComponent() {
    // The handlers capture this, so they are removed before anything they use is freed. The owner
    // passed here is the one given to subscribe in init.
    if (dispatcher) dispatcher->unsubscribe(this);
    if (root) {
        // Wrappers are deleted before root, because root's deletion takes their LVGL objects with
        // it, parameterPanel included.
        clearPresetWidgets();
        for (IWidget* w : widgets) delete w;
        widgets.clear();
        lv_obj_delete(root);
        root = nullptr;
        parameterPanel = nullptr;
    }
}

void SynthEditComponent::init(lv_obj_t* parent) {
    const double vw = Theme::VIEWPORT_W;
    const double vh = Theme::VIEWPORT_H;

    root = lv_obj_create(parent);
    styleArea(root, Theme::CONTENT_W - Theme::SIDEBAR_W, Theme::CONTENT_H);
    lv_obj_set_pos(root, Theme::SIDEBAR_W, Theme::TOPBAR_H);

    lv_obj_t* title = lv_label_create(root);
    lv_label_set_text(title, "Synth Editor");
    lv_obj_set_style_text_font(title, FontManager::large(), 0);
    lv_obj_set_style_text_color(title, lv_color_hex(0x505050), 0);
    lv_obj_set_pos(title, nearest(20.0 * vw / 800.0), nearest(6.0 * vh / 480.0));

    // Loaded before the lookup below, as currentPreset points at an entry of this library.
    PresetLibrary& library = PresetLibrary::getInstance();
    library.loadFromDirectory(PresetLibrary::defaultPresetDirectory());

    currentPreset = nullptr;
    // The preset named by the selected track's slot is preferred; failing that the library's first
    // one is used, and with an empty library currentPreset stays null.
    const int t = selectedTrack();
    if (Instrument* slot = t >= 0 ? slotAt(static_cast<std::size_t>(t)) : nullptr;
        slot && !slot->preset.name.empty())
        currentPreset = library.findByName(slot->preset.name);
    if (!currentPreset && !library.presets().empty()) currentPreset = &library.presets().front();

    auto* list = new DropdownWidget();
    list->init(root);
    // Has to be the first widget added: selectCurrentInList casts the front of the vector to a
    // DropdownWidget.
    widgets.push_back(list);
    selectCurrentInList();
    // Assigned after the list is filled, so that the initial selection is not taken for a user's
    // choice.
    list->setOnValueChanged([this](unsigned short index, const std::string& name) { choosePreset(index, name); });
    list->setPosition(nearest(170.0 * vw / 800.0), nearest(6.0 * vh / 480.0));

    parameterPanel = lv_obj_create(root);
    styleArea(parameterPanel, Theme::CONTENT_W - Theme::SIDEBAR_W, Theme::CONTENT_H - Theme::TOPBAR_H);
    lv_obj_set_pos(parameterPanel, 20, 40);

    // Needs parameterPanel, which it clears and fills. It also writes name and file name into the
    // slot, which the load request at the end of init reads.
    if (currentPreset) loadPreset();

    if (dispatcher) {
        dispatcher->subscribe(Event::InstrumentPath, [this](const json& d) { handleInstrumentPath(d); }, this);
        dispatcher->subscribe(Event::GetCircleUpdate, [this](const json& d) { handleGetCircleUpdate(d); }, this);
    }

    // Comes after the subscriptions, so that an answer sent straight away finds its handler.
    requestProjectInstrumentsLoad();
}

void SynthEditComponent::update() {
    for (IWidget* w : widgets) w->update();
}

// Shows the current preset in the list (the first entry without one).
void SynthEditComponent::selectCurrentInList() {
    // Without a preset, or with one whose name is not listed, the first entry is shown. The index
    // is capped because the list takes an unsigned short.
    if (widgets.empty()) return;
    const std::vector<std::string> names = PresetLibrary::getInstance().presetNames();
    unsigned short selected = 0;
    if (currentPreset) {
        const auto it = std::find(names.begin(), names.end(), currentPreset->name);
        if (it != names.end()) selected = static_cast<unsigned short>(std::min<std::ptrdiff_t>(it - names.begin(), 0xFFFF));
    }
    static_cast<DropdownWidget*>(widgets.front())->setItems(names, selected);
}

// Null if no track is selected or the selected one has no slot; callers have to check.
Instrument* SynthEditComponent::selectedSlot() {
    const int t = selectedTrack();
    return t >= 0 ? slotAt(static_cast<std::size_t>(t)) : nullptr;
}

// The selected track wins when several hold the preset: if tracks 0 and 2 both have it and 2 is
// selected, the answer is 2, otherwise the lowest match. -1 means no track holds it.
int SynthEditComponent::trackForPreset(const std::string& name) const {
    const auto& list = slots();
    const int n = static_cast<int>(std::min<std::size_t>(ProjectData::instrumentCount, list.size()));
    const int selected = selectedTrack();
    if (selected >= 0 && selected < n && list[static_cast<std::size_t>(selected)].preset.name == name)
        return selected;
    for (int i = 0; i < n; ++i)
        if (list[static_cast<std::size_t>(i)].preset.name == name) return i;
    return -1;
}

// A track counts as free when its preset name is empty. Returns the lowest such track, or -1.
int SynthEditComponent::firstFreeTrack() const {
    const auto& list = slots();
    const int n = static_cast<int>(std::min<std::size_t>(ProjectData::instrumentCount, list.size()));
    for (int i = 0; i < n; ++i)
        if (list[static_cast<std::size_t>(i)].preset.name.empty()) return i;
    return -1;
}

// The library has priority. The fallback is the slot's own copy, whatever its name, so a project
// can still use a preset the library does not know. The result points into the library or the
// project and is not owned by the caller.
const InstrumentPreset* SynthEditComponent::resolvePreset(const std::string& name, std::size_t track) const {
    if (!name.empty())
        if (const InstrumentPreset* found = PresetLibrary::getInstance().findByName(name)) return found;
    if (const Instrument* slot = slotAt(track); slot && !slot->preset.fileName.empty()) return &slot->preset;
    return nullptr;
}

void SynthEditComponent::assignToTrack(InstrumentPreset* preset, int track) {
    ProjectData& store = ProjectData::getInstance();
    // Selection and currentPreset are both set before loadPreset, which takes its target slot from
    // the one and its content from the other. The track must not be negative.
    store.setSelectedTrack(track);
    currentPreset = preset;
    if (Instrument* slot = slotAt(static_cast<std::size_t>(track))) {
        slot->type = 0;
        slot->id = static_cast<std::uint64_t>(track);
    }
    loadPreset();
}

// A preset already on a track is not loaded a second time; that track is selected instead. With
// "Bass" on 0, "Lead" on 1 and 2 empty, choosing "Lead" selects track 1, while choosing "Pad"
// fills track 2 and sends a load message.
void SynthEditComponent::choosePreset(unsigned short index, const std::string& name) {
    PresetLibrary& library = PresetLibrary::getInstance();
    InstrumentPreset* preset = library.findByName(name);
    if (!preset || index >= library.presets().size()) return;

    const int held = trackForPreset(name);
    if (held >= 0) {
        assignToTrack(preset, held);
    } else {
        const int free = firstFreeTrack();
        if (free < 0) {
            ZV_LOG(LogLevel::WARN, "[SynthEdit] No free track slot for preset '%s'", name.c_str());
            // The list goes back to the preset the editor holds.
            selectCurrentInList();
            return;
        }
        // The slot is filled before the message goes out, so a handler that answers at once finds
        // the preset there.
        assignToTrack(preset, free);
        if (dispatcher)
            dispatcher->send(json{{Key::Type, Event::InstrumentLoaded},
                                  {Key::Data, {{Key::Instr, name}, {Key::Track, free}}}});
    }
    // Notified by hand, so observers also run when the track number is the same as before.
    lv_subject_notify(&ProjectData::getInstance().getUIState().trackSubject);
}

// Announces every slot that has both a preset name and a file name, using the slot's position as
// the track. If no slot qualifies, the editor's current preset is announced for the selected
// track.
void SynthEditComponent::requestProjectInstrumentsLoad() {
    if (!dispatcher) return;
    bool sent = false;
    const auto& list = slots();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const InstrumentPreset& preset = list[i].preset;
        if (preset.name.empty() || preset.fileName.empty()) continue;
        dispatcher->send(json{{Key::Type, Event::InstrumentLoaded},
                              {Key::Data, {{Key::Instr, preset.name}, {Key::Track, i}}}});
        sent = true;
    }
    if (!sent && currentPreset)
        dispatcher->send(json{{Key::Type, Event::InstrumentLoaded},
                              {Key::Data, {{Key::Instr, currentPreset->name}, {Key::Track, selectedTrack()}}}});
}

void SynthEditComponent::handleInstrumentPath(const json& data) {
    const std::size_t track = trackOf(data);
    // The current preset's name is the default; a string in the message replaces it, and any other
    // JSON type is ignored.
    std::string name = currentPreset ? currentPreset->name : std::string();
    if (data.is_object())
        if (const auto it = data.find(Key::Instr); it != data.end() && it->is_string()) name = it->get<std::string>();

    const InstrumentPreset* preset = resolvePreset(name, track);
    if (!preset) {
        ZV_LOG(LogLevel::ERROR, "[SynthEdit] No preset found for instrument '%s' (track %zu)", name.c_str(), track);
        return;
    }
    std::string path;
    // No answer is sent when a file path cannot be formed from the preset's file name.
    if (!PresetLibrary::instrumentFilePath(PresetLibrary::defaultPresetDirectory(), preset->fileName, path)) return;
    if (dispatcher)
        dispatcher->send(json{{Key::Type, Message::InstrPath},
                              {Key::Data, {{Key::Instr, preset->name}, {Key::Path, path}, {Key::Track, track}}}});
}

void SynthEditComponent::handleGetCircleUpdate(const json& data) { sendCurrentPresetParametersToEngine(trackOf(data)); }

// Sends one module update per parameter, in the order the slot stores them. A track without a slot
// sends nothing.
void SynthEditComponent::sendCurrentPresetParametersToEngine(std::size_t track) {
    const Instrument* slot = slotAt(track);
    if (!slot) return;
    // Copied: a send may not change the project, but the slot is read whole first.
    const InstrumentPreset preset = slot->preset;
    for (const PresetModule& module : preset.modules)
        for (const PresetParameter& parameter : module.parameters) {
            // An empty entry has no value to send.
            if (std::holds_alternative<std::monostate>(parameter)) continue;
            sendModuleUpdateEvent(dispatcher, preset.name, track, module.name, presetParameterKey(parameter),
                                  parameterValue(parameter));
        }
}

// Works in four steps: record the slot's values, overwrite the slot from the library, put the
// recorded values back, then rebuild the widgets. Ranges, options and positions therefore come
// from the library while edits survive: a knob stored at 0.7 stays at 0.7 although the library
// says 0.5.
void SynthEditComponent::loadPreset() {
    if (!currentPreset) return;
    Instrument* slot = selectedSlot();
    if (!slot) return;
    const int track = selectedTrack();

    // Values edited on this track carry over when it already holds this preset.
    std::map<std::string, json> recorded;
    // Limited to the same preset, since another one may use equal module names and keys for values
    // that do not belong together.
    if (slot->preset.name == currentPreset->name)
        for (const PresetModule& module : slot->preset.modules) {
            json& values = recorded[module.name];
            // operator[] creates a null entry, which is made an object first. Modules sharing a
            // name share the record, and the last value for a key wins.
            if (!values.is_object()) values = json::object();
            for (const PresetParameter& parameter : module.parameters)
                if (!std::holds_alternative<std::monostate>(parameter))
                    values[presetParameterKey(parameter)] = parameterValue(parameter);
        }

    slot->type = 0;
    slot->preset.fileName = currentPreset->fileName;
    slot->preset.name = currentPreset->name;
    slot->preset.modules = currentPreset->modules;
    slot->id = static_cast<std::uint64_t>(track);

    for (PresetModule& module : slot->preset.modules) {
        const auto record = recorded.find(module.name);
        if (record == recorded.end()) continue;
        for (PresetParameter& parameter : module.parameters) {
            if (std::holds_alternative<std::monostate>(parameter)) continue;
            const auto value = record->second.find(presetParameterKey(parameter));
            if (value != record->second.end()) restoreValue(parameter, *value);
        }
    }

    // The wrappers go before the panel is cleaned, as the clean deletes all LVGL children and
    // would leave them with dead objects.
    clearPresetWidgets();
    lv_obj_clean(parameterPanel);

    for (const PresetModule& module : slot->preset.modules) {
        for (const PresetParameter& parameter : module.parameters) {
            // The callbacks below hold module name and key by value, not pointers into the slot,
            // because the slot's modules are replaced on the next load while a callback may live
            // on until its widget is deleted.
            const std::string moduleName = module.name;
            if (const auto* select = std::get_if<PresetSelectParameter>(&parameter)) {
                auto* list = new DropdownWidget();
                presetWidgets.push_back(list);
                list->init(parameterPanel);
                const auto found = std::find(select->options.begin(), select->options.end(), select->value);
                std::size_t index = static_cast<std::size_t>(found - select->options.begin());
                // A value that is not among the options gives an index equal to their count, and
                // the first option is shown. The stored value is not changed by this.
                if (index >= select->options.size() || index > 0xFFFF) index = 0;
                list->setItems(select->options, static_cast<unsigned short>(index));
                list->setPosition(select->x, select->y);
                list->setLabel(select->name, LabelPosition::Top);
                list->setOnValueChanged([this, moduleName, key = select->key](unsigned short, const std::string& text) {
                    onSelectChanged(moduleName, key, text);
                });
            } else if (const auto* knob = std::get_if<PresetKnobParameter>(&parameter)) {
                auto* pot = new PotentiometerWidget();
                presetWidgets.push_back(pot);
                pot->init(parameterPanel);
                pot->setPosition(knob->x, knob->y);
                pot->setMinMax(knob->min, knob->max);
                // The clamp affects what is shown; the slot keeps its number until the user turns
                // the knob.
                pot->setValue(toKnobRange(knob->value, knob->min, knob->max));
                pot->setName(knob->name);
                pot->setOnValueChanged(
                    [this, moduleName, key = knob->key](double value) { onKnobChanged(moduleName, key, value); });
            } else if (const auto* adsr = std::get_if<PresetADSRParameter>(&parameter)) {
                auto* panel = new ADSRComponent();
                panel->dispatcher = Engine::EventDispatcher::_default;
                presetComponents.push_back(panel);
                panel->init(parameterPanel);
                lv_obj_set_pos(panel->root, adsr->x, adsr->y);
                // Two envelopes of one preset must be told apart.
                panel->setTitle(adsr->name);
                // Filled before onChange is set, so the cut to whole hundredths is not written
                // back: a stored 0.295 shows as 29 and stays 0.295.
                panel->setValues(toPanel(adsr->attack, ADSRComponent::maxTime),
                                 toPanel(adsr->decay, ADSRComponent::maxTime),
                                 toPanel(adsr->sustain, ADSRComponent::maxSustain),
                                 toPanel(adsr->release, ADSRComponent::maxTime));
                panel->onChange = [this, moduleName, key = adsr->key](int a, int d, int s, int r) {
                    onAdsrChanged(moduleName, key, a, d, s, r);
                };
            }
        }
    }
}

// Leaves the preset list alone, as that lives in widgets. choosePreset runs inside that list's
// callback and reaches this point through loadPreset, so deleting the list here would free the
// caller.
void SynthEditComponent::clearPresetWidgets() {
    for (IWidget* w : presetWidgets) delete w;
    presetWidgets.clear();
    for (ADSRComponent* c : presetComponents) delete c;
    presetComponents.clear();
}

// The three change callbacks: write into the selected track's slot, keep the
// project normalised, tell the engine.
void SynthEditComponent::onSelectChanged(const std::string& module, const std::string& key, const std::string& text) {
    if (Instrument* slot = selectedSlot())
        if (auto* p = findParameter<PresetSelectParameter>(*slot, module, key)) p->value = text;
    // Sent whether or not the parameter was found in the slot.
    publishChange(module, key, text);
}

void SynthEditComponent::onKnobChanged(const std::string& module, const std::string& key, double value) {
    if (Instrument* slot = selectedSlot())
        if (auto* p = findParameter<PresetKnobParameter>(*slot, module, key)) p->value = value;
    publishChange(module, key, value);
}

void SynthEditComponent::onAdsrChanged(const std::string& module, const std::string& key, int a, int d, int s,
                                       int r) {
    // The inverse of toPanel: 29 on the panel is stored as 0.29. All four values are written and
    // sent together, even if one of them moved.
    const double attack = a / 100.0, decay = d / 100.0, sustain = s / 100.0, release = r / 100.0;
    if (Instrument* slot = selectedSlot())
        if (auto* p = findParameter<PresetADSRParameter>(*slot, module, key)) {
            p->attack = attack;
            p->decay = decay;
            p->sustain = sustain;
            p->release = release;
        }
    publishChange(module, key, adsrValue(attack, decay, sustain, release));
}

void SynthEditComponent::publishChange(const std::string& module, const std::string& key, const json& value) {
    ProjectData& store = ProjectData::getInstance();
    store.setProject(store.getProject());
    // Fetched after setProject, as a slot pointer taken earlier might no longer be valid. Without
    // a slot the instrument name is sent empty.
    const Instrument* slot = selectedSlot();
    sendModuleUpdateEvent(dispatcher, slot ? slot->preset.name : std::string(),
                          static_cast<std::size_t>(std::max(selectedTrack(), 0)), module, key, value);
}

}  // namespace GUI::V3
