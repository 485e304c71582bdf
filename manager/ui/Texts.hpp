#pragma once

#include "Localization.hpp"

#include <string>
#include <string_view>

namespace oskel::ui {

// A translated text with "%s" replaced by a value: the key stays one sentence,
// so a translator can move the value to where the language puts it.
std::string trWith(const char* english, std::string_view value);

// A count in decimal put into a translated text ("%d running").
std::string trCount(const char* english, long long count);

} // namespace oskel::ui
