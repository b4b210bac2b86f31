/*
 * Checks how the module factory registers creators under a type name, builds modules from them and
 * numbers the results. Registry and counter are shared by the whole process, so ids are compared
 * with a number read during the test, and types registered inside a test are removed at its end.
 * The type test_source is registered during static initialization and is there for every test.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "TestModules.hpp"
#include "engine/ModuleFactory.hpp"

using namespace GraphTest;
using Engine::Module::AutoRegister;
using Engine::Module::ModuleFactory;

namespace {

const AutoRegister testSourceReg("test_source", [](std::string n) {
    return std::make_unique<TestModule>(std::move(n), 0, 1);
});

// Gives the error text of a create that should fail; "no error" differs from the expected
// messages, so an unexpected success shows up.
std::string unknownMessage(std::string_view type) {
    try {
        ModuleFactory::instance().create(type);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(GraphFactory, StaticRegistrationAndNumbering) {
    auto& f = ModuleFactory::instance();
    auto a = f.create("test_source");
    const int n = a->getId();
    EXPECT_EQ(a->getName(), "test_source_" + std::to_string(n));
    EXPECT_EQ(a->getType(), "test_source");

    EXPECT_EQ(unknownMessage("mixer"), "ModuleFactory::create - unknown module: mixer");
    auto b = f.create("test_source");
    EXPECT_EQ(b->getId(), n + 1); // the failed create took no number
    EXPECT_EQ(b->getName(), "test_source_" + std::to_string(n + 1));
}

TEST(GraphFactory, DuplicateRegistrationKeepsTheFirst) {
    EXPECT_TRUE(ModuleFactory::registerModule("test_dup", [](std::string n) {
        return std::make_unique<TestModule>(std::move(n), 1, 0);
    }));
    EXPECT_FALSE(ModuleFactory::registerModule("test_dup", [](std::string n) {
        return std::make_unique<TestModule>(std::move(n), 3, 0);
    }));
    auto m = ModuleFactory::instance().create("test_dup");
    // One input, not three, proves that the refused second creator did not replace the first.
    EXPECT_EQ(m->getInputPorts().size(), 1u);
    ModuleFactory::unregisterModule("test_dup");
    EXPECT_EQ(unknownMessage("test_dup"), "ModuleFactory::create - unknown module: test_dup");
    ModuleFactory::unregisterModule("never_registered"); // no effect, no error
}

TEST(GraphFactory, CreatorExceptionPassesAndUsesANumber) {
    ModuleFactory::registerModule("test_failing", [](std::string) -> std::unique_ptr<IModule> {
        throw std::runtime_error("Failed to open ALSA output backend");
    });
    auto& f = ModuleFactory::instance();
    const int before = f.createdCount();
    EXPECT_THROW(f.create("test_failing"), std::runtime_error);
    auto next = f.create("test_source");
    // The number is taken before the creator runs: with a count of 5, the failing create uses 6
    // and the next module gets 7.
    EXPECT_EQ(next->getId(), before + 2);
    ModuleFactory::unregisterModule("test_failing");
}

// A null result counts as a failure, so callers of create need not test for null.
TEST(GraphFactory, CreatorReturningNothingIsAnError) {
    ModuleFactory::registerModule("test_null", [](std::string) { return std::unique_ptr<IModule>(); });
    EXPECT_THROW(ModuleFactory::instance().create("test_null"), std::runtime_error);
    ModuleFactory::unregisterModule("test_null");
}
