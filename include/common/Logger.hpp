#pragma once
// Levelled diagnostic lines on standard error, each followed by a short
// call-stack excerpt. Any thread of either process may call it; it keeps no
// state. DEBUG and INFO print nothing and cost one comparison.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <cxxabi.h>
#include <execinfo.h>

enum class LogLevel { DEBUG = 0, INFO = 1, WARN = 2, ERROR = 3 };

namespace Logger::detail {

inline constexpr int kMessageBufferSize = 256;
inline constexpr int kStackDepth = 6;

inline const char* levelLabel(LogLevel level) {
    switch (level) {
    case LogLevel::DEBUG: return "\33[34mDEBUG\33[0m";
    case LogLevel::INFO: return "\33[32mINFO\33[0m";
    case LogLevel::WARN: return "\33[33mWARN\33[0m";
    case LogLevel::ERROR: return "\33[31mERROR\33[0m";
    }
    return "?";
}

inline const char* baseName(const char* file) {
    if (!file) return "";
    const char* base = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

} // namespace Logger::detail

// One symbol line of a stack entry with its mangled name demangled; a line
// that does not parse or demangle comes back unchanged.
inline std::string demangle(const char* symbolLine) {
    std::string line = symbolLine ? symbolLine : "";
    const auto open = line.find('(');
    if (line.empty() || open == std::string::npos) return line;
    const auto plus = line.find('+', open);
    if (plus == std::string::npos) return line;
    const std::string mangled = line.substr(open + 1, plus - open - 1);
    if (mangled.empty()) return line;
    int status = -1;
    char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !name) {
        std::free(name);
        return line;
    }
    std::string out = line.substr(0, open + 1);
    out += name;
    out += line.substr(plus);
    std::free(name);
    return out;
}

namespace Logger::detail {

// Writes the call-stack header and up to three entries from depth `first`.
inline void writeCallstack(std::FILE* out, char** symbols, int count, int first = 2) {
    static const char header[] = "  \u2514\u2500 Callstack:\n";
    std::fwrite(header, 1, sizeof header - 1, out);
    if (!symbols) return;
    for (int depth = first, n = 0; n < 3 && depth < count; ++depth, ++n)
        std::fprintf(out, "     [%d] %s\n", n, demangle(symbols[depth]).c_str());
}

} // namespace Logger::detail

__attribute__((format(printf, 4, 5), noinline)) inline void
log_print(LogLevel level, const char* file, int line, const char* fmt, ...) {
    if (static_cast<int>(level) <= static_cast<int>(LogLevel::INFO)) return;

    char message[Logger::detail::kMessageBufferSize];
    message[0] = '\0';
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt ? fmt : "", args);
    va_end(args);

    std::fprintf(stderr, "[%s] %s:%d | %s\n", Logger::detail::levelLabel(level),
                 Logger::detail::baseName(file), line, message);

    // Depth 0 is the logger, depth 1 the function that logged. Locate the
    // latter by its return address, as instrumented builds add frames on top.
    void* frames[Logger::detail::kStackDepth];
    const int count = backtrace(frames, Logger::detail::kStackDepth);
    int first = 2;
    void* const caller = __builtin_return_address(0);
    for (int i = 0; i < count; ++i)
        if (frames[i] == caller) {
            first = i + 1;
            break;
        }
    char** symbols = backtrace_symbols(frames, count);
    Logger::detail::writeCallstack(stderr, symbols, count, first);
    std::free(symbols);
}

// log_print with the caller's file and line: ZV_LOG(LogLevel::WARN, "x=%d", x).
#define ZV_LOG(level, ...) ::log_print((level), __FILE__, __LINE__, __VA_ARGS__)
