#pragma once
// One row of a graph's connection report. An unlinked input has "none" as
// source module and an empty source port; an unlinked output the same on the
// target side. portType is "Audio", "Control", "Event" or "Unknown".

#include <string>

namespace Engine {

struct ConnectionInfo {
    std::string sourceModule;
    std::string sourcePort;
    std::string targetModule;
    std::string targetPort;
    std::string portType;
};

} // namespace Engine
