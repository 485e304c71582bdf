#pragma once

#include "manager/catalogue/Instance.hpp"

#include <functional>
#include <gtkmm.h>

namespace oskel::ui::gtk {

// One card of the grid: icon, running dot, name, caption, tags, separation
// badge, and a launch or quit button while the pointer is over it. It shows
// what it is given and reports clicks; the grid decides what they do.
class InstanceCardWidget : public Gtk::Overlay {
public:
    struct Handlers {
        std::function<void(const Uuid&)> launchOrQuit; // the hover button
        std::function<void(const Uuid&, Gtk::Widget& card, double x, double y)> contextMenu; // a secondary click
    };

    explicit InstanceCardWidget(Handlers handlers);

    void show(const Instance& instance, bool running);
    void setRunning(bool running);
    void setIcon(const Glib::RefPtr<Gdk::Texture>& texture);
    const Uuid& instanceID() const { return m_id; }

private:
    void updateHoverButton();
    static void setTooltip(Gtk::Widget& widget, const std::string& text);

    Handlers m_handlers;
    Uuid m_id;
    bool m_running = false;
    bool m_hovered = false;
    Gtk::Box m_column { Gtk::Orientation::VERTICAL, 4 };
    Gtk::Picture m_icon;
    Gtk::Image m_dot; // drawn by the style sheet
    Gtk::Label m_name;
    Gtk::Label m_caption;
    Gtk::Box m_tags { Gtk::Orientation::HORIZONTAL, 4 };
    Gtk::Box m_badge { Gtk::Orientation::HORIZONTAL, 4 };
    Gtk::Image m_badgeIcon;
    Gtk::Label m_badgeText;
    Gtk::Button m_hoverButton;
};

} // namespace oskel::ui::gtk
