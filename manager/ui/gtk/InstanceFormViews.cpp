/*
 * Builds the widgets of the instance form as four section views, each deriving from FormSection
 * and bound to one InstanceDraftForm. A control's handler writes the user's change straight into
 * the form. The form's changed signal makes each section re-read the draft in refresh, which runs
 * inside refreshNow with updating() raised, so values pushed into widgets are not written back.
 * IconEditorView is nested inside IdentitySectionView and keeps its own connection to the same
 * form. Chooser and clipboard answers arrive later and check a weak pointer to m_alive before
 * touching the form.
 */
#include "InstanceFormViews.hpp"

#include "WidgetSupport.hpp"
#include "manager/icons/IconRenderer.hpp"
#include "manager/ui/InstanceDrafts.hpp"
#include "manager/ui/InstanceFormSections.hpp"
#include "manager/ui/Localization.hpp"
#include "platform/PreferredLanguages.hpp"

#include <cstdio>

namespace oskel::ui {

namespace {

    // A label above its control, the control's accessible name being the label.
    Gtk::Box* labelledRow(const std::string& text, Gtk::Widget& control, Gtk::Orientation orientation)
    {
        // A horizontal row gives the label the spare width, which pushes the control to the right
        // edge. A vertical row stacks the label over the control.
        auto* row = Gtk::make_managed<Gtk::Box>(orientation, orientation == Gtk::Orientation::HORIZONTAL ? 12 : 4);
        auto* label = makeLabel(text, {}, false);
        if (orientation == Gtk::Orientation::HORIZONTAL)
            label->set_hexpand(true);
        row->append(*label);
        row->append(control);
        // Screen readers get the visible label text as the control's name.
        setAccessibleLabel(control, text);
        return row;
    }

    Gtk::DropDown* makeDropDown(const std::vector<std::string>& titles)
    {
        std::vector<Glib::ustring> strings(titles.begin(), titles.end());
        return Gtk::make_managed<Gtk::DropDown>(strings);
    }

    // Titles follow allCases<E> in order, so drop-down index i stands for allCases<E>[i]. Handlers
    // map a selection back the same way.
    template <typename E> std::vector<std::string> titles(std::string (*title)(E))
    {
        std::vector<std::string> result;
        for (auto value : allCases<E>)
            result.push_back(title(value));
        return result;
    }

    void setTextIfDifferent(Gtk::Editable& field, const std::string& text)
    {
        // The text is replaced only when it differs, so a refresh that follows the user's own edit
        // does not rewrite the text being typed.
        if (std::string(field.get_text()) != text)
            field.set_text(text);
    }

    void setTextIfDifferent(Gtk::TextView& view, const std::string& text)
    {
        if (std::string(view.get_buffer()->get_text()) != text)
            view.get_buffer()->set_text(text);
    }

    void setOptionalText(Gtk::Label* label, const std::optional<std::string>& text)
    {
        // An absent text hides the label and leaves its old text in place.
        label->set_visible(text.has_value());
        if (text)
            label->set_text(*text);
    }

