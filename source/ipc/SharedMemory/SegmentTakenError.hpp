#pragma once
// Thrown when a segment left by an earlier run cannot be removed (another
// user's, in the sticky /dev/shm), so no mailbox of that name can be made.
// what() says whose it is and what to remove. Any thread.

#include <stdexcept>
#include <string>

namespace IPC {

class SegmentTakenError : public std::runtime_error {
public:
    // objectName as shm_open takes it ("/" in front); why is the unlink's errno.
    SegmentTakenError(const std::string& objectName, int why);
};

} // namespace IPC
