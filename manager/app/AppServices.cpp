/*
 * Owns the services shared by the program's window and command line, and hands out structs built
 * from its members. These are the library path, user defaults, HTTP client, routing, link helper
 * and bundle builder. The app inspector and the run watchers are made only on first use, under
 * call_once. Concurrent first callers therefore build them once. The command-line struct holds
 * lambdas that capture this, so an AppServices must outlive anything built from it.
 */
#include "AppServices.hpp"

#include "manager/inspection/DesktopAppInspector.hpp"

#include "TerminalChooser.hpp"
#include "manager/catalogue/LibraryFile.hpp"
#include "manager/network/SiteInfoFetcher.hpp"
#include "platform/MainBundle.hpp"
#include "platform/SharedContainer.hpp"
#include "platform/Trash.hpp"

#include <iostream>
#include <unistd.h>

namespace oskel {

namespace fs = std::filesystem;

namespace {

    // The web runtime inside the running program's bundle; the installed
    // place when the program runs outside one (a test program).
    fs::path ownRunnerURL()
    {
        auto bundle = mainBundleURL();
        // When the program runs outside a bundle, a fixed install location stands in.
        return (bundle ? *bundle : fs::path("/Applications/Oskel.app")) / "Contents" / "Helpers" / "Oskel Web.app";
    }

    // The bundle identifier of this program when its own Info.plist cannot be
    // read (a test program outside the bundle): it is still never a target.
    constexpr const char* fallbackOwnBundleID = "com.norvane.oskel";

} // namespace

AppServices::AppServices()
    : m_libraryPath(libraryFilePath())
    , m_defaults(platform::userDefaults("com.norvane.oskel"))
    , m_httpClient(platform::makeHttpClient())
    , m_routing(m_running, AppInspector::standardApplicationFolders())
    , m_linkHelper(m_opener)
    , m_builder(
          BundleBuilder::Environment { ownRunnerURL(), [](const Uuid& id) { return webInstanceFolder(id); }, true })
{
}

const AppInspector& AppServices::inspector()
{
    std::call_once(m_inspectorMade, [this] {
        // The compatibility database is loaded first, because both inspectors are handed a
        // reference to it.
        m_compatibility = CompatibilityDatabase::fromFile(mainBundleResource("Compatibility.json"));
        // The program's own identifier is passed to both inspectors, so it is never offered as a
        // target, even without a readable Info.plist.
        auto own = mainBundleIdentifier().value_or(fallbackOwnBundleID);
        m_inspector.emplace(AppInspector::standardApplicationFolders(), *m_compatibility, own,
            std::make_shared<DesktopAppInspector>(DesktopAppInspector::sessionSettings(), *m_compatibility, own));
    });
    return *m_inspector;
}

// A fresh fetcher is made per call over the shared HTTP client.
SiteInfo AppServices::lookUpSite(const std::string& url) const { return SiteInfoFetcher(*m_httpClient).fetch(url); }

InstanceStore::Services AppServices::storeServices()
{
    return InstanceStore::Services { m_libraryPath, m_builder, *m_defaults, platform::moveToTrash, m_executor };
}

RunServices AppServices::runServices()
{
    std::call_once(m_runServicesMade, [this] {
        // The exit watcher, folder watcher and session bus are created only when something first
        // needs to run instances.
        m_exits = std::make_unique<platform::PidfdExitWatcher>();
        m_folders = std::make_unique<platform::InotifyFolderWatcher>();
        m_signals = platform::sessionSignalBus();
    });
    return RunServices { m_running, m_opener, *m_exits, *m_folders, m_signals.get(), &m_linkHelper };
}

CommandLineServices AppServices::commandLineServices(CandidateChooser* chooser)
{
    return CommandLineServices { m_libraryPath, m_builder, *m_defaults, platform::moveToTrash,
        [this](const fs::path& path) {
            // The inspector is built lazily here too, on the first path inspected.
            auto app = inspector().inspect(path);
            return AppDraftSource { app.name, app.bundleID, app.url.string(), app.family };
        },
        [this](const std::string& url) { return lookUpSite(url); }, m_httpClient, &m_routing, &m_linkHelper, chooser,
        [this]() -> const AppInspector& { return inspector(); }, [this] { return runServices(); } };
}

int runCommandLine(
    const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, AppServices& services)
{
    // Prompts are interactive only when both stdin and stderr are terminals. They go to stderr so
    // that out stays clean for results.
    TerminalChooser chooser(std::cin, std::cerr, ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO));
    auto commandLine = services.commandLineServices(&chooser);
    return runCommandLine(arguments, out, err, commandLine);
}

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // Each call builds its own services, reading the library path and defaults anew.
    AppServices services;
    return runCommandLine(arguments, out, err, services);
}

} // namespace oskel
