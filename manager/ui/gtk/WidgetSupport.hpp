#pragma once

#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace oskel::ui {

// The name assistive technologies read for a control that shows no text of
// its own (or whose text is not its name).
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);

// A label in the house styles: "heading", "caption", "dim-label", "error".
Gtk::Label* makeLabel(const std::string& text, std::initializer_list<const char*> styles = {}, bool wrap = true);

// A picture from PNG bytes; nothing when they do not decode.
Glib::RefPtr<Gdk::Texture> textureFromPng(const std::string& png);

// Asks for a folder or a file through the desktop's chooser (the portal where
// there is one), without blocking the window. `done` gets the choice, or
// nothing when the user cancels.
enum class ChooserKind { folder, application, image };
void chooseFile(Gtk::Window* parent, ChooserKind kind, const std::string& title, const std::string& acceptLabel,
    const std::filesystem::path& start, std::function<void(std::optional<std::filesystem::path>)> done);

// The folder new instances go to, asked for with the chooser; `chosen` runs
// only when the user picks one.
void chooseInstancesFolder(
    Gtk::Window* parent, const std::filesystem::path& start, std::function<void(const std::filesystem::path&)> chosen);

// Escape closes the window, as it cancels a dialog.
void closeOnEscape(Gtk::Window& window);

// Shows a window that the caller made with new and deletes it once it is
// closed (after the handlers of the closing have run).
template <typename W> W* presentOwned(W* window)
{
    window->signal_hide().connect([window] { Glib::signal_idle().connect_once([window] { delete window; }); });
    window->Gtk::Window::present();
    return window;
}

} // namespace oskel::ui
