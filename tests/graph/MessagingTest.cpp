/*
 * Checks how modules receive messages: which of them a payload addresses, what they reply, and
 * when their handlers come and go. The factory gets a dispatcher along with the type and the new
 * module registers its handlers there; deliver then passes a payload straight to them, without any
 * JSON text or inbox. Replies land in the fixture's recording sender. Handlers hold a pointer to
 * their module, so they have to leave the dispatcher when it is destroyed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TestModules.hpp"
#include "common/Event.hpp"
#include "common/EventDispatcher.hpp"
#include "engine/ModuleFactory.hpp"
#include "support/RecordingSender.hpp"

using nlohmann::json;
using namespace GraphTest;
using Engine::EventDispatcher;
using Engine::Module::ModuleFactory;

namespace {

// A polymorphic base ahead of the module base, so the module base does not
// sit at the start of the object.
struct Mixin {
    virtual ~Mixin() = default;
    long tag = 0;
};

// Mixin comes first among the bases on purpose: a pointer to the BaseModule part then differs from
// a pointer to the whole object, which matters where handlers are registered and removed by owner
// address.
class ListeningModule : public Mixin, public Engine::Module::Parameters, public BaseModule {
public:
    explicit ListeningModule(std::string n) : BaseModule(std::move(n)) { level = addParam<double>("level", 1.0); }
    // Adds a level parameter of its own that starts at the source's value, so that later changes
    // to one module do not show in the other.
    ListeningModule(const ListeningModule& o) : Mixin(), Parameters(), BaseModule(o) {
        level = addParam<double>("level", o.level->value);
    }
    std::unique_ptr<IModule> clone() const override { return std::make_unique<ListeningModule>(*this); }
    void accept(Engine::IVisitor&) override {}
    void process(AudioContext&) override {}
    // Both handlers capture this and check the address in the payload first, because every module
    // subscribed to a type is called for each message of that type.
    void subscribe() override {
        subscribeHandler("get_module_info", [this](const json& data) {
            if (isAddressedByName(data)) sendModuleInfo({{"level", level->value}});
        });
        subscribeHandler(Event::ModuleUpdated, [this](const json& data) {
            if (isAddressedByModuleUpdate(data)) level->value = data.at("value").get<double>();
        });
    }
    std::shared_ptr<Engine::Module::Param<double>> level;
};

const Engine::Module::AutoRegister listeningReg("test_listening", [](std::string n) {
    return std::make_unique<ListeningModule>(std::move(n));
});

// What dispatch does once it has parsed a message.
void deliver(EventDispatcher& d, const std::string& type, const json& data) {
    auto it = d.handlers.find(type);
    if (it == d.handlers.end()) return;
    // Loops over a copy, so a handler that subscribes or unsubscribes cannot invalidate the
    // iteration.
    auto entries = it->second;
    for (auto& e : entries) e.handler(data);
}

class Messaging : public testing::Test {
protected:
    ZvTest::RecordingSender sender;
    // Declared after the sender it points to, so it is destroyed first. Modules are locals of the
    // tests and go before either.
    EventDispatcher dispatcher{&sender, nullptr};

    std::unique_ptr<ListeningModule> make(const std::string& text, const std::string& parent = "Lead") {
        auto m = ModuleFactory::instance().create("test_listening", &dispatcher);
        // Moves ownership from the interface pointer to one of the concrete type, so tests can
        // reach level directly.
        auto typed = std::unique_ptr<ListeningModule>(dynamic_cast<ListeningModule*>(m.release()));
        typed->setName(text);
        typed->setParentName(parent);
        return typed;
    }
};

} // namespace

TEST_F(Messaging, ModuleInfoAnswersOnlyTheNamedModule) {
    auto amp = make("amp");
    auto other = make("other");
    amp->level->value = 0.25;
    const std::string full = amp->getName();

    struct Case {
        json payload;
        std::size_t replies;
    };
    // The short name and the full one both get an answer, and a differing instrument or track does
    // not matter for this request. A partial name, a name that is not a string, and payloads that
    // are no object get no reply and must not throw.
    const Case cases[] = {
        {{{"module_name", "amp"}}, 1},
        {{{"module_name", full}, {"instrument", "Bass"}, {"track", 7}}, 1},
        {{{"module_name", "amp_"}}, 0},
        {{{"module_name", 3}}, 0},
        {json("amp"), 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        // Replies pile up in the sender, so each case starts from an empty list.
        sender.texts.clear();
        deliver(dispatcher, "get_module_info", c.payload);
        ASSERT_EQ(sender.texts.size(), c.replies) << c.payload.dump();
        if (c.replies) {
            EXPECT_EQ(json::parse(sender.texts[0]),
                      json({{"type", "module_info"}, {"module_name", full}, {"parameters", {{"level", 0.25}}}}));
        }
    }
}

// Both modules are called osc1, so the name alone cannot tell them apart.
TEST_F(Messaging, ModuleUpdatedChangesOnlyTheAddressedModule) {
    auto a = make("osc1", "Lead");
    auto b = make("osc1", "Bass");
    a->trackIndex = 0;
    b->trackIndex = 1;
    deliver(dispatcher, Event::ModuleUpdated, {{"instrument", "Bass"}, {"track", 1}, {"module_name", "osc1"}, {"value", 0.5}});
    EXPECT_EQ(a->level->value, 1.0);
    EXPECT_EQ(b->level->value, 0.5);
    // Bass fits b, but track 0 belongs to a. Instrument and track must both match, so b keeps 0.5.
    deliver(dispatcher, Event::ModuleUpdated, {{"instrument", "Bass"}, {"track", 0}, {"module_name", "osc1"}, {"value", 0.1}});
    EXPECT_EQ(b->level->value, 0.5);
}

TEST_F(Messaging, HandlersGoWithTheModuleAndNotWithItsCopies) {
    auto m = make("amp");
    // Makes sure the two addresses really differ; otherwise the test would not notice handlers
    // registered under one and removed under the other.
    ASSERT_NE(static_cast<void*>(m.get()), static_cast<void*>(static_cast<BaseModule*>(m.get())));
    ASSERT_EQ(dispatcher.handlers.at(Event::ModuleUpdated).size(), 1u);
    ASSERT_EQ(dispatcher.handlers.at("get_module_info").size(), 1u);

    auto copy = m->clone(); // never subscribed
    EXPECT_EQ(dispatcher.handlers.at(Event::ModuleUpdated).size(), 1u);
    copy.reset(); // removes nothing of the original's
    EXPECT_EQ(dispatcher.handlers.at(Event::ModuleUpdated).size(), 1u);

    m.reset();
    // Once the last handler of a type is gone, its key leaves the map too, so the count is 0 and
    // not an empty list.
    EXPECT_EQ(dispatcher.handlers.count(Event::ModuleUpdated), 0u);
    EXPECT_EQ(dispatcher.handlers.count("get_module_info"), 0u);
}

TEST_F(Messaging, RemovedFromAGraphMeansUnsubscribed) {
    Engine::AudioGraph g;
    auto m = make("amp");
    // Read before the move, after which m is null.
    const int id = m->getId();
    g.addModule(std::move(m));
    ASSERT_EQ(dispatcher.handlers.count(Event::ModuleUpdated), 1u);
    g.removeModule(id);
    EXPECT_EQ(dispatcher.handlers.count(Event::ModuleUpdated), 0u);
}

TEST_F(Messaging, WithoutDispatcherNothingIsRegistered) {
    auto m = ModuleFactory::instance().create("test_listening");
    EXPECT_TRUE(dispatcher.handlers.empty());
    EXPECT_EQ(dynamic_cast<BaseModule&>(*m).getEventDispatcher(), nullptr);
    dynamic_cast<BaseModule&>(*m).sendModuleInfo(json::object()); // no dispatcher: no-op
    EXPECT_TRUE(sender.texts.empty());
}
