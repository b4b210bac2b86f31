// Instrument file reader: records, value kinds, endpoints and error texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/config/InstrumentParser.hpp"

using namespace Engine::Config;
namespace fs = std::filesystem;

namespace {

// Feeds JSON texts and temporary files to the instrument reader and checks both the resulting
// configuration and the exact error texts. Most failure checks go through errorOf, which turns a
// thrown exception into its message so that tables of inputs can be compared as strings. File
// tests create their inputs with tempFile or mkfifo under names holding the process id, and remove
// them again at the end. One test runs a swapping thread and a watchdog beside the reader; these
// share atomics and stop once a common flag is set.
fs::path tempFile(const std::string& tag, const std::string& content) {
    const fs::path p = fs::temp_directory_path() / ("zv_instr_" + std::to_string(::getpid()) + "_" + tag + ".json");
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // caller can open the file as soon as the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

// Exceptions outside std::exception are not caught here and would end the test as an unexpected
// throw.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    // This text stands in for a message, so a call that wrongly succeeds fails the comparison and
    // shows the reason in the output.
    return "<no exception>";
}

// Holds just the three root keys the reader insists on; ErrorTexts removes each in turn and
// expects a "not found" error.
const char* kMinimal = R"({"name": "Test", "modules": [], "connections": []})";

} // namespace

// Unknown root keys must not disturb the result: "extra" and a root-level "params" are present in
// the text, and no error is expected.
TEST(InstrumentParser, ReadsModulesConnectionsAndValueKinds) {
    const auto cfg = InstrumentParser::parseFromString(R"({
        "name": "Lead", "params": {"ignored": true}, "extra": 1,
        "modules": [
            {"type": "oscillator", "name": "osc", "params": {"waveform": "sawtooth", "pitch": -12, "fine": 2.0, "on": true}},
            {"type": "instrument_audio_out", "name": "instrument_audio_out"}
        ],
        "connections": [{"from": "osc:out", "to": "instrument_audio_out:in"}]
    })");
    EXPECT_EQ(cfg.name, "Lead");
    ASSERT_EQ(cfg.modules.size(), 2u);
    EXPECT_EQ(cfg.modules[0].type, "oscillator");
    EXPECT_EQ(cfg.modules[0].name, "osc");
    EXPECT_EQ(cfg.modules[1].name, "instrument_audio_out");
    // The second module has no "params" key at all, which gives an empty map, whereas a missing
    // "type" is an error.
    EXPECT_TRUE(cfg.modules[1].params.empty());
    const auto& p = cfg.modules[0].params;
    // The four parameters cover text, integer, floating point and boolean. Expected values are
    // built with the matching C++ type, so 2.0 in the JSON is compared with a double and -12 with
    // an int.
    EXPECT_EQ(p.at("waveform"), ParamValue(std::string("sawtooth")));
    EXPECT_EQ(p.at("pitch"), ParamValue(-12));
    EXPECT_EQ(p.at("fine"), ParamValue(2.0));
    EXPECT_EQ(p.at("on"), ParamValue(true));
    ASSERT_EQ(cfg.connections.size(), 1u);
    EXPECT_EQ(cfg.connections[0], (ConnectionConfig{"osc", "out", "instrument_audio_out", "in"}));
}

