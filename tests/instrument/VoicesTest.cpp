// Voice states, release tails and the voice manager's allocation rules.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/AditiveMix.hpp"
#include "engine/Voice.hpp"
#include "engine/VoiceManager.hpp"

using Engine::AudioGraph;
using Engine::Core::Voice;
using Engine::Core::VoiceManager;
using Engine::Core::VoiceState;

namespace {

// Finds a voice by identity, not by note, and so shows which pool slot the manager chose. Returns
// -1 if the voice isn't in the pool.
int poolIndex(const VoiceManager& vm, const std::shared_ptr<Voice>& v) {
    const auto& pool = vm.getVoices();
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (pool[i] == v) return static_cast<int>(i);
    return -1;
}

// Runs one block of release-tail bookkeeping for every listed voice.
void tail(VoiceManager& vm, double level) {
    // Each call stands for 512 / 44100 s, about 11.6 ms. Held voices are listed too but ignore the
    // call, so only released ones age.
    for (const auto& v : vm.getActiveVoices()) v->updateReleaseTail(level, 512, 44100);
}

} // namespace

// A note-off for another number changes nothing. Note and velocity outlast the release, since the
// voice is still sounding then.
TEST(Voice, NoteOffOnlyForItsOwnNote) {
    Voice v{AudioGraph{}};
    EXPECT_TRUE(v.isInactive());
    v.noteOn(60, 0.5f);
    EXPECT_TRUE(v.isActive());
    v.noteOff(61);
    EXPECT_TRUE(v.isActive());
    v.noteOff(60);
    EXPECT_TRUE(v.isReleased());
    EXPECT_EQ(v.noteNumber, 60);
    EXPECT_FLOAT_EQ(v.velocity, 0.5f);
}

// One release: the peaks fed in block by block, and the block at which the voice has to become
// inactive.
struct TailCase {
    const char* what;
    std::vector<double> peaks; // one per 512-frame block after note-off
    int freedAtBlock;          // 1-based; 0 = still released after all blocks
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.what; }

class ReleaseTail : public ::testing::TestWithParam<TailCase> {};

// Stops at the first inactive block, so freedAt is the exact moment of freeing and stays 0 if it
// never comes.
TEST_P(ReleaseTail, FreesAfterSilenceOrTimeout) {
    const auto& c = GetParam();
    Voice v{AudioGraph{}};
    v.noteOn(60, 1.0f);
    v.noteOff(60);
    int freedAt = 0;
    for (std::size_t i = 0; i < c.peaks.size(); ++i) {
        v.updateReleaseTail(c.peaks[i], 512, 44100);
        if (v.isInactive()) {
            freedAt = static_cast<int>(i) + 1;
            break;
        }
    }
    EXPECT_EQ(freedAt, c.freedAtBlock) << c.what;
}

// A voice is freed after five blocks in a row strictly below 0.0001. In the fourth case 0.5 comes
// fifth and clears the count of four, so five more quiet blocks end at block 10. In the last case
// 1722 blocks make 19.99 s and 1723 make 20.004 s, so the limit falls in block 1723.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReleaseTail,
    ::testing::Values(
        TailCase{"five quiet blocks", std::vector<double>(5, 0.00009), 5},
        TailCase{"four quiet blocks", std::vector<double>(4, 0.00009), 0},
        TailCase{"threshold itself is not silence", std::vector<double>(10, 0.0001), 0},
        TailCase{"a loud block restarts the count",
                 {0.00009, 0.00009, 0.00009, 0.00009, 0.5, 0.00009, 0.00009, 0.00009, 0.00009, 0.00009}, 10},
        // 20 s / (512 / 44100 s) = 1722.66 blocks.
        TailCase{"never silent: 20 s limit", std::vector<double>(2000, 0.5), 1723}));

// Ten silent blocks are twice what frees a released voice, so here only the held state keeps it.
// After note-off, a block with no frames or no sample rate has no duration: it adds neither
// release time nor a quiet block.
TEST(Voice, TailIgnoredWhileHeldOrWithoutTiming) {
    Voice v{AudioGraph{}};
    v.noteOn(60, 1.0f);
    for (int i = 0; i < 10; ++i) v.updateReleaseTail(0.0, 512, 44100);
    EXPECT_TRUE(v.isActive());
    v.noteOff(60);
    for (int i = 0; i < 10; ++i) {
        v.updateReleaseTail(0.0, 0, 44100);
        v.updateReleaseTail(0.0, 512, 0);
    }
    EXPECT_TRUE(v.isReleased());
    EXPECT_DOUBLE_EQ(v.releaseTime, 0.0);
}

// Notes 40 to 55 fill slots 0 to 15. With every voice held, findFreeVoice() and noteOn() both
// return null, and the refused note leaves the list of active voices as it was.
TEST(VoiceManager, AllocatesInPoolOrderAndDropsTheSeventeenth) {
    VoiceManager vm(16);
    for (int i = 0; i < 16; ++i) {
        auto v = vm.noteOn(40 + i, 1.0f, AudioGraph{});
        ASSERT_TRUE(v);
        EXPECT_EQ(poolIndex(vm, v), i);
    }
    EXPECT_FALSE(vm.findFreeVoice());
    EXPECT_FALSE(vm.noteOn(99, 1.0f, AudioGraph{}));
    ASSERT_EQ(vm.getActiveVoices().size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(vm.getActiveVoices()[i]->noteNumber, 40 + i);
        EXPECT_TRUE(vm.getActiveVoices()[i]->isActive());
    }
}

