// A mailbox whose header fields (wake-up word, message flag, fill, length)
// and slot bytes are whatever the other process left there, read by the
// reader thread; the mailbox must then still carry a message.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "FuzzSupport.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

namespace {

std::unique_ptr<IPC::SharedMemory> reader;
std::unique_ptr<IPC::SharedMemory> writer;

bool waitEmptied(IPC::SharedMailbox* mb) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        pthread_mutex_lock(&mb->mutex);
        const bool empty = mb->hasMessage == 0;
        pthread_mutex_unlock(&mb->mutex);
        if (empty) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// What the reader queued, up to and including `last`; empty when it does not
// arrive in time.
std::deque<std::string> takeInboxThrough(const std::string& last) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::deque<std::string> texts;
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(reader->inboxMutex);
            while (!reader->inbox.empty()) {
                texts.push_back(std::move(reader->inbox.front()));
                reader->inbox.pop_front();
            }
        }
        if (!texts.empty() && texts.back() == last) return texts;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string name = "zv_fuzz_mailbox_" + std::to_string(::getpid());
    reader = std::make_unique<IPC::SharedMemory>(name, "audio");
    writer = std::make_unique<IPC::SharedMemory>(name, "gui");
    ::shm_unlink(IPC::SharedMemory::objectName(name).c_str());
    reader->startReaderThread();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IPC::SharedMailbox* mb = writer->getMailbox();
    // Bytes 0..63 as they lie in the block from offset 40: the wake-up word
    // and its reserved bytes, the message flag, fill and length; the rest:
    // slot bytes.
    uint8_t header[64] = {};
    std::memcpy(header, data, std::min(size, sizeof header));
    pthread_mutex_lock(&mb->mutex);
    if (size > sizeof header) std::memcpy(mb->data, data + sizeof header, std::min(size - sizeof header, sizeof mb->data));
    std::memcpy(&mb->condition, header, sizeof mb->condition);
    std::memcpy(&mb->hasMessage, header + 48, 1);
    std::memcpy(mb->fill, header + 49, 7);
    std::memcpy(&mb->length, header + 56, 8);
    const bool flagged = mb->hasMessage != 0;
    IPC::SharedMemory::notifyChange(mb);
    pthread_mutex_unlock(&mb->mutex);

    if (flagged) ZV_FUZZ_CHECK(waitEmptied(mb));

    // Whatever was left, the next message goes through whole.
    static unsigned long serial = 0;
    const std::string ping = "{\"type\":\"ping\",\"n\":" + std::to_string(++serial) + "}";
    ZV_FUZZ_CHECK(writer->send(ping));
    const auto texts = takeInboxThrough(ping);
    ZV_FUZZ_CHECK(!texts.empty() && texts.size() <= 2);
    for (const std::string& text : texts) ZV_FUZZ_CHECK(text.size() < IPC::kMailboxDataSize);
    return 0;
}
