/*
 * Derives the text, tags, separation badge, hover button and context menu of one instance's card
 * from its fields, with no state of its own.
 */
#include "InstanceCardContent.hpp"

#include "Texts.hpp"
#include "common/Text.hpp"
#include "platform/TextCollation.hpp"
#include "platform/Url.hpp"

#include <algorithm>

namespace oskel::ui {

std::optional<std::string> cardCaption(const Instance& instance)
{
    // A web instance shows its address's host, or the whole address when no host can be read, or
    // nothing without an address; an app instance shows its target's name, else its bundle
    // identifier.
    if (instance.kind == InstanceKind::web) {
        if (!instance.url)
            return std::nullopt;
        if (auto host = platform::urlHost(*instance.url))
            return host;
        return instance.url;
    }
    return instance.targetName ? instance.targetName : instance.targetBundleID;
}

std::vector<Tag> cardTags(const Instance& instance)
{
    std::vector<Tag> tags;
    // An empty language string gets no tag; "fr" gives the tag "FR" with the language's display
    // name in its third field.
    if (instance.language && !instance.language->empty())
        tags.push_back({ toUpperAscii(*instance.language), std::nullopt,
            trWith("Language: %s", platform::languageDisplayName(*instance.language)) });
    // Light and dark each add a symbol-only tag after any language tag; following the system adds
    // none.
    switch (instance.appearance) {
    case AppearanceOverride::light:
        tags.push_back({ std::nullopt, "sun.max.fill", std::nullopt });
        break;
    case AppearanceOverride::dark:
        tags.push_back({ std::nullopt, "moon.fill", std::nullopt });
        break;
    case AppearanceOverride::system:
        break;
    }
    return tags;
}

SeparationBadge separationBadge(SeparationLevel level)
{
    switch (level) {
    case SeparationLevel::full:
        return { tr("Separate data"), "checkmark.shield.fill",
            tr("This instance keeps its own data, accounts and settings.") };
    case SeparationLevel::instancesOnly:
        return { tr("Shared data"), "exclamationmark.triangle.fill",
            tr("This app is sandboxed by macOS: instances run side by side but share the same data and account.") };
    case SeparationLevel::limited:
        // Limited breaks out to the shared return below, which also serves any value outside the
        // enumeration.
        break;
    }
    return { tr("Limited"), "minus.circle.fill",
        tr("iPhone and iPad apps can be launched, but their data can\u2019t be separated.") };
}

HoverButton hoverButton(bool running)
{
    if (running)
        return { "stop.circle.fill", tr("Quit") };
    return { "play.circle.fill", tr("Launch") };
}

std::vector<CardMenuEntry> cardMenu(const Instance& instance, bool running, const std::vector<Workspace>& workspaces)
{
    using Action = CardMenuEntry::Action;
    std::vector<CardMenuEntry> menu;
    menu.push_back(
        running ? CardMenuEntry { Action::quit, tr("Quit") } : CardMenuEntry { Action::launch, tr("Launch") });
    menu.push_back({ Action::edit, tr("Edit") });
    menu.push_back({ Action::separator, {} });
    menu.push_back({ Action::duplicate, tr("Duplicate") });
    menu.push_back({ Action::showInFinder, tr("Show in Finder") });
    // The data folder entry appears only for app instances that have a data path.
    if (instance.kind == InstanceKind::app && instance.dataPath)
        menu.push_back({ Action::showDataFolder, tr("Show Data Folder") });
    // The Workspaces submenu appears only when workspaces exist, with one entry per workspace in
    // the given order, marked with whether the instance belongs to it.
    if (!workspaces.empty()) {
        CardMenuEntry submenu { Action::submenu, tr("Workspaces") };
        for (const auto& workspace : workspaces) {
            bool member = std::find(instance.workspaceIDs.begin(), instance.workspaceIDs.end(), workspace.id)
                != instance.workspaceIDs.end();
            submenu.entries.push_back({ Action::toggleWorkspace, workspace.name, false, member, workspace.id });
        }
        menu.push_back(std::move(submenu));
    }
    menu.push_back({ Action::separator, {} });
    // Delete stays last, after a second separator.
    menu.push_back({ Action::requestDelete, tr("Delete\u2026"), true });
    return menu;
}

} // namespace oskel::ui
