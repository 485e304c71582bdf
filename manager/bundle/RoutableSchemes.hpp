#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// The URL schemes Oskel can route, in the order every list of them follows.
inline constexpr std::array<std::string_view, 11> supportedSchemes = {
    "claude",
    "obsidian",
    "discord",
    "slack",
    "notion",
    "figma",
    "vscode",
    "vscode-insiders",
    "cursor",
    "linear",
    "chatgpt",
};

// The supported schemes among those an Info.plist declares (CFBundleURLTypes →
// CFBundleURLSchemes, any case), in the order of supportedSchemes, each once.
// Takes the Info.plist's bytes; anything malformed gives an empty list.
std::vector<std::string> routableSchemesInInfoPlist(std::string_view infoPlistBytes);

// The same for a desktop entry: the "x-scheme-handler/<scheme>" types of its
// MimeType list.
std::vector<std::string> routableSchemesInDesktopEntry(std::string_view desktopEntryBytes);

// The same for the app at the given path: an application bundle (its
// Contents/Info.plist) or a desktop entry file (".desktop").
std::vector<std::string> routableSchemes(const std::filesystem::path& appBundle);

} // namespace oskel
