#include "InstanceBundle.hpp"

#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace oskel::InstanceBundle {

namespace fs = std::filesystem;

namespace {

    // Keys that direct mode and web instances take from the overrides; the
    // rest of the overrides only make sense over the original's dictionary.
    constexpr std::array<std::string_view, 6> freshOverrideKeys = {
        "CFBundleIdentifier",
        "CFBundleDisplayName",
        "CFBundleExecutable",
        "CFBundleIconFile",
        "CFBundleSignature",
        bundleNames::configKey,
    };

    template <std::size_t N> bool contains(const std::array<std::string_view, N>& names, std::string_view name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    std::string quoted(const fs::path& path) { return "\u201C" + path.string() + "\u201D"; }

    std::string withCause(std::string text, const std::error_code& error)
    {
        return std::move(text) + ": " + error.message() + ".";
    }

    bool endsWithLproj(std::string_view name) { return name.ends_with(".lproj"); }

    // The names in a folder, or none at all when it cannot be read to the end:
    // a half-read folder would make the pruning below drop good links.
    std::vector<std::string> itemNames(const fs::path& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; it != end; it.increment(error)) {
            if (error)
                return {};
            names.push_back(it->path().filename().string());
        }
        if (error)
            return {};
        return names;
    }

    bool isRealFolder(const fs::path& path)
    {
        std::error_code error;
        return fs::symlink_status(path, error).type() == fs::file_type::directory;
    }

    // Mirror links by their place relative to the bundle's Contents folder;
    // each points to the same place under the original's Contents folder.
    using WantedLinks = std::map<fs::path, fs::path>;

    WantedLinks wantedLinks(const fs::path& targetApp, std::string_view launcherName)
    {
        std::error_code error;
        fs::path original = fs::absolute(targetApp, error) / "Contents";
        if (error)
            return {};
        WantedLinks wanted;
        auto want = [&](const fs::path& relative) { wanted.emplace(relative, original / relative); };
        for (const auto& name : itemNames(original))
            if (!contains(mirrorExcludedNames, name))
                want(name);
        for (const auto& name : itemNames(original / "MacOS"))
            if (name != launcherName)
                want(fs::path("MacOS") / name);
        for (const auto& name : itemNames(original / "Resources")) {
            if (contains(resourcesNeverMirrored, name))
                continue;
            if (!endsWithLproj(name)) {
                want(fs::path("Resources") / name);
                continue;
            }
            for (const auto& item : itemNames(original / "Resources" / name))
                if (item != localizedInfoPlistStrings)
                    want(fs::path("Resources") / name / item);
        }
        return wanted;
    }

    // Removes the symbolic links directly in `contents / relativeFolder` that
    // are not wanted or point elsewhere. Only a real folder is pruned, so that
    // a link standing where a folder belongs never leads into the original.
    void pruneFolder(const fs::path& contents, const fs::path& relativeFolder, const WantedLinks& wanted)
    {
        fs::path folder = contents / relativeFolder;
        if (!isRealFolder(folder))
            return;
        std::vector<fs::path> stale;
        for (const auto& name : itemNames(folder)) {
            std::error_code error;
            if (!fs::is_symlink(fs::symlink_status(folder / name, error)))
                continue;
            auto found = wanted.find(relativeFolder / name);
            auto destination = fs::read_symlink(folder / name, error);
            if (found == wanted.end() || error || destination != found->second)
                stale.push_back(folder / name);
        }
        for (const auto& path : stale) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }

    void pruneMirror(const fs::path& bundle, const WantedLinks& wanted)
    {
        fs::path contents = bundle / "Contents";
        pruneFolder(contents, {}, wanted);
        pruneFolder(contents, "MacOS", wanted);
        pruneFolder(contents, "Resources", wanted);
        if (!isRealFolder(contents / "Resources"))
            return;
        for (const auto& name : itemNames(contents / "Resources")) {
            fs::path relative = fs::path("Resources") / name;
            if (!endsWithLproj(name) || !isRealFolder(contents / relative))
                continue;
            pruneFolder(contents, relative, wanted);
            // Removes the folder only when nothing of the bundle's own is left in it.
            std::error_code ignored;
            if (fs::is_empty(contents / relative, ignored) && !ignored)
                fs::remove(contents / relative, ignored);
        }
    }

} // namespace

PlistDictionary overridesPlist(const InstanceConfig& config)
{
    PlistDictionary overrides {
        { "CFBundleIdentifier", config.bundleIdentifier },
        { "CFBundleDisplayName", config.name },
        { "CFBundleExecutable", std::string(bundleNames::launcher) },
        { "CFBundleIconFile", std::string(bundleNames::iconFile) },
        { "CFBundleSignature", "????" },
        { "SUEnableAutomaticChecks", false },
        { "SUAutomaticallyUpdate", false },
        { "SUAllowsAutomaticUpdates", false },
    };
    // Chromium and Electron apps take their name from CFBundleName to find
    // their own helpers and settings, so those keep the original's.
    if (config.strategy != SeparationStrategy::chromiumUserDataDir
        && config.strategy != SeparationStrategy::electronUserDataDir)
        overrides["CFBundleName"] = config.name;
    if (config.appearance != AppearanceOverride::system)
        overrides["NSRequiresAquaSystemAppearance"] = config.appearance == AppearanceOverride::light;
    // A record that cannot be serialised (a NUL in one of its texts) is left
    // out rather than making the whole Info.plist unwritable.
    try {
        PlistValue record = encodeInstanceConfig(config);
        serializePropertyList(record, PlistFormat::binary);
        overrides[std::string(bundleNames::configKey)] = std::move(record);
    } catch (const PropertyListError&) {
    }
    return overrides;
}

