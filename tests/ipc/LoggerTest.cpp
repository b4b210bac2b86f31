/*
 * Checks the text the logger puts on stderr, and the helpers that format its stack excerpt. Most
 * tests capture stderr, log, and then take the captured text; gtest allows one capture of a stream
 * at a time, so each capture is ended before the next begins. The writeCallstack and demangle
 * tests work on fixed strings instead, so their results don't depend on the real stack.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Logger.hpp"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

int countOccurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one byte after each hit, so overlapping hits count too: "aa" occurs twice
    // in "aaa".
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

} // namespace

// Named, exported functions so that the stack excerpt can show them.
namespace logtest {
__attribute__((noinline)) void logFromInner() {
    log_print(LogLevel::ERROR, "x.cpp", 1, "deep");
    // Keeps the call above from being the last action, which the optimizer could turn into a jump.
    // This function's frame would then be gone and every depth in the excerpt would shift by one.
    asm volatile("");
}
__attribute__((noinline)) void logFromOuter() {
    logFromInner();
    asm volatile("");
}
} // namespace logtest

TEST(Logger, DebugAndInfoWriteNothing) {
    CaptureStderr();
    log_print(LogLevel::DEBUG, "a.cpp", 1, "debug %d", 1);
    log_print(LogLevel::INFO, "a.cpp", 2, "info %s", "x");
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(Logger, MessageLineNamesLevelBaseNameAndLine) {
    struct Case {
        LogLevel level;
        const char* file;
        const char* expectedLine;
    };
    // The paths cover '/', '\\', no separator and a mix of both; the base name starts after the
    // last separator of either kind.
    const Case cases[] = {
        {LogLevel::WARN, "source/ipc/SharedMemory/SharedMemory.cpp",
         "[\33[33mWARN\33[0m] SharedMemory.cpp:42 | hello 7\n"},
        {LogLevel::ERROR, "C:\\src\\win\\Thing.cpp", "[\33[31mERROR\33[0m] Thing.cpp:42 | hello 7\n"},
        {LogLevel::WARN, "plain.cpp", "[\33[33mWARN\33[0m] plain.cpp:42 | hello 7\n"},
        {LogLevel::WARN, "mixed/dir\\last.cpp", "[\33[33mWARN\33[0m] last.cpp:42 | hello 7\n"},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        log_print(c.level, c.file, 42, "hello %d", 7);
        const std::string out = GetCapturedStderr();
        // rfind with position 0 can match only at the start, so this is a prefix test. The stack
        // excerpt that follows varies from run to run.
        EXPECT_EQ(out.rfind(c.expectedLine, 0), 0u) << c.file << "\n" << out;
        EXPECT_NE(out.find("  \u2514\u2500 Callstack:\n"), std::string::npos);
    }
}

TEST(Logger, LongMessageIsCutTo255Bytes) {
    const std::string longText(300, 'x');
    CaptureStderr();
    log_print(LogLevel::WARN, "f.cpp", 3, "%s", longText.c_str());
    const std::string out = GetCapturedStderr();
    const std::string prefix = "[\33[33mWARN\33[0m] f.cpp:3 | ";
    ASSERT_EQ(out.rfind(prefix, 0), 0u);
    // The first newline ends the message line, so the cut from 300 to 255 bytes must not cost the
    // line its newline.
    const auto end = out.find('\n');
    EXPECT_EQ(out.substr(prefix.size(), end - prefix.size()), std::string(255, 'x'));
}

TEST(Logger, StackExcerptStartsAtCallerOfLoggingFunction) {
    CaptureStderr();
    logtest::logFromOuter();
    const std::string out = GetCapturedStderr();
    EXPECT_EQ(countOccurrences(out, "Callstack:"), 1);
    // Depth 0 is the logger, depth 1 logFromInner, so [0] is logFromOuter.
    const auto first = out.find("     [0] ");
    ASSERT_NE(first, std::string::npos) << out;
    const std::string firstLine = out.substr(first, out.find('\n', first) - first);
    EXPECT_NE(firstLine.find("logtest::logFromOuter()"), std::string::npos) << out;
    EXPECT_EQ(out.find("logFromInner"), std::string::npos) << out;
    // An upper bound only, because a shallow stack may give fewer than three entries.
    EXPECT_LE(countOccurrences(out, "\n     ["), 3);
}

TEST(Logger, CallstackWritesOnlyEntriesPresentFromDepthTwo) {
    char s0[] = "prog(log+0x1) [0x1]", s1[] = "prog(caller+0x2) [0x2]", s2[] = "prog(alpha+0x3) [0x3]",
         s3[] = "prog(beta+0x4) [0x4]", s4[] = "prog(gamma+0x5) [0x5]", s5[] = "prog(d+0x6) [0x6]";
    char* symbols[] = {s0, s1, s2, s3, s4, s5};
    const std::string header = "  \u2514\u2500 Callstack:\n";

    char* path = nullptr;
    size_t size = 0;
    auto render = [&](char** syms, int count) {
        // The stream allocates the buffer behind path. Both path and size are valid only after
        // fclose, and the caller has to free the buffer.
        FILE* f = open_memstream(&path, &size);
        Logger::detail::writeCallstack(f, syms, count);
        std::fclose(f);
        std::string out(path, size);
        std::free(path);
        return out;
    };
    // Entries 0 and 1 are skipped, so a count of 2 leaves the header alone, 4 shows entries 2 and
    // 3 as [0] and [1], and 6 stops after three lines without s5.
    EXPECT_EQ(render(symbols, 2), header);
    EXPECT_EQ(render(symbols, 4), header + "     [0] prog(alpha+0x3) [0x3]\n     [1] prog(beta+0x4) [0x4]\n");
    EXPECT_EQ(render(symbols, 6), header +
                                      "     [0] prog(alpha+0x3) [0x3]\n     [1] prog(beta+0x4) [0x4]\n"
                                      "     [2] prog(gamma+0x5) [0x5]\n");
    // backtrace_symbols returns null when it can't allocate, so a null array must not be read even
    // with a positive count.
    EXPECT_EQ(render(nullptr, 6), header);
}

TEST(Logger, DemangleReplacesOnlyTheMangledName) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Only a mangled name between '(' and '+' is replaced. _Z3foov would demangle, but it stays as
    // it is because '-' follows it.
    const Case cases[] = {
        {"./prog(_ZN6Engine15EventDispatcher8dispatchEv+0x1a) [0x55d0]",
         "./prog(Engine::EventDispatcher::dispatch()+0x1a) [0x55d0]"},
        {"./prog(+0x1234) [0x5555]", "./prog(+0x1234) [0x5555]"},       // no name
        {"./prog() [0x5555]", "./prog() [0x5555]"},                     // no offset
        {"./prog(_Z3foov-0x10) [0x1]", "./prog(_Z3foov-0x10) [0x1]"},   // no '+'
        {"./prog(not_mangled+0x3) [0x1]", "./prog(not_mangled+0x3) [0x1]"},
        {"no parenthesis at all", "no parenthesis at all"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(demangle(c.in), c.out) << c.in;
}

TEST(Logger, MacroPassesCallersFileAndLine) {
    CaptureStderr();
    // The macro call must stay on the very next line, or the expected number is wrong.
    const int line = __LINE__ + 1;
    ZV_LOG(LogLevel::WARN, "via macro %s", "ok");
    const std::string out = GetCapturedStderr();
    EXPECT_EQ(out.rfind("[\33[33mWARN\33[0m] LoggerTest.cpp:" + std::to_string(line) + " | via macro ok\n", 0), 0u)
        << out;
}