// Integers outside the int range wrap modulo 2^32 and raise no error. 4294967297 is 2^32 + 1 and
// gives 1; 18446744073709551615 is 2^64 - 1 and gives -1; -4294967295 is -2^32 + 1 and gives 1.
TEST(InstrumentParser, IntegersKeepTheirLow32Bits) {
    struct Case {
        const char* json;
        ParamValue expected;
    };
    // The lowest int is spelled -2147483647 - 1 because 2147483648 does not fit an int, so
    // negating that literal would give a wider type. The spelling of the JSON number picks the
    // kind: 1e2 has an exponent and is expected as the double 100.0.
    const Case cases[] = {
        {"2", 2},           {"2.0", 2.0},         {"-12", -12},
        {"4294967296", 0},  {"4294967297", 1},    {"2147483648", -2147483647 - 1},
        {"18446744073709551615", -1}, {"-4294967295", 1}, {"1e2", 100.0},     {"\"x\"", std::string("x")}, {"false", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstrumentParser::parseParamValue(nlohmann::json::parse(c.json)), c.expected) << c.json;
    // Null, arrays and objects have no parameter kind, so they must throw and not fall back to a
    // default.
    for (const char* bad : {"null", "[]", "{}"})
        EXPECT_EQ(errorOf([&] { InstrumentParser::parseParamValue(nlohmann::json::parse(bad)); }),
                  "ParseError: Unsupported ParamValue type")
            << bad;
}

// Everything after the first colon belongs to the port, so "a:b:c" gives module "a" and port
// "b:c". Either side may be empty as long as a colon is there.
TEST(InstrumentParser, SplitsEndpointsAtTheFirstColon) {
    struct Case {
        const char* text;
        // An empty optional marks text that must be refused.
        std::optional<PortReference> expected;
    };
    const Case cases[] = {
        {"a:b:c", PortReference{"a", "b:c"}}, {":x", PortReference{"", "x"}},
        {"a:", PortReference{"a", ""}},       {"osc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = PortReference::parse(c.text);
        // This has to be an ASSERT: the loop body reads c.expected whenever got holds a value,
        // which is valid only if both agree.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->module, c.expected->module) << c.text;
            EXPECT_EQ(got->port, c.expected->port) << c.text;
        }
    }
}

TEST(InstrumentParser, EntryListsAndParamsOfOtherKinds) {
    // Objects give their values in key order, null gives nothing.
    auto cfg = InstrumentParser::parseFromString(R"({"name": "n",
        "modules": {"b": {"type": "adsr", "name": "second"}, "a": {"type": "adsr", "name": "first", "params": null}},
        "connections": null})");
    ASSERT_EQ(cfg.modules.size(), 2u);
    // The text lists "b" before "a", yet the module under "a" comes first because the JSON object
    // is walked in sorted key order.
    EXPECT_EQ(cfg.modules[0].name, "first");
    EXPECT_EQ(cfg.modules[1].name, "second");
    EXPECT_TRUE(cfg.connections.empty());
    cfg = InstrumentParser::parseFromString(
        R"({"name": "n", "modules": [{"type": "t", "name": "m", "params": [1, 2]}], "connections": []})");
    // A "params" value that is an array is dropped without an error, as null is. Contrast this
    // with a null inside a "params" object, which ErrorTexts expects to be refused.
    EXPECT_TRUE(cfg.modules[0].params.empty());
}

