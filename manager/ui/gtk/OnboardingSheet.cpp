/*
 * Builds the first-run window: a fixed-width modal column with the application icon, a title, four
 * feature rows, a card showing the instances folder, and a Get Started button. All state lives in
 * the OnboardingModel, and the window only reads it in refresh. refresh runs once at the end of
 * the constructor and again on every change signal. Choosing a folder goes through the model, and
 * Get Started closes the window only when the model accepts it.
 */
#include "OnboardingSheet.hpp"

#include "WidgetSupport.hpp"
#include "manager/ui/Localization.hpp"

namespace oskel::ui {

namespace {

    // Lays out one feature row: a 28-pixel icon and, beside it, a heading over dimmed body text.
    // The icon is pinned to the top so it stays level with the heading when the body text wraps.
    // The row is managed, so the box it is appended to owns it.
    Gtk::Widget* feature(const char* symbolName, const std::string& title, const std::string& text)
    {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
        auto* symbol = Gtk::make_managed<Gtk::Image>();
        symbol->set_from_icon_name(symbolName);
        symbol->set_pixel_size(28);
        symbol->set_valign(Gtk::Align::START);
        symbol->add_css_class("accent");
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        texts->append(*makeLabel(title, { "heading" }, false));
        texts->append(*makeLabel(text, { "dim-label" }));
        row->append(*symbol);
        row->append(*texts);
        return row;
    }

} // namespace

OnboardingSheet::OnboardingSheet(Gtk::Window* parent, InstanceStore& store, platform::UserDefaults& defaults)
    : m_model(store, defaults)
{
    // A null parent is accepted; the sheet then has no window it stays above.
    if (parent)
        set_transient_for(*parent);
    set_modal(true);
    // Closing hides the window instead of destroying it, and the close() after Get Started goes
    // the same way.
    set_hide_on_close(true);
    set_title(tr("Welcome to Oskel"));
    // The width is fixed at 520; -1 leaves the height to the content.
    set_default_size(520, -1);
    set_resizable(false);

    auto* root = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    root->set_margin(28);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    // The installed application's icon; a generic one where it is not installed.
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    icon->set_from_icon_name(theme->has_icon("com.norvane.oskel") ? "com.norvane.oskel" : "application-x-executable");
    icon->set_pixel_size(72);
    setAccessibleLabel(*icon, "Oskel");
    root->append(*icon);
    auto* title = makeLabel(tr("Welcome to Oskel"), { "title-1" }, false);
    title->set_xalign(0.5);
    root->append(*title);
    auto* subtitle = makeLabel(tr("Your apps, side by side with themselves."), { "dim-label" }, false);
    subtitle->set_xalign(0.5);
    root->append(*subtitle);

    root->append(*feature("edit-copy-symbolic", tr("Nothing is copied"),
        tr("Each instance is a tiny launcher that starts the app you already have. The original stays untouched, "
           "keeps its signature and updates itself as usual.")));
    root->append(*feature("system-users-symbolic", tr("Separate accounts and data"),
        tr("Instances keep their own sign-ins, settings and files where the app allows it. Oskel tells you honestly "
           "when an app can\u2019t keep data apart.")));
    root->append(*feature("preferences-desktop-locale-symbolic", tr("Your language, your look"),
        tr("Run the same app in Arabic in one instance and English in another, in Light or Dark mode.")));
    root->append(*feature("security-high-symbolic", tr("Private by design"),
        tr("No accounts, no tracking, no analytics. Oskel only goes online to fetch a website\u2019s icon when you "
           "create a web instance.")));

    auto* folderBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    folderBox->add_css_class("card");
    auto* folderSymbol = Gtk::make_managed<Gtk::Image>();
    folderSymbol->set_from_icon_name("folder-symbolic");
    folderSymbol->set_pixel_size(24);
    folderSymbol->set_margin(10);
    auto* folderTexts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    folderTexts->set_hexpand(true);
    folderTexts->set_margin(10);
    folderTexts->append(*makeLabel(tr("Instances Folder"), { "heading" }, false));
    // The label starts empty, and the first refresh fills it. Middle ellipsizing keeps both ends
    // of a long path visible.
    m_folder = makeLabel("", {}, false);
    m_folder->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    folderTexts->append(*m_folder);
    auto* choose = Gtk::make_managed<Gtk::Button>(tr("Choose Folder\u2026"));
    choose->set_valign(Gtk::Align::CENTER);
    choose->set_margin(10);
    // When the chooser hands back a folder, the model takes it. The model's change signal then
    // updates the label and the button through refresh.
    choose->signal_clicked().connect([this] {
        chooseInstancesFolder(this, m_model.startingFolder(), [this](const std::filesystem::path& folder) {
            m_model.useFolder(folder);
            // Enter now goes to Get Started, not back to the folder button.
            m_getStarted.grab_focus();
        });
    });
    folderBox->append(*folderSymbol);
    folderBox->append(*folderTexts);
    folderBox->append(*choose);
    root->append(*folderBox);

    m_getStarted.set_label(tr("Get Started"));
    m_getStarted.add_css_class("suggested-action");
    m_getStarted.add_css_class("pill");
    m_getStarted.set_size_request(160, -1);
    m_getStarted.set_halign(Gtk::Align::CENTER);
    m_getStarted.signal_clicked().connect([this] {
        // When getStarted() returns false, the sheet stays open.
        if (m_model.getStarted())
            close();
    });
    root->append(m_getStarted);
    set_child(*root);
    set_default_widget(m_getStarted);

    // The connection is kept in a member so the handler stays attached while the sheet lives. The
    // direct refresh() fills the widgets before any change has fired.
    m_connection = m_model.changed.connect([this] { refresh(); });
    refresh();
}

OnboardingSheet::~OnboardingSheet() = default;

OnboardingSheet* OnboardingSheet::present(Gtk::Window* parent, InstanceStore& store, platform::UserDefaults& defaults)
{
    // The sheet is allocated with new and handed to presentOwned, whose result is returned.
    return presentOwned(new OnboardingSheet(parent, store, defaults));
}

void OnboardingSheet::refresh()
{
    m_folder->set_text(m_model.folderText());
    // The label is dimmed exactly while the model has no folder.
    if (m_model.hasFolder())
        m_folder->remove_css_class("dim-label");
    else
        m_folder->add_css_class("dim-label");
    m_getStarted.set_sensitive(m_model.canGetStarted());
}

} // namespace oskel::ui
