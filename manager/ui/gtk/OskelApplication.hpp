#pragma once

#include "MainWindow.hpp"
#include "manager/network/UpdateChecker.hpp"
#include "manager/routing/RoutingServices.hpp"
#include "manager/ui/IconCache.hpp"
#include "manager/ui/MainWindowModel.hpp"
#include "manager/ui/UiServices.hpp"
#include "platform/UserDefaults.hpp"

#include <chrono>
#include <functional>
#include <gtkmm.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oskel::ui::gtk {

// Oskel as a desktop application ("com.norvane.oskel"): one main window for
// the whole session (a second start only brings it forward), the menu
// commands and their shortcuts, and the links the desktop hands over.
class OskelApplication : public Gtk::Application {
public:
    static constexpr const char* applicationId = "com.norvane.oskel";

    struct Services {
        // The store, made by start().
        std::function<InstanceStore&()> store;
        // Loads the library and starts following the system; runs once, in
        // the process that becomes the running Oskel, before its window.
        std::function<void()> start;
        // The update checker once started (nothing in tests).
        std::function<UpdateChecker*()> updates;
        // Routes links to the copies that should get them; runs on a worker
        // thread because delivery waits for the link helper and may ask the
        // user. Returns the error to show, if any.
        std::function<std::optional<std::string>(const std::vector<std::string>& urls, CandidateChooser& chooser)>
            routeLinks;
        // Shows a file or folder in the file manager.
        std::function<void(const std::filesystem::path&)> reveal;
        // What the editor and the sheets work with, and the user defaults
        // (onboarding's state), once start() made them.
        std::function<UiServices*()> ui;
        std::function<platform::UserDefaults*()> defaults;
    };

    static Glib::RefPtr<OskelApplication> create(Services services);
    ~OskelApplication() override;

    // The main window once made (the integration points live there).
    MainWindow* mainWindow() { return m_window; }
    // Called with the window right after it is made, before it is shown.
    std::function<void(MainWindow&)> windowCreated;

protected:
    explicit OskelApplication(Services services);
    void on_startup() override;
    void on_activate() override;
    void on_open(const type_vec_files& files, const Glib::ustring& hint) override;

private:
    MainWindow& ensureWindow();
    void connectSheetsAndEditor(MainWindow& window);
    void routeLinks(std::vector<std::string> urls);
    void checkForUpdates();
    UpdateChecker* updates() const { return m_services.updates ? m_services.updates() : nullptr; }

    Services m_services;
    const std::chrono::steady_clock::time_point m_launchDate;
    std::unique_ptr<IconCache> m_icons;
    std::unique_ptr<MainWindowModel> m_model;
    MainWindow* m_window = nullptr;
    bool m_hiddenForLinks = false;
    Subscription m_manualResult;
    // The instance the inspector's editor edits.
    std::optional<Uuid> m_editorInstanceID;
    std::shared_ptr<OskelApplication*> m_lifetime;
};

} // namespace oskel::ui::gtk
