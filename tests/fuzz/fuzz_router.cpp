// The message router's drain on raw texts, one per line of the input, with
// handlers that read their payloads as the system's handlers do.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.hpp"
#include "common/EventDispatcher.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"
#include "support/RecordingSender.hpp"

namespace {
using json = nlohmann::json;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IPC::SharedMemory receiver("unused", "none");
    ZvTest::RecordingSender sender;
    Engine::EventDispatcher dispatcher(&sender, &receiver);
    int owner = 0;
    // Echo: copies the payload and sends it back, as replies do.
    dispatcher.subscribe("echo", [&](const json& d) { dispatcher.send(json{{"type", "echo"}, {"data", d}}); });
    dispatcher.subscribe("read", [&](const json& d) {
        (void)d.at("track").get<int>();
        (void)d.at("name").get<std::string>();
    });
    // A handler that removes its owner while the type is being dispatched.
    dispatcher.subscribe("once", [&](const json&) { dispatcher.unsubscribe(&owner); }, &owner);
    dispatcher.subscribe("once", [&](const json& d) { (void)(d == json::object()); }, &owner);

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = input.find('\n', start);
        receiver.inbox.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const std::size_t texts = receiver.inbox.size();
    for (std::size_t i = 0; i < texts; ++i) {
        try {
            dispatcher.dispatch();
        } catch (const std::exception&) {
            // Type errors reach the loop that drains, which reports them.
        }
    }
    ZV_FUZZ_CHECK(receiver.inbox.empty());
    return 0;
}
