#pragma once
// The engine process's end of the message channel: creates both mailboxes
// afresh, owns the engine's router, runs the reader thread on the
// GUI-to-engine mailbox and the sender thread of the engine-to-GUI queue.
// Built before the fork; used by the engine thread only.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "common/EventDispatcher.hpp"
#include "ipc/SharedMemory/SendQueue.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

namespace Engine {

class EngineIPCProtocol {
public:
    // Segment creation failures propagate.
    explicit EngineIPCProtocol(const std::string& inboundName = IPC::kGUIToAudioSegment,
                               const std::string& outboundName = IPC::kAudioToGUISegment);
    ~EngineIPCProtocol();

    EngineIPCProtocol(const EngineIPCProtocol&) = delete;
    EngineIPCProtocol& operator=(const EngineIPCProtocol&) = delete;

    // One guarded dispatch; an exception is reported on standard error as
    // "IPC message parse error: ..." and gives false.
    bool processEvent();
    // Dispatches until one call handles nothing; the number handled.
    uint64_t processAllPendingEvents();
    // Unguarded single dispatches; the argument is not used.
    bool handleCommand(const nlohmann::json& command);
    bool handleEvent(const nlohmann::json& event);

    IPC::SharedMemory inbound;
    IPC::SharedMemory outbound;
    // Every engine text goes through here: the engine thread never waits
    // for the GUI to read.
    IPC::SendQueue outboundQueue;
    EventDispatcher dispatcher;
};

} // namespace Engine
