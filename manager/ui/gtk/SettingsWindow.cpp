/*
 * Builds a settings window of three card sections over a SettingsModel made from the
 * InstanceStore: the instances folder with a Change button, the instance count and launcher
 * version with a rebuild button, and a privacy text. The labels and button that depend on state
 * are kept as members and rewritten by refresh, which runs once at construction and again each
 * time the model's changed signal fires. present creates the window with new and hands it to
 * presentOwned, which deletes it on an idle callback once the window is hidden.
 */
#include "SettingsWindow.hpp"

#include "WidgetSupport.hpp"
#include "manager/ui/Localization.hpp"

namespace oskel::ui {

namespace {

    // Adds the heading label only when the text is non-empty, then a "card" box, and returns the
    // inner box so the caller's widgets sit inside its 12-pixel margin rather than on the card's
    // edge.
    Gtk::Box* section(Gtk::Box& root, const std::string& heading)
    {
        if (!heading.empty())
            root.append(*makeLabel(heading, { "heading" }, false));
        auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        body->add_css_class("card");
        auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        inner->set_margin(12);
        body->append(*inner);
        root.append(*body);
        return inner;
    }

    // The title label expands to take the free width, pushing the value to the row's right end;
    // the value starts empty and is selectable so it can be copied, and the returned label is the
    // caller's to fill.
    Gtk::Label* valueRow(Gtk::Box& box, const std::string& title)
    {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* label = makeLabel(title, {}, false);
        label->set_hexpand(true);
        auto* value = makeLabel("", { "dim-label" }, false);
        value->set_selectable(true);
        row->append(*label);
        row->append(*value);
        box.append(*row);
        return value;
    }

} // namespace

SettingsWindow::SettingsWindow(Gtk::Window* parent, InstanceStore& store)
    : m_model(store)
{
    if (parent)
        set_transient_for(*parent);
    // With hide-on-close, closing hides the window instead of destroying it, which fires the hide
    // signal presentOwned relies on to delete it.
    set_hide_on_close(true);
    set_title(tr("Settings"));
    set_default_size(480, -1);

    auto* root = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    root->set_margin(20);

    auto* folder = section(*root, tr("Instances Folder"));
    auto* folderLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    m_folder = makeLabel("", { "dim-label" }, false);
    m_folder->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_folder->set_hexpand(true);
    auto* change = Gtk::make_managed<Gtk::Button>(tr("Change\u2026"));
    // The chooser answers asynchronously; changeFolder runs only when a folder was picked, never
    // on cancel, and this handler does not touch the folder label itself.
    change->signal_clicked().connect([this] {
        chooseInstancesFolder(this, m_model.startingFolder(),
            [this](const std::filesystem::path& folder) { m_model.changeFolder(folder); });
    });
    folderLine->append(*m_folder);
    folderLine->append(*change);
    folder->append(*folderLine);
    folder->append(*makeLabel(
        tr("New instances are saved here. Existing instances stay where they are."), { "caption", "dim-label" }));

    auto* instances = section(*root, "");
    m_count = valueRow(*instances, tr("Instances"));
    // Set once here rather than in refresh, so later changes to the model's version text would not
    // show.
    valueRow(*instances, tr("Launcher Version"))->set_text(m_model.launcherVersion());
    m_rebuild.set_label(tr("Rebuild All Instances"));
    m_rebuild.set_halign(Gtk::Align::START);
    // The result of rebuildAll is discarded; whether the button can be pressed is decided only by
    // canRebuildAll in refresh.
    m_rebuild.signal_clicked().connect([this] { (void)m_model.rebuildAll(); });
    instances->append(m_rebuild);
    instances->append(*makeLabel(tr("Regenerates every instance app with the current launcher, icons and settings. "
                                    "Data folders are not touched."),
        { "caption", "dim-label" }));

    auto* privacy = section(*root, tr("Privacy"));
    privacy->append(*makeLabel(tr("Oskel collects no personal data: no accounts, no analytics and no crash reports. "
                                  "It connects to a website only when you create a web instance for it, to fetch "
                                  "the site\u2019s name and icon.")));
    set_child(*root);

    closeOnEscape(*this);

    // The connection is kept in a member for the window's lifetime; the first refresh fills the
    // labels before any change arrives.
    m_connection = m_model.changed.connect([this] { refresh(); });
    refresh();
}

SettingsWindow::~SettingsWindow() = default;

SettingsWindow* SettingsWindow::present(Gtk::Window* parent, InstanceStore& store)
{
    return presentOwned(new SettingsWindow(parent, store));
}

void SettingsWindow::refresh()
{
    m_folder->set_text(m_model.folderText());
    m_count->set_text(m_model.instanceCount());
    m_rebuild.set_sensitive(m_model.canRebuildAll());
}

} // namespace oskel::ui
