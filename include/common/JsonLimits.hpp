#pragma once
// Parsing JSON that comes from outside (files, the other process) with a
// nesting limit. Copying, comparing and writing a value recurse once per
// level, so a deeper text is refused while it is parsed, before any of that
// can happen. Any thread.

#include <istream>
#include <string>

#include <nlohmann/json.hpp>

namespace Common {

// Deepest nesting of arrays and objects accepted; a top-level [] or {} is
// level 1. Far above anything the system writes.
inline constexpr int kMaxJsonDepth = 64;

// As nlohmann::json::parse with exceptions and without comments: a syntax
// error, or nesting deeper than kMaxJsonDepth, throws nlohmann::json's
// parse_error. With `whole` false, text after the first value is ignored
// (as with operator>>).
nlohmann::json parseJsonLimited(const std::string& text, bool whole = true);
nlohmann::json parseJsonLimited(std::istream& in, bool whole = true);

} // namespace Common
