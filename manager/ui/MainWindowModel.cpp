/*
 * Keeps the main window's state as plain data and turns store changes and user actions into Change
 * values sent to one listener. The constructor subscribes to the store's instances, workspaces,
 * running set, last error and output folder, and to the update checker when there is one. Each
 * callback refreshes what depends on the change and notifies the parts affected. m_shown caches
 * the grid's filtered and searched instances with an id index, rebuilt whenever the filter, search
 * or instances change. Asynchronous store operations send failures to the store's last error, and
 * their callbacks check m_alive so they do nothing once the model is gone.
 */
#include "MainWindowModel.hpp"

#include "Localization.hpp"
#include "manager/network/UpdateChecker.hpp"

#include <algorithm>

namespace oskel::ui {

// The handles returned by observe, held for as long as the model lives.
struct MainWindowModel::Subscriptions {
    std::vector<Subscription> kept;
};

MainWindowModel::MainWindowModel(Services services)
    : m_services(std::move(services))
    , m_subscriptions(std::make_unique<Subscriptions>())
{
    auto& store = m_services.store;
    auto& kept = m_subscriptions->kept;
    // An instance change can alter the cards, running state, the outdated count in the banners and
    // the selected instance, so all four are notified.
    kept.push_back(store.instances.observe([this](const std::vector<Instance>&) {
        refreshShown();
        notify(Change::grid);
        notify(Change::running);
        notify(Change::banners);
        notify(Change::selection);
    }));
    kept.push_back(store.workspaces.observe([this](const std::vector<Workspace>& workspaces) {
        // A workspace deleted elsewhere takes its selection with it.
        if (m_sidebarSelection && m_sidebarSelection->isWorkspace()) {
            if (std::none_of(workspaces.begin(), workspaces.end(),
                    [&](const Workspace& workspace) { return workspace.id == m_sidebarSelection->workspaceID; }))
                m_sidebarSelection = SidebarItem::all();
            // The grid is recomputed only while a workspace is the filter, since its membership
            // may have changed; the sidebar and grid are notified in every case for the rows and
            // the title.
            refreshShown();
        }
        notify(Change::sidebar);
        notify(Change::grid);
    }));
    kept.push_back(store.runningIDs.observe([this](const std::set<Uuid>&) { notify(Change::running); }));
    kept.push_back(store.lastError.observe([this](const std::optional<std::string>&) { notify(Change::error); }));
    kept.push_back(store.outputFolder.url.observe(
        [this](const std::optional<std::filesystem::path>&) { notify(Change::banners); }));
    if (auto* checker = m_services.updateChecker)
        kept.push_back(checker->available.observe(
            [this](const std::optional<UpdateChecker::Release>&) { notify(Change::banners); }));
    // Fills m_shown for the initial selection and search.
    refreshShown();
}

MainWindowModel::~MainWindowModel() = default;

void MainWindowModel::notify(Change change) const
{
    if (m_listener)
        m_listener(change);
}

void MainWindowModel::refreshShown()
{
    // Pointers given out by shownInstance point into m_shown, so this reassignment makes them
    // invalid.
    m_shown = gridInstances(filter(), m_searchText, m_services.store.instances.get());
    m_shownIndex.clear();
    // Maps each shown id to its position, so the third card's id maps to 2 and shownInstance needs
    // no scan.
    for (std::size_t index = 0; index < m_shown.size(); ++index)
        m_shownIndex.emplace(m_shown[index].id, index);
}

std::optional<Instance> MainWindowModel::storedInstance(const Uuid& id) const { return m_services.store.instance(id); }

std::vector<SidebarSection> MainWindowModel::sidebarSections() const
{
    return ui::sidebarSections(m_services.store.workspaces.get());
}

void MainWindowModel::selectSidebarItem(std::optional<SidebarItem> item)
{
    // Selecting the current item again sends no notifications.
    if (item == m_sidebarSelection)
        return;
    m_sidebarSelection = std::move(item);
    refreshShown();
    notify(Change::sidebar);
    notify(Change::grid);
    // Running is notified too, because the subtitle counts the running instances among those
    // shown.
    notify(Change::running);
}

void MainWindowModel::workspaceAction(const Uuid& workspaceID, WorkspaceMenuEntry::Action action)
{
    using Action = WorkspaceMenuEntry::Action;
    switch (action) {
    case Action::launchAll:
    case Action::quitAll:
        launchOrQuitWorkspace(workspaceID, action == Action::launchAll);
        break;
    case Action::rename:
        // Copies the matching workspace so the rename alert keeps its current name while it is
        // open.
        for (const auto& workspace : m_services.store.workspaces.get())
            if (workspace.id == workspaceID)
                m_renaming = workspace;
        notify(Change::rename);
        break;
    case Action::remove:
        // The selection leaves the workspace before its deletion starts, so the grid never filters
        // by a workspace being removed.
        if (m_sidebarSelection == SidebarItem::workspace(workspaceID))
            selectSidebarItem(SidebarItem::all());
        reportFailure(m_services.store.deleteWorkspaceAsync(workspaceID));
        break;
    }
}

void MainWindowModel::addWorkspace()
{
    auto operation = m_services.store.addWorkspaceAsync(tr("New Workspace"));
    reportFailure(operation);
    // On success the new workspace is selected and its rename alert opened. A failure was already
    // routed by reportFailure, and an empty result does nothing.
    operation.whenDone([this, alive = std::weak_ptr<bool>(m_alive)](const Operation<std::optional<Workspace>>& done) {
        if (alive.expired() || done.failure() || !done.result())
            return;
        const auto& added = *done.result();
        selectSidebarItem(SidebarItem::workspace(added.id));
        m_renaming = added;
        notify(Change::rename);
    });
}

void MainWindowModel::finishRenaming(const std::optional<std::string>& typed)
{
    // Moving out of an optional leaves it engaged, so the reset below is what clears it.
    auto renaming = std::move(m_renaming);
    m_renaming.reset();
    // Cancel, or a text for which renamedWorkspaceName gives no name, only closes the alert;
    // rename is notified either way.
    if (renaming && typed)
        if (auto name = renamedWorkspaceName(*typed))
            reportFailure(m_services.store.renameWorkspaceAsync(renaming->id, *name));
    notify(Change::rename);
}

void MainWindowModel::setSearchText(std::string text)
{
    // Unchanged text sends nothing; otherwise running is notified as well, because the subtitle
    // depends on the shown cards.
    if (text == m_searchText)
        return;
    m_searchText = std::move(text);
    refreshShown();
    notify(Change::grid);
    notify(Change::running);
}

const Instance* MainWindowModel::shownInstance(const Uuid& id) const
{
    auto found = m_shownIndex.find(id);
    // Null for any id not among the shown cards, even when the store holds it.
    return found == m_shownIndex.end() ? nullptr : &m_shown[found->second];
}

std::string MainWindowModel::title() const { return navigationTitle(filter(), m_services.store.workspaces.get()); }

std::optional<std::string> MainWindowModel::subtitle() const
{
    return navigationSubtitle(m_shown, m_services.store.runningIDs.get());
}

std::optional<EmptyState> MainWindowModel::emptyState() const
{
    return ui::emptyState(filter(), m_services.store.instances.get());
}

bool MainWindowModel::isRunning(const Uuid& id) const { return m_services.store.isRunning(id); }

void MainWindowModel::launchOrQuitWorkspace(const Uuid& workspaceID, bool launch)
{
    for (const auto& instance : m_services.store.instancesInWorkspace(workspaceID)) {
        if (launch)
            m_services.store.launch(instance);
        else
            m_services.store.quit(instance);
    }
}

std::vector<CardMenuEntry> MainWindowModel::cardMenu(const Uuid& id) const
{
    // Menus and actions read the store's current copy rather than the shown one, and do nothing
    // for an id that is gone.
    auto instance = storedInstance(id);
    if (!instance)
        return {};
    return ui::cardMenu(*instance, isRunning(id), m_services.store.workspaces.get());
}

void MainWindowModel::cardAction(const Uuid& id, const CardMenuEntry& entry)
{
    auto instance = storedInstance(id);
    if (!instance)
        return;
    auto& store = m_services.store;
    using Action = CardMenuEntry::Action;
    switch (entry.action) {
    case Action::launch:
        store.launch(*instance);
        break;
    case Action::quit:
        store.quit(*instance);
        break;
    case Action::edit:
        selectInstance(id);
        break;
    case Action::duplicate:
        // No dialog asked for it, so a failure goes where the window shows
        // such failures.
        reportFailure(store.duplicateAsync(*instance));
        break;
    case Action::showInFinder:
        if (instance->bundlePath && m_services.reveal)
            m_services.reveal(*instance->bundlePath);
        break;
    case Action::showDataFolder:
        if (instance->dataPath && m_services.reveal)
            m_services.reveal(*instance->dataPath);
        break;
    case Action::toggleWorkspace:
        reportFailure(store.toggleWorkspaceAsync(id, entry.workspaceID));
        break;
    case Action::requestDelete:
        // Only asks for confirmation here; confirmDelete or cancelDelete gives the answer.
        m_pendingDelete = instance;
        notify(Change::deleteConfirmation);
        break;
    case Action::separator:
    case Action::submenu:
        break;
    }
}

void MainWindowModel::launchOrQuit(const Uuid& id)
{
    if (auto instance = storedInstance(id)) {
        if (isRunning(id))
            m_services.store.quit(*instance);
        else
            m_services.store.launch(*instance);
    }
}

void MainWindowModel::activate(const Uuid& id)
{
    if (auto instance = storedInstance(id))
        m_services.store.launch(*instance);
}

void MainWindowModel::selectInstance(std::optional<Uuid> id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = std::move(id);
    notify(Change::selection);
}

std::optional<Instance> MainWindowModel::selectedInstance() const
{
    return m_selectedID ? storedInstance(*m_selectedID) : std::nullopt;
}

void MainWindowModel::toggleInspector()
{
    m_showInspector = !m_showInspector;
    notify(Change::selection);
}

std::optional<DeleteConfirmation> MainWindowModel::deleteConfirmation() const
{
    if (!m_pendingDelete)
        return std::nullopt;
    return ui::deleteConfirmation(*m_pendingDelete);
}

void MainWindowModel::confirmDelete()
{
    // Moved out and reset so the confirmation closes before the deletion starts, even when nothing
    // was pending.
    auto instance = std::move(m_pendingDelete);
    m_pendingDelete.reset();
    notify(Change::deleteConfirmation);
    if (!instance)
        return;
    // The selection is dropped first so the inspector doesn't keep showing an instance being
    // deleted.
    if (m_selectedID == instance->id)
        selectInstance(std::nullopt);
    reportFailure(m_services.store.deleteInstanceAsync(*instance));
}

void MainWindowModel::cancelDelete()
{
    m_pendingDelete.reset();
    notify(Change::deleteConfirmation);
}

std::vector<Banner> MainWindowModel::banners() const
{
    BannerInputs inputs;
    if (auto* checker = m_services.updateChecker)
        if (const auto& release = checker->available.get())
            inputs.availableVersion = release->version;
    inputs.hasOutputFolder = m_services.store.outputFolder.url.get().has_value();
    const auto& instances = m_services.store.instances.get();
    // Counts the instances for which isOutdated holds, for the update-all banner.
    inputs.outdatedCount = static_cast<std::size_t>(std::count_if(instances.begin(), instances.end(), isOutdated));
    return ui::banners(inputs);
}

void MainWindowModel::bannerAction(Banner::Action action)
{
    auto* checker = m_services.updateChecker;
    switch (action) {
    case Banner::Action::skipUpdate:
        if (checker)
            checker->skip();
        break;
    case Banner::Action::downloadUpdate:
        if (checker)
            checker->download();
        break;
    // Left to the view's folder dialog, which then calls useOutputFolder.
    case Banner::Action::chooseFolder:
        break;
    case Banner::Action::updateAll:
        reportFailure(m_services.store.rebuildAsync(m_services.store.outdatedInstances()));
        break;
    }
}

std::filesystem::path MainWindowModel::folderChooserStart() const
{
    return m_services.store.outputFolder.startingFolder();
}

void MainWindowModel::useOutputFolder(const std::filesystem::path& folder)
{
    m_services.store.outputFolder.use(folder);
}

std::optional<std::string> MainWindowModel::errorMessage() const { return m_services.store.lastError.get(); }

void MainWindowModel::dismissError() { m_services.store.clearLastError(); }

void MainWindowModel::reportError(const std::string& message) { m_services.store.reportError(message); }

template <typename T> void MainWindowModel::reportFailure(const Operation<T>& operation)
{
    // A failed operation changed nothing and told nobody; the window's alert
    // says why. The model may be gone by then (the window closed first).
    operation.whenDone([this, alive = std::weak_ptr<bool>(m_alive)](const Operation<T>& done) {
        if (alive.expired())
            return;
        // Only a failure that has a text reaches the alert.
        if (auto failure = done.failureText())
            reportError(*failure);
    });
}

void MainWindowModel::requestNewInstance(InstanceKind kind)
{
    if (m_services.requestNewInstance)
        m_services.requestNewInstance(kind);
}

} // namespace oskel::ui