PlistDictionary infoPlistFromOriginal(const InstanceConfig& config, const PlistDictionary& original)
{
    PlistDictionary overrides = overridesPlist(config);
    if (config.launchMode == LaunchMode::identity && !original.empty()) {
        PlistDictionary merged = original;
        for (auto key : infoPlistRemovedKeys)
            merged.erase(std::string(key));
        for (auto& [key, value] : overrides)
            merged[key] = std::move(value);
        return merged;
    }

    auto originalValue = [&](const char* key) -> std::optional<PlistValue> {
        auto found = original.find(key);
        return found == original.end() ? std::nullopt : std::optional(found->second);
    };
    PlistDictionary fresh {
        { "CFBundleInfoDictionaryVersion", "6.0" },
        { "CFBundlePackageType", "APPL" },
        { "CFBundleName", config.name },
        { "CFBundleShortVersionString", originalValue("CFBundleShortVersionString").value_or("1.0") },
        { "CFBundleVersion", originalValue("CFBundleVersion").value_or("1") },
        { "LSMinimumSystemVersion", "14.0" },
        { "NSHighResolutionCapable", true },
    };
    if (auto environment = originalValue("LSEnvironment"))
        fresh["LSEnvironment"] = std::move(*environment);
    for (auto key : freshOverrideKeys) {
        auto found = overrides.find(std::string(key));
        if (found != overrides.end())
            fresh[found->first] = std::move(found->second);
    }
    return fresh;
}

PlistDictionary infoPlist(const InstanceConfig& config, const std::optional<fs::path>& targetApp)
{
    PlistDictionary original;
    if (targetApp) {
        auto root = readPropertyListFile(*targetApp / "Contents" / "Info.plist");
        if (root && root->dictionary())
            original = std::move(*root->dictionary());
    }
    return infoPlistFromOriginal(config, original);
}

void writePropertyList(const PlistDictionary& dictionary, const fs::path& path)
{
    writeFileIfChanged(path, serializePropertyList(dictionary, PlistFormat::xml));
}

void writeInfoPlistAndPkgInfo(const PlistDictionary& dictionary, const fs::path& bundle)
{
    fs::path contents = bundle / "Contents";
    std::error_code error;
    fs::create_directories(contents, error);
    if (error)
        throw FileError(
            withCause("The folder " + quoted(contents) + " couldn\u2019t be created", error), error.value());
    writePropertyList(dictionary, contents / "Info.plist");
    writeFileIfChanged(contents / "PkgInfo", "APPL????");
}

void buildMirror(const fs::path& bundle, const fs::path& targetApp, std::string_view launcherName)
{
    WantedLinks wanted = wantedLinks(targetApp, launcherName);
    pruneMirror(bundle, wanted);

    fs::path contents = bundle / "Contents";
    for (const auto& [relative, destination] : wanted) {
        fs::path location = contents / relative;
        std::error_code error;
        fs::path parent = location.parent_path();
        if (!fs::exists(fs::symlink_status(parent, error))) {
            fs::create_directories(parent, error);
            if (error)
                throw MirrorError(
                    withCause("The folder " + quoted(parent) + " couldn\u2019t be created", error), error.value());
        }
        auto status = fs::symlink_status(location, error);
        if (fs::exists(status)) {
            // A real file or folder belongs to the bundle (an earlier build's
            // own content): it is never replaced by a link.
            if (!fs::is_symlink(status))
                continue;
            auto current = fs::read_symlink(location, error);
            if (!error && current == destination)
                continue;
            fs::remove(location, error);
            if (error)
                throw MirrorError(
                    withCause("The old link " + quoted(location) + " couldn\u2019t be removed", error), error.value());
        }
        fs::create_symlink(destination, location, error);
        if (error)
            throw MirrorError(
                withCause("The link " + quoted(location) + " to the original app couldn\u2019t be created", error),
                error.value());
    }
}

void removeMirror(const fs::path& bundle) { pruneMirror(bundle, {}); }

std::string mirrorStamp(const fs::path& targetApp)
{
    // The launcher compares against the path it was given, which carries no
    // trailing separator.
    std::string path = targetApp.string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string stamp = path + "|";
    // lstat, like the launcher's `stat -f %m`, which does not follow a link.
    struct stat status { };
    if (::lstat((targetApp / "Contents" / "Info.plist").c_str(), &status) == 0)
        stamp += std::to_string(static_cast<long long>(status.st_mtim.tv_sec));
    return stamp;
}

} // namespace oskel::InstanceBundle
