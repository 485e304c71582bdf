#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace oskel::platform {

// What the system needs to list an instance bundle like any installed app.
struct BundleRegistration {
    std::string bundleIdentifier; // also names the desktop entry and the icon
    std::string name;
    std::filesystem::path executable; // the bundle's launcher
    std::optional<std::string> iconPNG; // 512-pixel PNG bytes
};

// Tells the system about a written bundle, replacing what it knew of it.
// Raises FileError when the registration cannot be written. Callers exclude
// each other (the library's lock): leftovers of a killed registration of the
// same bundle are removed here.
void registerBundle(const BundleRegistration& registration);

// Removes what a killed registration of the bundle left (temporary files),
// keeping the registration itself. Same exclusion as registerBundle.
void removeRegistrationLeftovers(const std::string& bundleIdentifier);

// Forgets a bundle registered earlier; errors are ignored.
void unregisterBundle(const std::string& bundleIdentifier);

} // namespace oskel::platform
