// Instrument builder: naming, parameters and their warnings, connections,
// refused module types and failed builds.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/EventDispatcher.hpp"
#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/Parameters.hpp"
#include "engine/config/InstrumentBuilder.hpp"
#include "engine/config/InstrumentParser.hpp"
#include "engine/module/FilterModule.hpp"
#include "engine/module/Instrument.hpp"
#include "engine/module/MixModule.hpp"
#include "engine/module/OscillatorModule.hpp"

using namespace Engine::Config;
using Engine::Module::IModule;
using Engine::Module::Instrument;
using Engine::Module::ModuleFactory;

namespace {

// Parameters of kinds no shipped module has.
class KindsModule : public Engine::Module::BaseModule, public Engine::Module::Parameters {
public:
    // Registers the parameters by name, as JSON refers to them, and keeps the typed pointers so
    // that tests can read the values directly. The defaults 7, 16 and false are repeated in the
    // warning test, so change both together.
    explicit KindsModule(std::string n) : BaseModule(std::move(n)) {
        count = addParam<int>("count", 7);
        rate = addParam<float>("rate", 1.5f);
        steps = addParam<unsigned long>("steps", 16ul);
        flag = addParam<bool>("flag", false);
        label = addParam<std::string>("label", "none");
    }
    std::unique_ptr<IModule> clone() const override { return std::make_unique<KindsModule>(name); }
    void process(Engine::Core::AudioContext&) override {}
    void accept(Engine::IVisitor&) override {}
    std::shared_ptr<Engine::Module::Param<int>> count;
    std::shared_ptr<Engine::Module::Param<float>> rate;
    std::shared_ptr<Engine::Module::Param<unsigned long>> steps;
    std::shared_ptr<Engine::Module::Param<bool>> flag;
    std::shared_ptr<Engine::Module::Param<std::string>> label;
};

// Constructing this object at namespace scope registers the type before the tests run, so a JSON
// text can name test_param_kinds like any built-in module.
const Engine::Module::AutoRegister kindsReg("test_param_kinds", [](std::string n) -> std::unique_ptr<IModule> {
    return std::make_unique<KindsModule>(std::move(n));
});

class InstrumentBuilderTest : public ::testing::Test {
protected:
    // Declared before the builder, which receives it in its constructor, and so destroyed after
    // it.
    Engine::EventDispatcher dispatcher{nullptr, nullptr};
    InstrumentBuilder builder{ModuleFactory::instance(), dispatcher};

    // Takes the same way as an instrument file: text to config, then config to modules. Exceptions
    // from either step reach the caller.
    std::unique_ptr<IModule> buildText(const std::string& text) {
        return builder.build(InstrumentParser::parseFromString(text));
    }
    // Builds quietly and returns what went to standard error.
    std::string stderrOf(const std::function<void()>& f) {
        // GoogleTest allows one stderr capture at a time, and it ends at GetCapturedStderr. If f
        // throws, that line is not reached and the capture stays open, so tests that expect a
        // failed build catch the exception inside f.
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    // Sums the handlers over the event types. Tests compare the total before and after a build,
    // which reveals a leftover subscription without knowing which events a module listens to.
    std::size_t handlerCount() const {
        std::size_t n = 0;
        for (const auto& [type, list] : dispatcher.handlers) n += list.size();
        return n;
    }
};

// Throws instead of returning null, so a wrong module type fails the test at once. The reference
// points into the object owned by m, which must stay alive while it is used.
Instrument& asInstrument(const std::unique_ptr<IModule>& m) {
    auto* inst = dynamic_cast<Instrument*>(m.get());
    if (!inst) throw std::runtime_error("not an instrument");
    return *inst;
}

// Shared by several tests, which rely on its three modules in this order and its two links. The
// pitch is deliberately an integer although the parameter is a double.
const char* kLead = R"({"name": "Lead", "modules": [
    {"type": "oscillator", "name": "osc", "params": {"waveform": "noise", "pitch": -12}},
    {"type": "filter", "name": "filter", "params": {"type": "bandpass", "cutoff": 400, "resonance": 2.5}},
    {"type": "instrument_audio_out", "name": "instrument_audio_out"}],
  "connections": [{"from": "osc:out", "to": "filter:in"}, {"from": "filter:out", "to": "instrument_audio_out:in"}]})";

} // namespace

