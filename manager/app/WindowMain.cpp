// The window program: Oskel on the desktop. `oskel` without arguments (or
// with only links to open) starts it; a second start hands its links to the
// running one and ends.
#include "AppServices.hpp"
#include "UpdateEnvironment.hpp"
#include "manager/bundle/RoutableSchemes.hpp"
#include "manager/catalogue/LibraryFile.hpp"
#include "manager/routing/LinkRouter.hpp"
#include "manager/ui/Localization.hpp"
#include "manager/ui/UiServices.hpp"
#include "manager/ui/gtk/OskelApplication.hpp"
#include "platform/AppRegistration.hpp"
#include "platform/MainBundle.hpp"
#include "platform/MainLoop.hpp"
#include "platform/UrlOpening.hpp"

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <libintl.h>

namespace oskel {

namespace {

    // Menu entries and icons of instances that are no longer in the library
    // (deleted by a process killed before it could forget them, or by an
    // older Oskel) go at start. Under the library's lock: a build in another
    // process registers its bundle before the library names it.
    void forgetRegistrationsOfDeletedInstances(const std::filesystem::path& libraryPath)
    {
        try {
            LibraryFile file(libraryPath);
            auto lock = file.lock();
            auto library = file.readForChange();
            // An unreadable library says nothing about what is deleted.
            if (file.loadProblem())
                return;
            std::set<std::string> kept;
            for (const auto& instance : library.instances)
                kept.insert(instance.bundleIdentifier);
            platform::removeRegistrationsExcept(kept);
        } catch (const std::exception&) {
            // A menu entry too many is harmless; the window opens regardless.
        }
    }

    // Everything the window works with: the host's services, made as the
    // command line makes them, and the store over them. Nothing here reads
    // the disk until start(): a second start only forwards its request to the
    // running Oskel and must stay cheap.
    struct WindowServices {
        AppServices host;
        std::optional<InstanceStore> store;
        std::optional<UiServices> ui;
        std::unique_ptr<UpdateChecker> updates;

        void start()
        {
            // The library's folder is made at once, so the watch below sees the
            // first change another process makes, not only a later one.
            std::error_code ignored;
            std::filesystem::create_directories(host.libraryPath().parent_path(), ignored);
            store.emplace(host.storeServices());
            forgetRegistrationsOfDeletedInstances(host.libraryPath());
            store->trackRunning(host.runServices());
            store->watchLibrary();
            const auto& inspector = host.inspector();
            ui.emplace(UiServices { *store, inspector.database(), [&inspector] { return inspector.installedApps(); },
                [&inspector](const std::filesystem::path& path) { return inspector.inspect(path); },
                [this](const std::string& url) { return host.lookUpSite(url); },
                [](const std::filesystem::path& app) { return routableSchemes(app); }, &host.linkHelper(),
                &host.routingSystem(),
                [](std::function<std::function<void()>()> work) { platform::runInBackground(std::move(work)); } });
            updates = std::make_unique<UpdateChecker>(host.httpClient(), host.defaults(), updateEnvironment());
            updates->start();
        }

        // Routing reads the library and may wait for the link helper, so it
        // runs on a thread of its own with a store of its own whose results
        // come back on that thread's own main context, as `oskel open` does;
        // the window's store stays with the main thread.
        std::optional<std::string> routeLinks(const std::vector<std::string>& urls, CandidateChooser& chooser)
        {
            GMainContext* context = g_main_context_new();
            g_main_context_push_thread_default(context);
            std::optional<std::string> error;
            {
                platform::GLibMainThreadExecutor executor(context);
                auto services = host.storeServices();
                InstanceStore::Services routing { services.libraryPath, services.builder, services.defaults,
                    services.moveToTrash, executor };
                InstanceStore routingStore(routing);
                LinkRouter::Services router { routingStore, host.linkHelper(), chooser, host.routingSystem() };
                LinkRouter::handleOpenedURLs(urls, router);
                error = routingStore.lastError.get();
            }
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
            return error;
        }
    };

    void bindTranslations()
    {
        std::setlocale(LC_ALL, "");
        if (auto folder = mainBundleResource("locale"))
            bindtextdomain(ui::textDomain, folder->c_str());
        bind_textdomain_codeset(ui::textDomain, "UTF-8");
    }

} // namespace

} // namespace oskel

int main(int argc, char** argv)
{
    using namespace oskel;
    bindTranslations();
    // GTK's own message for this ("cannot open display") does not say what
    // still works.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::cerr << "Oskel\u2019s window needs a graphical session, and none was found. The command line works "
                     "without one: run \u201Coskel help\u201D.\n";
        return 1;
    }
    // The window class the desktop matches to Oskel's entry (StartupWMClass).
    g_set_prgname(ui::gtk::OskelApplication::applicationId);
    try {
        // The store is made before the application, so it outlives it.
        WindowServices services;
        // The library is read only when this process becomes the running
        // Oskel; a process that hands its request over never reads it.
        auto application
            = ui::gtk::OskelApplication::create({ [&services]() -> InstanceStore& { return *services.store; },
                [&services] { services.start(); }, [&services] { return services.updates.get(); },
                [&services](const std::vector<std::string>& urls, CandidateChooser& chooser) {
                    return services.routeLinks(urls, chooser);
                },
                [](const std::filesystem::path& path) { platform::revealInFileManager(path); },
                [&services]() -> UiServices* { return services.ui ? &*services.ui : nullptr; },
                [&services]() -> platform::UserDefaults* { return &services.host.defaults(); } });
        // For the start-up benchmark: a line on standard output when the first
        // frame has been drawn (and, with "quit", an end right after it).
        if (const char* report = std::getenv("OSKEL_REPORT_FIRST_FRAME"))
            application->windowCreated = [&application, quitAfter = std::string(report) == "quit"](auto& window) {
                window.signal_realize().connect([&application, &window, quitAfter] {
                    // Told once, after the first frame was painted.
                    struct Report {
                        Glib::RefPtr<ui::gtk::OskelApplication> application;
                        bool quitAfter;
                    };
                    auto* clock = window.get_frame_clock()->gobj();
                    g_signal_connect_data(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* painted, gpointer data) {
                        auto* report = static_cast<Report*>(data);
                        g_signal_handlers_disconnect_by_data(painted, data);
                        std::cout << "first frame" << std::endl;
                        if (report->quitAfter)
                            report->application->quit();
                        delete report;
                    }),
                        new Report { application, quitAfter }, nullptr, GConnectFlags(0));
                });
            };
        return application->run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
