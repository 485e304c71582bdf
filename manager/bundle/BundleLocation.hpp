#pragma once

#include "manager/catalogue/Instance.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oskel {

// The bundle's file name without ".app": the clean name with "/", ":", "\"
// and NUL turned into "-", trimmed; "Instance" when nothing is left; at most
// 120 characters (as a reader counts them), and never more bytes than a file
// name may hold once " 99.app" is added.
std::string bundleFileName(std::string_view name);

// Where the instance's bundle goes. An existing bundle stays in its folder and
// follows the instance's name (renamed in place unless the new name is taken);
// a new bundle gets the first free name in the folder, numbered " 2", " 3"…,
// and a bundle found there that stores this instance's id is its own. A stored
// path that does not hold the instance's own bundle (holdsOwnBundle) counts as
// no bundle: it is never renamed. Raises FileError when a rename fails; when
// it renamed the bundle, `renamedFrom` receives the old place.
std::filesystem::path bundleLocation(const Instance& instance, const std::filesystem::path& folder,
    std::optional<std::filesystem::path>* renamedFrom = nullptr);

} // namespace oskel
