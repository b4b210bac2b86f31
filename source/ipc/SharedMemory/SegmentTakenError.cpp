#include "ipc/SharedMemory/SegmentTakenError.hpp"

#include <pwd.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace IPC {

namespace {

// Where the system keeps POSIX shared-memory objects.
const char* const kShmDirectory = "/dev/shm";

// "user NAME (uid N)", or "uid N" for a uid without a name; empty when the file cannot be seen.
std::string ownerOf(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return "";
    const std::string uid = "uid " + std::to_string(st.st_uid);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return std::string("user ") + found->pw_name + " (" + uid + ")";
    return uid;
}

std::string describe(const std::string& objectName, int why) {
    const std::string file = kShmDirectory + objectName;
    const std::string owner = ownerOf(file);
    return file + (owner.empty() ? "" : " belongs to " + owner) + " and cannot be removed (" + std::strerror(why) +
           "); remove it as " + (owner.empty() ? "its owner" : "that user") + " or as root";
}

} // namespace

SegmentTakenError::SegmentTakenError(const std::string& objectName, int why)
    : std::runtime_error(describe(objectName, why)) {}

} // namespace IPC
