/*
 * Builds the main window's header bar, actions and three-column layout, and reacts to the model
 * through a single listener. modelChanged routes each kind of change to the grid, the sidebar or
 * one of the refresh methods here, and each of these reads the model's current state. Error,
 * delete-confirmation and rename alerts are message dialogs whose pointers are kept while they are
 * open, so a repeated change does not stack a second one; their responses go back to the model.
 * Sheets, settings and the inspector's editor come from outside through the public callbacks and
 * setInspectorContent.
 */
#include "MainWindow.hpp"

#include "Widgets.hpp"

#include <adwaita.h>

namespace oskel::ui::gtk {

// The sidebar and grid are built from the model in the initializer list, before the body lays them
// out.
MainWindow::MainWindow(MainWindowModel& model, IconCache& icons)
    : m_model(model)
    , m_sidebar(model)
    , m_grid(model, icons)
{
    set_title("Oskel");
    set_default_size(1120, 720);
    // The size request is the smallest size the window can be shrunk to.
    set_size_request(1000, 620);

    GtkWidget* header = adw_header_bar_new();
    // Title and subtitle start empty; refreshTitle fills them from the model at the end of
    // construction.
    GtkWidget* title = adw_window_title_new("", "");
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), title);
    m_title = Glib::wrap(title);

    auto newMenu = Gio::Menu::create();
    newMenu->append(tr("App Instance"), "win.new-app-instance");
    newMenu->append(tr("Web Instance"), "win.new-web-instance");
    auto* newButton = Gtk::make_managed<Gtk::MenuButton>();
    newButton->set_icon_name(iconNameForSymbol("plus"));
    newButton->set_tooltip_text(tr("Create a new instance"));
    setAccessibleLabel(*newButton, tr("New Instance"));
    newButton->set_menu_model(newMenu);
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), GTK_WIDGET(newButton->gobj()));

    auto primary = Gio::Menu::create();
    auto creation = Gio::Menu::create();
    creation->append(tr("New App Instance\u2026"), "win.new-app-instance");
    creation->append(tr("New Web Instance\u2026"), "win.new-web-instance");
    primary->append_section(creation);
    auto settings = Gio::Menu::create();
    settings->append(tr("Settings\u2026"), "app.settings");
    settings->append(tr("Welcome to Oskel\u2026"), "app.welcome");
    primary->append_section(settings);
    auto about = Gio::Menu::create();
    about->append(tr("Check for Updates\u2026"), "app.check-for-updates");
    about->append(tr("About Oskel"), "app.about");
    about->append(tr("Quit"), "app.quit");
    primary->append_section(about);
    auto* menuButton = Gtk::make_managed<Gtk::MenuButton>();
    menuButton->set_icon_name("open-menu-symbolic");
    menuButton->set_menu_model(primary);
    // Marks this as the primary menu, which F10 opens.
    menuButton->set_primary(true);
    setAccessibleLabel(*menuButton, tr("Main Menu"));
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), GTK_WIDGET(menuButton->gobj()));

    m_inspectorToggle.set_icon_name(iconNameForSymbol("sidebar.trailing"));
    m_inspectorToggle.set_tooltip_text(tr("Show or hide the inspector"));
    setAccessibleLabel(m_inspectorToggle, tr("Inspector"));
    m_inspectorToggle.set_active(m_model.showInspector());
    // Only a toggle that differs from the model is forwarded. refreshInspector sets the button
    // from the model, and this check keeps that from flipping the model back.
    m_inspectorToggle.signal_toggled().connect([this] {
        if (m_inspectorToggle.get_active() != m_model.showInspector())
            m_model.toggleInspector();
    });
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), GTK_WIDGET(m_inspectorToggle.gobj()));

    // GTK 4.8's search entry has the property but no setter for it.
    g_object_set(m_search.gobj(), "placeholder-text", tr("Search Instances"), nullptr);
    setAccessibleLabel(m_search, tr("Search Instances"));
    // With a zero delay every keystroke reaches the model at once.
    m_search.set_search_delay(0);
    m_search.signal_search_changed().connect([this] { m_model.setSearchText(m_search.get_text()); });
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), GTK_WIDGET(m_search.gobj()));

    m_quitAll = makeSymbolButton("stop.fill", tr("Quit All"), tr("Quit every instance in this workspace"));
    m_quitAll->signal_clicked().connect([this] { m_model.quitAll(); });
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), GTK_WIDGET(m_quitAll->gobj()));
    m_launchAll = makeSymbolButton("play.fill", tr("Launch All"), tr("Launch every instance in this workspace"));
    m_launchAll->signal_clicked().connect([this] { m_model.launchAll(); });
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), GTK_WIDGET(m_launchAll->gobj()));
    set_titlebar(*Glib::wrap(header));

    // These window actions back the win.new-app-instance, win.new-web-instance and win.find names
    // used by the menus and shortcuts.
    add_action("new-app-instance", [this] { m_model.requestNewInstance(InstanceKind::app); });
    add_action("new-web-instance", [this] { m_model.requestNewInstance(InstanceKind::web); });
    add_action("find", [this] { focusSearch(); });

    // The inspector's placeholder until an editor fills the column.
    GtkWidget* placeholder = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(placeholder), iconNameForSymbol("square.on.square").c_str());
    adw_status_page_set_title(ADW_STATUS_PAGE(placeholder), tr("No Selection"));
    adw_status_page_set_description(ADW_STATUS_PAGE(placeholder), tr("Select an instance to edit it."));
    adw_status_page_set_child(ADW_STATUS_PAGE(placeholder), nullptr);
    gtk_widget_add_css_class(placeholder, "compact");
    m_inspector.add(*Glib::wrap(placeholder), "placeholder");
    m_inspector.set_size_request(300, -1);
    m_inspector.set_hexpand(false);

    m_main.append(m_grid);
    m_main.append(m_inspectorSeparator);
    m_main.append(m_inspector);
    m_split.set_start_child(m_sidebar);
    m_split.set_end_child(m_main);
    // The sidebar keeps its width when the window resizes and cannot shrink below its natural
    // size; 220 is the divider's starting position.
    m_split.set_resize_start_child(false);
    m_split.set_shrink_start_child(false);
    m_split.set_position(220);
    set_child(m_split);

    // The listener is set only after every widget exists, so no change reaches a half-built
    // window; the three calls then show the model's current state.
    m_model.setListener([this](MainWindowModel::Change change) { modelChanged(change); });
    refreshTitle();
    refreshInspector();
    refreshError();
}

