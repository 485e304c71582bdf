#include "InstanceEditor.hpp"

#include "common/Text.hpp"
#include "manager/ui/Localization.hpp"

#include <algorithm>

namespace oskel {

using ui::tr;

InstanceEditor::InstanceEditor(UiServices& services, const Instance& instance)
    : m_services(services)
    , m_instance(instance)
    , m_form(instance, InstanceDraftForm::DataFolder::stays)
    , m_linkRouting(std::make_unique<LinkRoutingSection>(services, instance))
{
    m_formConnection = m_form.changed.connect([this] { changed.emit(); });
    auto& store = m_services.store;
    m_instances = store.instances.observe([this](const auto&) { storeChanged(); });
    m_running = store.runningIDs.observe([this](const auto&) { changed.emit(); });
    m_workspaces = store.workspaces.observe([this](const auto&) { changed.emit(); });
}

InstanceEditor::~InstanceEditor() = default;

void InstanceEditor::storeChanged()
{
    auto stored = m_services.store.instance(m_instance.id);
    // A deleted instance keeps its last state until the view lets it go.
    if (!stored || *stored == m_instance)
        return;
    bool followed = !hasChanges();
    m_instance = std::move(*stored);
    // A draft without edits follows the stored instance; edits are kept, but
    // what the form does not edit (membership, bundle, launcher version)
    // follows anyway, so that Save cannot take it back.
    if (followed)
        m_form.setDraft(m_instance);
    else {
        Instance draft = m_form.draft();
        draft.workspaceIDs = m_instance.workspaceIDs;
        draft.bundlePath = m_instance.bundlePath;
        draft.bundleBookmark = m_instance.bundleBookmark;
        draft.stubVersion = m_instance.stubVersion;
        m_form.setDraft(std::move(draft));
    }
    changed.emit();
}

void InstanceEditor::revert() { m_form.setDraft(m_instance); }

void InstanceEditor::save()
{
    if (!canSave())
        return;
    // Names are stored cleaned, as the library keeps them, so the bundle is
    // never taken for one whose name needs repair.
    m_form.setName(cleanDisplayName(draft().name));
    m_saving = true;
    changed.emit();
    // The build runs on the store's worker; the editor stays responsive and
    // learns the outcome when it ends (it may be gone by then).
    m_services.store.updateAsync(draft()).whenDone(
        [this, alive = std::weak_ptr<bool>(m_alive)](const Operation<bool>& done) {
            if (alive.expired())
                return;
            m_saving = false;
            if (auto failure = done.failureText())
                m_services.store.reportError(*failure);
            else if (auto stored = m_services.store.instance(m_instance.id)) {
                m_instance = *stored;
                m_form.setDraft(m_instance);
            }
            changed.emit();
        });
}

bool InstanceEditor::isRunning() const { return m_services.store.isRunning(m_instance.id); }

std::optional<std::string> InstanceEditor::restartCaption() const
{
    if (isRunning() && hasChanges())
        return tr("Changes apply the next time this instance starts.");
    return std::nullopt;
}

std::string InstanceEditor::launchTitle() const { return isRunning() ? tr("Quit") : tr("Launch"); }

void InstanceEditor::launchOrQuit()
{
    if (isRunning())
        m_services.store.quit(m_instance);
    else
        m_services.store.launch(m_instance);
}

std::vector<InstanceEditor::WorkspaceChoice> InstanceEditor::workspaces() const
{
    std::vector<WorkspaceChoice> choices;
    const auto& member = m_instance.workspaceIDs;
    for (const auto& workspace : m_services.store.workspaces.get())
        choices.push_back(
            { workspace.id, workspace.name, std::find(member.begin(), member.end(), workspace.id) != member.end() });
    return choices;
}

void InstanceEditor::toggleWorkspace(const Uuid& workspaceID)
{
    // A failure reaches the alert through the store's errors.
    m_services.store.toggleWorkspaceAsync(m_instance.id, workspaceID)
        .whenDone([this, alive = std::weak_ptr<bool>(m_alive)](const Operation<bool>& done) {
            if (alive.expired())
                return;
            if (auto failure = done.failureText())
                m_services.store.reportError(*failure);
        });
}

} // namespace oskel
