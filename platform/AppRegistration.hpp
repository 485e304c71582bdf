#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace oskel::platform {

// What the system needs to list an instance bundle like any installed app.
struct BundleRegistration {
    std::string bundleIdentifier; // also names the desktop entry and the icon
    std::string name;
    std::filesystem::path executable; // the bundle's launcher
    std::optional<std::string> iconPNG; // 512-pixel PNG bytes
    // The same icon at the theme's smaller sizes (16 to 256 pixels), so menus
    // and docks need not scale the large one down.
    std::map<int, std::string> smallerIconPNGs;
    std::string comment; // a line that says what the instance is
    std::vector<std::string> categories; // freedesktop main categories
    std::vector<std::string> keywords; // more words a menu search finds it by
};

// Tells the system about a written bundle, replacing what it knew of it.
// Raises FileError when the registration cannot be written. Callers exclude
// each other (the library's lock) and remove what killed registrations left
// first (removeAllRegistrationLeftovers).
void registerBundle(const BundleRegistration& registration);

// Removes what a killed registration of the bundle left (temporary files),
// keeping the registration itself. Same exclusion as registerBundle.
void removeRegistrationLeftovers(const std::string& bundleIdentifier);

// The same for every instance, with one pass over each of the desktop's
// folders: per bundle, a rebuild of all of them read each folder once per
// instance.
void removeAllRegistrationLeftovers();

// Forgets a bundle registered earlier; errors are ignored.
void unregisterBundle(const std::string& bundleIdentifier);

// Forgets every instance registration whose bundle identifier is not in
// `kept` (what instances deleted by a process that was killed first, or by an
// older Oskel, left behind). Only entries and icons of the instance form are
// touched. Same exclusion as registerBundle. Returns how many were removed.
int removeRegistrationsExcept(const std::set<std::string>& kept);

} // namespace oskel::platform