TEST_F(InstrumentBuilderTest, NamesModulesAfterTheFileAndTheirIds) {
    std::unique_ptr<IModule> built;
    const std::string err = stderrOf([&] { built = buildText(kLead); });
    auto& inst = asInstrument(built);
    // Ids run on from the instrument through its modules in file order. If the instrument gets 10,
    // the modules are osc_11, filter_12 and instrument_audio_out_13.
    const int id = inst.getId();
    EXPECT_EQ(inst.getType(), "instrument");
    EXPECT_EQ(inst.getName(), "Lead_" + std::to_string(id));
    EXPECT_EQ(inst.getParentName(), "");
    const auto& modules = inst.getAudioGraph().getModules();
    ASSERT_EQ(modules.size(), 3u);
    const char* names[] = {"osc", "filter", "instrument_audio_out"};
    const char* types[] = {"oscillator", "filter", "instrument_audio_out"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(modules[i]->getId(), id + 1 + i);
        EXPECT_EQ(modules[i]->getName(), std::string(names[i]) + "_" + std::to_string(id + 1 + i));
        // The parent name is the plain name from the file, without the id that the instrument's
        // own name carries.
        EXPECT_EQ(modules[i]->getParentName(), "Lead");
        // The initial name is built from the type and the id, the new name is the one in the file.
        // With id 11 the line reads "initial name: oscillator_11 and new name: osc".
        EXPECT_NE(err.find("Creating module of type: " + std::string(types[i]) + " with initial name: " + types[i] +
                           "_" + std::to_string(id + 1 + i) + " and new name: " + names[i] + "\n"),
                  std::string::npos)
            << err;
    }
    EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
    EXPECT_EQ(inst.getAudioGraph().getConnections().size(), 2u);

    // A second build: new ids, same parent name.
    std::unique_ptr<IModule> again;
    // The first instrument is still alive, so both exist side by side and their names must differ
    // although they come from the same text.
    stderrOf([&] { again = buildText(kLead); });
    EXPECT_NE(again->getName(), built->getName());
    EXPECT_EQ(asInstrument(again).getAudioGraph().getModules()[0]->getParentName(), "Lead");
}

TEST_F(InstrumentBuilderTest, AppliesNamedAndConvertedValues) {
    std::unique_ptr<IModule> built;
    stderrOf([&] { built = buildText(kLead); });
    const auto& modules = asInstrument(built).getAudioGraph().getModules();
    // Modules keep the order of the file, so index 0 is the oscillator and index 1 the filter. The
    // casts are asserted before the parameters are read through them.
    auto* osc = dynamic_cast<Engine::Module::OscillatorModule*>(modules[0].get());
    auto* filter = dynamic_cast<Engine::Module::FilterModule*>(modules[1].get());
    ASSERT_TRUE(osc && filter);
    EXPECT_EQ(osc->waveform->value, Engine::Module::WaveformType::Noise);
    EXPECT_DOUBLE_EQ(osc->pitch->value, -12.0) << "an integer sets a double parameter";
    EXPECT_EQ(filter->filterType->value, Engine::Module::FilterType::BandPass);
    EXPECT_DOUBLE_EQ(filter->cutoff->value, 400.0);
    EXPECT_DOUBLE_EQ(filter->resonance->value, 2.5);
}

