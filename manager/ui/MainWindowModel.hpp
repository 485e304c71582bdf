#pragma once

#include "Banners.hpp"
#include "GridContent.hpp"
#include "InstanceCardContent.hpp"
#include "Sidebar.hpp"
#include "SidebarItem.hpp"
#include "manager/catalogue/InstanceStore.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace oskel {
class UpdateChecker;
}

namespace oskel::ui {

// The state of the main window and every decision it makes, without a
// toolkit: the sidebar selection, the search, the cards shown, the selected
// instance, the pending deletion, the workspace being renamed, the banners
// and the error alert. The window's widgets read it and forward what the user
// does; this is the only place the window touches the store, so a change in
// the store's interface is adapted here once.
class MainWindowModel {
public:
    struct Services {
        InstanceStore& store;
        UpdateChecker* updateChecker = nullptr;
        // Shows a file or folder in the file manager.
        std::function<void(const std::filesystem::path&)> reveal;
        // Opens the new-instance sheet for the kind.
        std::function<void(InstanceKind)> requestNewInstance;
    };

    // What changed, so the view redraws only that part.
    enum class Change {
        sidebar, // rows or selection
        grid, // the cards shown, the title or the empty state
        running, // which cards run, and the subtitle
        banners,
        selection, // the selected instance or the inspector's visibility
        error,
        deleteConfirmation,
        rename,
    };
    using Listener = std::function<void(Change)>;

    explicit MainWindowModel(Services services);
    ~MainWindowModel();
    MainWindowModel(const MainWindowModel&) = delete;
    MainWindowModel& operator=(const MainWindowModel&) = delete;

    void setListener(Listener listener) { m_listener = std::move(listener); }

    // Sidebar.
    std::vector<SidebarSection> sidebarSections() const;
    const std::optional<SidebarItem>& sidebarSelection() const { return m_sidebarSelection; }
    void selectSidebarItem(std::optional<SidebarItem> item);
    void workspaceAction(const Uuid& workspaceID, WorkspaceMenuEntry::Action action);
    // Adds "New Workspace", selects it and starts renaming it.
    void addWorkspace();
    const std::optional<Workspace>& workspaceBeingRenamed() const { return m_renaming; }
    // The alert's answer: the typed text for "Rename", nothing for "Cancel".
    void finishRenaming(const std::optional<std::string>& typed);

    // Grid.
    SidebarItem filter() const { return m_sidebarSelection.value_or(SidebarItem::all()); }
    const std::string& searchText() const { return m_searchText; }
    void setSearchText(std::string text);
    const std::vector<Instance>& shownInstances() const { return m_shown; }
    const Instance* shownInstance(const Uuid& id) const;
    std::string title() const;
    std::optional<std::string> subtitle() const;
    std::optional<EmptyState> emptyState() const;
    bool isRunning(const Uuid& id) const;
    // "Launch All" and "Quit All" in the toolbar while a workspace is shown.
    bool showsWorkspaceButtons() const { return filter().isWorkspace(); }
    void launchAll() { launchOrQuitWorkspace(filter().workspaceID, true); }
    void quitAll() { launchOrQuitWorkspace(filter().workspaceID, false); }

    // Cards.
    std::vector<CardMenuEntry> cardMenu(const Uuid& id) const;
    void cardAction(const Uuid& id, const CardMenuEntry& entry);
    // The hover button: launch when not running, quit when running.
    void launchOrQuit(const Uuid& id);
    // A double-click.
    void activate(const Uuid& id);

    // Selection and inspector.
    const std::optional<Uuid>& selectedInstanceID() const { return m_selectedID; }
    void selectInstance(std::optional<Uuid> id);
    // The selected instance while it exists in the store.
    std::optional<Instance> selectedInstance() const;
    bool showInspector() const { return m_showInspector; }
    void toggleInspector();

    // Deletion.
    const std::optional<Instance>& pendingDelete() const { return m_pendingDelete; }
    std::optional<DeleteConfirmation> deleteConfirmation() const;
    void confirmDelete();
    void cancelDelete();

    // Banners and the output folder.
    std::vector<Banner> banners() const;
    // Every action but chooseFolder, which needs the view's folder dialog.
    void bannerAction(Banner::Action action);
    std::filesystem::path folderChooserStart() const;
    void useOutputFolder(const std::filesystem::path& folder);

    // The "Something Went Wrong" alert.
    std::optional<std::string> errorMessage() const;
    void dismissError();
    // A failure of work the window started without a dialog (link routing).
    void reportError(const std::string& message);

    // The new-instance sheet, from the toolbar menu, the empty state or a shortcut.
    void requestNewInstance(InstanceKind kind);

private:
    void notify(Change change) const;
    template <typename T> void reportFailure(const Operation<T>& operation);
    void refreshShown();
    void launchOrQuitWorkspace(const Uuid& workspaceID, bool launch);
    std::optional<Instance> storedInstance(const Uuid& id) const;

    Services m_services;
    Listener m_listener;
    std::optional<SidebarItem> m_sidebarSelection;
    std::string m_searchText;
    std::vector<Instance> m_shown;
    std::unordered_map<Uuid, std::size_t> m_shownIndex;
    std::optional<Uuid> m_selectedID;
    bool m_showInspector = true;
    std::optional<Instance> m_pendingDelete;
    std::optional<Workspace> m_renaming;
    struct Subscriptions;
    std::unique_ptr<Subscriptions> m_subscriptions;
    // Operations end after the model may be gone; they hold a weak view of this.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace oskel::ui
