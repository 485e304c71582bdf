/*
 * Runs the three-step dialog that creates an app or web instance. Step 0 picks an app or takes a
 * website address, step 1 shows the identity form, and step 2 shows the behaviour and advanced
 * forms. The sheet holds a NewInstanceModel and redraws on each of its changed signals: refresh
 * updates the header, note and buttons, and it rebuilds the step's widgets through showStep only
 * when the step, form or kind has changed. The current step's widgets are reached through raw
 * pointers that showStep resets, and m_updating keeps the sheet's own writes to them from going
 * back to the model.
 */
#include "NewInstanceSheet.hpp"

#include "WidgetSupport.hpp"
#include "manager/ui/Localization.hpp"
#include "manager/ui/gtk/InstanceFormViews.hpp"

namespace oskel::ui {

namespace {

    // Takes the local path of the first file in a dropped file list, or of a single dropped file;
    // it returns nothing when there is no file or the file has no local path.
    std::optional<std::filesystem::path> droppedPath(const Glib::ValueBase& value)
    {
        const GValue* raw = value.gobj();
        std::optional<std::filesystem::path> path;
        GFile* file = nullptr;
        GSList* files = nullptr;
        if (G_VALUE_HOLDS(raw, GDK_TYPE_FILE_LIST)) {
            // The returned list belongs to the caller but its files do not, so only the list is
            // freed below.
            files = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(raw)));
            if (files)
                file = G_FILE(files->data);
        } else if (G_VALUE_HOLDS(raw, G_TYPE_FILE))
            file = G_FILE(g_value_get_object(raw));
        if (file)
            if (char* text = g_file_get_path(file)) {
                path = text;
                g_free(text);
            }
        // g_slist_free accepts null, so the single-file case needs no separate check.
        g_slist_free(files);
        return path;
    }

} // namespace

// Builds the header with its step marks, the web-version note, the step holder, the error row and
// the footer, then subscribes to the model and draws the first state. App sheets start loading the
// app list at once.
NewInstanceSheet::NewInstanceSheet(
    Gtk::Window* parent, UiServices& services, InstanceKind kind, NewInstanceModel::OnCreate onCreate)
    : m_services(services)
    , m_model(services, kind, std::move(onCreate))
{
    if (parent)
        set_transient_for(*parent);
    set_modal(true);
    set_default_size(560, 640);
    // Closing hides the window instead of destroying it.
    set_hide_on_close(true);

    m_root.set_margin(20);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    m_symbol.set_pixel_size(40);
    header->append(m_symbol);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    m_title.add_css_class("title-2");
    m_title.set_xalign(0);
    m_stepLine.add_css_class("caption");
    m_stepLine.add_css_class("dim-label");
    m_stepLine.set_xalign(0);
    m_subtitle.set_xalign(0);
    m_subtitle.set_wrap(true);
    titles->append(m_title);
    titles->append(m_stepLine);
    titles->append(m_subtitle);
    titles->set_hexpand(true);
    header->append(*titles);
    auto* marks = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    // One mark per step; refresh dims the marks after the current step and highlights the current
    // one.
    for (auto& mark : m_stepMarks) {
        mark.set_text("\u25CF");
        marks->append(mark);
    }
    marks->set_valign(Gtk::Align::START);
    header->append(*marks);
    m_root.append(*header);

    auto* noteSymbol = Gtk::make_managed<Gtk::Image>();
    noteSymbol->set_from_icon_name("system-users-symbolic");
    noteSymbol->add_css_class("warning");
    m_noteText.set_wrap(true);
    m_noteText.set_xalign(0);
    m_noteText.set_hexpand(true);
    m_useWebVersion.set_label(tr("Use Web Version"));
    // Switches to the web address the model offers as an alternative; if it no longer offers one,
    // nothing happens.
    m_useWebVersion.signal_clicked().connect([this] {
        if (auto alternative = m_model.webAlternative())
            m_model.useWebVersion(alternative->webAddress);
    });
    m_note.append(*noteSymbol);
    m_note.append(m_noteText);
    m_note.append(m_useWebVersion);
    m_root.append(m_note);

    m_stepHolder.set_vexpand(true);
    m_root.append(m_stepHolder);

    auto* errorSymbol = Gtk::make_managed<Gtk::Image>();
    errorSymbol->set_from_icon_name("dialog-warning-symbolic");
    errorSymbol->add_css_class("warning");
    m_errorText.set_wrap(true);
    m_errorText.set_xalign(0);
    m_errorText.add_css_class("warning");
    m_errorRow.append(*errorSymbol);
    m_errorRow.append(m_errorText);
    m_root.append(m_errorRow);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_cancel.set_label(tr("Cancel"));
    m_cancel.signal_clicked().connect([this] { close(); });
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    m_back.set_label(tr("Back"));
    m_back.signal_clicked().connect([this] { m_model.goBack(); });
    m_continue.add_css_class("suggested-action");
    // On step 2 Continue creates the instance; on earlier steps it advances through the model.
    m_continue.signal_clicked().connect([this] {
        if (m_model.step() == 2)
            create();
        else
            m_model.continueStep();
    });
    footer->append(m_cancel);
    footer->append(*spacer);
    footer->append(m_back);
    footer->append(m_continue);
    m_root.append(*footer);
    set_child(m_root);
    // Enter in a control that activates the default presses Continue.
    set_default_widget(m_continue);

    closeOnEscape(*this);

    // Every model change redraws the sheet.
    m_connection = m_model.changed.connect([this] { refresh(); });
    if (kind == InstanceKind::app)
        m_model.loadApps();
    refresh();
}

