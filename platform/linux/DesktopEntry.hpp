#pragma once

#include "platform/AppRegistration.hpp"

#include <filesystem>
#include <string>

namespace oskel::platform {

// Instances appear in the desktop's application menu through a desktop entry
// ($XDG_DATA_HOME/applications/<application id>.desktop) and an icon in the
// hicolor theme (…/icons/hicolor/512x512/apps/<application id>.png), where
// the application id is the bundle identifier made valid for the desktop
// (common/ApplicationId.hpp). The web runtime uses the same id for its
// application and windows, so the desktop matches them to the entry.
std::filesystem::path desktopEntryPath(const std::string& bundleIdentifier);
std::filesystem::path desktopIconPath(const std::string& bundleIdentifier, int size = 512);

// The hicolor sizes an instance's icon is written in.
inline constexpr int desktopIconSizes[] = { 16, 32, 64, 128, 256, 512 };

// The entry's text.
std::string desktopEntryText(const BundleRegistration& registration);

// One argument of an Exec line, quoted where the desktop entry format needs
// it, with the string-value escaping applied.
std::string desktopExecArgument(const std::string& argument);

} // namespace oskel::platform
