#pragma once

#include "common/PropertyList.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oskel::test {

// Small synthetic Mach-O binaries: a header, a filler load command, and when
// entitlements are given an LC_CODE_SIGNATURE pointing at a super blob with a
// code directory stand-in and an entitlements blob holding them.
struct MachOShape {
    bool wide = true;
    bool bigEndian = false;
};
std::string thinMachO(std::optional<PlistDictionary> entitlements, MachOShape shape = {});
std::string fatMachO(const std::vector<std::string>& slices, bool wideFatHeader = false);

// An XML property list with app-sandbox set to the given value.
PlistDictionary sandboxEntitlements(bool sandboxed);

// Writes "<folder>/<name>" as an app bundle with the given Info.plist and an
// empty folder for each of the relative paths in `folders`.
std::filesystem::path makeApp(const std::filesystem::path& folder, const std::string& name, const PlistDictionary& info,
    const std::vector<std::string>& folders = {});

} // namespace oskel::test
