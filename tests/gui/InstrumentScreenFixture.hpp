/*
 * Each test starts from fresh state: SetUp brings up LVGL, then the display and pointer, then the
 * preset files, and last the singletons that outlive a test, namely the preset library, the
 * default dispatcher and the project store. A test then talks to the GUI in two directions,
 * pushing engine messages in with deliver() and reading what the GUI sent with sentTexts(). The
 * instrument texts are built as JSON by the two free functions. A derived fixture must destroy its
 * screens before it calls this TearDown, because lv_deinit() takes their objects away.
 */
#pragma once
// The synth editor's world for tests: a headless display with a pointer, a
// temporary working directory whose presets/ holds three small instrument
// files, the shared project reset to the demo project, and a GUI dispatcher
// whose sends are recorded and whose inbox the test fills.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <lvgl.h>
#include <nlohmann/json.hpp>

#include "common/EventDispatcher.hpp"
#include "gui/LVGL/v3/PresetLibrary.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"
#include "model/ModelTestSupport.hpp"
#include "support/RecordingSender.hpp"

namespace ZvTest {

// Saw through a low-pass into an envelope: a select, two knobs and an ADSR.
inline std::string instrumentFile(const std::string& name, double pitch, double cutoff) {
    // nlohmann::json sorts object keys, so the controls come out as amp.env, filter.cutoff,
    // osc.pitch, osc.waveform, whatever order they are written in here. Pitch and cutoff each
    // appear as the module's own value and as the knob's default and value, and these must agree.
    const nlohmann::json file = {
        {"name", name},
        {"modules",
         {{{"type", "oscillator"}, {"name", "osc"}, {"params", {{"waveform", "sawtooth"}, {"pitch", pitch}}}},
          {{"type", "filter"},
           {"name", "filter"},
           {"params", {{"type", "lowpass"}, {"cutoff", cutoff}, {"resonance", 0.7}, {"envamount", 0.0}}}},
          {{"type", "adsr"},
           {"name", "amp"},
           {"params", {{"attack", 0.01}, {"decay", 0.1}, {"sustain", 0.8}, {"release", 0.05}}}},
          {{"type", "instrument_audio_out"}, {"name", "instrument_audio_out"}}}},
        {"connections",
         {{{"from", "osc:out"}, {"to", "filter:in"}},
          {{"from", "filter:out"}, {"to", "amp:in"}},
          {{"from", "amp:out"}, {"to", "instrument_audio_out:in"}}}},
        {"params",
         {{"amp",
           {{"env",
             {{"type", "ADSR"}, {"name", "Amp Envelope"}, {"x", 10}, {"y", 10}, {"attack", 0.01},
              {"decay", 0.1}, {"sustain", 0.8}, {"release", 0.05}}}}},
          {"filter",
           {{"cutoff",
             {{"type", "knob"}, {"name", "Cutoff"}, {"x", 340}, {"y", 260}, {"min", 20.0}, {"max", 8000.0},
              {"default", cutoff}, {"value", cutoff}}}}},
          {"osc",
           {{"waveform",
             {{"type", "select"}, {"name", "Wave"}, {"x", 340}, {"y", 40},
              {"options", {"sine", "square", "sawtooth"}}, {"value", "sawtooth"}}},
            {"pitch",
             {{"type", "knob"}, {"name", "Pitch"}, {"x", 540}, {"y", 30}, {"min", -24.0}, {"max", 24.0},
              {"default", pitch}, {"value", pitch}}}}}}}};
    return file.dump(2);
}

// An instrument without editor controls.
inline std::string plainInstrumentFile(const std::string& name) {
    // There is no top-level "params" object, and that is what leaves the editor without controls
    // to build.
    return nlohmann::json{{"name", name},
                          {"modules",
                           {{{"type", "oscillator"}, {"name", "osc"}, {"params", {{"waveform", "sine"}}}},
                            {{"type", "instrument_audio_out"}, {"name", "instrument_audio_out"}}}},
                          {"connections", {{{"from", "osc:out"}, {"to", "instrument_audio_out:in"}}}}}
        .dump(2);
}

class InstrumentScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        lv_init();
        display = lv_display_create(800, 480);
        pointer = lv_indev_create();
        lv_indev_set_type(pointer, LV_INDEV_TYPE_POINTER);
        // The later steps rely on dir, which as a member already exists here.
        cwd = std::make_unique<ModelTest::WorkingDirectory>(dir.path());
        writePresets();
        // Presets listed by an earlier test in the same process would otherwise still be there.
        GUI::V3::PresetLibrary::getInstance().presets().clear();
        Engine::EventDispatcher::_default = &dispatcher;
        resetProject();
    }

    void TearDown() override {
        // The dispatcher is a member of the fixture, so the process-wide pointer must not outlast
        // it.
        Engine::EventDispatcher::_default = nullptr;
        GUI::V3::PresetLibrary::getInstance().presets().clear();
        cwd.reset();
        lv_deinit();
    }

    // A derived fixture can override this to supply other files; SetUp calls it, not the
    // constructor, so the override is the one that runs.
    virtual void writePresets() {
        ModelTest::writeFile(dir / "presets/alpha.json", instrumentFile("Alpha", 0.0, 6000.0));
        // Pitch -12 is an octave down, so a played A4 (440 Hz) sounds at 220 Hz. The cutoff of
        // 8000 is the top of the knob's range.
        ModelTest::writeFile(dir / "presets/beta.json", instrumentFile("Beta", -12.0, 8000.0));
        ModelTest::writeFile(dir / "presets/gamma.json", plainInstrumentFile("Gamma"));
    }

    static void resetProject() {
        GUI::V3::ProjectData& store = GUI::V3::ProjectData::getInstance();
        store.setProject(store.createDemoProject());
        // The store keeps its selection between tests, so it is put back as well.
        store.setSelectedPattern(0);
        store.setSelectedTrack(0);
    }

    static GUI::V3::Project& project() { return GUI::V3::ProjectData::getInstance().getProject(); }
    // A reference into the live project, so a test can change a value in place and see the GUI use
    // it.
    static GUI::V3::Instrument& slot(std::size_t track) { return project().instruments.at(track); }

    // A message from the engine through the GUI's own drain.
    bool deliver(const std::string& type, const nlohmann::json& data) {
        // The message takes the wire form {"type", "data"} as text, and a single dispatch follows
        // it.
        receiver.inbox.push_back(nlohmann::json{{"type", type}, {"data", data}}.dump());
        return dispatcher.dispatch();
    }

    // Taking empties the record, so each call returns what was sent since the one before.
    std::vector<std::string> sentTexts() { return sender.take(); }

    ModelTest::TempDir dir;
    std::unique_ptr<ModelTest::WorkingDirectory> cwd;
    lv_display_t* display = nullptr;
    lv_indev_t* pointer = nullptr;
    RecordingSender sender;
    IPC::SharedMemory receiver{"unused", "none"};
    // Declared after sender and receiver because it holds their addresses; it is also destroyed
    // before them.
    Engine::EventDispatcher dispatcher{&sender, &receiver};
};

} // namespace ZvTest