    // The swatches take the badge colours the icons are drawn with; the chosen
    // one carries a ring.
    void installSwatchStyles()
    {
        // The static flag adds the provider to the default display once per process, however many
        // icon editors are built.
        static bool installed = false;
        if (installed)
            return;
        installed = true;
        std::string css;
        for (auto color : allCases<BadgeColor>) {
            // The components are scaled from 0–1 to 0–255 and truncated, so 0.5 gives 127 and 1.0
            // gives 255.
            auto rgb = badgeColor(rawValue(color), false);
            char line[160];
            std::snprintf(line, sizeof line,
                ".oskel-swatch-%s { background: rgb(%d,%d,%d); min-width: 24px; min-height: 24px; }\n",
                std::string(rawValue(color)).c_str(), static_cast<int>(rgb.red * 255),
                static_cast<int>(rgb.green * 255), static_cast<int>(rgb.blue * 255));
            css += line;
        }
        // A checked swatch gets an accent-coloured ring drawn outside its circle.
        css += ".oskel-swatch:checked { outline: 3px solid @accent_color; outline-offset: 2px; }\n";
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data(css);
        Gtk::StyleContext::add_provider_for_display(
            Gdk::Display::get_default(), provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }

    std::string userLanguage()
    {
        auto languages = platform::preferredLanguages();
        // With no preferred languages reported, "en" is used to name the offered languages.
        return languages.empty() ? "en" : languages.front();
    }

} // namespace

FormSection::FormSection(InstanceDraftForm& form, const std::string& heading)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6)
    , m_form(form)
{
    // An empty heading adds no heading label; IconEditorView passes one and supplies its own.
    if (!heading.empty())
        append(*makeLabel(heading, { "heading" }, false));
    m_body.add_css_class("card");
    m_body.set_margin_bottom(6);
    auto* padded = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    m_body.set_margin_start(0);
    padded->append(m_body);
    append(*padded);
    m_body.set_spacing(10);
    // The base constructor does not refresh, because refresh is pure virtual here and the derived
    // widgets do not exist yet. Each derived constructor ends with refreshNow instead.
    m_connection = m_form.changed.connect([this] { refreshNow(); });
}

FormSection::~FormSection() = default;

void FormSection::refreshNow()
{
    // Handlers test updating() and skip writing to the form while this flag is up.
    m_updating = true;
    refresh();
    m_updating = false;
}

IconEditorView::IconEditorView(InstanceDraftForm& form)
    : FormSection(form, "")
{
    auto& box = body();
    // Nested inside the identity card, this section drops its own card style and shows its heading
    // inside the body.
    box.remove_css_class("card");
    box.append(*makeLabel(tr("Icon"), { "heading" }, false));

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* choose = Gtk::make_managed<Gtk::Button>(tr("Choose Image\u2026"));
    choose->signal_clicked().connect([this] {
        // The chooser's root window may be null before the view is placed in one.
        chooseFile(dynamic_cast<Gtk::Window*>(get_root()), ChooserKind::image,
            tr("Choose an image, an .icns file, or an app whose icon you want to use."), tr("Use as Icon"), {},
            [this, alive = std::weak_ptr<bool>(m_alive)](std::optional<std::filesystem::path> file) {
                // The answer is ignored when no file comes back or when the section was destroyed
                // while the chooser was open.
                if (file && !alive.expired())
                    m_form.useImageFile(*file);
            });
    });
    m_paste.set_label(tr("Paste Image"));
    m_paste.set_tooltip_text(tr("Use the image on the clipboard"));
    m_paste.signal_clicked().connect([this] { pasteImage(); });
    // Available while the clipboard holds a picture.
    auto clipboard = get_clipboard();
    // The Paste button is sensitive only while the clipboard offers a texture.
    auto offersPicture
        = [this, clipboard] { m_paste.set_sensitive(clipboard->get_formats()->contain_gtype(GDK_TYPE_TEXTURE)); };
    // The clipboard outlives this view: the connection ends with it.
    clipboard->signal_changed().connect(sigc::track_obj(offersPicture, *this));
    // Run once now, because the changed signal fires only on later clipboard changes.
    offersPicture();
    m_useOriginal.set_label(tr("Use Original Icon"));
    m_useOriginal.set_tooltip_text(tr("Go back to the original icon"));
    m_useOriginal.signal_clicked().connect([this] { m_form.useOriginalIcon(); });
    buttons->append(*choose);
    buttons->append(m_paste);
    buttons->append(m_useOriginal);
    box.append(*buttons);

    m_theme = makeDropDown(titles(&iconThemeTitle));
    m_theme->property_selected().signal_changed().connect([this] {
        if (!updating())
            m_form.setTheme(allCases<IconTheme>[m_theme->get_selected()]);
    });
    box.append(*labelledRow(tr("Icon Style"), *m_theme, Gtk::Orientation::HORIZONTAL));
    m_themeCaption = makeLabel("", { "caption", "dim-label" });
    box.append(*m_themeCaption);

    m_shape = makeDropDown(titles(&imageStyleTitle));
    m_shape->property_selected().signal_changed().connect([this] {
        if (!updating())
            m_form.setImageStyle(allCases<IconImageStyle>[m_shape->get_selected()]);
    });
    // The row is kept so refresh can hide the shape choice when there is no custom image.
    m_shapeRow = labelledRow(tr("Shape"), *m_shape, Gtk::Orientation::HORIZONTAL);
    box.append(*m_shapeRow);

    m_badge = makeDropDown(titles(&badgeTitle));
    m_badge->property_selected().signal_changed().connect([this] {
        if (!updating())
            m_form.setBadge(allCases<IconBadge>[m_badge->get_selected()]);
    });
    box.append(*labelledRow(tr("Badge"), *m_badge, Gtk::Orientation::HORIZONTAL));
    // The badge value row has a label and an entry. refresh hides the whole row through the
    // label's parent when the badge takes no value.
    auto* valueRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    m_badgeLabel = makeLabel("", {}, false);
    m_badgeLabel->set_hexpand(true);
    valueRow->append(*m_badgeLabel);
    valueRow->append(m_badgeValue);
    m_badgeValue.signal_changed().connect([this] {
        if (!updating())
            m_form.setBadgeValue(m_badgeValue.get_text());
    });
    box.append(*valueRow);

    box.append(*makeLabel(tr("Color"), {}, false));
    installSwatchStyles();
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(6);
    grid->set_column_spacing(6);
    int index = 0;
    // One toggle per BadgeColor, styled by the class that installSwatchStyles generates from the
    // colour's raw value.
    for (auto color : allCases<BadgeColor>) {
        auto* swatch = Gtk::make_managed<Gtk::ToggleButton>();
        swatch->set_size_request(28, 28);
        swatch->add_css_class("circular");
        swatch->add_css_class("oskel-swatch");
        swatch->add_css_class("oskel-swatch-" + std::string(rawValue(color)));
        swatch->set_tooltip_text(colorTitle(color));
        setAccessibleLabel(*swatch, colorTitle(color));
        swatch->signal_toggled().connect([this, color, swatch] {
            // Turning a swatch on sets the colour. refresh then leaves on only the swatch matching
            // m_form.color().
            if (updating())
                return;
            if (swatch->get_active())
                m_form.setColor(color);
            else
                refreshNow(); // the chosen colour stays chosen
        });
        // Six swatches per row: index 7 goes to column 1, row 1.
        grid->attach(*swatch, index % 6, index / 6);
        m_colors.push_back(swatch);
        ++index;
    }
    box.append(*grid);
    // This first fill shows the draft's current icon settings.
    refreshNow();
}

void IconEditorView::refresh()
{
    const auto& icon = m_form.draft().icon;
    // Use Original Icon appears only while the draft has a custom image.
    m_useOriginal.set_visible(icon.customImage.has_value());
    // Drop-down indices come from the enum's value cast to guint. They match allCases only while
    // allCases lists the values in that order. An absent theme shows as automatic.
    m_theme->set_selected(static_cast<guint>(icon.theme.value_or(IconTheme::automatic)));
    setOptionalText(m_themeCaption, iconStyleCaption(icon));
    // The shape row shows only with a custom image. An absent style shows as rounded.
    m_shapeRow->set_visible(icon.customImage.has_value());
    m_shape->set_selected(static_cast<guint>(icon.customImageStyle.value_or(IconImageStyle::rounded)));
    m_badge->set_selected(static_cast<guint>(icon.badge));
    auto field = badgeField(icon.badge);
    m_badgeLabel->get_parent()->set_visible(field.has_value());
    if (field) {
        m_badgeLabel->set_text(field->label);
        m_badgeValue.set_placeholder_text(field->placeholder);
        // The entry's accessible name follows the badge's field label, which changes with the
        // badge kind.
        setAccessibleLabel(m_badgeValue, field->label);
    }
    setTextIfDifferent(m_badgeValue, icon.badgeValue);
    auto chosen = m_form.color();
    // Swatch i is on only when the chosen colour's value equals i. With no colour chosen, every
    // swatch is off.
    for (std::size_t i = 0; i < m_colors.size(); ++i)
        m_colors[i]->set_active(chosen && static_cast<std::size_t>(*chosen) == i);
}

void IconEditorView::pasteImage()
{
    auto clipboard = get_clipboard();
    // The read is asynchronous, and the callback may run after the section is gone, hence the
    // m_alive check.
    clipboard->read_texture_async(
        [this, clipboard, alive = std::weak_ptr<bool>(m_alive)](Glib::RefPtr<Gio::AsyncResult>& result) {
            if (alive.expired())
                return;
            try {
                // read_texture_finish throws Glib::Error when no picture can be read. The catch
                // below turns that into no change.
                auto texture = clipboard->read_texture_finish(result);
                if (!texture)
                    return;
                // The texture is re-encoded as PNG bytes and copied into a string for PictureData.
                auto bytes = texture->save_to_png_bytes();
                gsize size = 0;
                auto* data = static_cast<const char*>(bytes->get_data(size));
                std::string png(data, size);
                // An image whose corners are transparent keeps its own shape (asIs); any other
                // image gets the rounded style.
                auto style = hasTransparentCorners(png) ? IconImageStyle::asIs : IconImageStyle::rounded;
                m_form.setCustomImage(PictureData { std::move(png), style });
            } catch (const Glib::Error&) {
                // No picture on the clipboard after all: nothing changes.
            }
        });
}

IdentitySectionView::IdentitySectionView(InstanceDraftForm& form)
    : FormSection(form, tr("Name & Icon"))
{
    auto& box = body();
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* wellBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    // The well asks for 96 by 96 pixels, and the picture may shrink below its natural size.
    m_icon.set_size_request(96, 96);
    m_icon.set_can_shrink(true);
    m_well.set_child(m_icon);
    m_well.add_css_class("view");
    wellBox->append(m_well);
    auto* hint = makeLabel(
        tr("Drop an image, an .icns file or an app here to use it as the icon."), { "caption", "dim-label" });
    hint->set_max_width_chars(18);
    wellBox->append(*hint);
    setAccessibleLabel(m_icon, tr("Icon"));
    m_drop = Gtk::DropTarget::create(GDK_TYPE_FILE_LIST, Gdk::DragAction::COPY);
    // The target accepts a file list, a single GFile, or a texture.
    m_drop->set_gtypes({ GDK_TYPE_FILE_LIST, G_TYPE_FILE, GDK_TYPE_TEXTURE });
    m_drop->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) { return dropped(value); }, false);
    m_drop->signal_enter().connect(
        [this](double, double) {
            // The well is highlighted while a drag hovers over it, and the drag is offered as a
            // copy.
            m_well.add_css_class("accent");
            return Gdk::DragAction::COPY;
        },
        false);
    m_drop->signal_leave().connect([this] { m_well.remove_css_class("accent"); });
    m_well.add_controller(m_drop);
    top->append(*wellBox);
    top->append(*Gtk::make_managed<IconEditorView>(form));
    box.append(*top);

    m_name.set_placeholder_text(tr("Instance name"));
    m_name.signal_changed().connect([this] {
        if (!updating())
            m_form.setName(m_name.get_text());
    });
    box.append(*labelledRow(tr("Name"), m_name, Gtk::Orientation::VERTICAL));

    m_original = makeLabel("", {}, false);
    m_original->set_selectable(true);
    m_originalRow = labelledRow(tr("Original App"), *m_original, Gtk::Orientation::HORIZONTAL);
    box.append(*m_originalRow);

    m_address.set_placeholder_text("https://");
    m_address.set_input_purpose(Gtk::InputPurpose::URL);
    m_address.signal_changed().connect([this] {
        if (updating())
            return;
        m_typingAddress = true;
        m_form.setAddressText(std::string(m_address.get_text()));
        m_typingAddress = false;
    });
    m_addressRow = labelledRow(tr("Address"), m_address, Gtk::Orientation::VERTICAL);
    box.append(*m_addressRow);
    refreshNow();
}

