/*
 * Shows the model's instances as a grid of cards, with a column of banners above it, and keeps
 * GTK's list store, selection and bound cards in step with MainWindowModel. The list store holds
 * InstanceObject items that are reused by id through m_objects, so a refresh that keeps an id also
 * keeps its object. The factory's bind and unbind handlers fill cards from the model and record
 * them in m_boundCards, which refreshRunning, icon callbacks and in-place refreshes walk.
 * Selection flows both ways: user picks go to selectInstance, model changes come back through
 * refreshSelection, and m_updatingSelection suppresses the echo. Icons are turned from cached
 * cairo surfaces into textures memoized by cache key.
 */
#include "InstanceGridView.hpp"

#include "Widgets.hpp"

#include <adwaita.h>

namespace oskel::ui::gtk {

// The grid's item: only the instance's id; the card reads the rest from the
// model when it is bound.
class InstanceObject : public Glib::Object {
public:
    // Items are made only here because the constructor is protected; the returned reference owns
    // the object.
    static Glib::RefPtr<InstanceObject> create(const Uuid& id)
    {
        return Glib::make_refptr_for_instance<InstanceObject>(new InstanceObject(id));
    }
    // Fixed at construction; refreshGrid relies on this when it reuses an object for the same id.
    const Uuid id;

protected:
    // Passing the typeid lets glibmm register a distinct GType for this derived class.
    explicit InstanceObject(const Uuid& id)
        : Glib::ObjectBase(typeid(InstanceObject))
        , id(id)
    {
    }
};

namespace {

    // Maps a banner tint to the CSS class given to its symbol; the trailing return covers a value
    // outside the three enumerators, which falls back to accent.
    const char* tintClass(Banner::Tint tint)
    {
        switch (tint) {
        case Banner::Tint::accent:
            return "accent";
        case Banner::Tint::orange:
            return "warning";
        case Banner::Tint::blue:
            return "tint-blue";
        }
        return "accent";
    }

} // namespace

// Builds the banner strip above a stack that switches between the card grid and the empty state,
// then fills both from the model. m_lifetime holds a pointer to this view so icon callbacks can
// check, through a weak copy, that the view still exists.
InstanceGridView::InstanceGridView(MainWindowModel& model, IconCache& icons)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , m_model(model)
    , m_icons(icons)
    , m_lifetime(std::make_shared<InstanceGridView*>(this))
{
    set_hexpand(true);
    append(m_banners);

    m_items = Gio::ListStore<InstanceObject>::create();
    m_selection = Gtk::SingleSelection::create(m_items);
    // Without autoselect the grid starts with nothing selected, so refreshSelection applies the
    // model's choice; can_unselect lets unselect_all clear it.
    m_selection->set_autoselect(false);
    m_selection->set_can_unselect(true);
    // Selection changes made by the user are forwarded to the model; changes the view makes itself
    // set m_updatingSelection first and are ignored here, so they do not echo back.
    m_selection->property_selected().signal_changed().connect([this] {
        if (m_updatingSelection)
            return;
        auto item = std::dynamic_pointer_cast<InstanceObject>(m_selection->get_selected_item());
        // A null selected item, meaning nothing is selected, clears the model's selection.
        m_model.selectInstance(item ? std::optional<Uuid>(item->id) : std::nullopt);
    });

    auto factory = Gtk::SignalListItemFactory::create();
    // Setup runs once per reusable list item. The card is made here without data and bound to an
    // instance later, so its handlers take the id as an argument instead of capturing one.
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* card = Gtk::make_managed<InstanceCardWidget>(
            InstanceCardWidget::Handlers { [this](const Uuid& id) { m_model.launchOrQuit(id); },
                [this](const Uuid& id, Gtk::Widget& card, double x, double y) { showContextMenu(id, card, x, y); } });
        // Gives each card a minimum width of 150, which the column rule below depends on.
        card->set_size_request(150, -1);
        item->set_child(*card);
    });
    // The grid recycles items while scrolling, so bind and unbind can run many times for one card.
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { bindCard(item); });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { unbindCard(item); });
    m_grid.set_factory(factory);
    m_grid.set_model(m_selection);
    // Columns are at least 150 wide (the card's width) and share what is
    // left. The grid makes cards for 30 rows of its most columns at a time,
    // so the cap also bounds the cards made for a large library: with 8,
    // columns stay within 200 up to a grid 1600 wide.
    m_grid.set_min_columns(1);
    m_grid.set_max_columns(8);
    // Activation needs a double click or Enter, so a single click only selects.
    m_grid.set_single_click_activate(false);
    m_grid.add_css_class("instance-grid");
    // The selection model wraps m_items without reordering it, so position indexes the store
    // directly.
    m_grid.signal_activate().connect([this](guint position) {
        if (auto item = m_items->get_item(position))
            m_model.activate(item->id);
    });
    setAccessibleLabel(m_grid, tr("Instances"));
    m_scroller.set_child(m_grid);
    m_scroller.set_vexpand(true);
    m_stack.add(m_scroller, "grid");
    m_emptyBox.set_vexpand(true);
    m_stack.add(m_emptyBox, "empty");
    m_stack.set_vexpand(true);
    append(m_stack);

    // Both run before the first model change arrives, so the view is filled immediately.
    refreshBanners();
    refreshGrid();
}

