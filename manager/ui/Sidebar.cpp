/*
 * Builds the sidebar's contents: a Library section with three fixed filters and a Workspaces
 * section with one row per workspace, a workspace row's context menu, and the cleanup of a typed
 * rename.
 */
#include "Sidebar.hpp"

#include "Localization.hpp"
#include "common/Text.hpp"

namespace oskel::ui {

std::vector<SidebarSection> sidebarSections(const std::vector<Workspace>& workspaces)
{
    std::vector<SidebarSection> sections {
        { tr("Library"),
            { { SidebarItem::all(), tr("All Instances"), "square.grid.2x2" },
                { SidebarItem::apps(), tr("Apps"), "app.badge" }, { SidebarItem::web(), tr("Web"), "globe" } } },
        { tr("Workspaces"), {} },
    };
    // sections[1] is Workspaces; rows keep the input order and use each workspace's own name and
    // symbol.
    for (const auto& workspace : workspaces)
        sections[1].rows.push_back({ SidebarItem::workspace(workspace.id), workspace.name, workspace.symbol });
    return sections;
}

std::vector<WorkspaceMenuEntry> workspaceMenu()
{
    using Action = WorkspaceMenuEntry::Action;
    return { { Action::launchAll, tr("Launch All") }, { Action::quitAll, tr("Quit All") },
        { Action::rename, tr("Rename Workspace") }, { Action::remove, tr("Delete Workspace"), true } };
}

std::optional<std::string> renamedWorkspaceName(std::string_view typed)
{
    // "  Work \n" gives "Work"; text of only spaces gives nothing, so the old name stays.
    auto trimmed = trimWhitespaceAndNewlines(typed);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

} // namespace oskel::ui
