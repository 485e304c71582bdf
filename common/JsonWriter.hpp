#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace oskel {

// Pretty-prints JSON in the form the library file uses: object keys in
// code-point order, two-space indentation, " : " between key and value, "/"
// escaped as "\/", numbers in their shortest round-trip form
// written as plain decimals (no exponent). Bytes that are
// not UTF-8 are written as U+FFFD so the output always parses again.
std::string writePrettyJson(const nlohmann::json& value);

// The same on one line, for machine-readable command output.
std::string writeCompactJson(const nlohmann::json& value);

// The pieces of that form, for writers that build their output directly.
void appendJsonString(std::string& out, std::string_view text);
void appendJsonNumber(std::string& out, double number);

} // namespace oskel
