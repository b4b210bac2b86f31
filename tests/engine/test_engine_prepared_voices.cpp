// Voice graphs cloned ahead of their notes: a note that takes one sounds as
// one cloned at the note would, also right after a message edited the
// template; a silent instrument has every voice prepared.

#include <gtest/gtest.h>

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
    render(2);
    EXPECT_EQ(inst->preparedVoices(), prepared ? Engine::Module::Instrument::kVoiceCount : 0u);
    e.noteOn(0, 60, 100);
    e.noteOn(0, 64, 90);
    render(1);
    // two taken; none made while voices sound
    EXPECT_EQ(inst->preparedVoices(), prepared ? Engine::Module::Instrument::kVoiceCount - 2 : 0u);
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
