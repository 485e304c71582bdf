/*
 * Builds a libadwaita message dialog from AlertText and reports the chosen response through one
 * callback. Responses are named by button index as decimal text, so the handler gets the index
 * back with atoi. The first button is the default and gets the highlighted appearance, and the
 * last is the close response. A heap Pending carries the callback and the optional entry into the
 * signal handler, and the closure's destroy notify deletes it when the handler is disconnected.
 */
#include "Alert.hpp"

#include "GCallback.hpp"

#include <adwaita.h>
#include <utility>

namespace oskel::web {

namespace {

    struct Pending {
        std::function<void(const AlertAnswer&)> answered;
        GtkWidget* entry = nullptr;
    };

} // namespace

void showAlert(GtkWindow* parent, const AlertText& text, std::function<void(const AlertAnswer&)> answered,
    const std::optional<std::string>& promptText, bool destructiveDefault)
{
    GtkWidget* dialog = adw_message_dialog_new(parent, text.message.c_str(), text.informative.c_str());
    auto* message = ADW_MESSAGE_DIALOG(dialog);
    for (std::size_t i = 0; i < text.buttons.size(); ++i)
        adw_message_dialog_add_response(message, std::to_string(i).c_str(), text.buttons[i].c_str());
    adw_message_dialog_set_default_response(message, "0");
    adw_message_dialog_set_close_response(message, std::to_string(text.buttons.size() - 1).c_str());
    adw_message_dialog_set_response_appearance(
        message, "0", destructiveDefault ? ADW_RESPONSE_DESTRUCTIVE : ADW_RESPONSE_SUGGESTED);
    auto* pending = new Pending { std::move(answered) };
    if (promptText) {
        pending->entry = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(pending->entry), promptText->c_str());
        gtk_widget_set_size_request(pending->entry, 260, 24);
        gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
        adw_message_dialog_set_extra_child(message, pending->entry);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect_data(
        dialog, "response", gcallback(+[](AdwMessageDialog*, const char* response, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            AlertAnswer answer { std::atoi(response), {} };
            if (pending->entry)
                answer.text = gtk_editable_get_text(GTK_EDITABLE(pending->entry));
            // std::exchange empties the stored callback before running it, so a second response
            // signal finds nothing to call.
            if (auto answered = std::exchange(pending->answered, nullptr))
                answered(answer);
        }),
        pending, +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, G_CONNECT_DEFAULT);
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace oskel::web