TEST_F(InstrumentBuilderTest, WarningsLeaveTheParameterUnchanged) {
    struct Case {
        const char* type;
        const char* params;
        std::string warning; // after "\33[33mWarning: ", "<module>" stands for the module's name
    };
    // Covers three kinds of refusal: an unknown parameter, an unknown enum name and a value that
    // does not fit. Names are case sensitive, so Sine and Cutoff are unknown. For the numbers, 2.5
    // has a fraction, 1e12 is beyond a 32-bit int, -1 cannot be unsigned, and 1 is not taken for
    // true.
    const Case cases[] = {
        {"oscillator", R"({"wave": 1.0})", "Parameter wave not found in module <module>"},
        {"oscillator", R"({"waveform": "Sine"})", "Unknown waveform type Sine for parameter waveform in module <module>"},
        {"oscillator", R"({"pitch": "high"})", "Type mismatch for parameter pitch in module <module>"},
        {"oscillator", R"({"pitch": true})", "Type mismatch for parameter pitch in module <module>"},
        {"filter", R"({"type": "notch"})", "Unknown filter type notch for parameter type in module <module>"},
        {"filter", R"({"Cutoff": 300.0})", "Parameter Cutoff not found in module <module>"},
        {"instrument_audio_out", R"({"gain": 1.0})", "Parameter gain not found in module <module>"},
        {"test_param_kinds", R"({"count": 2.5})", "Type mismatch for parameter count in module <module>"},
        {"test_param_kinds", R"({"count": 1e12})", "Type mismatch for parameter count in module <module>"},
        {"test_param_kinds", R"({"steps": -1})", "Type mismatch for parameter steps in module <module>"},
        {"test_param_kinds", R"({"flag": 1})", "Type mismatch for parameter flag in module <module>"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"name": "W", "modules": [{"type": ")") + c.type +
                                 R"(", "name": "m", "params": )" + c.params + R"(}], "connections": []})";
        std::unique_ptr<IModule> built;
        // A bad parameter does not stop the build: the module must still be there afterwards, with
        // the warning as the sole sign.
        const std::string err = stderrOf([&] { built = buildText(text); });
        const auto& m = asInstrument(built).getAudioGraph().getModules().at(0);
        std::string expected = c.warning;
        // The module's name contains its id and is known only after the build, so it is filled in
        // here. The 8 is the length of the placeholder; a case without one would make replace
        // throw std::out_of_range.
        expected.replace(expected.find("<module>"), 8, m->getName());
        // The escape codes switch the terminal to yellow and back. Matching them together with the
        // newline checks the complete warning line, not just a part of it.
        EXPECT_NE(err.find("\33[33mWarning: " + expected + "\33[0m\n"), std::string::npos) << c.params << "\n" << err;
        // The value kept its default.
        if (auto* osc = dynamic_cast<Engine::Module::OscillatorModule*>(m.get())) {
            EXPECT_EQ(osc->waveform->value, Engine::Module::WaveformType::Sine);
            EXPECT_DOUBLE_EQ(osc->pitch->value, 0.0);
        }
        // A cast to the wrong type gives null, so the filter and output module cases skip both
        // value blocks and are checked by their warning alone.
        if (auto* k = dynamic_cast<KindsModule*>(m.get())) {
            EXPECT_EQ(k->count->value, 7);
            EXPECT_EQ(k->steps->value, 16ul);
            EXPECT_FALSE(k->flag->value);
        }
    }
}

// The counterpart of the mismatch cases: a number of another kind is accepted when nothing is
// lost. Here 3.0 becomes the int 3, 2 becomes the float 2.0, and 8.0 becomes the unsigned 8.
TEST_F(InstrumentBuilderTest, ConvertsBetweenNumericKinds) {
    std::unique_ptr<IModule> built;
    const std::string err = stderrOf([&] {
        built = buildText(R"({"name": "K", "modules": [{"type": "test_param_kinds", "name": "k",
            "params": {"count": 3.0, "rate": 2, "steps": 8.0, "flag": true, "label": "on"}}], "connections": []})");
    });
    EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
    auto* k = dynamic_cast<KindsModule*>(asInstrument(built).getAudioGraph().getModules().at(0).get());
    ASSERT_TRUE(k);
    EXPECT_EQ(k->count->value, 3);
    EXPECT_FLOAT_EQ(k->rate->value, 2.0f);
    EXPECT_EQ(k->steps->value, 8ul);
    EXPECT_TRUE(k->flag->value);
    EXPECT_EQ(k->label->value, "on");
}

TEST_F(InstrumentBuilderTest, EndpointPrefersTheExactNameThenTheFirstContainingIt) {
    std::unique_ptr<IModule> built;
    stderrOf([&] {
        built = buildText(R"({"name": "S", "modules": [
            {"type": "oscillator", "name": "osc2"}, {"type": "oscillator", "name": "osc"},
            {"type": "oscillator", "name": "lfo2"}, {"type": "mix", "name": "mix"},
            {"type": "oscillator", "name": "osc"}],
          "connections": [{"from": "osc:out", "to": "mix:in0"}, {"from": "osc:out", "to": "mix:in2"},
                          {"from": "lfo:out", "to": "mix:in1"}]})");
    });
    const auto& graph = asInstrument(built).getAudioGraph();
    // The indexes follow the file: 0 osc2, 1 osc, 2 lfo2, 3 mix, 4 the second osc. Since osc2
    // comes first and contains "osc", a search by content alone would pick index 0, whereas the
    // exact match picks index 1. No module is called lfo, so that endpoint falls back to index 2.
    const auto& modules = graph.getModules();
    ASSERT_EQ(graph.getConnections().size(), 3u);
    EXPECT_TRUE(modules[0]->getOutputPortByName("out")->getConnections().empty());
    EXPECT_EQ(modules[1]->getOutputPortByName("out")->getConnections().size(), 2u) << "osc is osc, not osc2";
    EXPECT_EQ(modules[2]->getOutputPortByName("out")->getConnections().size(), 1u) << "lfo finds lfo2";
    EXPECT_TRUE(modules[4]->getOutputPortByName("out")->getConnections().empty()) << "the first osc wins";
}

