/*
 * Filters, searches, sorts and labels the grid's instances: gridInstances combines the sidebar
 * filter from admits with the trimmed search from matches, then orders by name, while the title,
 * running-count subtitle and empty state are worked out separately from the same store fields,
 * keeping no state between calls.
 */
#include "GridContent.hpp"

#include "Texts.hpp"
#include "common/Text.hpp"
#include "platform/TextCollation.hpp"
#include "platform/Url.hpp"

#include <algorithm>

namespace oskel::ui {

// A workspace filter admits an instance only when the filter's workspaceID is among the instance's
// workspaceIDs.
static bool admits(const SidebarItem& filter, const Instance& instance)
{
    switch (filter.kind) {
    case SidebarItem::Kind::all:
        return true;
    case SidebarItem::Kind::apps:
        return instance.kind == InstanceKind::app;
    case SidebarItem::Kind::web:
        return instance.kind == InstanceKind::web;
    case SidebarItem::Kind::workspace:
        return std::find(instance.workspaceIDs.begin(), instance.workspaceIDs.end(), filter.workspaceID)
            != instance.workspaceIDs.end();
    }
    // Reached only for a kind outside the enumeration, which nothing admits.
    return false;
}

std::vector<Instance> baseInstances(const SidebarItem& filter, const std::vector<Instance>& instances)
{
    std::vector<Instance> admitted;
    for (const auto& instance : instances)
        if (admits(filter, instance))
            admitted.push_back(instance);
    return admitted;
}

// Tries the name, then the target app's name, then the web address's host; an address with no
// readable host is not searched at all.
static bool matches(const Instance& instance, const platform::CaseInsensitiveSearch& search)
{
    if (search.isFoundIn(instance.name))
        return true;
    if (instance.targetName && search.isFoundIn(*instance.targetName))
        return true;
    if (instance.url)
        if (auto host = platform::urlHost(*instance.url))
            return search.isFoundIn(*host);
    return false;
}

bool matchesSearch(const Instance& instance, std::string_view searchText)
{
    auto trimmed = trimWhitespaceAndNewlines(searchText);
    return trimmed.empty() || matches(instance, platform::CaseInsensitiveSearch(trimmed));
}

std::vector<Instance> gridInstances(
    const SidebarItem& filter, std::string_view searchText, const std::vector<Instance>& instances)
{
    // The search is built once for all instances; when the trimmed text is empty it is never
    // consulted and every admitted instance is shown.
    auto trimmed = trimWhitespaceAndNewlines(searchText);
    const platform::CaseInsensitiveSearch search(trimmed);
    std::vector<const Instance*> shown;
    shown.reserve(instances.size());
    for (const auto& instance : instances)
        if (admits(filter, instance) && (trimmed.empty() || matches(instance, search)))
            shown.push_back(&instance);
    // Sorting pointers keeps the comparisons' moves cheap; equal names keep
    // the store's order so cards do not swap places between refreshes.
    std::stable_sort(shown.begin(), shown.end(), [](const Instance* first, const Instance* second) {
        return platform::localizedStandardCompare(first->name, second->name) < 0;
    });
    // Copies the sorted instances out, since the pointers point into the caller's vector.
    std::vector<Instance> result;
    result.reserve(shown.size());
    for (const auto* instance : shown)
        result.push_back(*instance);
    return result;
}

std::string navigationTitle(const SidebarItem& filter, const std::vector<Workspace>& workspaces)
{
    switch (filter.kind) {
    case SidebarItem::Kind::all:
        return tr("All Instances");
    case SidebarItem::Kind::apps:
        return tr("Apps");
    case SidebarItem::Kind::web:
        return tr("Web");
    case SidebarItem::Kind::workspace:
        for (const auto& workspace : workspaces)
            if (workspace.id == filter.workspaceID)
                return workspace.name;
        // A workspace that no longer exists falls through to the empty title.
        break;
    }
    return {};
}

std::optional<std::string> navigationSubtitle(const std::vector<Instance>& shown, const std::set<Uuid>& runningIDs)
{
    auto running = std::count_if(
        shown.begin(), shown.end(), [&](const Instance& instance) { return runningIDs.contains(instance.id); });
    // With 2 of 5 shown instances running, the subtitle is built from the count 2; with none
    // running there is no subtitle.
    if (running < 1)
        return std::nullopt;
    return trCount("%d running", running);
}

std::optional<EmptyState> emptyState(const SidebarItem& filter, const std::vector<Instance>& instances)
{
    // The workspace case comes first, so an empty workspace shows its own message even when the
    // whole library is empty. Neither state depends on the search, and a kind filter such as Apps
    // with only web instances gets no empty state.
    if (filter.isWorkspace() && baseInstances(filter, instances).empty())
        return EmptyState { EmptyState::Kind::workspaceEmpty, tr("No Instances in This Workspace"),
            "square.stack.3d.up", tr("Right-click an instance and choose Workspaces to add it here."), false };
    if (instances.empty())
        return EmptyState { EmptyState::Kind::libraryEmpty, tr("No Instances Yet"), "square.on.square",
            tr("Run a second copy of any app \u2014 with its own name, icon, data and language \u2014 or turn a "
               "website into an app."),
            true };
    return std::nullopt;
}

} // namespace oskel::ui
