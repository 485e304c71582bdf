#pragma once

#include "SidebarItem.hpp"
#include "manager/catalogue/Instance.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::ui {

// One row of the sidebar.
struct SidebarRow {
    SidebarItem item;
    std::string title;
    std::string symbol;

    bool operator==(const SidebarRow&) const = default;
};

struct SidebarSection {
    std::string title;
    std::vector<SidebarRow> rows;
};

// "Library" with its three filters, then "Workspaces" with one row per
// workspace in the store's order.
std::vector<SidebarSection> sidebarSections(const std::vector<Workspace>& workspaces);

// A workspace row's context menu.
struct WorkspaceMenuEntry {
    enum class Action { launchAll, quitAll, rename, remove };
    Action action;
    std::string title;
    bool destructive = false;
};
std::vector<WorkspaceMenuEntry> workspaceMenu();

// The name a rename alert's text gives: trimmed, and nothing when that leaves
// it empty (the workspace keeps its old name).
std::optional<std::string> renamedWorkspaceName(std::string_view typed);

} // namespace oskel::ui
