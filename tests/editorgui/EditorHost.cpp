// A test-only window that shows the instance editor, the new-instance sheet,
// onboarding and settings over a real store, so that they can be driven
// through the accessibility bus and photographed before the main window
// embeds them. Not installed.
//
//   oskel_editor_host [--apps FOLDER]
//
// The window holds one button per sheet and the editor of the newest
// instance (or "No Selection"); the first-run sheet shows while onboarding was
// not completed.
#include "manager/app/AppServices.hpp"
#include "manager/bundle/BundleBuilder.hpp"
#include "manager/bundle/RoutableSchemes.hpp"
#include "manager/catalogue/LibraryFile.hpp"
#include "manager/inspection/AppInspector.hpp"
#include "manager/network/SiteInfoFetcher.hpp"
#include "manager/routing/DesktopRoutingSystem.hpp"
#include "manager/routing/LinkHelper.hpp"
#include "manager/ui/Localization.hpp"
#include "manager/ui/gtk/InstanceEditorView.hpp"
#include "manager/ui/gtk/NewInstanceSheet.hpp"
#include "manager/ui/gtk/OnboardingSheet.hpp"
#include "manager/ui/gtk/SettingsWindow.hpp"
#include "platform/HttpClient.hpp"
#include "platform/MainLoop.hpp"
#include "platform/Trash.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/linux/ProcRunningApplications.hpp"
#include "platform/linux/SpawnApplicationOpener.hpp"

#include <gtkmm.h>

#include <clocale>
#include <libintl.h>

using namespace oskel;
using ui::tr;

namespace {

// The host's only window: a column of buttons that open each sheet, next to a panel showing the
// editor of the last instance in the store.
class HostWindow : public Gtk::ApplicationWindow {
public:
    // services and defaults are held by reference, so both must outlive the window; main keeps
    // them alive until run returns.
    HostWindow(UiServices& services, platform::UserDefaults& defaults)
        : m_services(services)
    {
        set_title("Oskel");
        set_default_size(980, 760);
        auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        buttons->set_margin(12);
        // Each button is owned by the box it is appended to, so nothing here keeps a pointer to
        // it.
        auto add = [&](const std::string& title, std::function<void()> action) {
            auto* button = Gtk::make_managed<Gtk::Button>(title);
            button->signal_clicked().connect(std::move(action));
            buttons->append(*button);
        };
        add(tr("New App Instance\u2026"), [this] { openSheet(InstanceKind::app); });
        add(tr("New Web Instance\u2026"), [this] { openSheet(InstanceKind::web); });
        add(tr("Settings\u2026"), [this] { ui::SettingsWindow::present(this, m_services.store); });
        add(tr("Welcome to Oskel\u2026"),
            [this, &defaults] { ui::OnboardingSheet::present(this, m_services.store, defaults); });
        m_root.append(*buttons);
        m_root.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
        m_inspector.set_hexpand(true);
        m_inspector.set_size_request(560, -1);
        m_root.append(m_inspector);
        set_child(m_root);
        // Fills the panel and sets m_count before the subscription starts, so the first
        // notification compares against the current size.
        showNewest();
        // The panel is rebuilt only when the number of instances changes; an edit that keeps the
        // count leaves the open editor in place. The subscription ends with the window.
        m_instances = m_services.store.instances.observe([this](const auto& instances) {
            if (instances.size() != m_count)
                showNewest();
        });
        // Opened on an idle turn of the main loop rather than inside the constructor, so it runs
        // after main has added and presented the window.
        if (OnboardingModel::shouldShow(defaults))
            Glib::signal_idle().connect_once(
                [this, &defaults] { ui::OnboardingSheet::present(this, m_services.store, defaults); });
    }

private:
    void openSheet(InstanceKind kind) { ui::NewInstanceSheet::present(this, m_services, kind, {}); }

    void showNewest()
    {
        const auto& instances = m_services.store.instances.get();
        m_count = instances.size();
        // Removes every child before adding a new one, so the panel never holds more than one
        // view.
        while (auto* child = m_inspector.get_first_child())
            m_inspector.remove(*child);
        if (instances.empty()) {
            auto* empty = Gtk::make_managed<Gtk::Label>(tr("No Selection"));
            empty->add_css_class("dim-label");
            empty->set_vexpand(true);
            m_inspector.append(*empty);
            return;
        }
        // The last instance in the list counts as the newest.
        m_inspector.append(*Gtk::make_managed<ui::InstanceEditorView>(m_services, instances.back()));
    }

    UiServices& m_services;
    Gtk::Box m_root { Gtk::Orientation::HORIZONTAL };
    Gtk::Box m_inspector { Gtk::Orientation::VERTICAL };
    std::size_t m_count = 0;
    Subscription m_instances;
};

} // namespace

int main(int argc, char** argv)
{
    // Takes the locale from the environment first, so the strings returned by tr follow LANG and
    // LANGUAGE.
    std::setlocale(LC_ALL, "");
    // OSKEL_LOCALE_DIR points the text domain at another catalogue folder; without it the default
    // binding stays.
    if (const char* locale = std::getenv("OSKEL_LOCALE_DIR"))
        bindtextdomain(ui::textDomain, locale);
    bind_textdomain_codeset(ui::textDomain, "UTF-8");
    // Right to left for a right-to-left interface language, as the
    // application does.
    const char* language = std::getenv("LANGUAGE");
    // Only a LANGUAGE value beginning with "ar" switches to right to left; LANG alone never does.
    bool rightToLeft = language && std::string(language).starts_with("ar");
    std::vector<std::filesystem::path> folders = AppInspector::standardApplicationFolders();
    // Each --apps followed by a value replaces the standard folders, so the last one wins; a
    // trailing --apps with no value is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--apps")
            folders = { argv[i + 1] };

    AppServices host;
    // A separate store built from the host's store services, shared by the window and every sheet
    // through services.
    InstanceStore store(host.storeServices());
    std::shared_ptr<platform::HttpClient> client = host.httpClient();
    // The fixture's apps folder in place of the host's, with the same
    // compatibility notes.
    const auto& database = host.inspector().database();
    AppInspector inspector(folders, database, "com.norvane.oskel");
    auto& routing = host.routingSystem();
    auto& helper = host.linkHelper();
    // The callbacks borrow inspector by reference and hold client through a shared pointer, and
    // helper and routing are passed by address, so all of them must stay alive until run returns.
    UiServices services { store, database, [&inspector] { return inspector.installedApps(); },
        [&inspector](const std::filesystem::path& path) { return inspector.inspect(path); },
        [client](const std::string& url) { return SiteInfoFetcher(*client).fetch(url); },
        [](const std::filesystem::path& app) { return routableSchemes(app); }, &helper, &routing,
        [](std::function<std::function<void()>()> work) { platform::runInBackground(std::move(work)); } };

    // NON_UNIQUE lets several hosts run at once instead of handing activation to one that is
    // already running.
    auto application = Gtk::Application::create("com.norvane.oskel.EditorHost", Gio::Application::Flags::NON_UNIQUE);
    std::unique_ptr<HostWindow> window;
    application->signal_activate().connect([&] {
        // The default direction is set before the window is built, so its widgets are created with
        // it.
        if (rightToLeft)
            Gtk::Widget::set_default_direction(Gtk::TextDirection::RTL);
        window = std::make_unique<HostWindow>(services, host.defaults());
        application->add_window(*window);
        window->present();
    });
    // Only the program name is passed to GTK, so --apps and its folder are never read as GTK
    // options.
    int argcForGtk = 1;
    return application->run(argcForGtk, argv);
}