// A context menu popover, once made, is unparented before the view goes away.
InstanceGridView::~InstanceGridView()
{
    if (m_menu)
        m_menu->unparent();
}

// Rebuilds the empty-state page when the model reports one. Then it brings the item list in line
// with shownInstances: it splices in a new list, or it redraws the bound cards in place when the
// ids and their order match.
void InstanceGridView::refreshGrid()
{
    if (auto empty = m_model.emptyState()) {
        // The status page is made anew each time because its icon, text and buttons depend on the
        // current empty state.
        while (auto* child = m_emptyBox.get_first_child())
            m_emptyBox.remove(*child);
        GtkWidget* page = adw_status_page_new();
        adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), iconNameForSymbol(empty->symbol).c_str());
        adw_status_page_set_title(ADW_STATUS_PAGE(page), empty->title.c_str());
        adw_status_page_set_description(ADW_STATUS_PAGE(page), empty->text.c_str());
        if (empty->offersNewInstance) {
            auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
            buttons->set_halign(Gtk::Align::CENTER);
            // Each button captures its kind by value, since the loop's pair is gone by the time
            // the button is clicked.
            for (auto [title, kind] : { std::pair { tr("New App Instance"), InstanceKind::app },
                     std::pair { tr("New Web Instance"), InstanceKind::web } }) {
                auto* button = Gtk::make_managed<Gtk::Button>(title);
                button->add_css_class("pill");
                button->signal_clicked().connect([this, kind = kind] { m_model.requestNewInstance(kind); });
                buttons->append(*button);
            }
            adw_status_page_set_child(ADW_STATUS_PAGE(page), GTK_WIDGET(buttons->gobj()));
        }
        // Wraps the C status page for gtkmm so it can be appended to the box.
        auto* wrapped = Glib::wrap(page);
        wrapped->set_vexpand(true);
        m_emptyBox.append(*wrapped);
        m_stack.set_visible_child("empty");
    } else {
        m_stack.set_visible_child("grid");
    }

    // Only a changed list is spliced in; unchanged items keep their objects so
    // bound cards stay bound.
    const auto& shown = m_model.shownInstances();
    // Two lists count as the same only with equal length and equal ids at every position; for
    // example, [a,b] against [b,a] differs and leads to a splice.
    bool same = m_items->get_n_items() == shown.size();
    for (std::size_t index = 0; same && index < shown.size(); ++index)
        same = m_items->get_item(static_cast<guint>(index))->id == shown[index].id;
    if (!same) {
        std::vector<Glib::RefPtr<InstanceObject>> items;
        items.reserve(shown.size());
        std::unordered_map<Uuid, Glib::RefPtr<InstanceObject>> objects;
        // Existing objects are looked up by id so that surviving instances keep their identity;
        // the new map drops ids that are no longer shown.
        for (const auto& instance : shown) {
            auto found = m_objects.find(instance.id);
            auto object = found != m_objects.end() ? found->second : InstanceObject::create(instance.id);
            objects.emplace(instance.id, object);
            items.push_back(std::move(object));
        }
        m_objects = std::move(objects);
        // The splice can clear or move the selection. The flag keeps that from reaching the model,
        // and refreshSelection then puts back the model's selection by position.
        m_updatingSelection = true;
        m_items->splice(0, m_items->get_n_items(), items);
        m_updatingSelection = false;
        refreshSelection();
    } else {
        // The same cards, maybe with changed records: show them afresh.
        for (auto& [id, card] : m_boundCards)
            if (const auto* instance = m_model.shownInstance(id)) {
                card->show(*instance, m_model.isRunning(id));
                showIcon(*card, *instance);
            }
    }
}