bool IdentitySectionView::dropped(const Glib::ValueBase& value)
{
    // The highlight is cleared on drop as well as on leave.
    m_well.remove_css_class("accent");
    const GValue* raw = value.gobj();
    std::optional<std::filesystem::path> file;
    if (G_VALUE_HOLDS(raw, GDK_TYPE_FILE_LIST)) {
        auto* files = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(raw)));
        // Only the first file of a list is used.
        if (files && files->data)
            if (char* path = g_file_get_path(G_FILE(files->data))) {
                file = path;
                g_free(path);
            }
        // Only the list is freed; the files in it belong to the dropped value.
        g_slist_free(files);
    } else if (G_VALUE_HOLDS(raw, G_TYPE_FILE)) {
        // A file with no local path leaves file empty, and the drop is refused below.
        if (char* path = g_file_get_path(G_FILE(g_value_get_object(raw)))) {
            file = path;
            g_free(path);
        }
    } else if (G_VALUE_HOLDS(raw, GDK_TYPE_TEXTURE)) {
        auto* texture = static_cast<GdkTexture*>(g_value_get_object(raw));
        GBytes* bytes = gdk_texture_save_to_png_bytes(texture);
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        std::string png(data, size);
        g_bytes_unref(bytes);
        // A texture is encoded to PNG with the same corner rule as pasting, and the drop is always
        // accepted.
        auto style = hasTransparentCorners(png) ? IconImageStyle::asIs : IconImageStyle::rounded;
        m_form.setCustomImage(PictureData { std::move(png), style });
        return true;
    }
    // A file drop succeeds only when it has a path and the form takes it as an image.
    return file && m_form.useImageFile(*file);
}