// Empty lists are valid input and give an instrument with no modules, not an error.
TEST_F(InstrumentBuilderTest, EmptyFileBuildsAnEmptyInstrument) {
    std::unique_ptr<IModule> built;
    stderrOf([&] { built = buildText(R"({"name": "E", "modules": [], "connections": []})"); });
    EXPECT_TRUE(asInstrument(built).getAudioGraph().getModules().empty());
}

TEST_F(InstrumentBuilderTest, FailedBuildsLeaveNothingSubscribed) {
    struct Case {
        const char* what;
        const char* modules;
        const char* connections;
        std::string error;
    };
    // The failures come at different stages: two while linking, when the modules already exist,
    // and three while going through the module types. In two of the latter a valid adsr precedes
    // the refused module, so there is something to clean up.
    const Case cases[] = {
        {"unknown module in connection", R"([{"type": "oscillator", "name": "osc"}, {"type": "filter", "name": "f"}])",
         R"([{"from": "lfo:out", "to": "f:in"}])", "Invalid module name in connection"},
        {"unknown port", R"([{"type": "oscillator", "name": "osc"}, {"type": "filter", "name": "f"}])",
         R"([{"from": "osc:out", "to": "f:cutoff"}])", "Invalid port name in connection"},
        {"unregistered type", R"([{"type": "adsr", "name": "a"}, {"type": "theremin", "name": "t"}])", "[]",
         "ModuleFactory::create - unknown module: theremin"},
        {"sound device inside", R"([{"type": "adsr", "name": "a"}, {"type": "audio_out", "name": "out"}])", "[]",
         "Module type not allowed inside an instrument: audio_out"},
        {"nested instrument", R"([{"type": "instrument", "name": "inner"}])", "[]",
         "Module type not allowed inside an instrument: instrument"},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, so that one failing case does not upset the count for the
        // next.
        const std::size_t before = handlerCount();
        const std::string text = std::string(R"({"name": "F", "modules": )") + c.modules + R"(, "connections": )" +
                                 c.connections + "}";
        std::string error;
        stderrOf([&] {
            try {
                buildText(text);
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
        // Compares the whole message. A build that unexpectedly succeeds fails here too, because
        // error then stays empty.
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(handlerCount(), before) << c.what;
    }
}

TEST_F(InstrumentBuilderTest, InstrumentAndModulesAreSubscribedWithTheDispatcher) {
    const std::size_t before = handlerCount();
    std::unique_ptr<IModule> built;
    stderrOf([&] { built = buildText(kLead); });
    EXPECT_GT(handlerCount(), before);
    // Destroying the instrument must take back each subscription made during the build, its
    // modules' included. The count returns to the old value only if none is left.
    built.reset();
    EXPECT_EQ(handlerCount(), before);
}

TEST_F(InstrumentBuilderTest, OutputModuleWithoutItsNameBuildsButStaysSilent) {
    std::unique_ptr<IModule> built;
    const std::string err = stderrOf([&] {
        built = buildText(R"({"name": "Q", "modules": [
            {"type": "oscillator", "name": "osc"}, {"type": "instrument_audio_out", "name": "out"}],
          "connections": [{"from": "osc:out", "to": "out:in"}]})");
    });
    EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
    auto& inst = asInstrument(built);
    // The note enters through the instrument's own event input, so it takes the normal path to a
    // voice before the block is processed.
    inst.getInputPortByName("Instrument Event Input")
        ->receive(std::make_shared<Engine::Signal::EventSignal>(Engine::Signal::EventType::NoteOn, 0, 69, 127));
    Engine::Core::AudioContext ctx;
    inst.process(ctx);
    auto block = inst.getOutputPortByName("Instrument Audio Output")->getLastAudioSignal();
    ASSERT_TRUE(block);
    // The block must exist with its full 512 samples; otherwise the loop below could pass without
    // having looked at anything.
    ASSERT_EQ(block->peekBuffer().size(), 512u);
    for (double s : block->peekBuffer()) ASSERT_EQ(s, 0.0);
    // Shows that the note did start a voice, so the silence comes from the output module's name
    // and not from an ignored event.
    EXPECT_EQ(inst.getVoiceManager().getActiveVoices().size(), 1u);
}

TEST_F(InstrumentBuilderTest, AnAudioOrControlInputTakesOneSource) {
    struct Case {
        const char* what;
        const char* modules;
        const char* connections;
        std::string error; // empty: builds
    };
    // One list of eight modules serves all the cases, and each case links just a few of them. It
    // offers sources in pairs: oscillators for audio, envelopes for control and step sequencers
    // for events.
    const char* twoOscillators = R"([{"type": "oscillator", "name": "a"}, {"type": "oscillator", "name": "b"},
        {"type": "envelope", "name": "e1"}, {"type": "envelope", "name": "e2"}, {"type": "filter", "name": "f"},
        {"type": "step_sequencer", "name": "s1"}, {"type": "step_sequencer", "name": "s2"},
        {"type": "sampler", "name": "smp"}])";
    // The rule concerns inputs, not outputs: one output may feed several inputs, and an event
    // input may take several sources. Repeating an identical link counts as a second source and is
    // refused like a different one.
    const Case cases[] = {
        {"two sources into one audio input", twoOscillators,
         R"([{"from": "a:out", "to": "f:in"}, {"from": "b:out", "to": "f:in"}])",
         "Input port already connected in connection: f:in"},
        {"the same link listed twice", twoOscillators,
         R"([{"from": "a:out", "to": "f:in"}, {"from": "a:out", "to": "f:in"}])",
         "Input port already connected in connection: f:in"},
        {"two envelopes into one control input", twoOscillators,
         R"([{"from": "e1:out", "to": "f:cutoffCV"}, {"from": "e2:out", "to": "f:cutoffCV"}])",
         "Input port already connected in connection: f:cutoffCV"},
        {"two event sources into one event input", twoOscillators,
         R"([{"from": "s1:StepSequencer Event Output", "to": "smp:Sampler Event Input"},
             {"from": "s2:StepSequencer Event Output", "to": "smp:Sampler Event Input"}])",
         ""},
        {"one output into two inputs", twoOscillators,
         R"([{"from": "a:out", "to": "f:in"}, {"from": "a:out", "to": "a:freqcv"}])", ""},
    };
    for (const auto& c : cases) {
        const std::size_t before = handlerCount();
        const std::string text = std::string(R"({"name": "D", "modules": )") + c.modules + R"(, "connections": )" +
                                 c.connections + "}";
        std::string error;
        std::unique_ptr<IModule> built;
        stderrOf([&] {
            try {
                built = buildText(text);
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
        EXPECT_EQ(error, c.error) << c.what;
        if (!c.error.empty()) {
            // Compared for refused builds only, as a successful one is still alive here and may
            // hold subscriptions.
            EXPECT_EQ(handlerCount(), before) << c.what;
        } else if (built) {
            // Both links must be present, so a second event source that was silently dropped would
            // be noticed. The null check keeps asInstrument from throwing when a build failed
            // unexpectedly, which the comparison above has already reported.
            EXPECT_EQ(asInstrument(built).getAudioGraph().getConnections().size(), 2u) << c.what;
        }
    }
}

namespace {

// Writes oscillators named m0x, m1x and so on, with links from m0x that go round the modules. The
// closing x stops one name from containing another: m1 is part of m10, but m1x is not part of
// m10x. The count must be at least 1 when links are asked for, because of the modulo.
std::string instrumentWithModules(std::size_t count, std::size_t connections) {
    std::string text = R"({"name": "Big", "modules": [)";
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? "," : "") + std::string(R"({"type": "oscillator", "name": "m)") + std::to_string(i) + "x\"}";
    text += R"(], "connections": [)";
    for (std::size_t i = 0; i < connections; ++i)
        text += (i ? "," : "") + std::string(R"({"from": "m0x:out", "to": "m)") + std::to_string(i % count) +
                "x:freqcv\"}";
    return text + "]}";
}

} // namespace

TEST_F(InstrumentBuilderTest, SizeLimitsAreRefusedBeforeAnythingIsCreated) {
    // The baseline for the check after the loop: if the factory's counter has not moved, the
    // limits were tested before the first module was made.
    const int created = ModuleFactory::instance().createdCount();
    struct Case {
        std::size_t modules, connections;
        std::string error;
    };
    // Each limit is exceeded by one, 257 against 256 and 1025 against 1024. With 4 modules the
    // fifth link reaches m0x:freqcv again, which the one-source rule would refuse, so the expected
    // message also shows that the size is tested before the links are made.
    const Case cases[] = {
        {InstrumentBuilder::kMaxModules + 1, 0, "Too many modules in instrument: 257 (at most 256)"},
        {10000, 0, "Too many modules in instrument: 10000 (at most 256)"},
        {4, InstrumentBuilder::kMaxConnections + 1, "Too many connections in instrument: 1025 (at most 1024)"},
    };
    for (const auto& c : cases) {
        std::string error;
        try {
            buildText(instrumentWithModules(c.modules, c.connections));
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(ModuleFactory::instance().createdCount(), created);

    // Exactly 256 modules are still accepted, so the limit is inclusive. They have no links, yet
    // each must appear in the execution order.
    std::unique_ptr<IModule> built;
    stderrOf([&] { built = buildText(instrumentWithModules(InstrumentBuilder::kMaxModules, 0)); });
    EXPECT_EQ(asInstrument(built).getAudioGraph().getModules().size(), InstrumentBuilder::kMaxModules);
    EXPECT_EQ(asInstrument(built).getAudioGraph().getExecutionOrder().size(), InstrumentBuilder::kMaxModules);
}

TEST_F(InstrumentBuilderTest, OrderIsTheOneOfStepByStepBuilding) {
    // A chain written out of order, with a side branch.
    const char* text = R"({"name": "O", "modules": [
        {"type": "instrument_audio_out", "name": "instrument_audio_out"}, {"type": "filter", "name": "f"},
        {"type": "adsr", "name": "amp"}, {"type": "oscillator", "name": "osc"}, {"type": "envelope", "name": "env"},
        {"type": "oscillator", "name": "lfo"}, {"type": "mix", "name": "mix"}],
      "connections": [{"from": "amp:out", "to": "instrument_audio_out:in"}, {"from": "mix:out", "to": "f:in"},
        {"from": "f:out", "to": "amp:in"}, {"from": "osc:out", "to": "mix:in0"}, {"from": "lfo:out", "to": "mix:in1"},
        {"from": "env:out", "to": "f:cutoffCV"}]})";
    // Parsed once and used for both graphs, so a difference in order can come only from the way
    // they are built.
    const InstrumentConfig config = InstrumentParser::parseFromString(text);
    std::unique_ptr<IModule> built;
    stderrOf([&] { built = builder.build(config); });
    const auto& graph = asInstrument(built).getAudioGraph();

    // The same modules and links, the order rebuilt after every step.
    Engine::AudioGraph reference;
    std::map<std::string, IModule*> byName;
    for (const auto& m : config.modules) {
        auto module = ModuleFactory::instance().create(m.type, nullptr);
        module->setName(m.name);
        // The raw pointer is stored before the module moves into the graph, which owns it from
        // then on. It stays usable because the graph lives as long as the map.
        byName[m.name] = module.get();
        reference.addModule(std::move(module));
    }
    // Looks names up exactly, without the builder's fallback to a containing name. The names in
    // this text are unique and each endpoint uses one; a name not in the map would yield a null
    // pointer here.
    for (const auto& c : config.connections)
        reference.connect(byName[c.fromModule]->getOutputPortByName(c.fromPort),
                          byName[c.toModule]->getInputPortByName(c.toPort));

    // Cuts the id at the last underscore, so osc_12 becomes osc and instrument_audio_out_9 becomes
    // instrument_audio_out. Searching from the front would leave just "instrument".
    auto fileNames = [](const Engine::AudioGraph::ExecutionOrder& order) {
        std::vector<std::string> names;
        for (auto* m : order) names.push_back(m->getName().substr(0, m->getName().rfind('_')));
        return names;
    };
    ASSERT_EQ(graph.getExecutionOrder().size(), config.modules.size());
    // Compares names because the two graphs hold different module objects with different ids, so
    // neither pointers nor full names could match.
    EXPECT_EQ(fileNames(graph.getExecutionOrder()), fileNames(reference.getExecutionOrder()));
}
