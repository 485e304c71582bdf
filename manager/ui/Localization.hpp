#pragma once

#include <libintl.h>

#include <string>

namespace oskel::ui {

// The gettext domain of Oskel's window. The English text is the key, so a
// text without a translation shows in English.
inline constexpr const char* textDomain = "oskel";

// The user-facing text in the interface's language.
inline const char* tr(const char* english) { return dgettext(textDomain, english); }
inline std::string tr(const std::string& english) { return dgettext(textDomain, english.c_str()); }

} // namespace oskel::ui
