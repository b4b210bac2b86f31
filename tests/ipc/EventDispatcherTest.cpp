/*
 * Tests how the dispatcher routes JSON messages between a transport and its handlers. dispatch()
 * takes one text from the receiver's inbox, parses it and calls the handlers subscribed to its
 * "type" with its "data"; send() turns a message into text and passes it to the sender. The
 * fixture puts texts straight into the inbox and records what is sent, so no shared memory is
 * involved. A taken message is gone whatever happens to it, and the tests on errors rely on that.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/EventDispatcher.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

using nlohmann::json;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Records every text handed to it.
class RecordingSender : public IPC::IIPC {
public:
    bool connect(const std::string&) override { return true; }
    bool disconnect() override { return true; }
    bool isConnected() const override { return true; }
    bool send(const std::vector<uint8_t>&) override { return false; }
    // The text is recorded before the answer is given, so a refused text can be found in sent as
    // well.
    bool send(const std::string& text) override {
        sent.push_back(text);
        return accept;
    }
    bool receive(std::vector<uint8_t>&) override { return false; }
    bool receive(std::string&) override { return false; }

    std::vector<std::string> sent;
    bool accept = true;
};

// The dispatcher holds pointers to the two members above it; declared last, it is built after them
// and destroyed before them.
class DispatcherTest : public testing::Test {
protected:
    // An unconnected transport: only its inbox is used.
    IPC::SharedMemory receiver{"unused", "none"};
    RecordingSender sender;
    Engine::EventDispatcher dispatcher{&sender, &receiver};

    void queue(const std::string& text) { receiver.inbox.push_back(text); }
};

} // namespace

// An empty text is consumed but treated like an empty inbox: false, and no message.
TEST_F(DispatcherTest, EmptyInboxReturnsFalseSilently) {
    CaptureStderr();
    EXPECT_FALSE(dispatcher.dispatch());
    queue("");
    EXPECT_FALSE(dispatcher.dispatch());
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(receiver.inbox.empty());
}

// Missing data becomes an empty object, so handlers can look up keys without a null check. An
// explicit null is passed on as null, and arrays and plain values pass unchanged.
TEST_F(DispatcherTest, PayloadIsDataOrEmptyObject) {
    struct Case {
        const char* text;
        json expected;
    };
    const std::vector<Case> cases = {
        {R"({"type":"t","data":{"a":1}})", json{{"a", 1}}},
        {R"({"type":"t"})", json::object()},
        {R"({"type":"t","data":null})", json(nullptr)},
        {R"({"type":"t","data":[1,"x"]})", json::array({1, "x"})},
        {R"({"type":"t","data":"s"})", json("s")},
    };
    std::vector<json> got;
    dispatcher.subscribe("t", [&](const json& d) { got.push_back(d); });
    for (const auto& c : cases) {
        queue(c.text);
        EXPECT_TRUE(dispatcher.dispatch()) << c.text;
    }
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].expected) << cases[i].text;
}

// Covers text that isn't JSON, JSON that isn't an object, an object without "type", and valid
// objects with trailing text or a comment. The escape codes switch the terminal to red and back,
// and the text is repeated unaltered between them.
TEST_F(DispatcherTest, InvalidTextsAreReportedInRedAndConsumed) {
    const char* texts[] = {
        "not json", "[1,2]", R"({"data":1})", R"({"type":"t"} trailing)", R"(/*c*/{"type":"t"})", "42",
    };
    // Two of the texts contain a valid message for "t"; the flag shows that no part of them is
    // salvaged.
    bool called = false;
    dispatcher.subscribe("t", [&](const json&) { called = true; });
    for (const char* text : texts) {
        queue(text);
        CaptureStderr();
        EXPECT_FALSE(dispatcher.dispatch()) << text;
        EXPECT_EQ(GetCapturedStderr(), std::string("\33[31mReceived invalid IPC message: ") + text + "\33[0m\n");
    }
    EXPECT_FALSE(called);
    EXPECT_TRUE(receiver.inbox.empty());
}

