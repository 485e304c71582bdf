#include "Instance.hpp"

#include "common/Text.hpp"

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

InstanceConfig makeInstanceConfig(const Instance& instance)
{
    InstanceConfig config;
    config.id = instance.id;
    config.name = instance.name;
    config.bundleIdentifier = instance.bundleIdentifier;
    config.stubVersion = currentStubVersion;
    config.targetBundleID = instance.targetBundleID;
    config.targetPath = instance.targetPath;
    config.strategy = instance.strategy;
    config.launchMode = instance.launchMode;
    config.dataPath = instance.dataPath;
    config.arguments = instance.arguments;
    config.environment = instance.environment;
    config.appearance = instance.appearance;
    config.language = instance.language;
    config.homeLinks = instance.homeLinks;
    config.url = instance.url;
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

} // namespace oskel
