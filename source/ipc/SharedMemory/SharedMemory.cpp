/*
 * Passes messages one at a time through a single slot in shared memory: a sender waits until the
 * slot is empty, copies its bytes in and marks it full, and a receiver copies them out and marks
 * it empty. Both do this with the mailbox mutex held and then bump a futex word, so whoever sleeps
 * on that word wakes and looks at the slot again. The reader thread moves texts on into the
 * in-process inbox, under a second mutex that it takes only after releasing the mailbox's.
 * Stopping the reader and cancelling sends set their flag first and bump the word second. The
 * mapping may go only after the reader thread has been joined.
 */
#include "ipc/SharedMemory/SharedMemory.hpp"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <nlohmann/json.hpp>

#include "common/Logger.hpp"
#include "common/MessageKeys.hpp"
#include "ipc/SharedMemory/SegmentTakenError.hpp"

namespace bip = boost::interprocess;

namespace IPC {

namespace {

// Takes the error code as an argument because the pthread calls and posix_fallocate return it
// instead of setting errno.
std::string errorText(const char* what, int rc) {
    return std::string(what) + ": " + std::strerror(rc);
}

// Absolute deadline on the monotonic clock, so one value can bound several waits in a row and
// clock changes do not move it. Nanoseconds past a full second carry over: tv_nsec 950000000 plus
// 100 ms gives 1050000000, so tv_sec grows by 1 and tv_nsec becomes 50000000.
timespec deadlineAfter(std::chrono::milliseconds delay) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const long long ns = static_cast<long long>(ts.tv_nsec) +
                         std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
    ts.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    ts.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return ts;
}

// The "type" of a message text, for log lines; "?" when it has none.
std::string messageType(const std::string& text) {
    // With exceptions turned off, a text that is not JSON gives a discarded value, which is no
    // object and so ends in "?".
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object()) {
        const auto it = j.find(Key::Type);
        if (it != j.end() && it->is_string()) return it->get<std::string>();
    }
    return "?";
}

// The word is a plain integer in the mapped block, so access to it goes through an atomic_ref:
// stop requests bump it without holding the mailbox mutex.
std::atomic_ref<uint32_t> sequenceOf(SharedMailbox* mb) { return std::atomic_ref<uint32_t>(mb->condition.sequence); }

