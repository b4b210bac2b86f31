#pragma once
// Instrument files: the records they are read into and the reader.
// The reader keeps no state; it runs on the engine thread while an
// instrument is loaded (any thread may call it).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/config/ParseError.hpp"

namespace Engine::Config {

using ParamValue = std::variant<int, double, std::string, bool>;

struct ModuleConfig {
    std::string type;
    std::string name;
    std::unordered_map<std::string, ParamValue> params;

    bool operator==(const ModuleConfig&) const = default;
};

struct ConnectionConfig {
    std::string fromModule;
    std::string fromPort;
    std::string toModule;
    std::string toPort;

    bool operator==(const ConnectionConfig&) const = default;
};

struct InstrumentConfig {
    std::string name;
    std::vector<ModuleConfig> modules;
    std::vector<ConnectionConfig> connections;

    bool operator==(const InstrumentConfig&) const = default;
};

// "module:port"; the port keeps any further ':'.
struct PortReference {
    std::string module;
    std::string port;

    // Nothing for an empty text or one without ':'.
    static std::optional<PortReference> parse(const std::string& text);
};

class InstrumentParser {
public:
    // Larger files are refused before parsing.
    static constexpr std::size_t kMaxFileSize = 1u << 20;

    // Throws ParseError "Could not open file: <path>" when the path is no
    // readable regular file (checked on the opened file, which is opened
    // without blocking), "File too large: <path>" beyond kMaxFileSize,
    // "Path holds a NUL character"; otherwise as parseFromString.
    static InstrumentConfig parseFromFile(const std::filesystem::path& path);
    // Strict JSON (no comments, nothing after the value). Errors are the JSON
    // library's exceptions or ParseError; a connection endpoint that is not
    // exactly one non-empty module, ':' and a non-empty port is a ParseError
    // naming the connection.
    static InstrumentConfig parseFromString(const std::string& text);
    static ModuleConfig parseModule(const nlohmann::json& j);
    static ConnectionConfig parseConnection(const nlohmann::json& j);
    // Integers keep their low 32 bits; null, arrays and objects throw ParseError.
    static ParamValue parseParamValue(const nlohmann::json& j);
    // Pretty-printed with four spaces.
    static std::string serialize(const InstrumentConfig& config);
};

void from_json(const nlohmann::json& j, ModuleConfig& m);
void from_json(const nlohmann::json& j, ConnectionConfig& c);
void from_json(const nlohmann::json& j, InstrumentConfig& c);
void to_json(nlohmann::json& j, const ModuleConfig& m);
void to_json(nlohmann::json& j, const ConnectionConfig& c);
void to_json(nlohmann::json& j, const InstrumentConfig& c);

} // namespace Engine::Config
