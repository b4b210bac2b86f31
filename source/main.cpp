// The program: the engine process, which forks the GUI process with its window.
#include <cstdio>
#include <exception>
#include <memory>

#include "App.hpp"
#include "gui/LVGL/LVGL.hpp"
#include "ipc/SharedMemory/SegmentTakenError.hpp"

int main() {
    GUI::LVGL::runIfGUIProcess();
    std::unique_ptr<App> app;
    try {
        app = std::make_unique<App>(std::unique_ptr<GUI::IGUI>(new GUI::LVGL()));
    } catch (const IPC::SegmentTakenError& e) {
        std::fprintf(stderr,
                     "zephrovalune: cannot create the shared-memory mailboxes: %s, or set "
                     "ZEPHROVALUNE_SEGMENT_SUFFIX (for example to _$USER) to give this run names of its own\n",
                     e.what());
        return 1;
    } catch (const std::exception& e) {
        // Without both mailboxes the two processes cannot talk.
        std::fprintf(stderr, "zephrovalune: cannot create the shared-memory mailboxes: %s\n", e.what());
        return 1;
    }
    app->start();
    const int status = app->exitStatus();
    app.reset();
    return status;
}
