/*
 * Checks the mixer, from the module's ports, levels and cloning down to the static routine that
 * sums the inputs. The module tests feed chosen ports, run one block and compare it with tanh of
 * the scaled sum, worked out by hand. The last test builds the sum input by input and demands the
 * same bits from mixInto(), so the order of additions is part of what is held fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "DspTestSupport.hpp"
#include "engine/AditiveMix.hpp"
#include "engine/module/MixModule.hpp"
#include "engine/util/FastMath.hpp"

using namespace DspTest;
using Engine::Core::AditiveMix;
using Engine::Module::MixModule;
using nlohmann::json;

namespace {

// Feeds only the ports named, so the others count as absent. An empty result can mean an empty
// signal or none; sent tells the two apart.
std::vector<double> mixOnce(MixModule& m, const std::vector<std::pair<int, std::vector<double>>>& inputs,
                            bool* sent = nullptr) {
    auto sink = attachSink(m);
    for (const auto& [port, samples] : inputs) feedAudio(m, "in" + std::to_string(port), samples);
    AudioContext ctx;
    m.process(ctx);
    auto sig = std::dynamic_pointer_cast<AudioSignal>(sink->get());
    if (sent) *sent = static_cast<bool>(sig);
    return sig ? sig->peekBuffer() : std::vector<double>{};
}

} // namespace

// The gain is 0.9 / sqrt(number of present inputs). One input of 0.5 gives tanh(0.45) = 0.4219;
// two of 1.0 give tanh(2 * 0.6364) = 0.8546; eight give a gain of 0.3182.
TEST(Mix, SoftSaturatingSumOfThePresentInputs) {
    MixModule m;
    auto one = mixOnce(m, {{0, {0.5, -1.0, 2.0}}});
    ASSERT_EQ(one.size(), 3u);
    EXPECT_NEAR(one[0], 0.4219, 1e-4);
    EXPECT_NEAR(one[1], -0.7163, 1e-4);
    EXPECT_NEAR(one[2], 0.9468, 1e-4);

    auto two = mixOnce(m, {{0, {1.0}}, {1, {1.0}}});
    EXPECT_NEAR(two[0], 0.8546, 1e-4);

    // inputs 0 and 5 only: scaled for two, not eight
    auto sparse = mixOnce(m, {{0, {1.0, 0.2}}, {5, {1.0, -0.2}}});
    EXPECT_NEAR(sparse[0], std::tanh(0.9 / std::sqrt(2.0) * 2.0), 1e-12);
    EXPECT_NEAR(sparse[1], 0.0, 1e-12);

    auto all = mixOnce(m, {{0, {1.0}}, {1, {1.0}}, {2, {1.0}}, {3, {1.0}}, {4, {1.0}}, {5, {1.0}}, {6, {1.0}}, {7, {1.0}}});
    EXPECT_NEAR(all[0], std::tanh(0.3182 * 8), 1e-3);

    bool sent = true;
    mixOnce(m, {}, &sent);
    EXPECT_FALSE(sent);
}

TEST(Mix, ShorterLaterInputsReadAsZerosPastTheirEnd) {
    MixModule m;
    auto out = mixOnce(m, {{0, {1.0, 1.0, 1.0}}, {1, {1.0}}});
    ASSERT_EQ(out.size(), 3u);
    // The gain is for two inputs over the whole block. Where the second has ended, the output is
    // tanh(g), about 0.562, and does not go up to tanh(0.9).
    const double g = 0.9 / std::sqrt(2.0);
    EXPECT_DOUBLE_EQ(out[0], std::tanh(2 * g));
    EXPECT_DOUBLE_EQ(out[1], std::tanh(g));
    EXPECT_DOUBLE_EQ(out[2], std::tanh(g));
    EXPECT_FALSE(AditiveMix().mix({}));
}

TEST(Mix, GetFreeHandsOutEachInputOnce) {
    MixModule m;
    for (int i = 0; i < 8; ++i) {
        auto p = m.getFree();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->getName(), "in" + std::to_string(i));
        EXPECT_EQ(p, m.getInputPorts()[i]);
    }
    EXPECT_FALSE(m.getFree());
    // The failed request must not move the counter past the number of inputs.
    EXPECT_EQ(m.getNextFree(), 8u);

    MixModule empty("mix_x", 0);
    EXPECT_FALSE(empty.getFree());
    EXPECT_EQ(empty.getOutputPorts().size(), 1u);
    EXPECT_TRUE(empty.getParameters().empty());
    bool sent = true;
    mixOnce(empty, {}, &sent);
    EXPECT_FALSE(sent);
    EXPECT_EQ(empty.parameterReport(), json::object());
}

TEST(Mix, SetParamChangesLevelsButNotTheSound) {
    MixModule m("mix_2");
    m.setId(2);
    const auto before = mixOnce(m, {{0, {0.3}}});
    m.handleSetParam({{"module_name", "mix"}, {"parameters", {{"input3level", 0.8}, {"input9level", 1.0}}}});
    // Input 0 is the one that sounds in this test, so a level of 0 there would silence the second
    // render if levels reached the mix.
    m.handleSetParam({{"module_name", "mix"}, {"parameters", {{"input0level", 0.0}}}});
    m.handleSetParam({{"module_name", "other"}, {"parameters", {{"input1level", 0.0}}}});
    m.handleSetParam({{"module_name", "mix"}, {"parameters", json::array({0.1, 0.2})}});
    m.handleSetParam({{"module_name", "mix"}});
    EXPECT_EQ(m.getLevels()[3]->value, 0.8);
    EXPECT_EQ(m.getLevels()[1]->value, 0.5);
    EXPECT_EQ(mixOnce(m, {{0, {0.3}}}), before);
    // a bad member raises and nothing of the message is applied
    EXPECT_THROW(m.handleSetParam({{"module_name", "mix_2"}, {"parameters", {{"input1level", 0.1}, {"input2level", "x"}}}}),
                 json::type_error);
    // JSON objects are walked in key order, so input1level comes before the bad input2level. It
    // still reads 0.5 only if the whole message is checked before a value is written.
    EXPECT_EQ(m.getLevels()[1]->value, 0.5);
    EXPECT_EQ(m.getLevels()[2]->value, 0.5);
    const auto report = m.parameterReport();
    EXPECT_EQ(report.size(), 8u);
    EXPECT_EQ(report["input3level"], 0.8);
}

TEST(Mix, CloneSharesLevelsAndContinuesHandingOut) {
    MixModule m("mix_4");
    m.setId(4);
    m.setType("mix");
    for (int i = 0; i < 3; ++i) m.getFree();
    auto copy = m.clone();
    auto& c = dynamic_cast<MixModule&>(*copy);
    EXPECT_EQ(c.getName(), "mix_4");
    EXPECT_EQ(c.getId(), 4);
    // Three inputs were handed out before the copy, so the clone goes on with the fourth. The
    // ports are its own, while the level objects are shared in both directions.
    EXPECT_EQ(c.getFree()->getName(), "in3");
    EXPECT_NE(c.getInputPorts()[3], m.getInputPorts()[3]);
    m.getLevels()[2]->value = 0.9;
    EXPECT_EQ(c.getLevels()[2]->value, 0.9);
    EXPECT_NEAR(mixOnce(c, {{3, {1.0}}})[0], std::tanh(0.9), 1e-12);
}

TEST(Mix, SumGivesTheBitsOfAddingOneInputAfterAnother) {
    using Engine::Signal::AudioSignal;
    // lengths per input: 0 = no input; the first input's length is the block's
    const std::vector<std::vector<int>> layouts = {
        {37}, {37, 37}, {37, 37, 37, 37}, {37, 37, 37, 37, 37}, {37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37},
        {37, 0, 37, 0, 0, 37, 37, 37}, {37, 37, 5, 37, 37, 37, 37, 0, 36}, {512, 512, 511, 512, 512, 512, 512, 512},
        {9, 40, 3, 9}, {0, 12, 12}};
    std::uint32_t s = 3;
    for (const auto& layout : layouts) {
        std::vector<std::shared_ptr<AudioSignal>> inputs;
        for (int len : layout) {
            if (len == 0) {
                inputs.push_back(nullptr);
                continue;
            }
            std::vector<double> v(static_cast<std::size_t>(len));
            for (auto& x : v) {
                s = s * 1664525u + 1013904223u;
                x = static_cast<double>(s) / 2147483648.0 - 1.0;
            }
            // Makes the sign of zero count: the reference starts from +0.0, and adding -0.0 leaves
            // +0.0, whereas a sum that starts as a copy of the first input would keep -0.0.
            v[0] = -0.0;
            inputs.push_back(std::make_shared<AudioSignal>(std::move(v), static_cast<std::size_t>(len)));
        }
        const std::size_t n = inputs.front() ? inputs.front()->peekBuffer().size() : 0;
        // Here the count includes the null entries: eight slots with three of them empty still
        // give 0.9 / sqrt(8).
        const double g = 0.9 / std::sqrt(static_cast<double>(inputs.size()));
        std::vector<double> want(n, 0.0);
        for (const auto& in : inputs) {
            if (!in) continue;
            for (std::size_t i = 0; i < std::min(n, in->peekBuffer().size()); ++i) want[i] += g * in->peekBuffer()[i];
        }
        Engine::Util::FastMath::tanhInPlace(want.data(), want.size());
        // Starts with the wrong length and non-zero contents, so mixInto() has to resize and
        // overwrite instead of adding to what is there.
        std::vector<double> got(3, 7.0);
        ASSERT_TRUE(AditiveMix::mixInto(inputs, got));
        ASSERT_EQ(got.size(), n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want[i]))
                << layout.size() << " inputs, sample " << i;
    }
}
