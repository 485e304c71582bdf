/*
 * Turns an instance's kind, app family and separation strategy into the texts and visibility flags
 * the instance form shows, with every text passed through tr so it appears in the interface's
 * language. The functions keep no state and are independent of each other. dataGroup and
 * appearanceGroup fill plain structs in which an unset optional means that row or note is left
 * out. The choice titles index a fixed English list by the enumerator's value, and the icon
 * preview is rendered through IconRenderer.
 */
#include "InstanceFormSections.hpp"

#include "common/Text.hpp"
#include "manager/icons/CustomIconImage.hpp"
#include "manager/icons/IconRenderer.hpp"
#include "manager/ui/Localization.hpp"
#include "platform/LocaleText.hpp"

namespace oskel {

using ui::tr;

// Built once on the first call and returned by reference, so every caller shares one list for the
// program's life.
const std::vector<std::string>& offeredLanguages()
{
    static const std::vector<std::string> languages = { "ar", "en", "fr", "de", "es", "it", "pt", "tr", "ur", "fa",
        "id", "ms", "ru", "nl", "hi", "zh-Hans", "ja", "ko" };
    return languages;
}

std::string languageDisplayName(const std::string& code, const std::string& userLanguage)
{
    // The language's name in itself; when the platform has none, the bare code is used, so an
    // unknown code "xx" shows as "xx".
    auto own = platform::languageName(code, code).value_or(code);
    auto inUsers = platform::languageName(code, userLanguage);
    // The parenthesised part is added only when the lookup in the user's language succeeds and
    // gives a different text, so a language named alike both ways shows once.
    if (inUsers && *inUsers != own)
        return own + " (" + *inUsers + ")";
    return own;
}

DataGroup dataGroup(const Instance& instance, const CompatibilityDatabase& compatibility)
{
    DataGroup group;
    // Set before the web early return, so a web instance with a target bundle ID still gets its
    // compatibility note.
    if (instance.targetBundleID)
        if (auto entry = compatibility.entry(*instance.targetBundleID))
            group.compatibilityNote = CompatibilityDatabase::localizedNote(*entry);
    if (instance.kind == InstanceKind::web) {
        group.note = tr("Cookies, sign-ins and site storage are kept separately for this web instance.");
        return group;
    }
    // Only non-web instances reach here; under the none strategy, families other than iOS and
    // sandboxed get no note.
    switch (instance.strategy) {
    case SeparationStrategy::chromiumUserDataDir:
    case SeparationStrategy::firefoxProfile:
    case SeparationStrategy::electronUserDataDir:
        group.showsDataFolder = true;
        group.dataFolderCaption = tr("The app stores its profile, accounts and settings in this folder.");
        break;
    case SeparationStrategy::homeOverride:
        group.showsDataFolder = true;
        group.dataFolderCaption = tr(
            "The app sees this folder as its home folder, so its settings and files stay apart from the original.");
        break;
    case SeparationStrategy::none:
        if (instance.family == AppFamily::iOS)
            group.note = tr("iPhone and iPad apps keep their data in one place, so instances share it.");
        else if (instance.family == AppFamily::sandboxed)
            group.note = tr("This app is sandboxed by macOS, so its data stays in its own container and is shared by "
                            "all instances.");
        break;
    }
    return group;
}

AppearanceGroup appearanceGroup(const Instance& instance)
{
    AppearanceGroup group;
    // Any kind other than app gets an empty group, with no language picker, note or Dock text.
    if (instance.kind != InstanceKind::app)
        return group;
    group.showsLanguage = true;
    auto family = instance.family;
    // The Light-mode note is considered only for Chromium and Electron, and only when Light is the
    // chosen override; Firefox always gets its own note instead.
    if (family == AppFamily::firefox)
        group.note = tr("Firefox chooses its language and theme in its own settings.");
    else if ((family == AppFamily::chromium || family == AppFamily::electron)
        && instance.appearance == AppearanceOverride::light)
        group.note = tr("This app can\u2019t be forced into Light mode; it follows the system.");
    // The Dock handling is decided apart from the note above, so one instance can have both;
    // families not named here get neither a toggle nor a caption.
    if (family == AppFamily::native)
        group.showsOwnDockIconToggle = true;
    else if (family == AppFamily::sandboxed || family == AppFamily::iOS)
        group.dockCaption = tr("macOS runs this app under its original icon and name in the Dock. The instance icon "
                               "appears in Finder, Launchpad and Spotlight.");
    else if (family == AppFamily::chromium || family == AppFamily::electron || family == AppFamily::firefox)
        group.dockCaption = tr("Apps built on Chromium, Electron or Firefox show their original icon in the Dock while "
                               "running. Their data is still kept separate.");
    return group;
}

bool showsHomeFolderGroup(const Instance& instance) { return instance.strategy == SeparationStrategy::homeOverride; }

std::string signInCaption(const std::vector<std::string>& schemes)
{
    std::vector<std::string> links;
    for (const auto& scheme : schemes)
        links.push_back(scheme + "://");
    return tr("Links like ") + joinTexts(links, ", ")
        + tr(" \u2014 used when you sign in with Google or open a link \u2014 go to the copy you\u2019re using instead "
             "of always the original. If Oskel can\u2019t tell which one, it asks.");
}

std::optional<std::string> iconStyleCaption(const IconSpec& icon)
{
    // A missing theme counts as automatic.
    if (!icon.theme || *icon.theme == IconTheme::automatic)
        return tr("Follows System Settings \u25B8 Appearance \u25B8 Icon & widget style, as it is when you save.");
    // Dark without a dark base image gets the instructions; Dark with one, and Light, get no
    // caption.
    if (*icon.theme == IconTheme::dark && !icon.darkBaseImage)
        return tr("macOS provides dark app icons only while Icon & widget style (System Settings \u25B8 Appearance) "
                  "is Dark. Switch it once, then choose Dark again.");
    return std::nullopt;
}

namespace {

