/*
 * Puts one value into a translated text at its placeholder.
 */
#include "Texts.hpp"

namespace oskel::ui {

static std::string replaced(std::string text, std::string_view placeholder, std::string_view value)
{
    // Only the first placeholder is replaced, and a text without one comes back unchanged.
    if (auto at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), value);
    return text;
}

std::string trWith(const char* english, std::string_view value) { return replaced(tr(english), "%s", value); }

// trCount("%d running", 3) gives "3 running" when the translation keeps "%d".
std::string trCount(const char* english, long long count) { return replaced(tr(english), "%d", std::to_string(count)); }

} // namespace oskel::ui