void IdentitySectionView::refresh()
{
    const auto& draft = m_form.draft();
    // A 192-pixel preview is drawn for the 96-pixel well. If rendering or decoding fails, the
    // previous picture stays.
    if (auto png = iconPreviewPng(draft, 192))
        if (auto texture = textureFromPng(*png))
            m_icon.set_paintable(texture);
    setTextIfDifferent(m_name, draft.name);
    // Web instances show the address and hide the original app; all other kinds show the original
    // app and hide the address.
    bool web = draft.kind == InstanceKind::web;
    m_originalRow->set_visible(!web);
    m_original->set_text(draft.targetName.value_or(""));
    m_addressRow->set_visible(web);
    // The field is the source while the user types: an address that does not
    // parse leaves the draft without one but keeps what was typed.
    if (web && !m_typingAddress)
        setTextIfDifferent(m_address, m_form.addressText());
}

BehaviorSectionView::BehaviorSectionView(InstanceDraftForm& form, const CompatibilityDatabase& compatibility)
    : FormSection(form, tr("Behavior"))
    , m_compatibility(compatibility)
{
    auto& box = body();
    box.append(*makeLabel(tr("Data"), { "heading" }, false));
    m_compatibilityNote = makeLabel("", { "dim-label" });
    box.append(*m_compatibilityNote);
    m_dataNote = makeLabel("", { "caption" });
    box.append(*m_dataNote);
    m_folderRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto* folderLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    m_folder = makeLabel("", {}, false);
    m_folder->set_selectable(true);
    m_folder->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_folder->set_hexpand(true);
    auto* reset = Gtk::make_managed<Gtk::Button>(tr("Reset"));
    reset->set_tooltip_text(tr("Use the default data folder for this instance"));
    // Reset hands the data folder back to the form's default for this instance.
    reset->signal_clicked().connect([this] { m_form.resetDataFolder(); });
    folderLine->append(*makeLabel(tr("Data Folder"), {}, false));
    folderLine->append(*m_folder);
    folderLine->append(*reset);
    m_folderRow->append(*folderLine);
    m_folderCaption = makeLabel("", { "caption", "dim-label" });
    m_folderRow->append(*m_folderCaption);
    box.append(*m_folderRow);

    box.append(*makeLabel(tr("Language & Appearance"), { "heading" }, false));
    // Entry 0 is the system language, and entry i is offeredLanguages()[i - 1].
    std::vector<std::string> languages { tr("System Language") };
    auto user = userLanguage();
    for (const auto& code : offeredLanguages())
        languages.push_back(languageDisplayName(code, user));
    m_language = makeDropDown(languages);
    m_language->set_enable_search(true);
    m_language->property_selected().signal_changed().connect([this] {
        if (updating())
            return;
        auto selected = m_language->get_selected();
        // Index 0 clears the language. Index 3 sets offeredLanguages()[2].
        m_form.setLanguage(selected == 0 ? std::nullopt : std::optional(offeredLanguages().at(selected - 1)));
    });
    m_languageRow = labelledRow(tr("Language"), *m_language, Gtk::Orientation::HORIZONTAL);
    box.append(*m_languageRow);
    m_appearance = makeDropDown(titles(&appearanceTitle));
    m_appearance->property_selected().signal_changed().connect([this] {
        if (!updating())
            m_form.setAppearance(allCases<AppearanceOverride>[m_appearance->get_selected()]);
    });
    box.append(*labelledRow(tr("Appearance"), *m_appearance, Gtk::Orientation::HORIZONTAL));
    m_appearanceNote = makeLabel("", { "caption", "dim-label" });
    box.append(*m_appearanceNote);
    m_dock.set_valign(Gtk::Align::CENTER);
    m_dock.property_active().signal_changed().connect([this] {
        if (!updating())
            m_form.setOwnDockIcon(m_dock.get_active());
    });
    m_dockRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    m_dockRow->append(*labelledRow(tr("Own Dock icon and name"), m_dock, Gtk::Orientation::HORIZONTAL));
    m_dockRow->append(*makeLabel(tr("When on, the running app shows this instance\u2019s icon and name in the Dock and "
                                    "menu bar, and keeps its own preferences. Turn off only if the app misbehaves."),
        { "caption", "dim-label" }));
    box.append(*m_dockRow);
    m_dockCaption = makeLabel("", { "caption", "dim-label" });
    box.append(*m_dockCaption);
    refreshNow();
}

