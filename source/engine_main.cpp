// The engine half on its own: output chain on the default device, then the
// engine loop until "QuitApplication", SIGINT or SIGTERM.
// Usage: zephrovalune-engine [GUI-to-engine segment] [engine-to-GUI segment]
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "engine/AudioEngine.hpp"

int main(int argc, char** argv) {
    const std::string inbound = argc > 1 ? argv[1] : IPC::kGUIToAudioSegment;
    const std::string outbound = argc > 2 ? argv[2] : IPC::kAudioToGUISegment;

    // Signals go to one waiting thread, never into the engine's locks.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Without both mailboxes nothing can talk to the engine: say why and stop.
    std::unique_ptr<Engine::AudioEngine> owned;
    try {
        owned = std::make_unique<Engine::AudioEngine>(inbound, outbound);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephrovalune-engine: cannot create the shared-memory mailboxes: %s\n", e.what());
        return 1;
    }
    Engine::AudioEngine& engine = *owned;
    std::atomic<bool> done{false};
    std::thread signalWaiter([&] {
        int sig = 0;
        while (sigwait(&signals, &sig) == 0) {
            if (done.load()) return;
            if (sig == SIGINT || sig == SIGTERM) engine.stop();
        }
    });

    engine.initialize(); // a failure is reported; the engine then runs without a device
    std::printf("zephrovalune-engine: listening on \"%s\", answering on \"%s\"\n", inbound.c_str(),
                outbound.c_str());
    std::fflush(stdout);
    engine.start();

    done.store(true);
    pthread_kill(signalWaiter.native_handle(), SIGUSR1);
    signalWaiter.join();
    std::printf("zephrovalune-engine: stopped\n");
    return 0;
}
