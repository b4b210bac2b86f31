// The engine program while its GUI peer is killed with SIGKILL at random
// moments: waiting in its reader, flooding the engine, holding a mailbox lock.
// After every kill a new peer's request must be answered, and SIGTERM must
// end the engine with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "EngineProcess.hpp"
#include "common/Event.hpp"
#include "common/MessageKeys.hpp"
#include "support/AlsaTestEnv.hpp"

using namespace ZvTest;

namespace {

enum class Fault { WaitingReader, Flooding, HoldingLock };

constexpr int kKillsPerEngine = 10;
constexpr int kEngines = 5; // 50 kills per fault
// Hang detectors, not timing checks: the figures are printed.
constexpr auto kAnswerBound = 3000ms;
constexpr auto kExitBound = 3000ms;

json request(const std::string& instr) {
    return json{{Key::Type, Event::InstrumentLoaded}, {Key::Data, {{Key::Instr, instr}}}};
}

bool isAnswerTo(const json& m, const std::string& instr) {
    return m.is_object() && m.value(Key::Type, "") == Event::InstrumentPath && m.contains(Key::Data) &&
           m[Key::Data].value(Key::Instr, "") == instr;
}

// Locks a mailbox as a peer would, taking over from a holder that died.
void lockMailbox(IPC::SharedMailbox* mb) {
    if (pthread_mutex_lock(&mb->mutex) == EOWNERDEAD) pthread_mutex_consistent(&mb->mutex);
}

// The doomed peer, in a forked child: says "ready" on the pipe once it is
// in the state to be killed in, then stays in it. Never returns.
[[noreturn]] void runDoomedPeer(const SegmentNames& names, Fault fault, int serial, int readyFd) {
    auto ready = [readyFd] { (void)!::write(readyFd, "r", 1); };
    try {
        if (fault == Fault::HoldingLock) {
            // Alternate the two mailboxes; every other time leave a half-written slot.
            IPC::SharedMemory box(serial % 2 ? names.toEngine : names.toGui, "gui");
            IPC::SharedMailbox* mb = box.getMailbox();
            lockMailbox(mb);
            if (serial % 4 < 2) {
                std::memcpy(mb->data, "{\"ty", 4);
                mb->length = 1u << 30;
                mb->hasMessage = 1;
            }
            ready();
            for (;;) ::pause();
        }
        GuiPeer peer(names);
        if (fault == Fault::WaitingReader) {
            const std::string mine = "doomed-" + std::to_string(serial);
            peer.send(request(mine));
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (std::chrono::steady_clock::now() < until) {
                peer.pump();
                if (std::any_of(peer.received.begin(), peer.received.end(),
                                [&](const json& m) { return isAnswerTo(m, mine); }))
                    break;
                std::this_thread::sleep_for(1ms);
            }
            ready();
            for (;;) ::pause();
        }
        ready();
        for (int i = 0;; ++i) {
            peer.send(i % 4 ? request("flood") : json{{Key::Type, Message::SetBpm}, {Key::Data, {{Key::Bpm, 1000}}}});
            if (i % 64 == 0) peer.pump();
        }
    } catch (...) {
        ::_exit(3);
    }
}

struct Figures {
    std::vector<double> answerMs;
    std::vector<double> exitMs;
    int answered = 0;
    int exitedCleanly = 0;
};

// A new peer asks once; the milliseconds to its answer, or -1.
double probe(const SegmentNames& names, const std::string& instr) {
    GuiPeer peer(names);
    const auto t0 = std::chrono::steady_clock::now();
    if (!peer.send(request(instr))) return -1;
    const auto until = t0 + kAnswerBound;
    for (;;) {
        peer.pump();
        for (; peer.cursor < peer.received.size(); ++peer.cursor)
            if (isAnswerTo(peer.received[peer.cursor], instr))
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void runFault(Fault fault, const char* label) {
    useAlsaTestDevice(AlsaDevice::Paced);
    std::mt19937 rng(20261226u + static_cast<unsigned>(fault));
    std::uniform_int_distribution<int> delayMs(0, fault == Fault::Flooding ? 40 : 20);
    Figures fig;
    int serial = 0;
    for (int e = 0; e < kEngines; ++e) {
        EngineProcess engine(uniqueSegments(), false);
        ASSERT_TRUE(engine.waitForSegments(std::chrono::steady_clock::now() + 10s));
        struct Unlink {
            SegmentNames n;
            ~Unlink() { unlinkSegments(n); }
        } unlink{engine.names};
        {
            // Playing at the highest tempo: a report every 60 ms keeps the
            // engine-to-GUI mailbox busy.
            GuiPeer starter(engine.names);
            ASSERT_TRUE(starter.send(Message::SetBpm.data(), {{Key::Bpm, 1000}}));
            ASSERT_TRUE(starter.send(Event::PlayStateChanged, {{Key::IsPlaying, true}}));
            ASSERT_TRUE(starter.waitFor(Message::TransportState.data(), 5000ms));
        }
        for (int k = 0; k < kKillsPerEngine; ++k, ++serial) {
            int pipeFds[2];
            ASSERT_EQ(::pipe(pipeFds), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(pipeFds[0]);
                runDoomedPeer(engine.names, fault, serial, pipeFds[1]);
            }
            ::close(pipeFds[1]);
            char c = 0;
            const bool wasReady = ::read(pipeFds[0], &c, 1) == 1;
            ::close(pipeFds[0]);
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(wasReady) << label << " kill " << serial << ": the peer never got ready";
            ASSERT_TRUE(WIFSIGNALED(status)) << label << " kill " << serial;

            const double ms = probe(engine.names, "probe-" + std::to_string(serial));
            EXPECT_GE(ms, 0.0) << label << " kill " << serial << ": no answer within " << kAnswerBound.count()
                               << " ms";
            if (ms < 0) break;
            fig.answerMs.push_back(ms);
            if (ms <= 100.0) ++fig.answered;
        }
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(engine.pid, SIGTERM), 0);
        const int status = engine.waitExit(kExitBound);
        fig.exitMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        EXPECT_EQ(status, 0) << label << " engine " << e << ": SIGTERM did not end it cleanly";
        if (status == 0) ++fig.exitedCleanly;
    }
    std::sort(fig.answerMs.begin(), fig.answerMs.end());
    std::sort(fig.exitMs.begin(), fig.exitMs.end());
    ASSERT_FALSE(fig.answerMs.empty());
    std::printf("%s: %d kills, %d/%zu answers within 100 ms (median %.1f ms, max %.1f ms); "
                "%d/%d engines ended by SIGTERM with 0 (max %.1f ms)\n",
                label, serial, fig.answered, fig.answerMs.size(), fig.answerMs[fig.answerMs.size() / 2],
                fig.answerMs.back(), fig.exitedCleanly, kEngines, fig.exitMs.back());
}

} // namespace

TEST(EnginePeerFaults, PeerKilledWhileWaitingInItsReader) { runFault(Fault::WaitingReader, "waiting reader"); }

TEST(EnginePeerFaults, PeerKilledWhileFloodingTheEngine) { runFault(Fault::Flooding, "flooding sender"); }

TEST(EnginePeerFaults, PeerKilledWhileHoldingAMailboxLock) { runFault(Fault::HoldingLock, "lock holder"); }
