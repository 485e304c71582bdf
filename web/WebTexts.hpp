#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oskel::web {

// The runtime's texts are built in, in English and Arabic: Arabic when the
// user's first preferred language starts with "ar", English otherwise.
enum class UiLanguage { english, arabic };
UiLanguage uiLanguage(const std::vector<std::string>& preferredLanguages);

// One entry of the window's menu. `key` is the key as typed ("h", "Z" with
// Shift, "+"), pressed with the primary modifier (Command there, Ctrl here)
// plus `alternate` (Option / Alt) or `control` where a row says so; an empty
// key means no shortcut. A separator has only `separator` set.
struct MenuItem {
    std::string title;
    std::string action;
    std::string key;
    bool alternate = false;
    bool control = false;
    bool separator = false;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// The five menus: the instance's own, Edit, View, Go and Window.
std::vector<Menu> menuTable(std::string_view name, UiLanguage language);

// The shortcut in GTK's accelerator syntax, Ctrl standing in for Command:
// "Z" is "<Control><Shift>z", "+" "<Control>plus". Full screen, which needs
// Control and Command there, is F11 here, as on the rest of the desktop.
std::string gtkAccelerator(const MenuItem& item);

// An alert's texts and its buttons, the first being the default.
struct AlertText {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
};

// Shown when the runtime is started without a usable instance.
AlertText startupRefusal(UiLanguage language);
// The question before all website data of the instance is removed.
AlertText clearDataQuestion(std::string_view name, UiLanguage language);
// The question a page's request for notifications raises.
AlertText notificationPermissionQuestion(std::string_view name, UiLanguage language);

enum class ScriptDialogKind { alert, confirm, prompt };
// A page's alert, confirm or prompt, headed by `heading` (the page's host).
AlertText scriptDialog(ScriptDialogKind kind, std::string_view heading, std::string_view message, UiLanguage language);

} // namespace oskel::web
