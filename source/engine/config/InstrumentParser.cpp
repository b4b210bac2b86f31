/*
 * Reads instrument JSON into plain config records and writes such records back as JSON. A file is
 * read with a size limit, parsed, and handed to the from_json overloads, which descend from the
 * instrument to its modules and connections; the to_json overloads mirror them for serialize.
 * Connection endpoints are checked here only for their module:port form, not for whether the
 * module or port exists. Failures surface as ParseError for this code's own checks and as
 * nlohmann::json exceptions for malformed text, missing keys or wrong types.
 */
#include "engine/config/InstrumentParser.hpp"

#include <cstdint>

#include "common/FileRead.hpp"

namespace Engine::Config {

namespace {

// What keeps an endpoint from being one module:port pair; null when nothing does.
const char* endpointFault(const std::string& text) {
    // The order of the tests decides the message: ":" alone reports the missing module, "osc:" the
    // missing port, and "a:b:c" the extra colon.
    const auto colon = text.find(':');
    if (text.empty()) return "empty";
    if (colon == std::string::npos) return "no ':'";
    if (colon == 0) return "no module before ':'";
    if (colon + 1 == text.size()) return "no port after ':'";
    if (text.find(':', colon + 1) != std::string::npos) return "more than one ':'";
    return nullptr;
}

// An endpoint as the message shows it: quoted, escaped, at most 64 bytes.
std::string shown(const std::string& text) {
    constexpr std::size_t kShown = 64;
    // The cut counts bytes and may split a UTF-8 character. The replace handler turns the broken
    // rest into a replacement character, where the default handler would throw and hide the real
    // error.
    const std::string head = nlohmann::json(text.substr(0, kShown))
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return text.size() > kShown ? head + "..." : head;
}

} // namespace

// Splits at the first colon and is more lenient than endpointFault: "a:b:c" gives module "a" and
// port "b:c", and ":x" gives an empty module. Only text without a colon yields nothing.
std::optional<PortReference> PortReference::parse(const std::string& text) {
    const auto colon = text.find(':');
    if (text.empty() || colon == std::string::npos) return std::nullopt;
    return PortReference{text.substr(0, colon), text.substr(colon + 1)};
}

InstrumentConfig InstrumentParser::parseFromFile(const std::filesystem::path& path) {
    Common::FileReadError error = Common::FileReadError::None;
    const std::optional<std::string> text = Common::readRegularFile(path.string(), kMaxFileSize, error);
    // Two causes get their own message; the remaining read failures share the last one.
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
    // Unsigned is tested first because is_number_integer is also true for unsigned values.
    // Integers keep their low 32 bits, so 4294967295 becomes -1 and 4294967296 becomes 0. A number
    // written as 1.0 stays a double, and null, arrays and objects throw.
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
    m.params.clear();
    const auto params = j.find("params");
    // Parameters are optional: a missing or non-object "params" leaves the map empty, whereas a
    // missing "type" or "name" throws.
    if (params == j.end() || !params->is_object()) return;
    for (const auto& [key, value] : params->items())
        m.params[key] = InstrumentParser::parseParamValue(value);
}

void from_json(const nlohmann::json& j, ConnectionConfig& c) {
    // Both endpoints are read before either is checked, so the error message can show the whole
    // connection.
    const std::string fromText = j.at("from").get<std::string>();
    const std::string toText = j.at("to").get<std::string>();
    auto check = [&](const char* key, const std::string& text) {
        if (const char* fault = endpointFault(text))
            throw ParseError("Connection " + shown(fromText) + " -> " + shown(toText) + ": \"" + key +
                             "\" is not a module:port pair (" + fault + ")");
    };
    check("from", fromText);
    check("to", toText);
    // The dereference relies on the checks above: text that passed them has a colon, so parse
    // returns a value. The record is written only after this, so a bad endpoint leaves it
    // unchanged.
    const PortReference from = *PortReference::parse(fromText);
    const PortReference to = *PortReference::parse(toText);
    c.fromModule = from.module;
    c.fromPort = from.port;
    c.toModule = to.module;
    c.toPort = to.port;
}

void from_json(const nlohmann::json& j, InstrumentConfig& c) {
    c.name = j.at("name").get<std::string>();
    c.modules.clear();
    c.connections.clear();
    // Arrays give their elements, objects their values, null nothing; any
    // other value counts as one (non-object) entry.
    for (const auto& entry : j.at("modules")) c.modules.push_back(InstrumentParser::parseModule(entry));
    // The key is required even for an instrument without connections; an empty array will do.
    for (const auto& entry : j.at("connections"))
        c.connections.push_back(InstrumentParser::parseConnection(entry));
}

void to_json(nlohmann::json& j, const ModuleConfig& m) {
    // Starts as an object so that a module without parameters writes {} and not null.
    nlohmann::json params = nlohmann::json::object();
    for (const auto& entry : m.params) {
        const std::string& key = entry.first;
        // visit stores the value under its own type, so an int, double, bool or string is read
        // back as the same kind.
        std::visit([&params, &key](const auto& v) { params[key] = v; }, entry.second);
    }
    j = nlohmann::json{{"type", m.type}, {"name", m.name}, {"params", std::move(params)}};
}

void to_json(nlohmann::json& j, const ConnectionConfig& c) {
    j = nlohmann::json{{"from", c.fromModule + ":" + c.fromPort}, {"to", c.toModule + ":" + c.toPort}};
}

void to_json(nlohmann::json& j, const InstrumentConfig& c) {
    // Starting from an array makes an empty list come out as [] instead of null. Each push_back
    // converts its record through the matching overload above.
    nlohmann::json modules = nlohmann::json::array();
    for (const auto& m : c.modules) modules.push_back(m);
    nlohmann::json connections = nlohmann::json::array();
    for (const auto& conn : c.connections) connections.push_back(conn);
    j = nlohmann::json{{"name", c.name}, {"modules", std::move(modules)}, {"connections", std::move(connections)}};
}

} // namespace Engine::Config
