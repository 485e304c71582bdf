#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace oskel::ui {

// The languages Oskel's window is translated into; English is the key text.
inline constexpr const char* localizations[] = { "en", "ar" };

// The localization chosen for this run: the first preferred language (a BCP 47
// tag) that Oskel is translated into, else English.
std::string chosenLocalization(const std::vector<std::string>& preferredLanguages);

// Whether the whole interface is laid out right to left for this run; decided
// before the first window opens.
bool interfaceIsRightToLeft(const std::vector<std::string>& preferredLanguages);

// An Oskel that the desktop started only to hand over a link gets out of the
// way: links that arrive this soon after start hide the window.
inline constexpr std::chrono::milliseconds hideAfterLinksWithin { 5000 };
bool hidesAfterOpenedURLs(std::chrono::steady_clock::duration sinceLaunch);

} // namespace oskel::ui
