#pragma once

#include "SidebarItem.hpp"
#include "manager/catalogue/Instance.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::ui {

// What the middle column shows for a filter and a search: the cards in order,
// the title and subtitle above them, or an empty state instead of them.
// Everything here is computed from the store's fields and nothing else, so it
// can be recomputed on every keystroke and every store change.

// The instances a filter admits, in the store's order.
std::vector<Instance> baseInstances(const SidebarItem& filter, const std::vector<Instance>& instances);

// Whether an instance matches a search: its name, its target app's name or
// its web address's host contains the text, ignoring case in the user's
// language. The text is trimmed first; a blank search matches everything.
bool matchesSearch(const Instance& instance, std::string_view searchText);

// The grid's cards: the filter's instances that match the search, by name in
// the order the file manager uses ("App 2" before "App 10").
std::vector<Instance> gridInstances(
    const SidebarItem& filter, std::string_view searchText, const std::vector<Instance>& instances);

// "All Instances", "Apps", "Web" or the workspace's name (empty when the
// workspace is gone).
std::string navigationTitle(const SidebarItem& filter, const std::vector<Workspace>& workspaces);

// "N running" over the shown instances; nothing when none of them runs.
std::optional<std::string> navigationSubtitle(const std::vector<Instance>& shown, const std::set<Uuid>& runningIDs);

// A message in place of the grid, with buttons for a library with nothing in it.
struct EmptyState {
    enum class Kind { workspaceEmpty, libraryEmpty };
    Kind kind;
    std::string title;
    std::string symbol;
    std::string text;
    bool offersNewInstance = false; // "New App Instance" and "New Web Instance"

    bool operator==(const EmptyState&) const = default;
};

std::optional<EmptyState> emptyState(const SidebarItem& filter, const std::vector<Instance>& instances);

} // namespace oskel::ui
