#pragma once
// Error raised while reading an instrument file. Any thread.

#include <stdexcept>
#include <string>

namespace Engine::Config {

class ParseError : public std::runtime_error {
public:
    // what() reads "ParseError: " followed by the message.
    explicit ParseError(const std::string& message) : std::runtime_error("ParseError: " + message) {}
};

} // namespace Engine::Config
