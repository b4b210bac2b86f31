#pragma once
// The GUI front-end interface held by the application shell. start runs on
// the main thread before the fork; the handle operations take events for the
// front end.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ConnectionInfo.hpp"
#include "common/ModuleInfo.hpp"

namespace Common {

// Kind of a text message shown by the front end.
enum class logType { DEBUG = 0, INFO = 1, WARN = 2, ERROR = 3 };

} // namespace Common

namespace GUI {

class IGUI {
public:
    virtual ~IGUI() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void process() = 0;
    virtual void handleWaveformEvent(const double* samples, std::size_t count) = 0;
    virtual void handleModuleListEvent(const std::map<std::string, Common::ModuleInfo>& modules) = 0;
    virtual void handleConnectionListEvent(
        const std::vector<std::shared_ptr<Engine::ConnectionInfo>>& connections,
        const std::vector<std::string>& lines) = 0;
    virtual void handleMessageEvent(Common::logType type, const std::string& message) = 0;
    // The process the front end runs in when start forked one for it (seen
    // from the process that called start); 0 when it runs in this process.
    virtual int processId() const { return 0; }
};

} // namespace GUI