TEST(VoiceManager, StealsTheLongestReleasedNeverAHeldOne) {
    VoiceManager vm(16);
    for (int i = 0; i < 16; ++i) vm.noteOn(40 + i, 1.0f, AudioGraph{});
    vm.noteOff(45);
    tail(vm, 0.5);
    vm.noteOff(47);
    tail(vm, 0.5); // voice 5 has released for two blocks, voice 7 for one

    auto stolen = vm.noteOn(80, 0.7f, AudioGraph{});
    ASSERT_TRUE(stolen);
    EXPECT_EQ(poolIndex(vm, stolen), 5);
    EXPECT_TRUE(stolen->isActive());
    EXPECT_EQ(stolen->noteNumber, 80);
    EXPECT_DOUBLE_EQ(stolen->releaseTime, 0.0);
    EXPECT_EQ(vm.getActiveVoices().size(), 16u) << "a stolen voice is not listed twice";

    EXPECT_EQ(poolIndex(vm, vm.noteOn(81, 1.0f, AudioGraph{})), 7);
    // Both released voices have been taken over and all 16 are held again, so the next note is
    // dropped.
    EXPECT_FALSE(vm.noteOn(82, 1.0f, AudioGraph{}));
}

// Note 63 is released first, but both voices have aged by one block. The tie goes to the lower
// pool index: note 61 in slot 1, not note 63 in slot 3.
TEST(VoiceManager, EqualReleaseTimesStealTheEarliestInPool) {
    VoiceManager vm(4);
    for (int i = 0; i < 4; ++i) vm.noteOn(60 + i, 1.0f, AudioGraph{});
    vm.noteOff(63);
    vm.noteOff(61);
    tail(vm, 0.5);
    EXPECT_EQ(poolIndex(vm, vm.findFreeVoice()), 1);
}

// Five silent blocks free the released voice, and removeInactiveVoices() then takes it off the
// list while the others keep their order. The list follows the start of notes, not the pool, so
// note 70 comes last although it plays in slot 1.
TEST(VoiceManager, FreedVoicesLeaveTheListAndAreTakenFirst) {
    VoiceManager vm(16);
    for (int i = 0; i < 3; ++i) vm.noteOn(60 + i, 1.0f, AudioGraph{});
    vm.noteOff(61);
    for (int b = 0; b < 5; ++b) tail(vm, 0.0);
    vm.removeInactiveVoices();
    ASSERT_EQ(vm.getActiveVoices().size(), 2u);
    EXPECT_EQ(vm.getActiveVoices()[0]->noteNumber, 60);
    EXPECT_EQ(vm.getActiveVoices()[1]->noteNumber, 62);
    // The freed voice 1 comes before the never-used voice 3.
    EXPECT_EQ(poolIndex(vm, vm.noteOn(70, 1.0f, AudioGraph{})), 1);
    EXPECT_EQ(vm.getActiveVoices().back()->noteNumber, 70);
}

// Each note-off releases a single voice, the earliest listed one that still holds the note. Two
// presses of the same key therefore need two note-offs.
TEST(VoiceManager, RetriggeredNoteTakesASecondVoiceAndReleasesInListOrder) {
    VoiceManager vm(16);
    auto first = vm.noteOn(60, 1.0f, AudioGraph{});
    auto second = vm.noteOn(60, 0.5f, AudioGraph{});
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    vm.noteOff(60);
    EXPECT_TRUE(first->isReleased());
    EXPECT_TRUE(second->isActive());
    vm.noteOff(60);
    EXPECT_TRUE(second->isReleased());
    // Gives both voices a release time above zero, so that a release started over by the third
    // note-off would show up as 0.
    tail(vm, 0.5);
    vm.noteOff(60); // only releasing voices left: nothing restarts
    EXPECT_GT(first->releaseTime, 0.0);
    EXPECT_GT(second->releaseTime, 0.0);
}

// The buffer size serves as a mark to follow the graph. std::move alone moves nothing, so when no
// voice is free the caller's graph must come back unchanged.
TEST(VoiceManager, MovesTheGraphIntoTheVoice) {
    VoiceManager vm(1);
    AudioGraph g;
    g.context.bufferSize = 64;
    auto v = vm.noteOn(60, 1.0f, std::move(g));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->graph.context.bufferSize, 64);
    AudioGraph unused;
    unused.context.bufferSize = 32;
    EXPECT_FALSE(vm.noteOn(61, 1.0f, std::move(unused)));
    EXPECT_EQ(unused.context.bufferSize, 32) << "a dropped note leaves its graph alone";
}

// A single signal of ones comes out as tanh(0.9). Four of them reach 1.8 before tanh, twice the
// single case and not four times, and tanh keeps the result below 1. Mixing nothing returns null.
TEST(VoiceManager, MixesWithTheAdditiveStrategy) {
    VoiceManager vm(16);
    ASSERT_TRUE(vm.getMixStrategy());
    auto one = [] { return std::make_shared<Engine::Signal::AudioSignal>(std::vector<double>(8, 1.0), 8); };
    auto single = vm.getMixStrategy()->mix({one()});
    ASSERT_TRUE(single);
    EXPECT_NEAR(single->peekBuffer()[0], std::tanh(0.9), 1e-12);
    auto four = vm.getMixStrategy()->mix({one(), one(), one(), one()});
    EXPECT_NEAR(four->peekBuffer()[7], std::tanh(1.8), 1e-12);
    EXPECT_FALSE(vm.getMixStrategy()->mix({}));
}