// Shared (not private) futexes: the word is mapped by both processes.
void futexWaitUntil(SharedMailbox* mb, uint32_t seen, const timespec& deadline) {
    // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline. Woken,
    // changed (EAGAIN), timed out or interrupted: the caller looks again.
    syscall(SYS_futex, &mb->condition.sequence, FUTEX_WAIT_BITSET, seen, &deadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

// The bump must come before the wake: a waiter that has read the old value but is not yet asleep
// then finds the word changed and does not sleep. Waiters only test for a difference, so wrapping
// past the largest value does no harm. INT_MAX wakes all sleepers, since senders and receivers
// share the word.
void bumpAndWake(SharedMailbox* mb) {
    sequenceOf(mb).fetch_add(1);
    syscall(SYS_futex, &mb->condition.sequence, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// A previous holder died with the lock held: make the mutex usable again and
// empty the slot, whose content may be half written.
void recoverFromDeadOwner(SharedMailbox* mb) {
    // Must happen before the unlock; a robust mutex unlocked while still inconsistent can never be
    // locked again.
    pthread_mutex_consistent(&mb->mutex);
    mb->hasMessage = 0;
    mb->length = 0;
    bumpAndWake(mb);
    ZV_LOG(LogLevel::ERROR, "[SharedMemory] mailbox lock holder died; lock recovered and slot emptied");
}

bool passed(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

} // namespace

// Holds the mailbox mutex for a scope. Locking gives up at its deadline (a
// live peer may hold the lock for ever); check held() before touching the slot.
class SharedMemory::SlotLock {
public:
    // May throw when the lock fails for a reason other than a timeout; a timeout just leaves held
    // false.
    SlotLock(SharedMailbox* mb, const timespec& deadline) : mb(mb) { held = acquire(deadline); }
    ~SlotLock() {
        if (held) pthread_mutex_unlock(&mb->mutex);
    }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;

    bool isHeld() const { return held; }

    // Releases the lock, sleeps until the slot changes, the deadline passes
    // or `flag` holds `stopWhen`, and takes the lock again (isHeld() says
    // whether it got it). False once the deadline has passed.
    bool waitUntil(const timespec& deadline, const std::atomic<bool>* flag = nullptr, bool stopWhen = true) {
        // Read before looking at the flag: a stop request bumps the word
        // after setting its flag, so the futex sees the change.
        const uint32_t seen = sequenceOf(mb).load();
        // Returns with the lock still held and without sleeping; the caller's loop tests the flag
        // itself and ends.
        if (flag && flag->load() == stopWhen) return !passed(deadline);
        pthread_mutex_unlock(&mb->mutex);
        held = false;
        futexWaitUntil(mb, seen, deadline);
        // Uses the same deadline, even if it has just passed: a free mutex is still granted then,
        // so the caller can take a last look at the slot.
        held = acquire(deadline);
        return !passed(deadline);
    }

private:
    bool acquire(const timespec& deadline) {
        const int rc = pthread_mutex_clocklock(&mb->mutex, CLOCK_MONOTONIC, &deadline);
        if (rc == 0) return true;
        // EOWNERDEAD means this thread now owns the mutex, so after the recovery it counts as a
        // normal acquisition.
        if (rc == EOWNERDEAD) {
            recoverFromDeadOwner(mb);
            return true;
        }
        if (rc == ETIMEDOUT) return false;
        throw std::runtime_error(errorText("mailbox lock failed", rc));
    }

    SharedMailbox* mb;
    bool held = false;
};

void SharedMemory::notifyChange(SharedMailbox* mb) { bumpAndWake(mb); }

// "abc" becomes "/abc", while "/abc" stays as it is.
std::string SharedMemory::objectName(const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    return "/" + name;
}

// A role other than "audio" or "gui" leaves the handle unconnected until connect is called.
// Failures in create or open leave the constructor as exceptions.
SharedMemory::SharedMemory(const std::string& name, const std::string& role)
    : role(role), segmentName(name) {
    if (role == "audio")
        create();
    else if (role == "gui")
        open();
}

SharedMemory::~SharedMemory() {
    stopReaderThread();
    region.reset();
    segment.reset();
    mailbox = nullptr;
}

// Builds everything in locals and hands it to the members only at the end, so a throw on the way
// leaves the handle unconnected.
void SharedMemory::create() {
    const std::string obj = objectName(segmentName);
    // A segment left by an earlier run is discarded, with whatever it held.
    const int unlinkError = ::shm_unlink(obj.c_str()) == 0 ? 0 : errno;

    // Created with this mode, which the library also sets on the descriptor,
    // so the file-creation mask leaves it as it is.
    bip::permissions perm;
    perm.set_permissions(kSegmentMode);
    std::unique_ptr<bip::shared_memory_object> seg;
    try {
        seg = std::make_unique<bip::shared_memory_object>(bip::create_only, obj.c_str(), bip::read_write, perm);
    } catch (const bip::interprocess_exception&) {
        // The creation failed and so did the removal before it, so the old segment is still in the
        // way. ENOENT only says there was nothing to remove; the failure then has another cause
        // and is passed on.
        if (unlinkError != 0 && unlinkError != ENOENT) throw SegmentTakenError(obj, unlinkError);
        throw;
    }
    const int fd = seg->get_mapping_handle().handle;
    seg->truncate(sizeof(SharedMailbox));
    // Reserves the memory now, so a shortage shows up as an error here and not as a SIGBUS at a
    // later write. EOPNOTSUPP and EINVAL are let through, for file systems that cannot reserve.
    const int frc = posix_fallocate(fd, 0, sizeof(SharedMailbox));
    if (frc != 0 && frc != EOPNOTSUPP && frc != EINVAL)
        throw std::runtime_error(errorText("posix_fallocate failed", frc));

    auto reg = std::make_unique<bip::mapped_region>(*seg, bip::read_write);
    auto* mb = static_cast<SharedMailbox*>(reg->get_address());
    std::memset(static_cast<void*>(mb), 0, sizeof(SharedMailbox));

    pthread_mutexattr_t ma;
    if (pthread_mutexattr_init(&ma) != 0) throw std::runtime_error("pthread_mutexattr_init failed");
    // Process-shared lets the peer lock the same mutex; robust makes a lock whose holder died
    // return EOWNERDEAD instead of blocking.
    int rc = pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
    if (rc == 0) rc = pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
    if (rc == 0) rc = pthread_mutex_init(&mb->mutex, &ma);
    pthread_mutexattr_destroy(&ma);
    if (rc != 0) throw std::runtime_error(errorText("pthread_mutex_init failed", rc));

    sequenceOf(mb).store(0);
    mb->hasMessage = 0;
    mb->length = 0;

    segment = std::move(seg);
    region = std::move(reg);
    mailbox = mb;
}

// Leaves the slot as it finds it, so a message already waiting there can still be received. Throws
// when the segment does not exist or is too small.
void SharedMemory::open() {
    const std::string obj = objectName(segmentName);
    auto seg = std::make_unique<bip::shared_memory_object>(bip::open_only, obj.c_str(), bip::read_write);
    auto reg = std::make_unique<bip::mapped_region>(*seg, bip::read_write);
    // A segment of another size is not a mailbox of this program.
    if (reg->get_size() < sizeof(SharedMailbox))
        throw std::runtime_error("shared memory segment " + segmentName + " is too small for a mailbox");
    segment = std::move(seg);
    region = std::move(reg);
    mailbox = static_cast<SharedMailbox*>(region->get_address());
}

// Both stop the reader thread first: it must not touch a mapping that goes.
bool SharedMemory::connect(const std::string& name) {
    stopReaderThread();
    segmentName = name;
    try {
        region.reset();
        segment.reset();
        mailbox = nullptr;
        // Opens an existing segment whatever the role is; it never creates one. On failure the old
        // mapping is already gone and the handle stays unconnected. The reader thread is not
        // started again here.
        open();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "SharedMemory::connect failed: %s\n", e.what());
        return false;
    }
}

bool SharedMemory::disconnect() {
    stopReaderThread();
    region.reset();
    segment.reset();
    mailbox = nullptr;
    return true;
}

bool SharedMemory::isConnected() const {
    return segment != nullptr && region != nullptr;
}

// Callers have checked that the mailbox is connected and that length is between 1 and
// kMailboxDataSize. One deadline covers both getting the lock and waiting for the slot, so the two
// together take about kSendTimeout at most.
bool SharedMemory::sendBytes(const char* bytes, std::size_t length, bool isText) {
    if (sendsCancelled.load()) return false;
    const timespec deadline = deadlineAfter(kSendTimeout);
    SlotLock lock(mailbox, deadline);
    if (!awaitEmptySlot(lock, deadline)) {
        // A cancelled send was given up on request, so only a real timeout is logged.
        if (!sendsCancelled.load())
            ZV_LOG(LogLevel::ERROR,
                   "SharedMemory::send: receiver took no message for %lld ms; %.64s message dropped",
                   static_cast<long long>(kSendTimeout.count()),
                   isText ? messageType(std::string(bytes, length - 1)).c_str() : "binary");
        return false;
    }
    std::memcpy(mailbox->data, bytes, length);
    mailbox->length = length;
    mailbox->hasMessage = 1;
    // Still under the lock, so a woken receiver gets the mutex only once this scope has released
    // it.
    bumpAndWake(mailbox);
    return true;
}

bool SharedMemory::waitUntilEmpty(std::chrono::milliseconds timeout) {
    if (!isConnected() || sendsCancelled.load()) return false;
    const timespec deadline = deadlineAfter(timeout);
    SlotLock lock(mailbox, deadline);
    // The lock is released on return, so a true answer lasts only as long as nobody else sends.
    return awaitEmptySlot(lock, deadline);
}

bool SharedMemory::awaitEmptySlot(SlotLock& lock, const timespec& deadline) {
    bool inTime = true;
    while (inTime && lock.isHeld() && mailbox->hasMessage && !sendsCancelled.load())
        inTime = lock.waitUntil(deadline, &sendsCancelled);
    // Judges by the slot and not by inTime, so a slot emptied right at the deadline still counts.
    // isHeld() comes first because the slot may be read only under the lock.
    return lock.isHeld() && !mailbox->hasMessage && !sendsCancelled.load();
}

bool SharedMemory::send(const std::string& text) {
    if (!isConnected()) return false;
    // The NUL needs a byte too: a text of 65535 bytes just fits, one of 65536 would need 65537 and
    // is refused.
    if (text.size() + 1 > kMailboxDataSize) {
        ZV_LOG(LogLevel::ERROR,
               "SharedMemory::send: message size exceeds shared memory size (%.64s message, %zu bytes, limit %zu)",
               messageType(text).c_str(), text.size(), kMailboxDataSize - 1);
        return false;
    }
    // c_str() carries the terminating NUL.
    return sendBytes(text.c_str(), text.size() + 1, true);
}

bool SharedMemory::send(const std::vector<uint8_t>& data) {
    if (!isConnected()) return false;
    // The receiving side treats length 0 as invalid, so empty data is never put in the slot.
    if (data.empty()) return false;
    if (data.size() > kMailboxDataSize) {
        ZV_LOG(LogLevel::ERROR, "SharedMemory::send: data size exceeds shared memory size (%zu bytes, limit %zu)",
               data.size(), kMailboxDataSize);
        return false;
    }
    return sendBytes(reinterpret_cast<const char*>(data.data()), data.size(), false);
}

// Stays here until a message arrives, in turns of kReaderPoll that each take the lock afresh.
// Returns false only for an invalid length, and then leaves out unchanged.
bool SharedMemory::receiveSlot(std::string& out, bool dropNul) {
    for (;;) {
        const timespec deadline = deadlineAfter(kReaderPoll);
        SlotLock lock(mailbox, deadline);
        while (lock.isHeld() && !mailbox->hasMessage && lock.waitUntil(deadline)) {
        }
        if (!lock.isHeld() || !mailbox->hasMessage) continue;
        const uint64_t length = mailbox->length;
        // The length was written by the other process, so it is checked before it decides how much
        // is copied.
        const bool valid = length >= 1 && length <= kMailboxDataSize;
        if (valid) out.assign(mailbox->data, dropNul ? length - 1 : length);
        mailbox->hasMessage = 0;
        mailbox->length = 0;
        bumpAndWake(mailbox);
        if (!valid)
            ZV_LOG(LogLevel::ERROR, "[SharedMemory] invalid message length %llu; slot emptied",
                   static_cast<unsigned long long>(length));
        return valid;
    }
}

bool SharedMemory::receive(std::string& text) {
    if (!isConnected()) return false;
    return receiveSlot(text, true);
}

bool SharedMemory::receive(std::vector<uint8_t>& data) {
    if (!isConnected()) return false;
    std::string raw;
    // Raw bytes carry no NUL, so all of them are kept. data is untouched when this fails.
    if (!receiveSlot(raw, false)) return false;
    data.assign(raw.begin(), raw.end());
    return true;
}

void SharedMemory::startReaderThread() {
    // The exchange makes a second start do nothing while a reader is running.
    if (running.exchange(true)) return;
    if (readerThread && readerThread->joinable()) readerThread->join();
    readerThread = std::make_unique<std::thread>(&SharedMemory::readerLoop, this);
}

void SharedMemory::stopReaderThread() {
    // Only the call that turns running off goes on to wake and join, so repeated stops return at
    // once.
    if (!running.exchange(false)) return;
    // The bump after clearing running ends the reader's wait at once.
    if (isConnected()) bumpAndWake(mailbox);
    if (readerThread && readerThread->joinable()) readerThread->join();
}

void SharedMemory::cancelSends() {
    // Set before the bump, so a sender woken by it finds the flag and gives up.
    sendsCancelled.store(true);
    if (isConnected()) bumpAndWake(mailbox);
}

void SharedMemory::resumeSends() { sendsCancelled.store(false); }

bool SharedMemory::waitForMessage(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(inboxMutex);
    inboxArrival.wait_for(lock, timeout, [this] { return !inbox.empty() || wakeRequested; });
    // Uses up the wake request even when a text ended the wait, so one request never cuts short
    // two waits.
    wakeRequested = false;
    return !inbox.empty();
}

void SharedMemory::wakeWaiters() {
    {
        std::lock_guard<std::mutex> lock(inboxMutex);
        // Set under the mutex, so a waiter that has just tested its condition but is not yet
        // asleep cannot miss it.
        wakeRequested = true;
    }
    inboxArrival.notify_all();
}

void SharedMemory::readerLoop() {
    while (running.load()) {
        if (!isConnected()) {
            std::this_thread::sleep_for(kReaderPoll);
            continue;
        }
        try {
            std::string text;
            bool got = false;
            uint64_t badLength = 0;
            {
                const timespec deadline = deadlineAfter(kReaderPoll);
                SlotLock lock(mailbox, deadline);
                bool inTime = true;
                // Passing false for stopWhen ends the wait once running is cleared, the reverse of
                // the cancel flag used for sending.
                while (inTime && lock.isHeld() && !mailbox->hasMessage && running.load())
                    inTime = lock.waitUntil(deadline, &running, false);
                // Goes back to the outer loop, which tests running before the next turn.
                if (!lock.isHeld() || !mailbox->hasMessage) continue;

                const uint64_t length = mailbox->length;
                if (length >= 1 && length <= kMailboxDataSize) {
                    // Drops the NUL: "hello" arrives with length 6 and 5 characters are kept.
                    text.assign(mailbox->data, length - 1);
                    got = true;
                } else {
                    badLength = length;
                }
                mailbox->hasMessage = 0;
                mailbox->length = 0;
                bumpAndWake(mailbox);
            }
            // The mailbox lock is released by now, so the peer can fill the slot again while this
            // text is queued or the error is logged.
            if (got) {
                {
                    std::lock_guard<std::mutex> inboxLock(inboxMutex);
                    inbox.push_back(std::move(text));
                }
                inboxArrival.notify_all();
            } else {
                ZV_LOG(LogLevel::ERROR, "[SharedMemory] invalid message length %llu; slot emptied",
                       static_cast<unsigned long long>(badLength));
            }
        } catch (const std::exception& e) {
            ZV_LOG(LogLevel::ERROR, "[SharedMemory] Reader thread error: %s", e.what());
            // Keeps an error that comes back on every turn from spinning the thread and flooding
            // the log.
            std::this_thread::sleep_for(kReaderPoll);
        }
    }
}

} // namespace IPC
