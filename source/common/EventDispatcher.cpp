/*
 * Moves JSON messages between the IPC layer and handlers registered by message type. Outgoing
 * messages are serialised and passed to the sender. Incoming texts are taken from the receiver's
 * inbox one per dispatch call, parsed, and handed to the handlers of their type. Handlers may
 * change the subscriptions while they run, which the dispatch depth and the set of removed owners
 * make possible.
 */
#include "common/EventDispatcher.hpp"

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "common/JsonLimits.hpp"
#include "common/Logger.hpp"
#include "common/MessageKeys.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

namespace Engine {

EventDispatcher* EventDispatcher::_default = nullptr;

EventDispatcher::EventDispatcher(IPC::IIPC* sender, IPC::SharedMemory* receiver)
    : sender(sender), receiver(receiver) {}

void EventDispatcher::send(nlohmann::json message) {
    if (!sender) return;
    try {
        // Strict mode throws on text that is not valid UTF-8; the message is then logged and
        // dropped, and the caller is not told.
        const std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        sender->send(text);
    } catch (const std::exception& e) {
        ZV_LOG(LogLevel::ERROR, "Failed to send IPC message: %s", e.what());
    }
}

// The owner is the key for unsubscribe; a handler registered with a null owner cannot be removed.
// One added during a dispatch is first called for the next message, as the running one works on a
// copy.
void EventDispatcher::subscribe(const std::string& type, Handler handler, void* owner) {
    if (!handler) return;
    handlers[type].push_back(HandlerEntry{std::move(handler), owner});
}

void EventDispatcher::unsubscribe(void* owner) {
    if (!owner) return;
    for (auto it = handlers.begin(); it != handlers.end();) {
        auto& list = it->second;
        std::erase_if(list, [owner](const HandlerEntry& e) { return e.owner == owner; });
        if (list.empty())
            it = handlers.erase(it);
        else
            ++it;
    }
    // The running dispatch still holds copies of the erased entries, so the owner is noted for it
    // to skip them.
    if (dispatchDepth > 0) removedDuringDispatch.insert(owner);
}

// Returns true only when the message had handlers. False covers an empty inbox as well as a
// refused or unhandled message, so it does not prove that the inbox is drained.
bool EventDispatcher::dispatch() {
    if (!receiver) return false;

    std::string text;
    {
        // The lock covers only taking the text out, so the receiving side is not held up by
        // parsing or by slow handlers.
        std::lock_guard<std::mutex> lock(receiver->inboxMutex);
        if (!receiver->inbox.empty()) {
            text = std::move(receiver->inbox.front());
            receiver->inbox.pop_front();
        }
    }
    if (text.empty()) return false;
    ++received;
    lastType.clear();

    ZV_LOG(LogLevel::INFO, "Received IPC message: %s", text.c_str());

    // Too deeply nested texts are refused here, before the payload is copied.
    nlohmann::json message;
    try {
        message = Common::parseJsonLimited(text);
    } catch (const nlohmann::json::exception&) {
        // A discarded value is not an object, so a parse failure takes the same path as a message
        // without a type.
        message = nlohmann::json::value_t::discarded;
    }
    if (!message.is_object() || !message.contains(Key::Type)) {
        const std::string line = "\33[31mReceived invalid IPC message: " + text + "\33[0m\n";
        std::fputs(line.c_str(), stderr);
        return false;
    }

    const std::string type = message.at(Key::Type).get<std::string>();
    lastType = type;
    const auto dataIt = message.find(Key::Data);
    const nlohmann::json payload = dataIt != message.end() ? *dataIt : nlohmann::json::object();

    const auto found = handlers.find(type);
    if (found == handlers.end()) {
        ZV_LOG(LogLevel::WARN, "No handlers for event type: %s", type.c_str());
        return false;
    }

    // A handler may subscribe or unsubscribe (destroying modules does): call a
    // snapshot, skipping owners removed meanwhile.
    const std::vector<HandlerEntry> snapshot = found->second;
    // A handler may call dispatch again. Going from depth 2 to 1 keeps the removed owners, which
    // the outer snapshot still needs; going from 1 to 0 clears them, also when a handler throws.
    struct DepthGuard {
        EventDispatcher& d;
        explicit DepthGuard(EventDispatcher& d) : d(d) { ++d.dispatchDepth; }
        ~DepthGuard() {
            if (--d.dispatchDepth == 0) d.removedDuringDispatch.clear();
        }
    } guard(*this);

    for (const auto& entry : snapshot) {
        if (entry.owner && removedDuringDispatch.count(entry.owner)) continue;
        entry.handler(payload);
    }
    return true;
}

} // namespace Engine
