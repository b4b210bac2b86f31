#pragma once
// Checked conversions of message values, so that no outside text reaches an
// undefined conversion. A value of the wrong kind, or a number outside the
// target's range, raises the JSON library's type error 302. Any thread.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace Engine::Util {

[[noreturn]] inline void throwTypeError(int id, const std::string& what, const nlohmann::json& j) {
    throw nlohmann::json::type_error::create(id, what, &j);
}

// A number (fraction dropped) or a boolean, as a 32-bit int.
inline int readInt(const nlohmann::json& j) {
    if (j.is_number_float()) {
        const double v = std::trunc(j.get<double>());
        if (!(v >= static_cast<double>(std::numeric_limits<int>::min()) &&
              v <= static_cast<double>(std::numeric_limits<int>::max())))
            throwTypeError(302, "number out of int range: " + j.dump(), j);
        return static_cast<int>(v);
    }
    if (j.is_number_unsigned()) {
        if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            throwTypeError(302, "number out of int range: " + j.dump(), j);
    } else if (j.is_number_integer()) {
        const std::int64_t v = j.get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throwTypeError(302, "number out of int range: " + j.dump(), j);
    }
    return j.get<int>();
}

// A number as an unsigned 64-bit index; a negative one wraps (-1 becomes the
// largest index) and so fails any bounds test.
inline std::uint64_t readIndex(const nlohmann::json& j) {
    if (j.is_number_float()) {
        const double v = std::trunc(j.get<double>());
        constexpr double two63 = 9223372036854775808.0;
        if (!(v >= -two63 && v < 2.0 * two63))
            throwTypeError(302, "number out of index range: " + j.dump(), j);
        if (v < 0) return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
        return static_cast<std::uint64_t>(v);
    }
    if (j.is_number_integer() && !j.is_number_unsigned())
        return static_cast<std::uint64_t>(j.get<std::int64_t>());
    return j.get<std::uint64_t>();
}

// A number or boolean as a float; beyond the float range is a type error.
inline float readFloat(const nlohmann::json& j) {
    if (j.is_number_float()) {
        const double v = j.get<double>();
        if (std::abs(v) > static_cast<double>(std::numeric_limits<float>::max()))
            throwTypeError(302, "number out of float range: " + j.dump(), j);
        return static_cast<float>(v);
    }
    return j.get<float>();
}

// Only a JSON boolean.
inline bool readBool(const nlohmann::json& j) { return j.get<bool>(); }

} // namespace Engine::Util
