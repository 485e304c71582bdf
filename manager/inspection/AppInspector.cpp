/*
 * Decides whether instances may be made of an app and collects the apps installed on the machine.
 * inspect hands a desktop entry to DesktopAppInspector. Otherwise it reads an application bundle's
 * information dictionary and raises an InspectionError for the first rule the bundle breaks. It
 * then fills an AppInfo whose family comes from the compatibility database or from detectFamily's
 * look at frameworks, executables and entitlements. installedApps runs inspect over each ".app" in
 * the application folders, adds the desktop's apps, keeps the first app per bundle identifier and
 * sorts by name.
 */
#include "AppInspector.hpp"

#include "DesktopAppInspector.hpp"
#include "MachOEntitlements.hpp"
#include "common/InstanceConfig.hpp"
#include "common/PropertyList.hpp"
#include "common/Text.hpp"
#include "platform/SharedContainer.hpp"
#include "platform/TextCollation.hpp"

#include <algorithm>
#include <set>

namespace oskel {

namespace fs = std::filesystem;

namespace {

    // The names directly inside a folder; empty when it cannot be listed.
    std::vector<std::string> entryNames(const fs::path& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        // Listing stops at the first error, so a folder that fails part way gives the names read
        // until then.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            names.push_back(it->path().filename().string());
        return names;
    }