TEST_F(DispatcherTest, NestingBeyondTheLimitIsAnInvalidText) {
    // The envelope is level 1: data nested 63 deep reaches 64, one more 65;
    // 30 KB of brackets would exhaust a stack when the payload is copied.
    auto message = [](std::size_t levels) {
        return R"({"type":"t","data":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    json seen;
    dispatcher.subscribe("t", [&](const json& data) { seen = data; });
    queue(message(63));
    EXPECT_TRUE(dispatcher.dispatch());
    std::size_t depth = 0;
    // Steps into the first element until it meets an empty array, so the innermost of the 63 isn't
    // counted.
    for (const json* j = &seen; j->is_array() && !j->empty(); j = &(*j)[0]) ++depth;
    EXPECT_EQ(depth, 62u) << "63 arrays, the innermost empty";

    // Cleared so that the check at the end can tell a handler that never ran from the value left
    // by the accepted message.
    seen = nullptr;
    // 64 is the first depth past the limit; 15000 makes the 30 KB text. Both have to be refused in
    // the same way.
    for (const std::size_t levels : {64ul, 15000ul}) {
        const std::string text = message(levels);
        queue(text);
        CaptureStderr();
        EXPECT_FALSE(dispatcher.dispatch()) << levels;
        EXPECT_EQ(GetCapturedStderr(), "\33[31mReceived invalid IPC message: " + text + "\33[0m\n") << levels;
    }
    EXPECT_TRUE(seen.is_null());
}

// Unlike a missing "type", one of the wrong kind throws out of dispatch(), so callers need a
// catch. The message is gone by then, and the next call handles the second one.
TEST_F(DispatcherTest, NonStringTypeThrowsTypeErrorAndIsConsumed) {
    queue(R"({"type":7,"data":{}})");
    queue(R"({"type":"t"})");
    int calls = 0;
    dispatcher.subscribe("t", [&](const json&) { ++calls; });
    EXPECT_THROW(dispatcher.dispatch(), json::type_error);
    EXPECT_TRUE(dispatcher.dispatch());
    EXPECT_EQ(calls, 1);
}

// False can also mean "nobody listens", not only "nothing there". A loop that stops at the first
// false therefore leaves later messages for its next run.
TEST_F(DispatcherTest, UnhandledTypeWarnsAndNextMessageIsStillHandled) {
    queue(R"({"type":"PatternSelected","data":{"patternIdx":2}})");
    queue(R"({"type":"t","data":1})");
    int calls = 0;
    dispatcher.subscribe("t", [&](const json&) { ++calls; });
    CaptureStderr();
    EXPECT_FALSE(dispatcher.dispatch());
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("WARN"), std::string::npos);
    EXPECT_NE(err.find("No handlers for event type: PatternSelected"), std::string::npos) << err;
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(dispatcher.dispatch());
    EXPECT_EQ(calls, 1);
}

TEST_F(DispatcherTest, HandlersRunInSubscriptionOrderAndEmptyOnesAreIgnored) {
    std::vector<std::string> order;
    // An empty function is dropped at once and doesn't even create an entry for the type; calling
    // it later would throw.
    dispatcher.subscribe("t", {});
    EXPECT_EQ(dispatcher.handlers.count("t"), 0u);
    auto first = [&](const json& d) { order.push_back("first:" + d.dump()); };
    dispatcher.subscribe("t", first);
    dispatcher.subscribe("t", [&](const json& d) { order.push_back("second:" + d.dump()); });
    // Subscribing the same callable again adds a second entry, so it runs twice.
    dispatcher.subscribe("t", first);
    queue(R"({"type":"t","data":{"k":true}})");
    EXPECT_TRUE(dispatcher.dispatch());
    EXPECT_EQ(order, (std::vector<std::string>{R"(first:{"k":true})", R"(second:{"k":true})",
                                               R"(first:{"k":true})"}));
}

// The exception leaves dispatch() at once: handler 3 never runs, and the message isn't put back
// for another try. Only the untouched "u" is still in the inbox.
TEST_F(DispatcherTest, ThrowingHandlerStopsLaterHandlersAndLosesTheMessage) {
    std::vector<int> calls;
    dispatcher.subscribe("t", [&](const json&) { calls.push_back(1); });
    dispatcher.subscribe("t", [&](const json& d) {
        calls.push_back(2);
        (void)d.at("missing").get<int>();
    });
    dispatcher.subscribe("t", [&](const json&) { calls.push_back(3); });
    queue(R"({"type":"t","data":{}})");
    queue(R"({"type":"u"})");
    EXPECT_THROW(dispatcher.dispatch(), json::out_of_range);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    ASSERT_EQ(receiver.inbox.size(), 1u);
    EXPECT_EQ(receiver.inbox.front(), R"({"type":"u"})");
}

// An owner is just an address used as an identity, here that of a local variable. Removing one
// owner leaves the order of the remaining handlers as it was.
TEST_F(DispatcherTest, UnsubscribeRemovesOnlyThatOwnersHandlers) {
    int a = 0, b = 0;
    int ownerA = 0, ownerB = 0;
    std::vector<std::string> order;
    dispatcher.subscribe("t", [&](const json&) { order.push_back("a1"); }, &ownerA);
    dispatcher.subscribe("t", [&](const json&) { order.push_back("b"); }, &ownerB);
    dispatcher.subscribe("t", [&](const json&) { order.push_back("null"); });
    dispatcher.subscribe("t", [&](const json&) { order.push_back("a2"); }, &ownerA);
    dispatcher.subscribe("only_a", [&](const json&) { ++a; }, &ownerA);
    // Null means "no owner", not an owner of its own: the handler subscribed without one has to
    // survive this call.
    dispatcher.unsubscribe(nullptr);
    dispatcher.unsubscribe(&ownerA);
    // The entry goes with its last handler, so the type counts as unhandled again and triggers the
    // warning below.
    EXPECT_EQ(dispatcher.handlers.count("only_a"), 0u);

    queue(R"({"type":"t"})");
    EXPECT_TRUE(dispatcher.dispatch());
    EXPECT_EQ(order, (std::vector<std::string>{"b", "null"}));

    queue(R"({"type":"only_a"})");
    CaptureStderr();
    EXPECT_FALSE(dispatcher.dispatch());
    EXPECT_NE(GetCapturedStderr().find("No handlers for event type: only_a"), std::string::npos);
    EXPECT_EQ(a + b, 0);
}

