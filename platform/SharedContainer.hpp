#pragma once

#include "common/Uuid.hpp"
#include "common/WebSignalNames.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace oskel {

// The application group that Oskel and Oskel Web share. Its container holds
// each web instance's configuration and icon, which Oskel writes and Oskel
// Web only reads.
inline constexpr std::string_view appGroupIdentifier = "Q7T4MZK2RX.com.norvane.oskel";

// "~" becomes the home folder and "~/rest" the home folder followed by
// "/rest"; anything else comes back unchanged. The home folder comes from the
// user database, never from HOME: instance launchers point HOME at an
// instance's data folder, and a path stored by the user must not follow it.
std::string expandTilde(std::string_view path);

// The app group's container folder, or nothing when the system offers none.
// The folder is not created here; writers create it when they need it.
std::optional<std::filesystem::path> sharedContainerURL();

// The container's "WebInstances/<UUID>" folder of one web instance, or
// nothing without a container.
std::optional<std::filesystem::path> webInstanceFolder(const Uuid& id);

} // namespace oskel
