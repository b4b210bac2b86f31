#pragma once
// Routes JSON messages between the two processes: send serialises a message
// into the outgoing mailbox; dispatch takes one received text from the
// inbox and calls the handlers subscribed to its type, in subscription order.
// Each process uses its router from one thread only (the engine thread, or
// the GUI thread); only the inbox is shared with the transport's reader.
//
// With a null sender, send does nothing; with a null receiver, dispatch
// returns false.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace IPC {
class IIPC;
class SharedMemory;
} // namespace IPC

namespace Engine {

class EventDispatcher {
public:
    using Handler = std::function<void(const nlohmann::json&)>;

    struct HandlerEntry {
        Handler handler;
        void* owner = nullptr; // null: lives as long as the process
    };

    EventDispatcher(IPC::IIPC* sender, IPC::SharedMemory* receiver);

    // Failures are logged and the message is dropped.
    void send(nlohmann::json message);
    // An empty handler is ignored.
    void subscribe(const std::string& type, Handler handler, void* owner = nullptr);
    // Removes every handler of owner; a null owner removes nothing. Safe to
    // call from a handler during dispatch: the removed handlers are skipped.
    void unsubscribe(void* owner);
    // Handles at most one received message; true when it reached handlers.
    // Exceptions from handlers, and a "type" that is not a string, propagate.
    bool dispatch();
    // Messages dispatch() has taken from the inbox, handled or not, and the
    // type of the last one (empty when it had none that could be read).
    std::uint64_t received = 0;
    std::string lastType;

    // The GUI process's router; null in the engine process.
    static EventDispatcher* _default;

    std::unordered_map<std::string, std::vector<HandlerEntry>> handlers;

private:
    IPC::IIPC* sender;
    IPC::SharedMemory* receiver;
    int dispatchDepth = 0;
    std::unordered_set<void*> removedDuringDispatch;
};

} // namespace Engine