NewInstanceSheet::~NewInstanceSheet() = default;

NewInstanceSheet* NewInstanceSheet::present(
    Gtk::Window* parent, UiServices& services, InstanceKind kind, NewInstanceModel::OnCreate onCreate)
{
    return presentOwned(new NewInstanceSheet(parent, services, kind, std::move(onCreate)));
}

void NewInstanceSheet::refresh()
{
    // Once the model reports itself finished, nothing else is redrawn.
    if (m_model.finished()) {
        // Closed from the main loop: the model is still in its own call.
        Glib::signal_idle().connect_once([this] { close(); });
        return;
    }
    bool app = m_model.kind() == InstanceKind::app;
    set_title(m_model.title());
    m_symbol.set_from_icon_name(app ? "application-x-executable-symbolic" : "web-browser-symbolic");
    m_title.set_text(m_model.title());
    m_stepLine.set_text(m_model.stepLine());
    m_subtitle.set_text(m_model.subtitle());
    // Marks up to the current step are fully opaque and later ones are at 0.3. For example, on
    // step 1 marks 0 and 1 show fully, mark 2 is dimmed, and only mark 1 carries the accent class.
    for (int i = 0; i < 3; ++i) {
        m_stepMarks[i].set_opacity(i <= m_model.step() ? 1.0 : 0.3);
        if (i == m_model.step())
            m_stepMarks[i].add_css_class("accent");
        else
            m_stepMarks[i].remove_css_class("accent");
    }
    // On step 0 the web-version note stays hidden even when the model has an alternative.
    auto alternative = m_model.step() >= 1 ? m_model.webAlternative() : std::nullopt;
    m_note.set_visible(alternative.has_value());
    if (alternative)
        m_noteText.set_text(alternative->text);
    m_errorRow.set_visible(m_model.errorMessage().has_value());
    m_errorText.set_text(m_model.errorMessage().value_or(""));
    m_back.set_visible(m_model.showsBack());
    m_continue.set_label(m_model.continueTitle());
    m_continue.set_sensitive(m_model.canContinue());

    // Rebuilding only on these changes keeps the focus and typed text of the current step's
    // widgets across ordinary updates.
    if (m_shownStep != m_model.step() || m_shownForm != m_model.form() || m_shownKind != m_model.kind())
        showStep();
    if (m_model.step() == 0) {
        if (app)
            refreshAppList();
        else if (m_fetchRow) {
            m_fetchRow->set_visible(m_model.fetching());
            // The entry is written only when it differs from the model, with m_updating set so its
            // changed handler does not send the text straight back.
            if (std::string(m_urlEntry->get_text()) != m_model.urlText()) {
                m_updating = true;
                m_urlEntry->set_text(m_model.urlText());
                m_updating = false;
            }
        }
    }
}

