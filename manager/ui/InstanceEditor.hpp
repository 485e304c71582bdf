#pragma once

#include "manager/ui/ChangeSignal.hpp"
#include "manager/ui/InstanceDraftForm.hpp"
#include "manager/ui/LinkRoutingSection.hpp"
#include "manager/ui/UiServices.hpp"

#include <optional>
#include <string>
#include <vector>

namespace oskel {

// The inspector's editor of one stored instance: a draft copy that the form
// edits, and Save, which hands the draft to the store (the bundle is rebuilt
// there). Nothing changes on disk before Save, apart from the sign-in link
// switch and workspace membership, which act at once.
class InstanceEditor {
public:
    InstanceEditor(UiServices& services, const Instance& instance);
    ~InstanceEditor();
    InstanceEditor(const InstanceEditor&) = delete;
    InstanceEditor& operator=(const InstanceEditor&) = delete;

    // The stored instance, its draft, the saving state or the running state
    // changed.
    ChangeSignal changed;

    const Instance& instance() const { return m_instance; }
    const Instance& draft() const { return m_form.draft(); }
    InstanceDraftForm& form() { return m_form; }
    LinkRoutingSection& linkRouting() { return *m_linkRouting; }

    // Revert and Save are shown only while the draft differs.
    bool hasChanges() const { return draft() != m_instance; }
    bool saving() const { return m_saving; }
    bool canSave() const { return !m_saving && m_form.isValid(); }
    void revert();
    // Cleans the name, then hands the draft to the store. A failure keeps the
    // draft and becomes the store's last error.
    void save();

    bool isRunning() const;
    // "Changes apply the next time this instance starts."
    std::optional<std::string> restartCaption() const;
    // "Launch" or "Quit", as the bottom button does.
    std::string launchTitle() const;
    void launchOrQuit();

    struct WorkspaceChoice {
        Uuid id;
        std::string name;
        bool member = false;
    };
    std::vector<WorkspaceChoice> workspaces() const;
    // Takes effect at once, without Save.
    void toggleWorkspace(const Uuid& workspaceID);

private:
    void storeChanged();

    UiServices& m_services;
    Instance m_instance;
    InstanceDraftForm m_form;
    std::unique_ptr<LinkRoutingSection> m_linkRouting;
    bool m_saving = false;
    ChangeSignal::Connection m_formConnection;
    Subscription m_instances;
    Subscription m_running;
    Subscription m_workspaces;
    // Operations end after the editor may be gone; they hold a weak view of this.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace oskel
