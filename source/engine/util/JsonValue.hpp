#pragma once
// Checked reads of message values for module handlers. Wrong kinds raise the
// JSON library's type error 302, as a plain get<> would, but booleans are
// never taken as numbers.

#include <string>

#include <nlohmann/json.hpp>

namespace Engine::Util {

inline double jsonNumber(const nlohmann::json& v) {
    if (!v.is_number())
        throw nlohmann::json::type_error::create(
            302, std::string("type must be number, but is ") + v.type_name(), &v);
    return v.get<double>();
}

inline std::string jsonString(const nlohmann::json& v) {
    if (!v.is_string())
        throw nlohmann::json::type_error::create(
            302, std::string("type must be string, but is ") + v.type_name(), &v);
    return v.get<std::string>();
}

} // namespace Engine::Util
