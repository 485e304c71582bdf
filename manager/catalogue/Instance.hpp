#pragma once

#include "common/Date.hpp"
#include "common/Enums.hpp"
#include "common/InstanceConfig.hpp"
#include "common/LazyBytes.hpp"
#include "common/Uuid.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// How an instance's icon is composed.
struct IconSpec {
    using Badge = IconBadge;
    using ImageStyle = IconImageStyle;
    using Theme = IconTheme;

    Badge badge = Badge::dot;
    std::string badgeValue;
    std::string colorName = "blue"; // a BadgeColor raw value
    std::optional<LazyBytes> baseImage; // encoded image bytes
    std::optional<LazyBytes> customImage; // encoded image bytes
    std::optional<ImageStyle> customImageStyle;
    std::optional<Theme> theme;
    std::optional<LazyBytes> darkBaseImage; // encoded image bytes

    bool operator==(const IconSpec&) const = default;
};

// A named group of instances shown in the sidebar.
struct Workspace {
    Uuid id;
    std::string name;
    std::string symbol = "square.stack.3d.up";

    static Workspace make(std::string name) { return Workspace { Uuid::random(), std::move(name) }; }

    bool operator==(const Workspace&) const = default;
};

// One app or web instance. Glossary: `id` is the instance's own identity;
// `bundleIdentifier` ("com.norvane.oskel.p.<hex>") names its bundle to the
// system and is derived from `id` once, at creation.
//
// The fields that travel with the bundle are the record's own, inherited
// (id, name, bundleIdentifier, stubVersion, targetBundleID, targetPath,
// strategy, launchMode, dataPath, arguments, environment, appearance,
// language, homeLinks, url: an absolute text), so a field the bundle needs
// is declared once; the catalogue adds what only it keeps.
struct Instance : InstanceConfig {
    // A record that was never built is outdated until its bundle is written.
    Instance() { stubVersion = 0; }

    InstanceKind kind = InstanceKind::app;
    AppFamily family = AppFamily::native;
    std::optional<std::string> targetName;
    IconSpec icon;
    std::vector<Uuid> workspaceIDs;
    Date createdAt;
    std::optional<std::string> bundlePath;
    std::optional<std::string> bundleBookmark; // bytes

    bool operator==(const Instance&) const = default;
};

// "com.norvane.oskel.p." and the id's 32 lower-case hexadecimal digits.
std::string makeBundleIdentifier(const Uuid& id);

// "~/Library/Application Support/Oskel/Instances/<name with / : \ as ->
// <first 8 characters of the id>".
std::string defaultDataPath(std::string_view name, const Uuid& id);

SeparationLevel separationLevel(AppFamily family);
SeparationStrategy defaultStrategy(AppFamily family);
LaunchMode defaultLaunchMode(AppFamily family);
// Whether a new app instance of this family gets a data folder.
bool familyKeepsData(AppFamily family);

// Whether an app instance's target is one of the desktop's own applications,
// named by its desktop entry, rather than an application bundle. Only
// inspection, the launcher and the quit request ask.
bool targetsDesktopEntry(const Instance& instance);

// The environment entry that every copy a desktop app's launcher starts
// carries, "OSKEL_INSTANCE=<bundle identifier>": its command line is the
// app's own, so this is how a recorded process ID is known to be this
// instance's copy and not a process that got the number later.
std::string instanceEnvironmentEntry(const Instance& instance);

inline bool isOutdated(const Instance& instance) { return instance.stubVersion < currentStubVersion; }

// The record that travels with the bundle; stubVersion is always current.
InstanceConfig makeInstanceConfig(const Instance& instance);

// Cleans every name; a changed name marks its instance outdated so that the
// bundle is rewritten under the clean name. Returns how many were repaired.
int repairNames(std::vector<Instance>& instances);

// Ids are unique in the catalogue, but a library edited by hand may repeat
// one. Every later record with an id already used gets an id of its own
// (derived from the repeated id and its position, so every process that reads
// the same file gives the same answer), the bundle identifier made from it,
// no bundle (the one found belongs to the first record) and an outdated
// launcher, so that a rebuild writes a bundle of its own. Records are never
// merged or dropped. Returns how many were changed.
int giveRepeatedIdsNewOnes(std::vector<Instance>& instances);

} // namespace oskel
