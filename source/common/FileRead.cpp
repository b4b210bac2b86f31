/*
 * Reads a whole regular file into a string with an upper size limit, reporting failures through an
 * error code. The size is checked before reading and again as the buffer grows, so a file that
 * changes meanwhile stays within the limit.
 */
#include "common/FileRead.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Common {

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, FileReadError& error) {
    error = FileReadError::None;
    // c_str would end at the NUL, and a different, shorter path would be opened.
    if (path.find('\0') != std::string::npos) {
        error = FileReadError::NulInName;
        return std::nullopt;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = FileReadError::CannotOpen;
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = FileReadError::NotRegular;
        return std::nullopt;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = FileReadError::TooLarge;
        return std::nullopt;
    }

    // One byte beyond the limit tells a file that grew since fstat.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        // With a limit of 100 and a size of 60, the buffer starts at 61 and grows to min(101, 122)
        // = 101; filling all 101 proves the file too large.
        if (got == text.size()) {
            if (text.size() > maxBytes) {
                error = FileReadError::TooLarge;
                return std::nullopt;
            }
            text.resize(std::min(maxBytes + 1, text.size() * 2));
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = FileReadError::ReadFailed;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

} // namespace Common