    bool hasEntry(const std::vector<std::string>& names, std::string_view name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // An app's information dictionary. An iPhone or iPad app wrapped for the
    // Mac keeps it in the app that "WrappedBundle" points at.
    std::optional<PlistDictionary> infoDictionary(const fs::path& app)
    {
        // The first candidate that is a regular file decides: if it does not read as a dictionary,
        // WrappedBundle is not tried.
        for (const auto& candidate : { app / "Contents" / "Info.plist", app / "WrappedBundle" / "Info.plist" }) {
            std::error_code error;
            if (!fs::is_regular_file(candidate, error))
                continue;
            auto info = readPropertyListFile(candidate);
            if (info && info->dictionary())
                return std::move(*info->dictionary());
            return std::nullopt;
        }
        return std::nullopt;
    }

    const std::string* stringValue(const PlistDictionary& dictionary, const std::string& key)
    {
        auto found = dictionary.find(key);
        // Null for a missing key; otherwise whatever the value's string() gives.
        return found == dictionary.end() ? nullptr : found->second.string();
    }

    // "Foo.app/" names the same app as "Foo.app", and a relative path is
    // recorded as the absolute one it means now.
    fs::path normalizedAppURL(const fs::path& url)
    {
        fs::path path = url;
        // "Foo.app//" loses both slashes, as each gives an empty file name; the relative-path test
        // stops the loop at a root such as "/".
        while (path.has_relative_path() && path.filename().empty())
            path = path.parent_path();
        std::error_code error;
        // A relative path is made absolute against the current working folder; if that fails, the
        // trimmed path is kept.
        auto absolute = fs::absolute(path, error);
        return error ? path : absolute;
    }

    bool isChromiumFrameworkWithRenderer(const fs::path& frameworks, const std::string& name)
    {
        if (!name.ends_with(" Framework.framework"))
            return false;
        auto versions = frameworks / name / "Versions";
        // For example, "Brand Framework.framework/Versions/1.0/Helpers/Brand Helper
        // (Renderer).app" matches; every version folder is searched.
        for (const auto& version : entryNames(versions))
            for (const auto& helper : entryNames(versions / version / "Helpers"))
                if (helper.ends_with("Helper (Renderer).app"))
                    return true;
        return false;
    }

    bool isSandboxed(const fs::path& app)
    {
        auto info = infoDictionary(app);
        // The executable defaults to the bundle's name without ".app", and a non-empty
        // CFBundleExecutable replaces it.
        std::string executable = app.stem().string();
        if (info) {
            if (auto* name = stringValue(*info, "CFBundleExecutable"); name && !name->empty())
                executable = *name;
        }
        // A name that climbs out of Contents/MacOS is not an executable of this app.
        if (executable.find('/') != std::string::npos || executable == "..")
            return false;
        return executableHasSandboxEntitlement(app / "Contents" / "MacOS" / executable);
    }

} // namespace

const char* InspectionError::description(Reason reason)
{
    switch (reason) {
    case Reason::notAnApp:
        return "This isn\u2019t an app.";
    case Reason::noBundleID:
        return "This app has no bundle identifier, so it can\u2019t be used.";
    case Reason::isInstance:
        return "This is already an Oskel instance. Choose the original app instead.";
    case Reason::isSelf:
        return "Oskel can\u2019t make instances of itself.";
    case Reason::appleApp:
        return "Apple\u2019s built-in apps are protected by macOS and can\u2019t run as instances.";
    case Reason::notInstalled:
        return "This app\u2019s program isn\u2019t installed, so it can\u2019t be started.";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

InspectionError::InspectionError(Reason reason)
    : std::runtime_error(description(reason))
    , m_reason(reason)
{
}

AppInspector::AppInspector(std::vector<fs::path> applicationFolders, const CompatibilityDatabase& database,
    std::string ownBundleID, std::shared_ptr<const DesktopAppInspector> desktopApps)
    : m_applicationFolders(std::move(applicationFolders))
    , m_database(&database)
    , m_ownBundleID(std::move(ownBundleID))
    , m_desktopApps(std::move(desktopApps))
{
}

std::vector<fs::path> AppInspector::standardApplicationFolders()
{
    return { "/Applications", "/Applications/Utilities", fs::path(expandTilde("~")) / "Applications" };
}

AppInfo AppInspector::inspect(const fs::path& url) const
{
    using enum InspectionError::Reason;
    // Desktop entries are recognised before the ".app" check, so a ".desktop" text is never
    // refused as notAnApp.
    if (m_desktopApps && DesktopAppInspector::namesDesktopEntry(url.string()))
        return m_desktopApps->inspect(url.string());
    auto app = normalizedAppURL(url);
    if (app.extension() != ".app")
        throw InspectionError(notAnApp);
    std::error_code error;
    if (!fs::is_directory(app, error))
        throw InspectionError(notAnApp);

    auto info = infoDictionary(app);
    // A bundle without a readable dictionary has no identifier, so it is refused as noBundleID
    // rather than notAnApp.
    const std::string* bundleID = info ? stringValue(*info, "CFBundleIdentifier") : nullptr;
    // An empty identifier identifies nothing: an instance could never find
    // its target by it.
    if (!bundleID || bundleID->empty())
        throw InspectionError(noBundleID);
    // info is present here because bundleID was found in it. The checks run in a fixed order, so
    // an app that breaks several rules reports the first one.
    if (info->contains(std::string(instanceConfigKey)))
        throw InspectionError(isInstance);
    if (*bundleID == m_ownBundleID)
        throw InspectionError(isSelf);
    if (bundleID->starts_with("com.apple."))
        throw InspectionError(appleApp);

    AppInfo result;
    result.url = app;
    result.bundleID = *bundleID;
    const std::string* name = stringValue(*info, "CFBundleDisplayName");
    if (!name)
        name = stringValue(*info, "CFBundleName");
    // The display name falls back from CFBundleDisplayName to CFBundleName, and then to the
    // bundle's file name without ".app".
    result.name = cleanDisplayName(name ? *name : app.stem().string());
    if (auto* version = stringValue(*info, "CFBundleShortVersionString"))
        result.version = *version;
    auto entry = m_database->entry(*bundleID);
    // A family recorded in the database overrides what the bundle's contents suggest; detection
    // runs only when there is no entry or the entry names no family.
    result.family = entry && entry->family ? *entry->family : detectFamily(app);
    return result;
}

AppFamily AppInspector::detectFamily(const fs::path& appURL)
{
    std::error_code error;
    // Either wrapper folder marks an iPhone or iPad app, and this is tested before anything inside
    // Contents.
    if (fs::exists(appURL / "WrappedBundle", error) || fs::exists(appURL / "Wrapper", error))
        return AppFamily::iOS;

    auto frameworksFolder = appURL / "Contents" / "Frameworks";
    auto frameworks = entryNames(frameworksFolder);
    // Electron is tested before the branded-framework loop, because "Electron Framework.framework"
    // also ends with " Framework.framework".
    if (hasEntry(frameworks, "Electron Framework.framework"))
        return AppFamily::electron;
    if (hasEntry(frameworks, "Chromium Embedded Framework.framework"))
        return AppFamily::chromium;
    // Chromium-based browsers ship the engine as "<Brand> Framework.framework"
    // with the renderer helper app inside its versioned Helpers folder.
    for (const auto& name : frameworks)
        if (isChromiumFrameworkWithRenderer(frameworksFolder, name))
            return AppFamily::chromium;

    auto executables = entryNames(appURL / "Contents" / "MacOS");
    // Gecko apps are recognised by any of three executable names in Contents/MacOS.
    if (hasEntry(executables, "XUL") || hasEntry(executables, "firefox") || hasEntry(executables, "firefox-bin"))
        return AppFamily::firefox;

    // The sandbox entitlement is checked last, so an Electron, Chromium or Gecko app counts as its
    // engine family even when it is sandboxed.
    if (isSandboxed(appURL))
        return AppFamily::sandboxed;
    return AppFamily::native;
}

std::vector<AppInfo> AppInspector::installedApps() const
{
    std::vector<AppInfo> apps;
    std::set<std::string> takenBundleIDs;
    for (const auto& folder : m_applicationFolders) {
        // Directory order is arbitrary; listing by name makes "first found"
        // the same on every run.
        auto names = entryNames(folder);
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (!name.ends_with(".app"))
                continue;
            try {
                auto app = inspect(folder / name);
                // The first app with a given bundle identifier wins, and folders are scanned in
                // the order given, so with the standard folders /Applications beats the home
                // folder's Applications. Apps that fail inspection are skipped without a trace.
                if (takenBundleIDs.insert(app.bundleID).second)
                    apps.push_back(std::move(app));
            } catch (const InspectionError&) {
            }
        }
    }
    // Desktop entries come after every bundle, so a bundle keeps its identifier against a desktop
    // app that states the same one.
    if (m_desktopApps)
        for (auto& app : m_desktopApps->installedApps())
            if (takenBundleIDs.insert(app.bundleID).second)
                apps.push_back(std::move(app));
    // stable_sort keeps apps whose names compare equal in the order they were found.
    std::stable_sort(apps.begin(), apps.end(), [](const AppInfo& first, const AppInfo& second) {
        return platform::localizedStandardCompare(first.name, second.name) < 0;
    });
    return apps;
}

} // namespace oskel
