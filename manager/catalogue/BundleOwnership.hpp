#pragma once

#include "Instance.hpp"

#include <filesystem>
#include <vector>

namespace oskel {

// Oskel renames, rebuilds and trashes only what it made. A path taken from the
// library (which anyone can edit) is an instance's own bundle when it is a
// real folder (not a link), not the original app the instance starts, and its
// configuration record ("OskelInstance" in Contents/Info.plist) carries the
// instance's id. Anything else is treated as a moved or missing bundle.
bool holdsOwnBundle(const std::filesystem::path& bundle, const Instance& instance);

// The "*.app" folders directly inside `folder` whose configuration record
// carries the id; used to find a bundle again after an interrupted change.
std::vector<std::filesystem::path> ownBundlesIn(const std::filesystem::path& folder, const Uuid& id);

} // namespace oskel