void NewInstanceSheet::showStep()
{
    m_shownStep = m_model.step();
    m_shownForm = m_model.form();
    m_shownKind = m_model.kind();
    m_search = nullptr;
    m_appList = nullptr;
    m_appSpinner = nullptr;
    m_urlEntry = nullptr;
    m_fetchRow = nullptr;
    // As a size_t, -1 is the largest value, which no list size matches, so the next refreshAppList
    // rebuilds its rows.
    m_listedApps = static_cast<std::size_t>(-1);
    // The focus leaves the old step before it goes, so that no scrolled
    // view is left tracking a control that no longer exists.
    if (m_continue.get_sensitive())
        m_continue.grab_focus();
    else
        m_cancel.grab_focus();
    // Removing the old content destroys its managed widgets, which is why every pointer to them
    // was cleared above.
    while (auto* child = m_stepHolder.get_first_child())
        m_stepHolder.remove(*child);
    Gtk::Widget* content = nullptr;
    // Step 0 shows the chooser for the kind. Steps 1 and 2 need a form, and without one the holder
    // stays empty.
    if (m_shownStep == 0)
        content = m_shownKind == InstanceKind::app ? makeAppStep() : makeWebStep();
    else if (auto* form = m_model.form()) {
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_vexpand(true);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
        if (m_shownStep == 1)
            box->append(*Gtk::make_managed<IdentitySectionView>(*form));
        else {
            box->append(*Gtk::make_managed<BehaviorSectionView>(*form, m_services.compatibility));
            box->append(*Gtk::make_managed<AdvancedSectionView>(*form));
        }
        scroller->set_child(*box);
        content = scroller;
    }
    if (content)
        m_stepHolder.append(*content);
}

Gtk::Widget* NewInstanceSheet::makeAppStep()
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    m_search = Gtk::make_managed<Gtk::SearchEntry>();
    // gtkmm's setter treats the field as a plain entry, which it is not.
    g_object_set(G_OBJECT(m_search->gobj()), "placeholder-text", tr("Search Apps"), nullptr);
    setAccessibleLabel(*m_search, tr("Search Apps"));
    // Starts from the model's search text, so coming back to this step keeps what was typed.
    m_search->set_text(m_model.appSearch());
    m_search->signal_search_changed().connect([this] {
        if (!m_updating)
            m_model.setAppSearch(m_search->get_text());
    });
    m_search->signal_activate().connect([this] { m_model.submitSearch(); });
    // Once shown; only while this step still shows.
    Glib::signal_idle().connect_once([this, search = m_search] {
        if (m_search == search)
            search->grab_focus();
    });
    box->append(*m_search);

    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_vexpand(true);
    m_appList = Gtk::make_managed<Gtk::ListBox>();
    m_appList->add_css_class("boxed-list");
    setAccessibleLabel(*m_appList, tr("Apps"));
    // Each row carries its app's path as its widget name, which is how a selected row maps back to
    // an app.
    m_appList->signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
        if (!m_updating && row)
            m_model.selectApp(row->get_name().raw());
    });
    m_appList->signal_row_activated().connect(
        [this](Gtk::ListBoxRow* row) { m_model.activateApp(row->get_name().raw()); });
    scroller->set_child(*m_appList);
    overlay->set_child(*scroller);
    m_appSpinner = Gtk::make_managed<Gtk::Spinner>();
    m_appSpinner->set_size_request(32, 32);
    m_appSpinner->set_halign(Gtk::Align::CENTER);
    m_appSpinner->set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(*m_appSpinner, tr("Loading Apps"));
    overlay->add_overlay(*m_appSpinner);
    box->append(*overlay);

    // An app dropped from the file manager is chosen as with the button.
    auto drop = Gtk::DropTarget::create(GDK_TYPE_FILE_LIST, Gdk::DragAction::COPY);
    drop->set_gtypes({ GDK_TYPE_FILE_LIST, G_TYPE_FILE });
    drop->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) {
            auto path = droppedPath(value);
            if (path)
                m_model.chooseApp(*path);
            // Returning false refuses a drop that had no local path.
            return path.has_value();
        },
        false);
    box->add_controller(drop);

    auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* other = Gtk::make_managed<Gtk::Button>(tr("Choose Other App\u2026"));
    other->signal_clicked().connect([this] {
        chooseFile(this, ChooserKind::application, tr("Choose Other App\u2026"), tr("Choose"), "/Applications",
            [this](std::optional<std::filesystem::path> app) {
                if (app)
                    m_model.chooseApp(*app);
            });
    });
    auto* hint = makeLabel(tr("Tip: you can also drop an app from Finder here."), { "caption", "dim-label" });
    hint->set_hexpand(true);
    bottom->append(*hint);
    bottom->append(*other);
    box->append(*bottom);
    return box;
}

