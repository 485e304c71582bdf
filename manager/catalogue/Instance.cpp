/*
 * Derives an instance's defaults from its id, name and family, and repairs records read from the
 * library. Both repairs, cleaning names and replacing repeated ids, set stubVersion to zero so
 * that the record counts as outdated and its bundle is rewritten.
 */
#include "Instance.hpp"

#include "common/Observable.hpp"
#include "common/Text.hpp"

#include <unordered_set>

namespace oskel {

std::string makeBundleIdentifier(const Uuid& id)
{
    std::string hex;
    for (char character : toLowerAscii(id.uuidString()))
        if (character != '-')
            hex.push_back(character);
    return "com.norvane.oskel.p." + hex;
}

std::string defaultDataPath(std::string_view name, const Uuid& id)
{
    std::string folder;
    folder.reserve(name.size() + 9);
    for (char character : name)
        folder.push_back(character == '/' || character == ':' || character == '\\' ? '-' : character);
    return "~/Library/Application Support/Oskel/Instances/" + folder + " " + id.uuidString().substr(0, 8);
}

SeparationLevel separationLevel(AppFamily family)
{
    // Only the sandboxed and iOS families get less than full separation.
    switch (family) {
    case AppFamily::sandboxed:
        return SeparationLevel::instancesOnly;
    case AppFamily::iOS:
        return SeparationLevel::limited;
    default:
        return SeparationLevel::full;
    }
}

SeparationStrategy defaultStrategy(AppFamily family)
{
    switch (family) {
    case AppFamily::chromium:
        return SeparationStrategy::chromiumUserDataDir;
    case AppFamily::electron:
        return SeparationStrategy::electronUserDataDir;
    case AppFamily::firefox:
        return SeparationStrategy::firefoxProfile;
    case AppFamily::native:
        return SeparationStrategy::homeOverride;
    default:
        return SeparationStrategy::none;
    }
}

LaunchMode defaultLaunchMode(AppFamily family)
{
    return family == AppFamily::native ? LaunchMode::identity : LaunchMode::direct;
}

bool familyKeepsData(AppFamily family)
{
    return family != AppFamily::sandboxed && family != AppFamily::iOS && family != AppFamily::web;
}

bool targetsDesktopEntry(const Instance& instance)
{
    return instance.kind == InstanceKind::app && instance.targetPath && instance.targetPath->ends_with(".desktop");
}

std::string instanceEnvironmentEntry(const Instance& instance) { return "OSKEL_INSTANCE=" + instance.bundleIdentifier; }

InstanceConfig makeInstanceConfig(const Instance& instance)
{
    // Copies only the InstanceConfig part of the record.
    InstanceConfig config = instance;
    config.stubVersion = currentStubVersion;
    return config;
}

int repairNames(std::vector<Instance>& instances)
{
    int repaired = 0;
    for (auto& instance : instances) {
        auto clean = cleanDisplayName(instance.name);
        if (clean != instance.name) {
            instance.name = std::move(clean);
            instance.stubVersion = 0;
            ++repaired;
        }
    }
    return repaired;
}

int giveRepeatedIdsNewOnes(std::vector<Instance>& instances)
{
    if (!anyIdRepeats(instances))
        return 0;
    // Every id in the list, later repeats included, so a fresh id never equals any record's id.
    std::unordered_set<Uuid> used;
    for (const auto& instance : instances)
        used.insert(instance.id);
    std::unordered_set<Uuid> seen;
    int changed = 0;
    std::uint64_t position = 0;
    for (auto& instance : instances) {
        ++position;
        // The first record with an id keeps it; only later ones reach the loop below.
        if (seen.insert(instance.id).second)
            continue;
        Uuid fresh = instance.id;
        // Starting from the record's 1-based position keeps the result a function of the file
        // alone; the salt moves on only while the id it makes is taken.
        for (std::uint64_t salt = position;; ++salt) {
            // splitmix64 of the position, folded into the repeated id.
            std::uint64_t mixed = salt + 0x9E3779B97F4A7C15ULL;
            mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ULL;
            mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBULL;
            mixed ^= mixed >> 31;
            fresh = instance.id;
            for (int i = 0; i < 16; ++i)
                fresh.bytes[i] ^= static_cast<std::uint8_t>(mixed >> (8 * (i % 8) + (i / 8)));
            fresh.bytes[6] = static_cast<std::uint8_t>((fresh.bytes[6] & 0x0F) | 0x40);
            fresh.bytes[8] = static_cast<std::uint8_t>((fresh.bytes[8] & 0x3F) | 0x80);
            // The clash test runs after bytes 6 and 8 are fixed, so it checks the id that will be
            // stored.
            if (!used.count(fresh))
                break;
        }
        // Added to both sets, so no later repeat can draw the same id.
        used.insert(fresh);
        seen.insert(fresh);
        instance.id = fresh;
        instance.bundleIdentifier = makeBundleIdentifier(fresh);
        instance.bundlePath.reset();
        instance.bundleBookmark.reset();
        instance.stubVersion = 0;
        ++changed;
    }
    return changed;
}

} // namespace oskel
