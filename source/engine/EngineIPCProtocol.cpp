/*
 * Starts the channel's reader and sender threads on construction and turns waiting inbound
 * messages into dispatcher calls. processAllPendingEvents repeats processEvent until it gives
 * false.
 */
#include "engine/EngineIPCProtocol.hpp"

#include <cstdio>
#include <exception>

namespace Engine {

EngineIPCProtocol::EngineIPCProtocol(const std::string& inboundName, const std::string& outboundName)
    : inbound(inboundName, "audio"), outbound(outboundName, "audio"), outboundQueue(outbound),
      dispatcher(&outboundQueue, &inbound) {
    inbound.startReaderThread();
    outboundQueue.start();
}

EngineIPCProtocol::~EngineIPCProtocol() {
    // Both threads work on members of this object, so they are stopped before the members are
    // destroyed.
    inbound.stopReaderThread();
    outboundQueue.stop();
}

bool EngineIPCProtocol::processEvent() {
    try {
        return dispatcher.dispatch();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "IPC message parse error: %s\n", e.what());
        return false;
    }
}

uint64_t EngineIPCProtocol::processAllPendingEvents() {
    uint64_t handled = 0;
    while (processEvent()) ++handled;
    return handled;
}

bool EngineIPCProtocol::handleCommand(const nlohmann::json& /*command*/) {
    return dispatcher.dispatch();
}

bool EngineIPCProtocol::handleEvent(const nlohmann::json& /*event*/) {
    return dispatcher.dispatch();
}

} // namespace Engine
