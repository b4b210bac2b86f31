#pragma once
// The GUI front end: start forks the GUI process, which opens the window,
// builds the screens and runs the GUI loop until it ends; the calling process
// returns from start and goes on as the engine process. The other operations
// do nothing. Call start once, from the engine process's main thread.

#include <sys/types.h>

#include "common/IGUI.hpp"

namespace GUI {

class LVGL : public IGUI {
public:
    ~LVGL() override {}

    // Parent: returns once the GUI process exists. The child starts the
    // program afresh as the GUI process (runIfGUIProcess); it never returns.
    void start() override;
    // First thing in main: in the GUI process started by start, runs it and
    // never returns; in any other process returns at once.
    static void runIfGUIProcess();
    void stop() override {}
    void process() override {}
    void handleWaveformEvent(const double*, std::size_t) override {}
    void handleModuleListEvent(const std::map<std::string, Common::ModuleInfo>&) override {}
    void handleConnectionListEvent(const std::vector<std::shared_ptr<Engine::ConnectionInfo>>&,
                                   const std::vector<std::string>&) override {}
    void handleMessageEvent(Common::logType, const std::string&) override {}

    // The GUI process, once start has forked it.
    int processId() const override { return child; }

private:
    pid_t child = 0;
};

} // namespace GUI