// Clears the listener so the model does not call into a destroyed window.
MainWindow::~MainWindow() { m_model.setListener({}); }

// Each kind of change refreshes only the parts that depend on it. The title is redrawn for
// sidebar, grid and running changes, while banner, error, delete and rename changes touch only
// their own part.
void MainWindow::modelChanged(MainWindowModel::Change change)
{
    using Change = MainWindowModel::Change;
    switch (change) {
    case Change::sidebar:
        m_sidebar.refresh();
        refreshTitle();
        break;
    case Change::grid:
        m_grid.refreshGrid();
        refreshTitle();
        break;
    case Change::running:
        m_grid.refreshRunning();
        refreshTitle();
        break;
    case Change::banners:
        m_grid.refreshBanners();
        break;
    case Change::selection:
        m_grid.refreshSelection();
        refreshInspector();
        break;
    case Change::error:
        refreshError();
        break;
    case Change::deleteConfirmation:
        refreshDeleteConfirmation();
        break;
    case Change::rename:
        refreshRename();
        break;
    }
}

void MainWindow::refreshTitle()
{
    auto subtitle = m_model.subtitle();
    adw_window_title_set_title(ADW_WINDOW_TITLE(m_title->gobj()), m_model.title().c_str());
    // A missing subtitle shows as empty.
    adw_window_title_set_subtitle(ADW_WINDOW_TITLE(m_title->gobj()), subtitle.value_or("").c_str());
    m_launchAll->set_visible(m_model.showsWorkspaceButtons());
    m_quitAll->set_visible(m_model.showsWorkspaceButtons());
}

// Syncs visibility and the toggle with the model. It switches pages only once an editor has been
// supplied, and then passes the selected instance, or none, to selectedInstanceChanged.
void MainWindow::refreshInspector()
{
    bool shown = m_model.showInspector();
    m_inspector.set_visible(shown);
    m_inspectorSeparator.set_visible(shown);
    // The toggle is set only on a mismatch, which avoids a needless toggled signal.
    if (m_inspectorToggle.get_active() != shown)
        m_inspectorToggle.set_active(shown);
    auto selected = m_model.selectedInstance();
    if (m_inspectorContent)
        m_inspector.set_visible_child(selected ? "editor" : "placeholder");
    if (selectedInstanceChanged)
        selectedInstanceChanged(selected);
}

