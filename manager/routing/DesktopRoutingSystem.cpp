/*
 * Answers routing's questions about applications, scheme handlers and time on this desktop host,
 * and starts apps to open links. Application lookups try the registered bundle first, then desktop
 * file IDs, then a scan of the application folders given at construction. Links go either through
 * a desktop entry or by running the bundle's program directly.
 */
#include "manager/routing/DesktopRoutingSystem.hpp"

#include "manager/inspection/DesktopAppInspector.hpp"
#include "platform/MainBundle.hpp"
#include "platform/SchemeHandlers.hpp"
#include "platform/UrlOpening.hpp"

#include <algorithm>
#include <thread>

namespace oskel {

DesktopRoutingSystem::DesktopRoutingSystem(
    const platform::RunningApplications& running, std::vector<std::filesystem::path> applicationFolders)
    : m_running(running)
    , m_applicationFolders(std::move(applicationFolders))
{
}

const platform::RunningApplications& DesktopRoutingSystem::runningApplications() const { return m_running; }

std::optional<std::filesystem::path> DesktopRoutingSystem::applicationURL(const std::string& bundleIdentifier) const
{
    // A registered bundle wins, and the desktop-entry and folder searches run only when none is
    // registered.
    if (auto registered = platform::registeredBundle(bundleIdentifier))
        return registered;
    // The desktop's own apps are known by their desktop file IDs.
    if (DesktopAppInspector::namesDesktopEntry(bundleIdentifier)) {
        // The inspector needs a compatibility database, so this default-constructed one is built
        // once and shared by every call.
        static const CompatibilityDatabase noDatabase;
        return DesktopAppInspector(DesktopAppInspector::sessionSettings(), noDatabase, "")
            .findDesktopFile(bundleIdentifier);
    }
    // Folders are searched in the order given, so a match in an earlier folder wins over one in a
    // later folder. A folder that cannot be read ends its own scan through the error code, and the
    // next folder is tried.
    for (const auto& folder : m_applicationFolders) {
        std::error_code error;
        std::vector<std::filesystem::path> apps;
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error))
            if (entry->path().extension() == ".app")
                apps.push_back(entry->path());
        // Directory order is arbitrary; name order makes the answer stable
        // when two copies share an identifier.
        std::sort(apps.begin(), apps.end());
        // Only a bundle whose Info.plist CFBundleIdentifier equals the requested one matches, so a
        // bundle without that key never does.
        for (const auto& app : apps)
            if (bundleInfoString(app, "CFBundleIdentifier") == bundleIdentifier)
                return app;
    }
    return std::nullopt;
}

// The outer optional is empty when the scheme has no default handler. The inner one carries the
// handler's bundle identifier, which may itself be absent.
std::optional<std::optional<std::string>> DesktopRoutingSystem::defaultHandlerBundleIdentifier(
    const std::string& scheme) const
{
    auto handler = platform::defaultHandlerForScheme(scheme);
    if (!handler)
        return std::nullopt;
    return handler->bundleIdentifier;
}

std::optional<std::filesystem::path> DesktopRoutingSystem::ownBundleURL() const { return mainBundleURL(); }

std::optional<std::string> DesktopRoutingSystem::ownBundleIdentifier() const { return mainBundleIdentifier(); }

void DesktopRoutingSystem::openURL(const std::string& url, const std::filesystem::path& application)
{
    // Desktop entries are launched through the desktop's own launcher rather than as a bundle.
    if (application.extension() == ".desktop") {
        platform::openURLWithDesktopEntry(url, application);
        return;
    }
    auto executable = bundleInfoString(application, "CFBundleExecutable");
    // The name is a file name inside Contents/MacOS, never a path.
    if (!executable || executable->empty() || executable->find('/') != std::string::npos || *executable == ".."
        || *executable == ".")
        return;
    // The program is started detached with the link as its only argument, so this call does not
    // wait for it.
    platform::startDetached(application / "Contents" / "MacOS" / *executable, { url });
}

void DesktopRoutingSystem::activate(std::int32_t) { }

double DesktopRoutingSystem::now() const
{
    // Returns wall-clock seconds since the epoch with a fractional part. The router subtracts
    // front-file times from this value.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Blocks the calling thread. The router uses it between checks of the default handler.
void DesktopRoutingSystem::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

} // namespace oskel
