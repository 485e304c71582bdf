#pragma once

#include "manager/ui/MainWindowModel.hpp"

#include <gtkmm.h>
#include <vector>

namespace oskel::ui::gtk {

// The left column: the library's filters and the workspaces, each workspace
// with its context menu, and "New Workspace" at the bottom.
class SidebarView : public Gtk::Box {
public:
    explicit SidebarView(MainWindowModel& model);
    ~SidebarView() override;

    void refresh();

private:
    void showWorkspaceMenu(const Uuid& workspaceID, Gtk::Widget& row, double x, double y);

    MainWindowModel& m_model;
    Gtk::ScrolledWindow m_scroller;
    Gtk::ListBox m_list;
    std::vector<std::optional<SidebarItem>> m_rowItems; // by row index; nothing for a heading
    Gtk::PopoverMenu* m_menu = nullptr;
    bool m_updating = false;
};

} // namespace oskel::ui::gtk