// Messages are compared word for word, so a changed text in the reader or in the JSON library
// shows up here.
TEST(InstrumentParser, ErrorTexts) {
    struct Case {
        const char* what;
        std::string text;
        std::string error; // exact what(), or a prefix when it ends with '*'
    };
    // Parse errors are matched by prefix because the library adds position details after the id.
    // The deeply nested case expects the same error as a plain array root, so 200000 levels must
    // be parsed and freed without exhausting the stack. In the last case both endpoints lack a
    // colon but "from" is named, so it is checked first; the 70 characters of "to" are cut to 64
    // and followed by dots.
    const Case cases[] = {
        {"not json", "{\"name\": ", "[json.exception.parse_error.101]*"},
        {"text after the value", std::string(kMinimal) + " x", "[json.exception.parse_error.101]*"},
        {"comment", "// c\n" + std::string(kMinimal), "[json.exception.parse_error.101]*"},
        {"root is an array", "[]", "[json.exception.type_error.304] cannot use at() with array"},
        {"deeply nested", std::string(200000, '[') + std::string(200000, ']'),
         "[json.exception.type_error.304] cannot use at() with array"},
        {"no name", R"({"modules": [], "connections": []})", "[json.exception.out_of_range.403] key 'name' not found"},
        {"no modules", R"({"name": "n", "connections": []})",
         "[json.exception.out_of_range.403] key 'modules' not found"},
        {"no connections", R"({"name": "n", "modules": []})",
         "[json.exception.out_of_range.403] key 'connections' not found"},
        {"name is a number", R"({"name": 3, "modules": [], "connections": []})",
         "[json.exception.type_error.302] type must be string, but is number"},
        {"module is a string", R"({"name": "n", "modules": "osc", "connections": []})",
         "[json.exception.type_error.304] cannot use at() with string"},
        {"module without type", R"({"name": "n", "modules": [{"name": "m"}], "connections": []})",
         "[json.exception.out_of_range.403] key 'type' not found"},
        {"module name not a string", R"({"name": "n", "modules": [{"type": "adsr", "name": null}], "connections": []})",
         "[json.exception.type_error.302] type must be string, but is null"},
        {"null parameter", R"({"name": "n", "modules": [{"type": "adsr", "name": "a", "params": {"attack": null}}], "connections": []})",
         "ParseError: Unsupported ParamValue type"},
        {"connection without to", R"({"name": "n", "modules": [], "connections": [{"from": "a:b"}]})",
         "[json.exception.out_of_range.403] key 'to' not found"},
        {"endpoint not a string", R"({"name": "n", "modules": [], "connections": [{"from": 1, "to": "a:b"}]})",
         "[json.exception.type_error.302] type must be string, but is number"},
        {"endpoint without colon", R"({"name": "n", "modules": [], "connections": [{"from": "a:b", "to": "ab"}]})",
         R"(ParseError: Connection "a:b" -> "ab": "to" is not a module:port pair (no ':'))"},
        {"empty endpoint", R"({"name": "n", "modules": [], "connections": [{"from": "", "to": "a:b"}]})",
         R"(ParseError: Connection "" -> "a:b": "from" is not a module:port pair (empty))"},
        {"endpoint with a line end, shown escaped and cut",
         R"({"name": "n", "modules": [], "connections": [{"from": "a\nb", "to": ")" + std::string(70, 'x') + R"("}]})",
         R"(ParseError: Connection "a\nb" -> ")" + std::string(64, 'x') + R"("...: "from" is not a module:port pair (no ':'))"},
    };
    for (const auto& c : cases) {
        const std::string got = errorOf([&] { InstrumentParser::parseFromString(c.text); });
        // Calling rfind with start position 0 can match only at the beginning, so a result of 0
        // means that got starts with the prefix. The star itself is cut off before the search.
        if (!c.error.empty() && c.error.back() == '*')
            EXPECT_EQ(got.rfind(c.error.substr(0, c.error.size() - 1), 0), 0u) << c.what << ": " << got;
        else
            EXPECT_EQ(got, c.error) << c.what;
    }
    // The JSON library's own classes pass through unchanged.
    EXPECT_THROW(InstrumentParser::parseFromString("{"), nlohmann::json::parse_error);
    EXPECT_THROW(InstrumentParser::parseFromString("[]"), nlohmann::json::type_error);
    EXPECT_THROW(InstrumentParser::parseFromString(R"({"name": "n"})"), nlohmann::json::out_of_range);
    // An unsupported parameter is reported with the reader's own class, unlike the three library
    // errors above, so callers that tell them apart need both handlers.
    EXPECT_THROW(InstrumentParser::parseFromString(R"({"name":"n","modules":[{"type":"a","name":"b","params":{"x":[]}}],"connections":[]})"),
                 ParseError);
}

TEST(InstrumentParser, FileErrors) {
    const fs::path missing = fs::temp_directory_path() / ("zv_instr_missing_" + std::to_string(::getpid()) + ".json");
    EXPECT_EQ(errorOf([&] { InstrumentParser::parseFromFile(missing); }),
              "ParseError: Could not open file: " + missing.string());
    // A directory exists and can be opened read-only on Linux, so a successful open is not enough
    // to accept it. It must give the same message as a missing file.
    const fs::path dir = fs::temp_directory_path();
    EXPECT_EQ(errorOf([&] { InstrumentParser::parseFromFile(dir); }), "ParseError: Could not open file: " + dir.string());

    // Oversized: refused before parsing, even when it is valid JSON.
    std::string big = R"({"name": "n", "modules": [], "connections": [], "pad": ")";
    // The padding alone is as long as the limit, so the JSON text around it pushes the file just
    // past it.
    big.append(InstrumentParser::kMaxFileSize, 'x');
    big += "\"}";
    const auto bigPath = tempFile("big", big);
    EXPECT_EQ(errorOf([&] { InstrumentParser::parseFromFile(bigPath); }), "ParseError: File too large: " + bigPath.string());
    fs::remove(bigPath);

    const auto good = tempFile("good", kMinimal);
    // Reading the file once shows that it exists and parses, so the refusal of the NUL name below
    // cannot come from a missing file.
    EXPECT_EQ(InstrumentParser::parseFromFile(good).name, "Test");
    // A NUL ends the name the system would open: "<good>\0.json" is refused.
    const std::string withNul = good.string() + std::string("\0.json", 6);
    EXPECT_EQ(errorOf([&] { InstrumentParser::parseFromFile(withNul); }), "ParseError: Path holds a NUL character");
    fs::remove(good);

    // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever. The
    // reader must return with an error instead.
    const fs::path fifo = fs::temp_directory_path() / ("zv_instr_fifo_" + std::to_string(::getpid()) + ".json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(errorOf([&] { InstrumentParser::parseFromFile(fifo); }), "ParseError: Could not open file: " + fifo.string());
    fs::remove(fifo);
}