// Updates only the running indicator on bound cards and leaves records and icons alone; cards
// bound later get their state in bindCard.
void InstanceGridView::refreshRunning()
{
    for (auto& [id, card] : m_boundCards)
        card->setRunning(m_model.isRunning(id));
}

// Finds the model's selected id in m_items by linear scan. An id not in the list, or no selection
// at all, maps to GTK_INVALID_LIST_POSITION and clears the grid's selection.
void InstanceGridView::refreshSelection()
{
    guint position = GTK_INVALID_LIST_POSITION;
    if (const auto& selected = m_model.selectedInstanceID())
        for (guint index = 0; index < m_items->get_n_items(); ++index)
            if (m_items->get_item(index)->id == *selected) {
                position = index;
                break;
            }
    // Skipping an unchanged position avoids emitting the selection signal again.
    if (m_selection->get_selected() == position)
        return;
    m_updatingSelection = true;
    if (position == GTK_INVALID_LIST_POSITION)
        m_selection->unselect_all();
    else
        m_selection->set_selected(position);
    m_updatingSelection = false;
}

// Rebuilds every banner row from scratch on each call.
void InstanceGridView::refreshBanners()
{
    while (auto* child = m_banners.get_first_child())
        m_banners.remove(*child);
    for (const auto& banner : m_model.banners()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        row->add_css_class("banner");
        setAccessibleLabel(*row, banner.text);
        auto* symbol = makeSymbolImage(banner.symbol);
        symbol->add_css_class(tintClass(banner.tint));
        row->append(*symbol);
        auto* text = Gtk::make_managed<Gtk::Label>(banner.text);
        text->set_hexpand(true);
        text->set_xalign(0);
        text->set_wrap(true);
        row->append(*text);
        for (const auto& button : banner.buttons) {
            auto* widget = Gtk::make_managed<Gtk::Button>(button.title);
            // The chooseFolder action is handled here because it needs a dialog; every other
            // action goes to the model.
            widget->signal_clicked().connect([this, action = button.action] {
                if (action == Banner::Action::chooseFolder)
                    chooseOutputFolder();
                else
                    m_model.bannerAction(action);
            });
            row->append(*widget);
        }
        m_banners.append(*row);
    }
}

// The dialog is allocated on the heap and deletes itself after its response. The model's start
// folder is used only if it exists as a directory, and errors from that check are ignored.
void InstanceGridView::chooseOutputFolder()
{
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    auto* dialog = new Gtk::FileChooserDialog(tr("Choose Folder\u2026"), Gtk::FileChooser::Action::SELECT_FOLDER);
    if (window)
        dialog->set_transient_for(*window);
    dialog->set_modal(true);
    dialog->add_button(tr("Cancel"), Gtk::ResponseType::CANCEL);
    dialog->add_button(tr("Choose"), Gtk::ResponseType::ACCEPT);
    auto start = m_model.folderChooserStart();
    std::error_code ignored;
    if (std::filesystem::is_directory(start, ignored))
        dialog->set_current_folder(Gio::File::create_for_path(start.string()));
    dialog->signal_response().connect([this, dialog](int response) {
        if (response == Gtk::ResponseType::ACCEPT)
            if (auto file = dialog->get_file(); file && !file->get_path().empty())
                m_model.useOutputFolder(file->get_path());
        dialog->hide();
        // Deletion waits for idle because this handler is still running inside the dialog's own
        // signal emission.
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
    });
    dialog->show();
}

// Fills the card from the model and records it under the instance id, so the map keeps the most
// recently bound card for each id. A list item with no card, no item or an id the model no longer
// shows is left unrecorded.
void InstanceGridView::bindCard(const Glib::RefPtr<Gtk::ListItem>& item)
{
    auto* card = dynamic_cast<InstanceCardWidget*>(item->get_child());
    auto object = std::dynamic_pointer_cast<InstanceObject>(item->get_item());
    if (!card || !object)
        return;
    const auto* instance = m_model.shownInstance(object->id);
    if (!instance)
        return;
    card->show(*instance, m_model.isRunning(object->id));
    showIcon(*card, *instance);
    m_boundCards[object->id] = card;
}

// Removes the entry only if the map still points at this card, so unbinding a recycled card does
// not drop a newer binding of the same id.
void InstanceGridView::unbindCard(const Glib::RefPtr<Gtk::ListItem>& item)
{
    auto* card = dynamic_cast<InstanceCardWidget*>(item->get_child());
    if (!card)
        return;
    auto found = m_boundCards.find(card->instanceID());
    if (found != m_boundCards.end() && found->second == card)
        m_boundCards.erase(found);
}

