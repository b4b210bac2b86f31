// Voice graphs cloned ahead of their notes, between blocks: a note that
// takes one sounds as one cloned at the note would, also right after a
// message edited the template.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/Event.hpp"
#include "support/OfflineEngine.hpp"

namespace {

std::vector<double> playWithEdit(bool prepared) {
    ZvTest::OfflineEngine e;
    auto* inst = e.load(0, std::string(ZV_SOURCE_PRESETS_DIR) + "/saw_lead.json");
    EXPECT_TRUE(inst);
    if (!inst) return {};
    inst->keepVoicesPrepared(prepared);
    e.play();
    std::vector<double> out;
    auto render = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            const auto& block = e.block();
            out.insert(out.end(), block.begin(), block.end());
        }
    };
    // the turns of the stopped loop
    const auto prepareAll = [&] {
        std::size_t made = 0;
        while (const std::size_t n = e.prepare()) made += n;
        return made;
    };
    prepareAll();
    render(2);
    EXPECT_EQ(inst->preparedVoices(), prepared ? Engine::Module::Instrument::kVoiceCount : 0u);
    e.noteOn(0, 60, 100);
    e.noteOn(0, 64, 90);
    render(1);
    // two taken, made again between the next blocks
    EXPECT_EQ(inst->preparedVoices(), prepared ? Engine::Module::Instrument::kVoiceCount - 2 : 0u);
    EXPECT_EQ(prepareAll() > 0, prepared);
    EXPECT_EQ(inst->preparedVoices(), prepared ? Engine::Module::Instrument::kVoiceCount : 0u);
    render(20);
    // the pitch knob turned, and a note in the very next block
    e.handle(Event::ModuleUpdated,
             {{"instrument", "Saw Lead"}, {"track", 0}, {"module_name", "osc"}, {"parameter", "pitch"}, {"value", 7.0}});
    EXPECT_EQ(inst->preparedVoices(), 0u);
    e.noteOn(0, 67, 127);
    render(30);
    return out;
}

TEST(EnginePreparedVoices, PreparedClonesSoundLikeClonesMadeAtTheNote) {
    const std::vector<double> fresh = playWithEdit(false);
    const std::vector<double> prepared = playWithEdit(true);
    ASSERT_EQ(prepared.size(), fresh.size());
    ASSERT_EQ(prepared.size(), 53u * 512u);
    double loudest = 0.0;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        loudest = std::max(loudest, std::abs(fresh[i]));
        ASSERT_EQ(prepared[i], fresh[i]) << "sample " << i;
    }
    EXPECT_GT(loudest, 0.05);
}

} // namespace

// Through the engine's drain: a transport or sequencer message leaves the
// clones usable; a message that may edit a template, or a text that is not a
// readable message, makes them unusable.
TEST(EnginePreparedVoices, DrainedMessagesThatMayEditATemplateDropTheClones) {
    ZvTest::OfflineEngine e;
    auto* inst = e.load(0, std::string(ZV_SOURCE_PRESETS_DIR) + "/mallet.json");
    ASSERT_TRUE(inst);
    auto post = [&](const nlohmann::json& message) {
        {
            auto& inbound = e.get().getIPC().inbound;
            std::lock_guard<std::mutex> lock(inbound.inboxMutex);
            inbound.inbox.push_back(message.dump());
        }
        e.get().drain();
    };
    while (e.prepare() > 0) {
    }
    ASSERT_EQ(inst->preparedVoices(), Engine::Module::Instrument::kVoiceCount);
    post({{"type", "set_bpm"}, {"data", {{"bpm", 100}}}});
    post({{"type", "PlayStateChanged"}, {"data", {{"isPlaying", true}}}});
    EXPECT_EQ(inst->preparedVoices(), Engine::Module::Instrument::kVoiceCount);
    post({{"type", "ModuleUpdated"},
          {"data", {{"instrument", "Mallet"}, {"track", 0}, {"module_name", "osc"}, {"parameter", "pitch"}, {"value", 3.0}}}});
    EXPECT_EQ(inst->preparedVoices(), 0u);
    while (e.prepare() > 0) {
    }
    // a text that is not a message still counts: its handling may have failed halfway
    post({{"no type", 1}});
    EXPECT_EQ(inst->preparedVoices(), 0u);
}

// A turn prepares until its time is up, at least one piece (a clone, or its
// buffers) when any is due, never more than the voices need; the
// instruments one after the other.
TEST(EnginePreparedVoices, ATurnPreparesForItsTimeAndAtLeastOne) {
    using Engine::Module::Instrument;
    ZvTest::OfflineEngine e;
    auto* first = e.load(0, std::string(ZV_SOURCE_PRESETS_DIR) + "/mallet.json");
    auto* second = e.load(1, std::string(ZV_SOURCE_PRESETS_DIR) + "/saw_lead.json");
    ASSERT_TRUE(first && second);
    auto& engine = e.get();
    EXPECT_EQ(engine.prepareVoices(std::chrono::nanoseconds(0)), 1u);
    EXPECT_EQ(first->preparedVoices(), 1u);
    std::size_t turns = 1;
    while (first->wantsVoices()) {
        ASSERT_EQ(engine.prepareVoices(std::chrono::nanoseconds(0)), 1u);
        ASSERT_EQ(second->preparedVoices(), 0u);
        ++turns;
    }
    // a clone and its buffers for every voice
    EXPECT_EQ(turns, 2 * Instrument::kVoiceCount);
    EXPECT_EQ(first->preparedVoices(), Instrument::kVoiceCount);
    EXPECT_EQ(engine.prepareVoices(std::chrono::hours(1)), 2 * Instrument::kVoiceCount);
    EXPECT_EQ(second->preparedVoices(), Instrument::kVoiceCount);
    EXPECT_EQ(engine.prepareVoices(std::chrono::hours(1)), 0u);
}

// A note-on that gives a voice a new graph keeps the one it played before;
// the turns between blocks delete it, counted as work done.
TEST(EnginePreparedVoices, AVoicesOldGraphIsDeletedBetweenBlocks) {
    ZvTest::OfflineEngine e;
    auto* inst = e.load(0, std::string(ZV_SOURCE_PRESETS_DIR) + "/mallet.json");
    ASSERT_TRUE(inst);
    e.play();
    while (e.prepare() > 0) {
    }
    e.noteOn(0, 60, 100);
    e.render();
    EXPECT_FALSE(inst->dropRetiredVoice()) << "a voice's first graph is empty";
    e.noteOff(0, 60);
    for (int b = 0; b < 400 && !inst->getVoiceManager().getActiveVoices().empty(); ++b) e.block();
    ASSERT_TRUE(inst->getVoiceManager().getActiveVoices().empty());
    e.noteOn(0, 62, 100); // takes the freed voice again
    e.render();
    EXPECT_TRUE(inst->hasRetiredVoices());
    while (e.prepare() > 0) {
    }
    EXPECT_FALSE(inst->hasRetiredVoices());
    EXPECT_EQ(inst->preparedVoices(), Engine::Module::Instrument::kVoiceCount);
}
