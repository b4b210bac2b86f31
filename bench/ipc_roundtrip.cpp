// Round-trip time of one text: engine side -> forked GUI side -> back, over
// the two mailboxes and their reader threads, as the program wires them.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ipc/SharedMemory/SharedMemory.hpp"

namespace {

std::unique_ptr<IPC::SharedMemory> g_out; // engine to GUI
std::unique_ptr<IPC::SharedMemory> g_in;  // GUI to engine

// Does not wait: false means the inbox was empty and text is unchanged. The test and the removal
// share one lock, because the mailbox's reader thread uses the same inbox.
bool tryPop(IPC::SharedMemory& shm, std::string& text) {
    std::lock_guard<std::mutex> lock(shm.inboxMutex);
    if (shm.inbox.empty()) return false;
    text = std::move(shm.inbox.front());
    shm.inbox.pop_front();
    return true;
}

// Yields instead of sleeping, so no sleep interval is added to the measured time. The lock is free
// between tries, which lets the reader thread deliver.
std::string waitPop(IPC::SharedMemory& shm) {
    std::string text;
    while (!tryPop(shm, text)) std::this_thread::yield();
    return text;
}

// The forked peer: echoes every text until "quit".
int echoPeer(const std::string& toGui, const std::string& toAudio) {
    IPC::SharedMemory in(toGui, "gui");
    IPC::SharedMemory out(toAudio, "gui");
    // waitPop depends on this thread to fill the inbox; out is only written to and needs none.
    in.startReaderThread();
    for (;;) {
        std::string text = waitPop(in);
        // The result becomes the child's exit code, and main returns it: 0 after "quit", 1 after a
        // refused send.
        if (text == "quit") return 0;
        if (!out.send(text)) return 1;
    }
}

void roundTrip(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // Only one text is under way at a time, so the next one popped is the echo of this one.
        if (!g_out->send(text)) {
            state.SkipWithError("send refused");
            break;
        }
        std::string back = waitPop(*g_in);
        benchmark::DoNotOptimize(back.data());
    }
    // Times 2 because each text crosses both ways: the 53-byte short message counts as 106 bytes
    // per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()) * 2);
}

void BM_RoundTripShort(benchmark::State& state) {
    roundTrip(state, R"({"data":{"isPlaying":true},"type":"PlayStateChanged"})");
}

void BM_RoundTrip60KB(benchmark::State& state) {
    std::string payload(60 * 1024, ' ');
    // Plain letters need no JSON escaping, so the 61440 characters stay that length inside the
    // quotes.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
    roundTrip(state, R"({"data":")" + payload + R"(","type":"CircleUpdated"})");
}

// Half the work happens in the other process, whose CPU time is not counted here, so wall time is
// used.
BENCHMARK(BM_RoundTripShort)->UseRealTime();
BENCHMARK(BM_RoundTrip60KB)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const std::string tag = std::to_string(getpid());
    const std::string toGui = "zv_bench_" + tag + "_a2g", toAudio = "zv_bench_" + tag + "_g2a";
    g_out = std::make_unique<IPC::SharedMemory>(toGui, "audio");
    g_in = std::make_unique<IPC::SharedMemory>(toAudio, "audio");

    // Forked before any reader thread starts, since a child inherits only the calling thread; each
    // side then starts its own.
    const pid_t pid = fork();
    if (pid < 0) return 1;
    // _exit skips static destructors, so the child does not destroy its inherited copies of g_out
    // and g_in.
    if (pid == 0) _exit(echoPeer(toGui, toAudio));
    g_in->startReaderThread();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    g_out->send(std::string("quit"));
    int status = 0;
    // The peer has ended before the mailboxes are released and their names removed.
    waitpid(pid, &status, 0);
    g_in.reset();
    g_out.reset();
    shm_unlink(IPC::SharedMemory::objectName(toGui).c_str());
    shm_unlink(IPC::SharedMemory::objectName(toAudio).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
