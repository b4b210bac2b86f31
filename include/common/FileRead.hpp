#pragma once
// Reading a whole file named from outside (a message, a directory listing)
// without being held up by what the name turns out to be. Any thread.

#include <cstddef>
#include <optional>
#include <string>

namespace Common {

enum class FileReadError { None, NulInName, CannotOpen, NotRegular, TooLarge, ReadFailed };

// Opens without blocking (a FIFO swapped in under the name cannot hold the
// open), checks the open descriptor itself (a regular file of at most
// maxBytes bytes), then reads it whole. Empty, with `error` set, otherwise.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, FileReadError& error);

} // namespace Common
