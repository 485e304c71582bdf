#pragma once

#include "common/InstanceConfig.hpp"
#include "manager/catalogue/PidFile.hpp"

#include <string_view>

namespace oskel::bundleNames {

// Names of the files Oskel places inside an instance bundle. The launcher
// scripts use the same names, so they must never change for existing bundles.
inline constexpr std::string_view launcher = "OskelLauncher";
inline constexpr std::string_view icon = "OskelIcon.icns";
inline constexpr std::string_view iconFile = "OskelIcon"; // CFBundleIconFile, without extension
inline constexpr std::string_view overrides = "OskelOverrides.plist";
inline constexpr std::string_view stamp = "OskelStamp";
// A digest of what the icon file was drawn from (see BundleBuilder).
inline constexpr std::string_view iconInputs = "OskelIconInputs";
inline constexpr std::string_view pid = pidFileName;
inline constexpr std::string_view routes = "OskelRoutes";
inline constexpr std::string_view front = "OskelFront";

// The Info.plist key that holds the instance's configuration record.
inline constexpr std::string_view configKey = instanceConfigKey;

} // namespace oskel::bundleNames