TEST_F(DispatcherTest, UnsubscribeDuringDispatchSkipsRemovedOwners) {
    // A handler that destroys later subscribers, as removing modules does.
    struct Subscriber {
        std::vector<std::string>* log;
        std::string name;
    };
    std::vector<std::string> log;
    auto victim = std::make_unique<Subscriber>(Subscriber{&log, "victim"});
    auto self = std::make_unique<Subscriber>(Subscriber{&log, "self"});
    Subscriber* victimPtr = victim.get();
    Subscriber* selfPtr = self.get();

    // Removes and destroys a subscriber whose handler is still due in the same dispatch, and adds
    // a new handler while the list is being run.
    dispatcher.subscribe("t", [&](const json&) {
        log.push_back("killer");
        dispatcher.unsubscribe(victimPtr);
        victim.reset();
        dispatcher.subscribe("t", [&](const json&) { log.push_back("late"); });
    });
    // This handler removes itself while it runs. The unsubscribe call comes last because the
    // captured values may not be used once the handler is gone.
    dispatcher.subscribe("t", [selfPtr, this](const json&) {
        selfPtr->log->push_back(selfPtr->name);
        dispatcher.unsubscribe(selfPtr);
    }, selfPtr);
    // Holds a bare pointer to the victim, so a call after victim.reset() would read freed memory.
    // Removal therefore has to take effect within the running dispatch, not just from the next one
    // on.
    dispatcher.subscribe("t", [victimPtr](const json&) { victimPtr->log->push_back(victimPtr->name); }, victimPtr);
    dispatcher.subscribe("t", [&](const json&) { log.push_back("tail"); });

    queue(R"({"type":"t"})");
    EXPECT_TRUE(dispatcher.dispatch());
    // "late" is missing because handlers added during a dispatch wait for the next one.
    EXPECT_EQ(log, (std::vector<std::string>{"killer", "self", "tail"}));

    // The next dispatch sees the handler added meanwhile; the removed ones stay gone.
    log.clear();
    queue(R"({"type":"t"})");
    EXPECT_TRUE(dispatcher.dispatch());
    // The first handler runs again and adds another "late", which again has to wait, so only the
    // one from the first round appears. Its repeated unsubscribe finds nothing to remove.
    EXPECT_EQ(log, (std::vector<std::string>{"killer", "tail", "late"}));
}

// Keys are sorted at every level, so "data" comes before "type" whatever the order in the source.
// 2.0 keeps its decimal point, and the accented letter is written as its two UTF-8 bytes, not as
// an escape.
TEST_F(DispatcherTest, SendWritesCompactSortedUtf8) {
    dispatcher.send(json{{"type", "t"}, {"data", {{"b", 1}, {"a", 2.0}, {"name", "caf\u00e9"}, {"n", nullptr}}}});
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0], "{\"data\":{\"a\":2.0,\"b\":1,\"n\":null,\"name\":\"caf\xc3\xa9\"},\"type\":\"t\"}");
}

TEST_F(DispatcherTest, SendFailuresAreLoggedAndSwallowed) {
    CaptureStderr();
    // The byte 0xff can't occur in UTF-8, so turning the message into text throws. send() catches
    // that and logs it, and the sender is never called.
    dispatcher.send(json{{"type", "t"}, {"data", std::string("bad \xff utf8")}});
    const std::string err = GetCapturedStderr();
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_NE(err.find("ERROR"), std::string::npos);
    EXPECT_NE(err.find("Failed to send IPC message: "), std::string::npos) << err;

    // A refused text is dropped without a word from the router.
    sender.accept = false;
    CaptureStderr();
    dispatcher.send(json{{"type", "t"}, {"data", 1}});
    EXPECT_EQ(GetCapturedStderr(), "");
    // The sender did get this one text; it only answered false.
    EXPECT_EQ(sender.sent.size(), 1u);
}

// Without a sender, send() does nothing, and without a receiver, dispatch() finds no message.
// Subscribing still works, so tests can call the stored handlers directly.
TEST(DispatcherWithoutTransport, NullSenderAndReceiverAreHarmless) {
    Engine::EventDispatcher d(nullptr, nullptr);
    int calls = 0;
    d.subscribe("t", [&](const json&) { ++calls; });
    d.send(json{{"type", "t"}, {"data", 1}});
    EXPECT_FALSE(d.dispatch());
    d.handlers.at("t").front().handler(json(3));
    EXPECT_EQ(calls, 1);
}
