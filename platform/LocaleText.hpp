#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oskel::platform {

// The name of a language (a BCP 47 code such as "ar" or "zh-Hans") written in
// another language ("en", "ar-EG"), or in itself when both are the same.
// Nothing when the code names no language this host knows.
std::optional<std::string> languageName(std::string_view code, std::string_view inLanguage);

// Whether `text` contains `part`, ignoring case by the rules of the user's
// language (full case folding: "STRASSE" contains "straße").
bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part);

// An integer written as the user's language writes numbers (digit grouping
// and digits included).
std::string localizedInteger(std::int64_t value);

} // namespace oskel::platform
