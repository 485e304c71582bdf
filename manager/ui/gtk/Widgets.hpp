#pragma once

#include "manager/ui/Localization.hpp"

#include <functional>
#include <gtkmm.h>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::ui::gtk {

// The themed icon name that stands for a system symbol name ("globe"), from
// the one table of symbols the icons use too.
std::string iconNameForSymbol(std::string_view symbol);

// An image of a system symbol (a themed icon).
Gtk::Image* makeSymbolImage(std::string_view symbol);

// What assistive technologies read for a control that shows no text.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);

// A button showing a symbol, with a tooltip and an accessible name.
Gtk::Button* makeSymbolButton(const std::string& symbol, const std::string& label, const std::string& help);

// Shows a context menu at a point of `source` (a row or a card). The menu
// hangs on `owner`, which outlives recycled rows and cards; `slot` keeps the
// owner's one menu, replaced by the next.
void popUpContextMenu(Gtk::Widget& owner, Gtk::PopoverMenu*& slot, const Glib::RefPtr<Gio::Menu>& menu,
    const std::string& actionPrefix, const Glib::RefPtr<Gio::SimpleActionGroup>& actions, Gtk::Widget& source, double x,
    double y);

// One button of a message dialog.
struct DialogResponse {
    std::string id;
    std::string label;
    enum class Appearance { normal, suggested, destructive } appearance = Appearance::normal;
};

// A modal message dialog over `parent`, or alone (libadwaita's, the desktop's own
// pattern). `answered` gets the id of the chosen response; Escape or closing
// the dialog chooses `closeResponse`. `extra` is shown under the text.
GtkWidget* showMessageDialog(Gtk::Window* parent, const std::string& heading, const std::string& body,
    const std::vector<DialogResponse>& responses, const std::string& defaultResponse, const std::string& closeResponse,
    std::function<void(const std::string&)> answered, Gtk::Widget* extra = nullptr);

} // namespace oskel::ui::gtk
