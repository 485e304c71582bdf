/*
 * Shared widget helpers for the settings and other windows: accessible labels, labels in the house
 * styles, decoding PNG bytes into textures, a non-blocking native file or folder chooser, the
 * instances-folder chooser built on it, and Escape-to-close for windows.
 */
#include "WidgetSupport.hpp"

#include "manager/ui/Localization.hpp"

namespace oskel::ui {

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label)
{
    // The final -1 ends the list of property and value pairs that this call takes.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

Gtk::Label* makeLabel(const std::string& text, std::initializer_list<const char*> styles, bool wrap)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_wrap(wrap);
    // Wrapped labels are held to 44 characters of natural width so long text wraps instead of
    // widening the window.
    if (wrap)
        label->set_max_width_chars(44);
    for (const char* style : styles)
        label->add_css_class(style);
    return label;
}

// Returns an empty RefPtr when the bytes do not decode, as create_from_bytes reports that with a
// Glib::Error.
Glib::RefPtr<Gdk::Texture> textureFromPng(const std::string& png)
{
    try {
        auto bytes = Glib::Bytes::create(png.data(), png.size());
        return Gdk::Texture::create_from_bytes(bytes);
    } catch (const Glib::Error&) {
        return {};
    }
}

void chooseFile(Gtk::Window* parent, ChooserKind kind, const std::string& title, const std::string& acceptLabel,
    const std::filesystem::path& start, std::function<void(std::optional<std::filesystem::path>)> done)
{
    // An application bundle is a folder here, so apps are chosen as folders.
    auto action = kind == ChooserKind::image ? Gtk::FileChooser::Action::OPEN : Gtk::FileChooser::Action::SELECT_FOLDER;
    auto chooser = Gtk::FileChooserNative::create(title, action, acceptLabel, tr("Cancel"));
    if (parent)
        chooser->set_transient_for(*parent);
    chooser->set_modal(true);
    std::error_code error;
    // The error_code form keeps is_directory from throwing; an empty, missing or non-folder start
    // leaves the chooser at its own default folder.
    if (!start.empty() && std::filesystem::is_directory(start, error))
        chooser->set_current_folder(Gio::File::create_for_path(start.string()));
    // Only images get a filter (decodable formats plus .icns); folder and application choices show
    // no filter.
    if (kind == ChooserKind::image) {
        auto filter = Gtk::FileFilter::create();
        filter->set_name(tr("Images"));
        filter->add_pixbuf_formats();
        filter->add_suffix("icns");
        chooser->add_filter(filter);
    }
    // The native chooser lives until it answers.
    auto keep = chooser;
    // The handler holds its own reference to the chooser in keep, so the chooser stays alive after
    // this function returns, until it answers.
    chooser->signal_response().connect([keep, done](int response) {
        std::optional<std::filesystem::path> chosen;
        // Any response other than accept, such as cancel, leaves chosen empty and done still runs,
        // with nothing.
        if (response == Gtk::ResponseType::ACCEPT)
            if (auto file = keep->get_file())
                chosen = file->get_path();
        keep->hide();
        done(chosen);
    });
    chooser->show();
}

void chooseInstancesFolder(
    Gtk::Window* parent, const std::filesystem::path& start, std::function<void(const std::filesystem::path&)> chosen)
{
    // Wraps chooseFile so the caller's callback sees only a picked folder; a cancel calls nothing.
    chooseFile(parent, ChooserKind::folder, tr("Instances Folder"), tr("Choose"), start,
        [chosen](std::optional<std::filesystem::path> folder) {
            if (folder)
                chosen(*folder);
        });
}

void closeOnEscape(Gtk::Window& window)
{
    auto shortcuts = Gtk::ShortcutController::create();
    // Before the focused control: a search field would take Escape to clear
    // itself.
    shortcuts->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The callback closes the captured window and returns true so the key counts as handled; the
    // controller is added to that same window, so the reference stays valid while it can fire.
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
        Gtk::CallbackAction::create([&window](Gtk::Widget&, const Glib::VariantBase&) {
            window.close();
            return true;
        })));
    window.add_controller(shortcuts);
}

} // namespace oskel::ui