    // The English titles of an enumeration's cases, in their order.
    template <typename E> std::string titleOf(E value, std::initializer_list<const char*> titles)
    {
        // The enumerator's numeric value indexes the list, which is also the gettext key, so the
        // list must follow the enumeration's values; badgeTitle with value 4 gives "Symbol", and
        // any value past the end gives an empty string instead of reading out of range.
        auto index = static_cast<std::size_t>(value);
        return index < titles.size() ? tr(*(titles.begin() + index)) : std::string();
    }

} // namespace

std::string appearanceTitle(AppearanceOverride appearance)
{
    return titleOf(appearance, { "System", "Light", "Dark" });
}

std::string badgeTitle(IconBadge badge) { return titleOf(badge, { "None", "Dot", "Text", "Emoji", "Symbol" }); }

std::string iconThemeTitle(IconTheme theme) { return titleOf(theme, { "Automatic", "Light", "Dark" }); }

std::string imageStyleTitle(IconImageStyle style) { return titleOf(style, { "As Is", "Rounded" }); }

std::string colorTitle(BadgeColor color)
{
    return titleOf(color,
        { "Red", "Orange", "Yellow", "Green", "Mint", "Teal", "Blue", "Indigo", "Purple", "Pink", "Brown", "Gray" });
}

std::optional<BadgeField> badgeField(IconBadge badge)
{
    switch (badge) {
    case IconBadge::text:
        // Only text badges get a placeholder; emoji and symbol badges get an empty one.
        return BadgeField { tr("Badge Text"), tr("Up to 2 letters, e.g. W2") };
    case IconBadge::emoji:
        return BadgeField { tr("Emoji"), "" };
    case IconBadge::symbol:
        return BadgeField { tr("Symbol"), "" };
    // Badges that carry no value fall through to nothing, so the form shows no field.
    case IconBadge::none:
    case IconBadge::dot:
        break;
    }
    return std::nullopt;
}

} // namespace oskel

namespace oskel {

std::optional<std::string> iconPreviewPng(const Instance& instance, int size)
{
    // A new renderer is made on each call, and whatever renderPng returns, including no bytes, is
    // passed through.
    return IconRenderer().renderPng(size, baseIcon(instance), instance.icon, instance.name);
}

} // namespace oskel
