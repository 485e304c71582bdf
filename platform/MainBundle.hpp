#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace oskel {

// The running program's own application bundle: the ".app" folder three
// levels above the executable ("Oskel.app/Contents/MacOS/Oskel"). Nothing
// when the executable does not sit inside such a bundle (a test program).
std::optional<std::filesystem::path> mainBundleURL();

// A file among the main bundle's resources ("Contents/Resources/<name>"), or
// nothing without a main bundle.
std::optional<std::filesystem::path> mainBundleResource(const std::string& fileName);

// A text value of a bundle's Contents/Info.plist ("CFBundleIdentifier"), or
// nothing when the file cannot be read or the value is missing or no text.
std::optional<std::string> bundleInfoString(const std::filesystem::path& bundle, const std::string& key);

// The CFBundleIdentifier of the main bundle's Info.plist, or nothing.
std::optional<std::string> mainBundleIdentifier();

} // namespace oskel
