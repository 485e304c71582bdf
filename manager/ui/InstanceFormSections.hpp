#pragma once

#include "manager/catalogue/Instance.hpp"
#include "manager/inspection/CompatibilityDatabase.hpp"

#include <optional>
#include <string>
#include <vector>

namespace oskel {

// What the instance form shows for an instance, by its kind, family and data
// strategy. Every text is already in the interface's language.

// The languages an app instance can be started in, in the order offered.
const std::vector<std::string>& offeredLanguages();

// A language as the picker shows it: its own name for itself (the code when
// unknown), followed by its name in the user's language in parentheses when
// that differs ("العربية (Arabic)" to an English user).
std::string languageDisplayName(const std::string& code, const std::string& userLanguage);

// The "Data" group of the Behavior section.
struct DataGroup {
    // From the compatibility database, in the user's language.
    std::optional<std::string> compatibilityNote;
    // A note on how the data is kept (web instances, and apps that keep it in
    // one place).
    std::optional<std::string> note;
    // The "Data Folder" row with its "Reset" button, and the caption under it.
    bool showsDataFolder = false;
    std::optional<std::string> dataFolderCaption;
};
DataGroup dataGroup(const Instance& instance, const CompatibilityDatabase& compatibility);

// The "Language & Appearance" group.
struct AppearanceGroup {
    bool showsLanguage = false;
    std::optional<std::string> note;
    // Native apps choose the launch mode with a toggle; others get a caption.
    bool showsOwnDockIconToggle = false;
    std::optional<std::string> dockCaption;
};
AppearanceGroup appearanceGroup(const Instance& instance);

// The collapsible "Shared with Your Home Folder" group of the Advanced section.
bool showsHomeFolderGroup(const Instance& instance);

// "Links like slack://, … — used when you sign in …".
std::string signInCaption(const std::vector<std::string>& schemes);

// The caption under "Icon Style"; nothing for "Light".
std::optional<std::string> iconStyleCaption(const IconSpec& icon);

// Texts of the choices the form offers, in the interface's language.
std::string appearanceTitle(AppearanceOverride appearance);
std::string badgeTitle(IconBadge badge);
std::string iconThemeTitle(IconTheme theme);
std::string imageStyleTitle(IconImageStyle style);
std::string colorTitle(BadgeColor color);
// The field under the badge picker: its label and placeholder; nothing for
// badges without a value.
struct BadgeField {
    std::string label;
    std::string placeholder;
};
std::optional<BadgeField> badgeField(IconBadge badge);

// The icon as the form's well shows it, as PNG bytes of `size` pixels.
std::optional<std::string> iconPreviewPng(const Instance& instance, int size);

} // namespace oskel
