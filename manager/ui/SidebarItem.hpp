#pragma once

#include "common/Uuid.hpp"

namespace oskel::ui {

// What the sidebar selects: one of the library's three filters or a workspace.
struct SidebarItem {
    enum class Kind { workspace, all, apps, web };

    Kind kind = Kind::all;
    Uuid workspaceID; // only for a workspace

    static SidebarItem all() { return { Kind::all, {} }; }
    static SidebarItem apps() { return { Kind::apps, {} }; }
    static SidebarItem web() { return { Kind::web, {} }; }
    static SidebarItem workspace(const Uuid& id) { return { Kind::workspace, id }; }

    bool isWorkspace() const { return kind == Kind::workspace; }
    bool operator==(const SidebarItem&) const = default;
};

} // namespace oskel::ui