void BehaviorSectionView::refresh()
{
    const auto& draft = m_form.draft();
    // dataGroup works out, from the draft and the compatibility database, which notes show and
    // whether the folder row is visible.
    auto data = dataGroup(draft, m_compatibility);
    setOptionalText(m_compatibilityNote, data.compatibilityNote);
    setOptionalText(m_dataNote, data.note);
    m_folderRow->set_visible(data.showsDataFolder);
    // With no data path the folder label is emptied.
    m_folder->set_text(draft.dataPath.value_or(""));
    setOptionalText(m_folderCaption, data.dataFolderCaption);
    auto look = appearanceGroup(draft);
    m_languageRow->set_visible(look.showsLanguage);
    const auto& languages = offeredLanguages();
    // This reverses the drop-down mapping: a language at position 2 selects entry 3, while no
    // language, or one not offered, selects entry 0.
    auto found = draft.language ? std::find(languages.begin(), languages.end(), *draft.language) : languages.end();
    m_language->set_selected(found == languages.end() ? 0 : static_cast<guint>(found - languages.begin() + 1));
    m_appearance->set_selected(static_cast<guint>(draft.appearance));
    setOptionalText(m_appearanceNote, look.note);
    // The Dock row's visibility comes from appearanceGroup, but the switch always takes the form's
    // current value.
    m_dockRow->set_visible(look.showsOwnDockIconToggle);
    m_dock.set_active(m_form.ownDockIcon());
    setOptionalText(m_dockCaption, look.dockCaption);
}

