/*
 * Runs the program as a GTK application that also receives opened files and links. Startup
 * prepares libadwaita, the services, the text direction, the stylesheet, the icon cache, the main
 * window model and the app actions. The single main window is made on first need by ensureWindow,
 * which also wires its sheets and the inspector editor. Opened links go to routeLinks, which
 * routes them on a detached worker thread, asks through DialogCandidateChooser when needed, and
 * reports back on the main thread. hold() keeps the application alive while the window exists and
 * while each batch of links is in flight, and m_lifetime lets the worker tell whether the
 * application still exists.
 */
#include "OskelApplication.hpp"

#include "InstanceEditorView.hpp"
#include "NewInstanceSheet.hpp"
#include "OnboardingSheet.hpp"
#include "SettingsWindow.hpp"
#include "Widgets.hpp"
#include "manager/routing/LinkRouter.hpp"
#include "manager/ui/ApplicationLifecycle.hpp"
#include "manager/ui/OnboardingModel.hpp"
#include "platform/PreferredLanguages.hpp"

#include <adwaita.h>
#include <future>
#include <thread>

namespace oskel::ui::gtk {

namespace {

    // Style classes and grid view styling, applied to the whole display by on_startup at
    // application priority.
    const char* styleSheet = R"css(
.instance-card { border-radius: 12px; }
.running-dot { background-color: #2ec27e; border-radius: 999px; min-width: 11px; min-height: 11px; }
.banner { padding: 8px 14px; border-bottom: 1px solid alpha(currentColor, 0.12); }
.banner image.accent { color: @accent_color; }
.banner image.warning { color: @warning_color; }
.banner image.tint-blue { color: #3584e4; }
.tag { padding: 0 5px; border-radius: 5px; background-color: alpha(currentColor, 0.08); }
.separation-badge { opacity: 0.8; }
gridview.instance-grid { padding: 16px; border-spacing: 16px; }
gridview.instance-grid > child { padding: 0; }
)css";

    // Asks which copy gets a link with a dialog on the main thread, while the
    // routing thread that asked waits for the answer.
    class DialogCandidateChooser final : public CandidateChooser {
    public:
        explicit DialogCandidateChooser(std::function<Gtk::Window*()> parent)
            : m_parent(std::move(parent))
        {
        }

        // This must be called off the main thread: it posts the dialog to the default main context
        // and then blocks in future.get() until the dialog answers. Response ids are the candidate
        // indexes as text. With two candidates they are "0", "1" and "cancel", with "0" as the
        // default, and choosing "1" yields 1 through stoul.
        std::optional<std::size_t> chooseCandidate(const std::vector<RoutingCandidate>& candidates) override
        {
            // The promise is shared so it outlives the copies captured by the main-thread
            // callbacks, which fulfill it after this function has started waiting.
            auto answer = std::make_shared<std::promise<std::optional<std::size_t>>>();
            auto future = answer->get_future();
            std::vector<DialogResponse> responses;
            for (std::size_t index = 0; index < candidates.size(); ++index)
                responses.push_back({ std::to_string(index), candidates[index].title });
            responses.push_back({ "cancel", tr("Cancel") });
            Glib::MainContext::get_default()->invoke([this, answer, responses] {
                showMessageDialog(m_parent(), tr(std::string(LinkRouter::chooserTitle)),
                    tr(std::string(LinkRouter::chooserExplanation)), responses, "0", "cancel",
                    [answer](const std::string& response) {
                        // An empty response is treated like Cancel: both give no choice.
                        if (response == "cancel" || response.empty())
                            answer->set_value(std::nullopt);
                        else
                            answer->set_value(std::stoul(response));
                    });
                // Returning false runs the posted function only once.
                return false;
            });
            return future.get();
        }

    private:
        // This is asked on the main thread each time a dialog opens, so it gives the window as it
        // is at that moment, possibly null.
        std::function<Gtk::Window*()> m_parent;
    };

} // namespace

Glib::RefPtr<OskelApplication> OskelApplication::create(Services services)
{
    // The constructor is protected, so create wraps a new instance in a RefPtr here.
    return Glib::make_refptr_for_instance<OskelApplication>(new OskelApplication(std::move(services)));
}

// HANDLES_OPEN sends opened files and links to on_open. m_launchDate is the start time on_open
// measures against. m_lifetime points to this, and its weak copies let worker threads check that
// the application still exists.
OskelApplication::OskelApplication(Services services)
    : Gtk::Application(applicationId, Gio::Application::Flags::HANDLES_OPEN)
    , m_services(std::move(services))
    , m_launchDate(std::chrono::steady_clock::now())
    , m_lifetime(std::make_shared<OskelApplication*>(this))
{
}

OskelApplication::~OskelApplication()
{
    // The update observer is dropped first because its callback uses m_window, which is deleted
    // next; ensureWindow made the window with new.
    m_manualResult.reset();
    delete m_window;
}

void OskelApplication::on_startup()
{
    Gtk::Application::on_startup();
    adw_init();
    // start runs before the model is made because the store the model takes comes from start.
    if (m_services.start)
        m_services.start();
    // GTK takes the direction from its own translations, which may not be
    // installed; the interface follows Oskel's chosen localization instead,
    // before the first window is made.
    gtk_widget_set_default_direction(
        interfaceIsRightToLeft(platform::preferredLanguages()) ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);

    auto css = Gtk::CssProvider::create();
    css->load_from_data(styleSheet);
    Gtk::StyleContext::add_provider_for_display(
        Gdk::Display::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // The icon cache is given a way to post work to the default main context, so the functions it
    // passes run on the main thread, each once.
    m_icons = std::make_unique<IconCache>([](std::function<void()> function) {
        Glib::MainContext::get_default()->invoke([function = std::move(function)] {
            function();
            return false;
        });
    });
    // The model's new-instance request does nothing until the window exists.
    m_model = std::make_unique<MainWindowModel>(
        MainWindowModel::Services { m_services.store(), updates(), m_services.reveal, [this](InstanceKind kind) {
                                       if (m_window)
                                           m_window->showNewInstanceSheet(kind);
                                   } });

    add_action("quit", [this] { quit(); });
    add_action("settings", [this] {
        if (m_window)
            m_window->showSettings();
    });
    add_action("welcome", [this] {
        if (m_window)
            m_window->showOnboarding();
    });
    add_action("check-for-updates", [this] { checkForUpdates(); });
    add_action("about", [this] {
        GtkWidget* about = adw_about_window_new();
        adw_about_window_set_application_name(ADW_ABOUT_WINDOW(about), "Oskel");
        adw_about_window_set_application_icon(ADW_ABOUT_WINDOW(about), applicationId);
        adw_about_window_set_version(ADW_ABOUT_WINDOW(about), OSKEL_VERSION);
        if (m_window)
            gtk_window_set_transient_for(GTK_WINDOW(about), GTK_WINDOW(m_window->gobj()));
        gtk_window_present(GTK_WINDOW(about));
    });
    set_accel_for_action("win.new-app-instance", "<Control>n");
    set_accel_for_action("win.new-web-instance", "<Shift><Control>n");
    set_accel_for_action("win.find", "<Control>f");
    set_accel_for_action("app.settings", "<Control>comma");
    set_accel_for_action("app.quit", "<Control>q");

    // Only manual check results are observed. A result shows as a notice when the window exists,
    // and nullopt shows nothing.
    if (auto* checker = updates())
        m_manualResult = checker->manualResult.observe([this](const std::optional<std::string>& result) {
            if (result && m_window)
                m_window->showNotice(tr("Check for Updates\u2026"), *result);
        });
}

MainWindow& OskelApplication::ensureWindow()
{
    if (!m_window) {
        m_window = new MainWindow(*m_model, *m_icons);
        add_window(*m_window);
        // Oskel runs as long as its window exists, shown or hidden (a start
        // for a link only hides it); closing the window quits Oskel.
        hold();
        // This handler is connected before the default handler (the last argument is false).
        // Returning false lets the close go on after quit() is requested.
        m_window->signal_close_request().connect(
            [this] {
                quit();
                return false;
            },
            false);
        // Sheets and the editor are wired before windowCreated, so that hook sees a fully
        // connected window.
        connectSheetsAndEditor(*m_window);
        if (windowCreated)
            windowCreated(*m_window);
    }
    return *m_window;
}

void OskelApplication::connectSheetsAndEditor(MainWindow& window)
{
    auto* services = m_services.ui ? m_services.ui() : nullptr;
    auto* defaults = m_services.defaults ? m_services.defaults() : nullptr;
    // With either the UI services or the defaults missing, the window gets no sheet, settings,
    // onboarding or editor hooks.
    if (!services || !defaults)
        return;
    auto& store = services->store;
    // The hooks capture the window by reference; it lives until the application's destructor
    // deletes it.
    window.newInstanceSheet = [&window, services, this](InstanceKind kind) {
        // The new instance is selected, so its editor shows in the inspector.
        ui::NewInstanceSheet::present(&window, *services, kind, [this](const Instance& made) {
            if (m_model)
                m_model->selectInstance(made.id);
        });
    };
    window.settingsWindow = [&window, &store] { ui::SettingsWindow::present(&window, store); };
    window.onboardingSheet = [&window, &store, defaults] { ui::OnboardingSheet::present(&window, store, *defaults); };
    window.selectedInstanceChanged = [&window, services, this](const std::optional<Instance>& selected) {
        if (selected) {
            // Reselecting the same instance keeps the current editor instead of building a new
            // one.
            if (m_editorInstanceID == selected->id)
                return;
            m_editorInstanceID = selected->id;
            window.setInspectorContent(Gtk::make_managed<ui::InstanceEditorView>(*services, *selected));
            return;
        }
        if (!m_editorInstanceID)
            return;
        // The editor may be the widget whose signal led here (its instance
        // was deleted): it goes once that signal has returned.
        m_editorInstanceID.reset();
        // The idle check skips clearing when another instance was selected in between, because
        // that selection already set new content.
        Glib::signal_idle().connect_once([&window, this] {
            if (!m_editorInstanceID)
                window.setInspectorContent(nullptr);
        });
    };
    // The first start asks where instances go before anything else.
    if (OnboardingModel::shouldShow(*defaults))
        Glib::signal_idle().connect_once([&window] {
            // This is deferred to idle and skipped while the window is hidden, so a start that
            // only hands over links shows no onboarding.
            if (window.get_visible())
                window.showOnboarding();
        });
}

void OskelApplication::on_activate()
{
    // Activation clears the flag, so a later batch of opened links may hide the window again when
    // hidesAfterOpenedURLs allows it.
    m_hiddenForLinks = false;
    ensureWindow().present();
}

void OskelApplication::on_open(const type_vec_files& files, const Glib::ustring&)
{
    std::vector<std::string> urls;
    for (const auto& file : files)
        urls.push_back(file->get_uri());
    // Links never make a second window and never bring this one forward;
    // a start only to hand over links shows no window at all.
    auto& window = ensureWindow();
    // The time since launch decides whether opened links hide the window, and the flag limits this
    // to one hide until the next activation.
    if (hidesAfterOpenedURLs(std::chrono::steady_clock::now() - m_launchDate) && !m_hiddenForLinks) {
        // Hidden, not closed: Oskel keeps running, as a hidden application
        // does, until it is started again or quit.
        window.hide();
        m_hiddenForLinks = true;
    }
    routeLinks(std::move(urls));
}

void OskelApplication::routeLinks(std::vector<std::string> urls)
{
    if (!m_services.routeLinks)
        return;
    // The application stays up until the links are delivered, window or not.
    hold();
    // The worker holds only a weak pointer. Once the application is destroyed, lock() fails, and
    // neither the chooser's parent lookup nor the completion touches the application.
    std::weak_ptr<OskelApplication*> lifetime = m_lifetime;
    // The thread is detached, so nothing waits for it; it owns copies of the route function and
    // the URLs.
    std::thread([lifetime, route = m_services.routeLinks, urls = std::move(urls)] {
        DialogCandidateChooser chooser([lifetime]() -> Gtk::Window* {
            auto alive = lifetime.lock();
            return alive && (*alive)->m_window && (*alive)->m_window->get_visible() ? (*alive)->m_window : nullptr;
        });
        std::optional<std::string> error;
        try {
            // An exception from routing becomes the error text, so the completion below is still
            // posted.
            error = route(urls, chooser);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        // Back on the main thread, any error is reported through the model and the hold() taken
        // above is balanced with release().
        Glib::MainContext::get_default()->invoke([lifetime, error] {
            if (auto alive = lifetime.lock()) {
                OskelApplication& application = **alive;
                if (error)
                    application.m_model->reportError(*error);
                application.release();
            }
            return false;
        });
    }).detach();
}

void OskelApplication::checkForUpdates()
{
    // The answer arrives through the manualResult observer set up in on_startup.
    if (auto* checker = updates())
        checker->checkInBackground(UpdateChecker::Check::manual);
}

} // namespace oskel::ui::gtk
