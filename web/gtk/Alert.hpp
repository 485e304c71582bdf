#pragma once

#include "web/WebTexts.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace oskel::web {

// What the user chose in an alert: the index of the button (Escape chooses
// the last one) and, for a prompt, the text of its field.
struct AlertAnswer {
    int button = 0;
    std::string text;
};

// Shows `text` as a modal message dialog over `parent` (or alone), the first
// button being the default. `promptText` adds an editable field holding it.
// `answered` runs once, on the main thread.
void showAlert(GtkWindow* parent, const AlertText& text, std::function<void(const AlertAnswer&)> answered,
    const std::optional<std::string>& promptText = std::nullopt, bool destructiveDefault = false);

} // namespace oskel::web
