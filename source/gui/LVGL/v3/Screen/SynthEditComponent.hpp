#pragma once
// Body of the instrument screen: the preset list, the parameter panel with one
// control per editable parameter of the current preset, the assignment of a
// chosen preset to a track, the announcement of the project's instruments to
// the engine and the GUI side of the instrument load handshake ("InstrumentPath"
// answered with "instr_path", "GetCircleUpdate" with one "ModuleUpdated" per
// parameter).
//
// GUI thread only: init, the list's and the controls' callbacks and both
// message handlers (run from the GUI loop's drain). Every send may block while
// the GUI-to-engine mailbox is full.

#include <cstddef>
#include <string>
#include <vector>

#include <lvgl.h>
#include <nlohmann/json.hpp>

#include "gui/LVGL/v3/InstrumentPreset.hpp"
#include "gui/LVGL/v3/Screen/AComponent.hpp"

namespace Engine {
class EventDispatcher;
}

namespace GUI::V3 {

class ADSRComponent;
struct Instrument;

// Builds and sends one "ModuleUpdated"; nothing when dispatcher is null.
void sendModuleUpdateEvent(Engine::EventDispatcher* dispatcher, const std::string& instrument,
                           std::size_t track, const std::string& module, const std::string& parameter,
                           const nlohmann::json& value);

class SynthEditComponent : public AComponent {
public:
    SynthEditComponent() = default;
    ~SynthEditComponent() override;
    SynthEditComponent(const SynthEditComponent&) = delete;
    SynthEditComponent& operator=(const SynthEditComponent&) = delete;

    // Builds the editor, loads the preset library, chooses the current preset,
    // subscribes the two handlers and announces the project's instruments.
    void init(lv_obj_t* parent) override;
    // Updates the preset list only.
    void update() override;

    // Track already holding a preset of that name (the selected track first), or -1.
    int trackForPreset(const std::string& name) const;
    // First track (of the first eight) without a preset, or -1.
    int firstFreeTrack() const;
    // The library preset of that name, else the slot's own copy, else null.
    const InstrumentPreset* resolvePreset(const std::string& name, std::size_t track) const;
    // "InstrumentLoaded" for every slot holding a preset; else for the current
    // preset on the selected track.
    void requestProjectInstrumentsLoad();
    // One "ModuleUpdated" per parameter of the track's instrument, with the
    // project's values.
    void sendCurrentPresetParametersToEngine(std::size_t track);
    // Copies the current preset into the selected track's slot (keeping edited
    // values of the same preset) and rebuilds the parameter panel from it.
    void loadPreset();
    // Deletes the panel's controls.
    void clearPresetWidgets();

    // The preset choice of the list, as the list reports it.
    void choosePreset(unsigned short index, const std::string& name);

    const InstrumentPreset* getCurrentPreset() const { return currentPreset; }
    lv_obj_t* getParameterPanel() const { return parameterPanel; }
    const std::vector<IWidget*>& getPresetWidgets() const { return presetWidgets; }
    const std::vector<ADSRComponent*>& getPresetComponents() const { return presetComponents; }

private:
    void handleInstrumentPath(const nlohmann::json& data);
    void handleGetCircleUpdate(const nlohmann::json& data);
    void assignToTrack(InstrumentPreset* preset, int track);
    void selectCurrentInList();
    Instrument* selectedSlot();
    void onSelectChanged(const std::string& module, const std::string& key, const std::string& text);
    void onKnobChanged(const std::string& module, const std::string& key, double value);
    void onAdsrChanged(const std::string& module, const std::string& key, int attack, int decay, int sustain,
                       int release);
    void publishChange(const std::string& module, const std::string& key, const nlohmann::json& value);

    lv_obj_t* parameterPanel = nullptr;
    InstrumentPreset* currentPreset = nullptr;
    std::vector<IWidget*> presetWidgets;
    std::vector<ADSRComponent*> presetComponents;
};

}  // namespace GUI::V3
