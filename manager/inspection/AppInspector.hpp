#pragma once

#include "common/Enums.hpp"
#include "manager/inspection/CompatibilityDatabase.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace oskel {

class DesktopAppInspector;

// What inspection learnt about an app. Lists identify an app by its path.
struct AppInfo {
    std::filesystem::path url;
    std::string name; // cleaned display name
    std::string bundleID; // exactly as the bundle states it
    std::string version; // CFBundleShortVersionString, or empty
    AppFamily family = AppFamily::native;

    std::string id() const { return url.string(); }
    bool operator==(const AppInfo&) const = default;
};

// Why an app cannot be made into instances; what() is the text shown.
class InspectionError : public std::runtime_error {
public:
    // notInstalled: a desktop entry whose program is not on this machine.
    enum class Reason { notAnApp, noBundleID, isInstance, isSelf, appleApp, notInstalled };

    explicit InspectionError(Reason reason);
    Reason reason() const { return m_reason; }

    static const char* description(Reason reason);

private:
    Reason m_reason;
};

// Tells what an app is and whether instances may be made of it, and which
// apps are installed: application bundles, and the desktop's applications
// through their desktop entries (DesktopAppInspector). Keeps no state of its
// own: inspect and installedApps may run on any thread.
class AppInspector {
public:
    // The folders to look in (standardApplicationFolders() on this host), the
    // compatibility database (which must outlive the inspector) and the
    // bundle identifier of the running program, which is never a target.
    // Desktop entries are inspected only when `desktopApps` is given.
    AppInspector(std::vector<std::filesystem::path> applicationFolders, const CompatibilityDatabase& database,
        std::string ownBundleID, std::shared_ptr<const DesktopAppInspector> desktopApps = nullptr);

    // An application bundle, or a desktop entry by path or desktop file ID
    // (a text ending in ".desktop"). Raises InspectionError.
    AppInfo inspect(const std::filesystem::path& url) const;

    // The knowledge base its judgements come from (notes included).
    const CompatibilityDatabase& database() const { return *m_database; }

    // The apps directly inside the application folders that pass inspection,
    // then the desktop's applications, each bundle identifier once (the first
    // found wins), in the order the file manager shows names.
    std::vector<AppInfo> installedApps() const;

    // The family an app's bundle contents suggest. Never fails: anything
    // unreadable only steers the classification.
    static AppFamily detectFamily(const std::filesystem::path& appURL);

    // "/Applications", "/Applications/Utilities" and the home folder's
    // "Applications", in that order.
    static std::vector<std::filesystem::path> standardApplicationFolders();

    const std::vector<std::filesystem::path>& applicationFolders() const { return m_applicationFolders; }

private:
    std::vector<std::filesystem::path> m_applicationFolders;
    const CompatibilityDatabase* m_database;
    std::string m_ownBundleID;
    std::shared_ptr<const DesktopAppInspector> m_desktopApps;
};

} // namespace oskel

template <> struct std::hash<oskel::AppInfo> {
    std::size_t operator()(const oskel::AppInfo& info) const noexcept
    {
        std::size_t value = std::hash<std::string> {}(info.url.string());
        for (const std::string* field : { &info.name, &info.bundleID, &info.version })
            value = value * 31 + std::hash<std::string> {}(*field);
        return value * 31 + std::hash<std::string_view> {}(oskel::rawValue(info.family));
    }
};
