// The client's JSON reading: a parse bounded in nesting depth, so no later
// copy, comparison or dump of the tree can run out of stack, and integers
// taken from a value only when they fit an int.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace mtx {

// The deepest nesting of arrays and objects a parse accepts.
constexpr int kMaxJsonDepth = 32;

// Parses `text` into `out`; false (with the reason in `error`, `out` null)
// when it is not JSON or nests deeper than kMaxJsonDepth.
bool parseJson(const std::string& text, nlohmann::json& out, std::string* error = nullptr);
// The parsed value, or null when `text` is refused as above.
nlohmann::json parseJson(const std::string& text);

// A number (truncated towards zero), a decimal text or a boolean as an int;
// none when the value is of another kind, not a whole decimal text, or
// outside the int range.
std::optional<int> intFrom(const nlohmann::json& value);

}  // namespace mtx
