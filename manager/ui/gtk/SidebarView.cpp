/*
 * Builds the sidebar as a list box of heading rows and item rows from the model's sidebar
 * sections, with a New Workspace button under it. m_rowItems runs parallel to the list rows by
 * index, holding nothing for a heading, so the selection handler can map a row back to its
 * SidebarItem. refresh tears down and rebuilds every row, raising m_updating so the selection it
 * sets is not reported back to the model. Workspace rows get a right-click gesture that opens a
 * context menu through popUpContextMenu, kept in m_menu and unparented by the destructor.
 */
#include "SidebarView.hpp"

#include "Widgets.hpp"

namespace oskel::ui::gtk {

SidebarView::SidebarView(MainWindowModel& model)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , m_model(model)
{
    set_size_request(200, -1);
    m_list.add_css_class("navigation-sidebar");
    m_list.set_selection_mode(Gtk::SelectionMode::SINGLE);
    setAccessibleLabel(m_list, tr("Sidebar"));
    m_list.signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
        // Skips selection changes caused by refresh itself, and the null row given when the
        // selection is cleared.
        if (m_updating || !row)
            return;
        // The bounds and value checks ignore heading rows; with one section of two rows, index 0
        // is the heading (nothing) and indices 1 and 2 map to items.
        auto index = static_cast<std::size_t>(row->get_index());
        if (index < m_rowItems.size() && m_rowItems[index])
            m_model.selectSidebarItem(m_rowItems[index]);
    });
    m_scroller.set_child(m_list);
    m_scroller.set_vexpand(true);
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    append(m_scroller);

    auto* add = Gtk::make_managed<Gtk::Button>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    content->append(*makeSymbolImage("plus"));
    content->append(*Gtk::make_managed<Gtk::Label>(tr("New Workspace")));
    add->set_child(*content);
    setAccessibleLabel(*add, tr("New Workspace"));
    add->add_css_class("flat");
    add->set_margin(6);
    add->signal_clicked().connect([this] { m_model.addWorkspace(); });
    append(*add);
    refresh();
}

// The popover was attached with set_parent on this box, so it is detached here before the box goes
// away, as GTK requires of such children.
SidebarView::~SidebarView()
{
    if (m_menu)
        m_menu->unparent();
}

void SidebarView::refresh()
{
    m_updating = true;
    // Removes the first row until none is left, since each removal shifts the remaining indices
    // down.
    while (auto* row = m_list.get_row_at_index(0))
        m_list.remove(*row);
    m_rowItems.clear();
    Gtk::ListBoxRow* selected = nullptr;
    for (const auto& section : m_model.sidebarSections()) {
        auto* heading = Gtk::make_managed<Gtk::Label>(section.title);
        heading->add_css_class("heading");
        heading->add_css_class("dim-label");
        heading->set_xalign(0);
        // The first heading gets a 6-pixel top margin, each later one 14, because m_rowItems is
        // empty only before the first heading is pushed.
        heading->set_margin_top(m_rowItems.empty() ? 6 : 14);
        auto* headingRow = Gtk::make_managed<Gtk::ListBoxRow>();
        headingRow->set_child(*heading);
        // Heading rows can be neither selected nor activated, so clicks and keyboard navigation
        // select only item rows.
        headingRow->set_selectable(false);
        headingRow->set_activatable(false);
        m_list.append(*headingRow);
        m_rowItems.push_back(std::nullopt);
        for (const auto& row : section.rows) {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            box->append(*makeSymbolImage(row.symbol));
            auto* label = Gtk::make_managed<Gtk::Label>(row.title);
            label->set_xalign(0);
            label->set_ellipsize(Pango::EllipsizeMode::END);
            box->append(*label);
            auto* listRow = Gtk::make_managed<Gtk::ListBoxRow>();
            listRow->set_child(*box);
            setAccessibleLabel(*listRow, row.title);
            if (row.item.isWorkspace()) {
                auto click = Gtk::GestureClick::create();
                click->set_button(GDK_BUTTON_SECONDARY);
                // Captures the workspace id by value and the row pointer, which stays valid while
                // the row is in the list; the next refresh removes the row and its gesture
                // together.
                click->signal_pressed().connect([this, id = row.item.workspaceID, listRow](int, double x, double y) {
                    showWorkspaceMenu(id, *listRow, x, y);
                });
                listRow->add_controller(click);
            }
            m_list.append(*listRow);
            m_rowItems.push_back(row.item);
            // Remembers the row whose item equals the model's filter; if several match, the last
            // one is selected.
            if (m_model.filter() == row.item)
                selected = listRow;
        }
    }
    // Selecting or clearing here happens under m_updating, so it only mirrors the model and never
    // calls selectSidebarItem.
    if (selected)
        m_list.select_row(*selected);
    else
        m_list.unselect_all();
    m_updating = false;
}

void SidebarView::showWorkspaceMenu(const Uuid& workspaceID, Gtk::Widget& row, double x, double y)
{
    auto group = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    auto main = Gio::Menu::create();
    auto destructive = Gio::Menu::create();
    // Actions are named entry0, entry1, … in menu order and referenced as "workspace.entryN",
    // matching the prefix given to popUpContextMenu.
    int counter = 0;
    for (const auto& entry : workspaceMenu()) {
        auto name = "entry" + std::to_string(counter++);
        group->add_action(name, [this, workspaceID, action = entry.action] {
            // Deleting rebuilds the rows, this one included, so the action runs
            // once the menu is done with it.
            Glib::signal_idle().connect_once(
                [this, workspaceID, action] { m_model.workspaceAction(workspaceID, action); });
        });
        (entry.destructive ? destructive : main)->append(entry.title, "workspace." + name);
    }
    // The main section comes first, so destructive entries appear last, in a section of their own.
    menu->append_section(main);
    menu->append_section(destructive);
    popUpContextMenu(*this, m_menu, menu, "workspace", group, row, x, y);
}

} // namespace oskel::ui::gtk