// Converts an icon image to a GDK texture once per cache key and returns the stored texture after
// that; an empty image gives a null texture. The byte count is stride times height; for example, a
// surface 64 pixels high with a stride of 256 gives 16384 bytes.
Glib::RefPtr<Gdk::Texture> InstanceGridView::texture(const std::string& key, const IconCache::Image& image)
{
    if (!image)
        return {};
    auto found = m_textures.find(key);
    if (found != m_textures.end())
        return found->second;
    cairo_surface_t* surface = image->surface();
    auto* data = cairo_image_surface_get_data(surface);
    auto stride = cairo_image_surface_get_stride(surface);
    auto bytes = Glib::Bytes::create(data, static_cast<gsize>(stride) * image->height());
    // Cairo's ARGB32 is premultiplied, in native byte order.
    auto format = G_BYTE_ORDER == G_LITTLE_ENDIAN ? Gdk::MemoryTexture::Format::B8G8R8A8_PREMULTIPLIED
                                                  : Gdk::MemoryTexture::Format::A8R8G8B8_PREMULTIPLIED;
    auto made = Gdk::MemoryTexture::create(image->width(), image->height(), format, bytes, stride);
    m_textures.emplace(key, made);
    return made;
}

// Shows a cached icon at once. Otherwise it clears the card's icon and asks the cache to load one,
// and the callback applies the icon to whichever card is bound to the id when it arrives.
void InstanceGridView::showIcon(InstanceCardWidget& card, const Instance& instance)
{
    if (auto cached = m_icons.cached(instance)) {
        card.setIcon(texture(IconCache::key(instance), *cached));
        return;
    }
    card.setIcon({});
    // Only a weak reference goes into the callback, so a completion that arrives after the view is
    // destroyed finds it expired and does nothing.
    std::weak_ptr<InstanceGridView*> lifetime = m_lifetime;
    m_icons.request(instance, [lifetime, id = instance.id] {
        auto alive = lifetime.lock();
        if (!alive)
            return;
        InstanceGridView& view = **alive;
        // The card may have been unbound or recycled before the icon loads; looking up the id
        // again finds the card that shows it now, if there is one.
        auto found = view.m_boundCards.find(id);
        if (found == view.m_boundCards.end())
            return;
        if (const auto* shown = view.m_model.shownInstance(id))
            if (auto cached = view.m_icons.cached(*shown))
                found->second->setIcon(view.texture(IconCache::key(*shown), *cached));
    });
}

// Builds a Gio menu from the model's entries. Separators start new sections, and each entry gets
// its own action, named entry0, entry1 and so on, in a fresh group under the card prefix.
void InstanceGridView::showContextMenu(const Uuid& id, Gtk::Widget& card, double x, double y)
{
    auto entries = m_model.cardMenu(id);
    if (entries.empty())
        return;
    auto group = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    int counter = 0;
    auto addEntry = [&](const Glib::RefPtr<Gio::Menu>& into, const CardMenuEntry& entry) {
        auto name = "entry" + std::to_string(counter++);
        // Workspace toggles become boolean stateful actions, so the menu shows a check mark taken
        // from entry.checked.
        if (entry.action == CardMenuEntry::Action::toggleWorkspace) {
            group->add_action_bool(
                name, [this, id, entry] { m_model.cardAction(id, entry); }, entry.checked);
        } else {
            group->add_action(name, [this, id, entry] { m_model.cardAction(id, entry); });
        }
        auto item = Gio::MenuItem::create(entry.title, "card." + name);
        into->append_item(item);
    };
    for (const auto& entry : entries) {
        switch (entry.action) {
        // Empty sections are never appended, so leading or repeated separators add nothing.
        case CardMenuEntry::Action::separator:
            if (section->get_n_items() > 0)
                menu->append_section(section);
            section = Gio::Menu::create();
            break;
        case CardMenuEntry::Action::submenu: {
            auto submenu = Gio::Menu::create();
            // Submenu children go straight through addEntry, so each becomes an action item,
            // without separator or submenu handling.
            for (const auto& child : entry.entries)
                addEntry(submenu, child);
            section->append_submenu(entry.title, submenu);
            break;
        }
        default:
            addEntry(section, entry);
        }
    }
    // Appends the section still open after the loop.
    if (section->get_n_items() > 0)
        menu->append_section(section);

    popUpContextMenu(*this, m_menu, menu, "card", group, card, x, y);
}

} // namespace oskel::ui::gtk
