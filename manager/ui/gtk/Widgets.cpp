/*
 * Widget helpers for the main window's views: themed icon names and images for symbol names, icon
 * buttons with tooltip and accessible name, context menus anchored on a long-lived owner widget,
 * and libadwaita message dialogs. popUpContextMenu keeps one popover per owner in a caller-held
 * slot, replacing it on each call. showMessageDialog moves the answer callback to the heap and
 * ties its deletion to the response handler's destroy notifier.
 */
#include "Widgets.hpp"

#include "manager/icons/SymbolImages.hpp"

#include <adwaita.h>

namespace oskel::ui::gtk {

// Linear scan of the symbol table, first match wins; a table entry with icon name "x" yields
// "x-symbolic", and an unknown symbol yields "image-missing-symbolic".
std::string iconNameForSymbol(std::string_view symbol)
{
    for (const auto& mapping : symbolTable())
        if (mapping.symbolName == symbol)
            return std::string(mapping.iconName) + "-symbolic";
    return "image-missing-symbolic";
}

Gtk::Image* makeSymbolImage(std::string_view symbol)
{
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(iconNameForSymbol(symbol));
    return image;
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label)
{
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), static_cast<int>(-1));
}

Gtk::Button* makeSymbolButton(const std::string& symbol, const std::string& label, const std::string& help)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(iconNameForSymbol(symbol));
    button->set_tooltip_text(help);
    setAccessibleLabel(*button, label);
    return button;
}

void popUpContextMenu(Gtk::Widget& owner, Gtk::PopoverMenu*& slot, const Glib::RefPtr<Gio::Menu>& menu,
    const std::string& actionPrefix, const Glib::RefPtr<Gio::SimpleActionGroup>& actions, Gtk::Widget& source, double x,
    double y)
{
    // Starts from the source coordinates so they are used unchanged if translate_coordinates
    // cannot map them into the owner.
    double ownerX = x, ownerY = y;
    source.translate_coordinates(owner, x, y, ownerX, ownerY);
    // The owner's previous popover is detached first, so at most one menu hangs on the owner at a
    // time.
    if (slot)
        slot->unparent();
    slot = Gtk::make_managed<Gtk::PopoverMenu>(menu);
    slot->set_parent(owner);
    slot->insert_action_group(actionPrefix, actions);
    slot->set_has_arrow(false);
    // Points at a 1×1 rectangle at the click position, truncated to whole pixels, so the menu
    // opens where the click was.
    slot->set_pointing_to(Gdk::Rectangle(static_cast<int>(ownerX), static_cast<int>(ownerY), 1, 1));
    slot->popup();
}

GtkWidget* showMessageDialog(Gtk::Window* parent, const std::string& heading, const std::string& body,
    const std::vector<DialogResponse>& responses, const std::string& defaultResponse, const std::string& closeResponse,
    std::function<void(const std::string&)> answered, Gtk::Widget* extra)
{
    GtkWidget* dialog = adw_message_dialog_new(
        parent ? parent->gobj() : nullptr, heading.c_str(), body.empty() ? nullptr : body.c_str());
    auto* message = ADW_MESSAGE_DIALOG(dialog);
    for (const auto& response : responses) {
        adw_message_dialog_add_response(message, response.id.c_str(), response.label.c_str());
        if (response.appearance == DialogResponse::Appearance::suggested)
            adw_message_dialog_set_response_appearance(message, response.id.c_str(), ADW_RESPONSE_SUGGESTED);
        else if (response.appearance == DialogResponse::Appearance::destructive)
            adw_message_dialog_set_response_appearance(message, response.id.c_str(), ADW_RESPONSE_DESTRUCTIVE);
    }
    // With an empty default id, no response is made the default.
    if (!defaultResponse.empty())
        adw_message_dialog_set_default_response(message, defaultResponse.c_str());
    adw_message_dialog_set_close_response(message, closeResponse.c_str());
    if (extra)
        adw_message_dialog_set_extra_child(message, extra->gobj());
    // The callback lives on the heap because the C signal takes a plain pointer; the destroy
    // notifier deletes it when the handler is disconnected, at the latest when the dialog is
    // finalized.
    auto* callback = new std::function<void(const std::string&)>(std::move(answered));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
            (*static_cast<std::function<void(const std::string&)>*>(data))(response ? response : "");
        }),
        callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(const std::string&)>*>(data); },
        GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    return dialog;
}

} // namespace oskel::ui::gtk
