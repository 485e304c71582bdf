#pragma once

#include "Enums.hpp"
#include "PropertyList.hpp"
#include "Uuid.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

inline constexpr std::int64_t currentStubVersion = 9;

// Whether a text has the one form Oskel gives instance bundle identifiers:
// "com.norvane.oskel.p." and 32 lower-case hexadecimal digits. An identifier
// read from a file becomes part of file names (desktop entries, icons), so
// only this form may ever be used to build a path; anything else could climb
// out of its folder.
bool isInstanceBundleIdentifier(std::string_view text);

// The Info.plist key that holds an instance bundle's configuration record. Its
// presence is also what tells an instance apart from an app it may copy.
inline constexpr std::string_view instanceConfigKey = "OskelInstance";

// The part of an instance that travels inside its bundle (Info.plist key
// "OskelInstance") and, for a web instance, in its "config.plist". Both
// programs share this record, so it lives here rather than in the catalogue.
struct InstanceConfig {
    Uuid id;
    std::string name;
    std::string bundleIdentifier;
    std::int64_t stubVersion = currentStubVersion;
    std::optional<std::string> targetBundleID;
    std::optional<std::string> targetPath;
    SeparationStrategy strategy = SeparationStrategy::none;
    LaunchMode launchMode = LaunchMode::direct;
    std::optional<std::string> dataPath;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    AppearanceOverride appearance = AppearanceOverride::system;
    std::optional<std::string> language;
    std::vector<std::string> homeLinks;
    std::optional<std::string> url;

    bool operator==(const InstanceConfig&) const = default;
};

PlistDictionary encodeInstanceConfig(const InstanceConfig& config);
// Nothing when a required key is missing or of the wrong type, or an
// enumeration text is unknown. Unknown keys are ignored.
std::optional<InstanceConfig> decodeInstanceConfig(const PlistValue& value);

// The record stored in an existing bundle's Contents/Info.plist (XML or
// binary), or nothing for a bundle that is not ours or cannot be read.
std::optional<InstanceConfig> readConfig(const std::filesystem::path& bundle);

} // namespace oskel