AdvancedSectionView::AdvancedSectionView(InstanceDraftForm& form)
    : FormSection(form, tr("Advanced"))
{
    m_form.showAdvanced();
    auto& box = body();
    m_homeGroup.set_label(tr("Shared with Your Home Folder"));
    setAccessibleLabel(m_homeGroup, tr("Shared with Your Home Folder"));
    auto* items = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    // Each default home-link item gets a check button, kept with its name so refresh can read the
    // form for it.
    for (const auto& item : defaultHomeLinks()) {
        auto* check = Gtk::make_managed<Gtk::CheckButton>(item);
        check->signal_toggled().connect([this, item, check] {
            if (!updating())
                m_form.setSharesHomeItem(item, check->get_active());
        });
        items->append(*check);
        m_homeItems.emplace_back(item, check);
    }
    items->append(*makeLabel(
        tr("These items stay linked to your real home folder inside this instance."), { "caption", "dim-label" }));
    m_homeGroup.set_child(*items);
    box.append(m_homeGroup);

    // Both text areas are built alike: monospace, at least 64 pixels tall, framed, labelled, and
    // captioned.
    for (auto [view, title, caption] :
        { std::tuple { &m_arguments, tr("Extra Arguments"), tr("One argument per line.") },
            std::tuple { &m_environment, tr("Environment Variables"),
                tr("One per line, as NAME=value. For example HTTPS_PROXY=http://127.0.0.1:8080") } }) {
        view->set_monospace(true);
        view->set_size_request(-1, 64);
        // Wrapping at characters keeps long unbroken values, such as paths or URLs, visible.
        view->set_wrap_mode(Gtk::WrapMode::CHAR);
        auto* frame = Gtk::make_managed<Gtk::Frame>();
        frame->set_child(*view);
        auto* row = labelledRow(title, *frame, Gtk::Orientation::VERTICAL);
        setAccessibleLabel(*view, title);
        row->append(*makeLabel(caption, { "caption", "dim-label" }));
        box.append(*row);
    }
    // Each change writes the whole buffer text to the form, which turns it into arguments.
    m_arguments.get_buffer()->signal_changed().connect([this] {
        if (!updating())
            m_form.setArgumentsText(m_arguments.get_buffer()->get_text());
    });
    // The environment text goes to the form in the same way, on every change.
    m_environment.get_buffer()->signal_changed().connect([this] {
        if (!updating())
            m_form.setEnvironmentText(m_environment.get_buffer()->get_text());
    });
    refreshNow();
}

void AdvancedSectionView::refresh()
{
    // The home-folder group can be hidden by the draft, but its checks are still brought up to
    // date.
    m_homeGroup.set_visible(showsHomeFolderGroup(m_form.draft()));
    for (auto& [item, check] : m_homeItems)
        check->set_active(m_form.sharesHomeItem(item));
    // The text areas are rewritten only when the form's text differs, so typing is not disturbed.
    setTextIfDifferent(m_arguments, m_form.argumentsText());
    setTextIfDifferent(m_environment, m_form.environmentText());
}

} // namespace oskel::ui