// Replaces the editor page; null content removes it and leaves the placeholder, and
// refreshInspector then shows the right page.
void MainWindow::setInspectorContent(Gtk::Widget* content)
{
    if (m_inspectorContent)
        m_inspector.remove(*m_inspectorContent);
    m_inspectorContent = content;
    if (content)
        m_inspector.add(*content, "editor");
    refreshInspector();
}

void MainWindow::showNewInstanceSheet(InstanceKind kind)
{
    if (newInstanceSheet)
        newInstanceSheet(kind);
}

void MainWindow::showSettings()
{
    if (settingsWindow)
        settingsWindow();
}

void MainWindow::showOnboarding()
{
    if (onboardingSheet)
        onboardingSheet();
}

void MainWindow::focusSearch() { m_search.grab_focus(); }

void MainWindow::showNotice(const std::string& heading, const std::string& text)
{
    // A single OK response with an empty handler, since the notice needs no follow-up.
    showMessageDialog(this, heading, text, { { "ok", tr("OK") } }, "ok", "ok", [](const std::string&) {});
}

// Keeps at most one error alert. It closes the alert when the model has no error and updates the
// body when one is already open. Otherwise it opens an alert whose response clears the pointer and
// tells the model the error was dismissed.
void MainWindow::refreshError()
{
    auto message = m_model.errorMessage();
    if (!message) {
        if (m_errorDialog)
            gtk_window_destroy(GTK_WINDOW(m_errorDialog));
        m_errorDialog = nullptr;
        return;
    }
    if (m_errorDialog) {
        // A newer error replaces the one shown; the store keeps only one.
        adw_message_dialog_set_body(ADW_MESSAGE_DIALOG(m_errorDialog), message->c_str());
        return;
    }
    m_errorDialog = showMessageDialog(
        this, tr("Something Went Wrong"), *message, { { "ok", tr("OK") } }, "ok", "ok", [this](const std::string&) {
            m_errorDialog = nullptr;
            m_model.dismissError();
        });
}

// Opens the confirmation only when the model asks and none is open; any response other than delete
// cancels.
void MainWindow::refreshDeleteConfirmation()
{
    auto question = m_model.deleteConfirmation();
    if (!question || m_deleteDialog)
        return;
    m_deleteDialog = showMessageDialog(this, question->title, question->message,
        { { "cancel", tr("Cancel") }, { "delete", question->confirmButton, DialogResponse::Appearance::destructive } },
        "cancel", "cancel", [this](const std::string& response) {
            // The pointer is cleared before the model is told, so a model change that follows can
            // open a new alert.
            m_deleteDialog = nullptr;
            if (response == "delete")
                m_model.confirmDelete();
            else
                m_model.cancelDelete();
        });
}

// Asks for a new workspace name in an alert, with an entry prefilled with the current name. Rename
// passes the entry's text to finishRenaming, and any other response passes nothing.
void MainWindow::refreshRename()
{
    const auto& workspace = m_model.workspaceBeingRenamed();
    if (!workspace || m_renameDialog)
        return;
    auto* field = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* label = Gtk::make_managed<Gtk::Label>(tr("Name"));
    label->set_xalign(0);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(workspace->name);
    // Enter in the entry activates the alert's default.
    entry->set_activates_default(true);
    // The label names the field for assistive technologies too.
    label->set_mnemonic_widget(*entry);
    field->append(*label);
    field->append(*entry);
    m_renameDialog = showMessageDialog(
        this, tr("Rename Workspace"), "",
        { { "cancel", tr("Cancel") }, { "rename", tr("Rename"), DialogResponse::Appearance::suggested } }, "rename",
        "cancel",
        [this, entry](const std::string& response) {
            m_renameDialog = nullptr;
            m_model.finishRenaming(response == "rename" ? std::optional<std::string>(entry->get_text()) : std::nullopt);
        },
        field);
    // Focus goes to the entry so the name can be typed right away.
    entry->grab_focus();
}

} // namespace oskel::ui::gtk
