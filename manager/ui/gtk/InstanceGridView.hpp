#pragma once

#include "InstanceCardWidget.hpp"
#include "manager/ui/IconCache.hpp"
#include "manager/ui/MainWindowModel.hpp"

#include <gtkmm.h>
#include <map>
#include <unordered_map>

namespace oskel::ui::gtk {

class InstanceObject;

// The middle column: the banners, then the adaptive grid of cards (or an
// empty state in its place). Cards are made only for what is in view, so a
// library of thousands costs no more to show than one screenful.
class InstanceGridView : public Gtk::Box {
public:
    InstanceGridView(MainWindowModel& model, IconCache& icons);
    ~InstanceGridView() override;

    // Called by the window on the model's changes.
    void refreshGrid();
    void refreshRunning();
    void refreshBanners();
    void refreshSelection();

    // Asks for a folder and makes it the output folder.
    void chooseOutputFolder();

private:
    void bindCard(const Glib::RefPtr<Gtk::ListItem>& item);
    void unbindCard(const Glib::RefPtr<Gtk::ListItem>& item);
    void showIcon(InstanceCardWidget& card, const Instance& instance);
    void showContextMenu(const Uuid& id, Gtk::Widget& card, double x, double y);
    Glib::RefPtr<Gdk::Texture> texture(const std::string& key, const IconCache::Image& image);

    MainWindowModel& m_model;
    IconCache& m_icons;
    Gtk::Box m_banners { Gtk::Orientation::VERTICAL, 0 };
    Gtk::Stack m_stack;
    Gtk::ScrolledWindow m_scroller;
    Gtk::GridView m_grid;
    Glib::RefPtr<Gio::ListStore<InstanceObject>> m_items;
    Glib::RefPtr<Gtk::SingleSelection> m_selection;
    Gtk::Box m_emptyBox { Gtk::Orientation::VERTICAL, 0 };
    std::unordered_map<Uuid, InstanceCardWidget*> m_boundCards;
    std::unordered_map<Uuid, Glib::RefPtr<InstanceObject>> m_objects;
    std::map<std::string, Glib::RefPtr<Gdk::Texture>> m_textures;
    Gtk::PopoverMenu* m_menu = nullptr;
    bool m_updatingSelection = false;
    // Icon callbacks that arrive after the view is gone find this expired.
    std::shared_ptr<InstanceGridView*> m_lifetime;
};

} // namespace oskel::ui::gtk