// Rebuilds the rows only when the filtered count, the search text or the full app count differs
// from what was last listed. It then reselects the model's chosen app by comparing row names with
// its path.
void NewInstanceSheet::refreshAppList()
{
    if (!m_appList)
        return;
    m_appSpinner->set_visible(m_model.loadingApps());
    m_appSpinner->set_spinning(m_model.loadingApps());
    auto apps = m_model.filteredApps();
    // The flag covers both the rebuild and the reselection, whose row-selected signals would
    // otherwise reach the model as user choices.
    m_updating = true;
    if (apps.size() != m_listedApps || m_model.appSearch() != m_listedSearch || m_model.apps().size() != m_listedApps) {
        while (auto* row = m_appList->get_row_at_index(0))
            m_appList->remove(*row);
        for (const auto& app : apps) {
            auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
            row->set_name(app.url.string());
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
            line->set_margin(6);
            auto* name = makeLabel(app.name, {}, false);
            name->set_hexpand(true);
            line->append(*name);
            line->append(*makeLabel(app.version, { "dim-label", "caption" }, false));
            row->set_child(*line);
            setAccessibleLabel(*row, app.name);
            m_appList->append(*row);
        }
        m_listedApps = apps.size();
        m_listedSearch = m_model.appSearch();
    }
    // Selects each row whose name equals the chosen app's path; with no chosen app nothing is
    // selected.
    for (int i = 0; auto* row = m_appList->get_row_at_index(i); ++i)
        if (m_model.selectedApp() && row->get_name().raw() == m_model.selectedApp()->string())
            m_appList->select_row(*row);
    m_updating = false;
}

// Builds the address entry and the fetching row. The entry's text goes to the model on every
// change, and Enter continues only when the model allows it.
Gtk::Widget* NewInstanceSheet::makeWebStep()
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    box->append(*makeLabel(tr("The web instance opens this site in its own window with separate cookies and sign-ins, "
                              "so you can use another account than in your browser."),
        { "dim-label" }));
    auto* label = makeLabel(tr("Website Address"), { "heading" }, false);
    m_urlEntry = Gtk::make_managed<Gtk::Entry>();
    m_urlEntry->set_placeholder_text("https://www.example.com");
    m_urlEntry->set_input_purpose(Gtk::InputPurpose::URL);
    m_urlEntry->set_text(m_model.urlText());
    setAccessibleLabel(*m_urlEntry, tr("Website Address"));
    m_urlEntry->signal_changed().connect([this] {
        if (!m_updating)
            m_model.setUrlText(m_urlEntry->get_text());
    });
    m_urlEntry->signal_activate().connect([this] {
        if (m_model.canContinue())
            m_model.continueStep();
    });
    box->append(*label);
    box->append(*m_urlEntry);
    // Its visibility follows the model's fetching state in refresh.
    m_fetchRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_spinning(true);
    m_fetchRow->append(*spinner);
    m_fetchRow->append(*makeLabel(tr("Getting the site\u2019s name and icon\u2026"), { "dim-label" }, false));
    box->append(*m_fetchRow);
    // Same idle focus rule as the app search: it is skipped if the step has since been rebuilt.
    Glib::signal_idle().connect_once([this, entry = m_urlEntry] {
        if (m_urlEntry == entry)
            entry->grab_focus();
    });
    return box;
}

// Tries to create the instance; any result other than needsOutputFolder needs nothing more from
// the sheet here.
void NewInstanceSheet::create()
{
    if (m_model.create() != NewInstanceModel::CreateResult::needsOutputFolder)
        return;
    // No folder for instances yet: ask for one; a declined choice keeps the
    // sheet as it is.
    chooseInstancesFolder(
        this, m_services.store.outputFolder.startingFolder(), [this](const std::filesystem::path& folder) {
            // The chosen folder is stored in the model and creation is tried again.
            m_model.useOutputFolder(folder);
            m_model.create();
        });
}

} // namespace oskel::ui
