/*
 * Turns instrument JSON into config structs and back. Reading goes from parseFromFile through
 * parseFromString to the from_json overload for the whole instrument, which hands each entry to
 * parseModule or parseConnection. Writing goes through serialize and the to_json overloads. The
 * parse functions fill a local struct, so a throw gives the caller no half-filled result.
 */
#include "engine/config/InstrumentParser.hpp"

#include <cstdint>

#include "common/FileRead.hpp"

namespace Engine::Config {

// Splits at the first colon: "osc:out:left" gives module "osc" and port "out:left". Either half
// may be empty, so ":" alone is accepted.
std::optional<PortReference> PortReference::parse(const std::string& text) {
    const auto colon = text.find(':');
    if (text.empty() || colon == std::string::npos) return std::nullopt;
    return PortReference{text.substr(0, colon), text.substr(colon + 1)};
}

InstrumentConfig InstrumentParser::parseFromFile(const std::filesystem::path& path) {
    Common::FileReadError error = Common::FileReadError::None;
    const std::optional<std::string> text = Common::readRegularFile(path.string(), kMaxFileSize, error);
    if (!text) {
        if (error == Common::FileReadError::NulInName) throw ParseError("Path holds a NUL character");
        if (error == Common::FileReadError::TooLarge) throw ParseError("File too large: " + path.string());
        throw ParseError("Could not open file: " + path.string());
    }
    return parseFromString(*text);
}

InstrumentConfig InstrumentParser::parseFromString(const std::string& text) {
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/true,
                                                      /*ignore_comments=*/false);
    InstrumentConfig config;
    from_json(root, config);
    return config;
}

ModuleConfig InstrumentParser::parseModule(const nlohmann::json& j) {
    ModuleConfig m;
    from_json(j, m);
    return m;
}

ConnectionConfig InstrumentParser::parseConnection(const nlohmann::json& j) {
    ConnectionConfig c;
    from_json(j, c);
    return c;
}

ParamValue InstrumentParser::parseParamValue(const nlohmann::json& j) {
    // The JSON library's is_number_integer also holds for unsigned numbers, so this test comes
    // first to read them as 64-bit unsigned. Keeping the low 32 bits turns 4294967295 into -1 and
    // 4294967296 into 0.
    if (j.is_number_unsigned())
        return static_cast<int>(static_cast<std::uint32_t>(j.get<std::uint64_t>()));
    if (j.is_number_integer())
        return static_cast<int>(static_cast<std::uint32_t>(j.get<std::int64_t>()));
    if (j.is_number_float()) return j.get<double>();
    if (j.is_string()) return j.get<std::string>();
    if (j.is_boolean()) return j.get<bool>();
    throw ParseError("Unsupported ParamValue type");
}

std::string InstrumentParser::serialize(const InstrumentConfig& config) {
    nlohmann::json j = config;
    return j.dump(4, ' ', /*ensure_ascii=*/false);
}

void from_json(const nlohmann::json& j, ModuleConfig& m) {
    m.type = j.at("type").get<std::string>();
    m.name = j.at("name").get<std::string>();
    // Cleared first so that a reused struct keeps no old parameters. A missing or non-object
    // "params" then means none, while a missing "type" or "name" has already thrown.
    m.params.clear();
    const auto params = j.find("params");
    if (params == j.end() || !params->is_object()) return;
    for (const auto& [key, value] : params->items())
        m.params[key] = InstrumentParser::parseParamValue(value);
}

void from_json(const nlohmann::json& j, ConnectionConfig& c) {
    // A reference without a colon parses to nullopt, and value() turns that into
    // std::bad_optional_access.
    const auto from = PortReference::parse(j.at("from").get<std::string>());
    c.fromModule = from.value().module;
    c.fromPort = from.value().port;
    const auto to = PortReference::parse(j.at("to").get<std::string>());
    c.toModule = to.value().module;
    c.toPort = to.value().port;
}

void from_json(const nlohmann::json& j, InstrumentConfig& c) {
    c.name = j.at("name").get<std::string>();
    c.modules.clear();
    c.connections.clear();
    // Arrays give their elements, objects their values, null nothing; any
    // other value counts as one (non-object) entry.
    for (const auto& entry : j.at("modules")) c.modules.push_back(InstrumentParser::parseModule(entry));
    for (const auto& entry : j.at("connections"))
        c.connections.push_back(InstrumentParser::parseConnection(entry));
}

void to_json(nlohmann::json& j, const ModuleConfig& m) {
    // Starts as an object so that a module without parameters is written with {} and not null. The
    // visit below stores each value under its held type, so an int 1 and a double 1.0 stay
    // distinct in the text.
    nlohmann::json params = nlohmann::json::object();
    for (const auto& entry : m.params) {
        const std::string& key = entry.first;
        std::visit([&params, &key](const auto& v) { params[key] = v; }, entry.second);
    }
    j = nlohmann::json{{"type", m.type}, {"name", m.name}, {"params", std::move(params)}};
}

void to_json(nlohmann::json& j, const ConnectionConfig& c) {
    // Reverses PortReference::parse only while the module name has no colon: module "a:b" with
    // port "out" would be read back as "a" and "b:out".
    j = nlohmann::json{{"from", c.fromModule + ":" + c.fromPort}, {"to", c.toModule + ":" + c.toPort}};
}

void to_json(nlohmann::json& j, const InstrumentConfig& c) {
    nlohmann::json modules = nlohmann::json::array();
    for (const auto& m : c.modules) modules.push_back(m);
    nlohmann::json connections = nlohmann::json::array();
    for (const auto& conn : c.connections) connections.push_back(conn);
    j = nlohmann::json{{"name", c.name}, {"modules", std::move(modules)}, {"connections", std::move(connections)}};
}

} // namespace Engine::Config