// The name turns into a FIFO between any check and the open: the read never
// waits for a writer. A watchdog opens the FIFO for writing should a read hang,
// so the test ends either way.
TEST(InstrumentParser, NameSwappedToAFifoNeverBlocks) {
    const std::string stem = (fs::temp_directory_path() / ("zv_instr_swap_" + std::to_string(::getpid()))).string();
    // The reader is given name; regular and fifo keep the two targets alive under fixed names, and
    // spare is the short-lived link that gets renamed over name.
    const std::string name = stem + ".json", regular = stem + "_file", fifo = stem + "_fifo", spare = stem + "_tmp";
    std::ofstream(regular) << kMinimal;
    // These ASSERTs come before the threads start. Returning from the test with a joinable
    // std::thread would terminate the whole process.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::link(regular.c_str(), name.c_str()), 0);

    std::atomic<bool> done{false};
    std::atomic<long> calls{0};
    std::atomic<bool> hung{false};
    std::thread swapper([&] {
        // Each swap replaces the name in one step: regular file, FIFO, regular file, ...
        while (!done) {
            // The FIFO goes first because name starts as a link to the regular file. Renaming one
            // link onto another link of the same file does nothing and leaves spare behind, and
            // the next link call would then fail, so the targets must alternate.
            for (const std::string* target : {&fifo, &regular}) {
                ::link(target->c_str(), spare.c_str());
                ::rename(spare.c_str(), name.c_str());
            }
        }
    });
    std::thread watchdog([&] {
        // Starting at -1 makes the first look count as progress, since calls begins at 0.
        long seen = -1;
        auto lastProgress = std::chrono::steady_clock::now();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Progress is a changed call counter. After more than a second without a change the
            // read counts as hung, and the flag stays set even if the reader is then released.
            if (calls != seen) {
                seen = calls;
                lastProgress = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(1)) {
                hung = true;
                for (const std::string& p : {name, fifo}) {
                    // O_NONBLOCK makes this open fail at once when the FIFO has no reader, so the
                    // watchdog cannot get stuck itself. Both paths are tried because name may
                    // point at the regular file at this moment, while fifo always leads to the
                    // FIFO.
                    const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) ::close(fd);
                }
            }
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Stops after 5000 reads or three seconds, whichever comes first, so a slow machine does not
    // stretch the test.
    while (calls < 5000 && std::chrono::steady_clock::now() < until) {
        // The text is ignored on purpose: success and "could not open" are both fine depending on
        // what name points at. What counts is that the call returns.
        errorOf([&] { InstrumentParser::parseFromFile(name); });
        ++calls;
    }
    // Both threads loop on this flag, so it must be set before the joins.
    done = true;
    swapper.join();
    watchdog.join();
    EXPECT_FALSE(hung) << "a read waited for a FIFO writer";
    for (const std::string& p : {name, regular, fifo, spare}) ::unlink(p.c_str());
}

TEST(InstrumentParser, SerializeRoundTrips) {
    InstrumentConfig cfg;
    cfg.name = "Bässe";
    // One parameter of each kind is used. -12.0 must be written with its fraction, or it would
    // read back as an integer and the comparison with cfg would fail.
    cfg.modules.push_back({"oscillator", "osc", {{"waveform", std::string("square")}, {"pitch", -12.0}, {"n", 3}, {"b", true}}});
    cfg.modules.push_back({"instrument_audio_out", "instrument_audio_out", {}});
    cfg.connections.push_back({"osc", "out", "instrument_audio_out", "in"});
    // The same connection is added twice on purpose: duplicates must survive the round trip and
    // not be merged.
    cfg.connections.push_back({"osc", "out", "instrument_audio_out", "in"});
    const std::string text = InstrumentParser::serialize(cfg);
    EXPECT_NE(text.find("\n    \"connections\""), std::string::npos) << text;
    EXPECT_NE(text.find("Bässe"), std::string::npos);
    EXPECT_NE(text.find("-12.0"), std::string::npos);
    EXPECT_EQ(InstrumentParser::parseFromString(text), cfg);
    // A module without parameters still writes an empty "params" object.
    EXPECT_NE(text.find("\"params\": {}"), std::string::npos);
}
