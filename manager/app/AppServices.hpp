#pragma once

#include "CommandLine.hpp"
#include "manager/bundle/BundleBuilder.hpp"
#include "manager/catalogue/InstanceStore.hpp"
#include "manager/inspection/AppInspector.hpp"
#include "manager/inspection/CompatibilityDatabase.hpp"
#include "manager/routing/DesktopRoutingSystem.hpp"
#include "manager/routing/LinkHelper.hpp"
#include "platform/HttpClient.hpp"
#include "platform/SignalBus.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/linux/GLibMainThreadExecutor.hpp"
#include "platform/linux/InotifyFolderWatcher.hpp"
#include "platform/linux/PidfdExitWatcher.hpp"
#include "platform/linux/ProcRunningApplications.hpp"
#include "platform/linux/SpawnApplicationOpener.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace oskel {

// The host's services for one run of Oskel, made once where a program starts
// (the command line's main, the window's application) and handed to what
// needs them. Nothing below manager/app reaches the host by itself: the
// builder, the inspector and the store get what they work with from here, so
// the command line and the window act on the same library, settings, apps and
// compatibility notes, and tests hand the same types fakes instead.
class AppServices {
public:
    AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // "$XDG_DATA_HOME/Oskel/Library.json"; its folder is made by the first save.
    const std::filesystem::path& libraryPath() const { return m_libraryPath; }
    platform::UserDefaults& defaults() { return *m_defaults; }
    BundleBuilder& builder() { return m_builder; }
    // The apps instances can be made of, judged with the compatibility
    // database among the program's resources. Made on first use, from any
    // thread: only what inspects apps reads the database.
    const AppInspector& inspector();
    const std::shared_ptr<platform::HttpClient>& httpClient() const { return m_httpClient; }
    SiteInfo lookUpSite(const std::string& url) const;
    const platform::RunningApplications& runningApplications() const { return m_running; }
    platform::ApplicationOpener& opener() { return m_opener; }
    DesktopRoutingSystem& routingSystem() { return m_routing; }
    LinkHelper& linkHelper() { return m_linkHelper; }

    // What the store works with.
    InstanceStore::Services storeServices();
    // What the store's run state works with: the running applications, the
    // opener and the link helper above, the ends of processes (pidfd), folder
    // changes (inotify) and the session bus. Made on first use; the store
    // must go before these services do.
    RunServices runServices();
    // What the command line works with; `chooser` asks which copy gets a link.
    CommandLineServices commandLineServices(CandidateChooser* chooser);

private:
    std::filesystem::path m_libraryPath;
    // Posts to the default main context: the thread that runs it owns the
    // store's fields.
    platform::GLibMainThreadExecutor m_executor;
    std::unique_ptr<platform::UserDefaults> m_defaults;
    std::shared_ptr<platform::HttpClient> m_httpClient;
    platform::ProcRunningApplications m_running;
    platform::SpawnApplicationOpener m_opener;
    DesktopRoutingSystem m_routing;
    LinkHelper m_linkHelper;
    BundleBuilder m_builder;
    std::once_flag m_runServicesMade;
    std::unique_ptr<platform::PidfdExitWatcher> m_exits;
    std::unique_ptr<platform::InotifyFolderWatcher> m_folders;
    std::unique_ptr<platform::SignalBus> m_signals;
    std::once_flag m_inspectorMade;
    std::optional<CompatibilityDatabase> m_compatibility;
    std::optional<AppInspector> m_inspector;
};

} // namespace oskel
