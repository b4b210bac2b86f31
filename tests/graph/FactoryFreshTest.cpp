// Runs in its own process: numbering starts with the first create.
#include <gtest/gtest.h>

#include "TestModules.hpp"
#include "engine/ModuleFactory.hpp"

using namespace GraphTest;
using Engine::Module::ModuleFactory;

TEST(GraphFactoryFresh, FirstModulesAreNumberedOneAndTwo) {
    // Stand-ins for the real output and mixer, which need a sound device.
    ModuleFactory::unregisterModule("audio_out");
    ModuleFactory::unregisterModule("mix");
    ModuleFactory::registerModule("audio_out", [](std::string n) { return std::make_unique<BareModule>(std::move(n)); });
    ModuleFactory::registerModule("mix", [](std::string n) { return std::make_unique<TestModule>(std::move(n), 8, 1); });

    auto& f = ModuleFactory::instance();
    ASSERT_EQ(f.createdCount(), 0);
    auto out = f.create("audio_out");
    auto mix = f.create("mix");
    EXPECT_EQ(out->getName(), "audio_out_1");
    EXPECT_EQ(out->getId(), 1);
    EXPECT_EQ(out->getType(), "audio_out");
    EXPECT_EQ(mix->getName(), "mix_2");
    EXPECT_EQ(mix->getId(), 2);
    EXPECT_EQ(mix->getType(), "mix");
}
