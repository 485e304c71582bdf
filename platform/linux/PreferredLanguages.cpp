#include "platform/PreferredLanguages.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace oskel::platform {

namespace {

    // "ar_EG.UTF-8@latin" → "ar-EG". The C and POSIX locales state no
    // language, so they give nothing.
    std::string languageTag(std::string_view locale)
    {
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale.empty() || locale == "C" || locale == "POSIX")
            return {};
        std::string tag(locale);
        std::replace(tag.begin(), tag.end(), '_', '-');
        return tag;
    }

    std::string_view variable(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

} // namespace

// The same precedence gettext uses for messages: the LANGUAGE list first, then
// the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> languages;
    auto add = [&](std::string_view locale) {
        auto tag = languageTag(locale);
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
            languages.push_back(std::move(tag));
    };
    std::string_view list = variable("LANGUAGE");
    while (!list.empty()) {
        auto colon = list.find(':');
        add(list.substr(0, colon));
        list = colon == std::string_view::npos ? std::string_view {} : list.substr(colon + 1);
    }
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        auto locale = variable(name);
        if (!locale.empty()) {
            add(locale);
            break;
        }
    }
    return languages;
}

} // namespace oskel::platform
