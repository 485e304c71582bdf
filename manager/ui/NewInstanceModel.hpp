#pragma once

#include "manager/ui/ChangeSignal.hpp"
#include "manager/ui/InstanceDraftForm.hpp"
#include "manager/ui/InstanceDrafts.hpp"
#include "manager/ui/UiServices.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oskel {

// The new-instance sheet: three steps (the app or website, then name and
// icon, then data and language) that build a draft and hand it to the store.
class NewInstanceModel {
public:
    using OnCreate = std::function<void(const Instance&)>;

    NewInstanceModel(UiServices& services, InstanceKind kind, OnCreate onCreate);
    ~NewInstanceModel();
    NewInstanceModel(const NewInstanceModel&) = delete;
    NewInstanceModel& operator=(const NewInstanceModel&) = delete;

    ChangeSignal changed;

    InstanceKind kind() const { return m_kind; }
    int step() const { return m_step; }
    // The draft's form; null until step 0 produced a draft.
    InstanceDraftForm* form() { return m_form.get(); }
    const Instance* draft() const { return m_form ? &m_form->draft() : nullptr; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }
    bool creating() const { return m_creating; }
    // Set once the instance is made: the sheet closes.
    bool finished() const { return m_finished; }

    // The header: title, "Step 1 of 3" and the step's subtitle.
    std::string title() const;
    std::string stepLine() const;
    std::string subtitle() const;

    // Step 0 of an app sheet.
    void loadApps();
    bool loadingApps() const { return m_loadingApps; }
    const std::vector<AppInfo>& apps() const { return m_apps; }
    const std::string& appSearch() const { return m_appSearch; }
    void setAppSearch(std::string text);
    // The apps whose name or bundle identifier contains the search text,
    // ignoring case as the user's language does; order kept.
    std::vector<AppInfo> filteredApps() const;
    const std::optional<std::filesystem::path>& selectedApp() const { return m_selectedApp; }
    // A row selected (by its app's path): a new draft of that app.
    void selectApp(const std::filesystem::path& path);
    // A row activated: the same, then the next step.
    void activateApp(const std::filesystem::path& path);
    // The search field submitted: the first app listed, then the next step.
    void submitSearch();
    // An app chosen elsewhere or dropped: inspected, put at the top of the
    // list when new, and selected. Inspection errors show in the error row.
    void chooseApp(const std::filesystem::path& path);

    // Step 0 of a web sheet.
    const std::string& urlText() const { return m_urlText; }
    void setUrlText(std::string text);
    bool fetching() const { return m_fetching; }
    // Checks the address, then looks the site up away from the main thread;
    // the sheet moves on when the answer comes.
    void lookUpSite();
    // Forgets a running lookup; its answer is dropped when it comes.
    void cancelLookUp();

    // An app that cannot keep a second account apart but has a web version.
    struct WebAlternative {
        std::string text;
        std::string webAddress;
    };
    std::optional<WebAlternative> webAlternative() const;
    // Starts over as a web sheet for the web version, keeping the name and
    // badge chosen so far.
    void useWebVersion(const std::string& webAddress);

    // The footer.
    bool showsBack() const { return m_step > 0; }
    std::string continueTitle() const;
    bool canContinue() const;
    void continueStep();
    void goBack();

    // What create() did. When the store has no output folder yet the sheet
    // asks for one and calls create() again after useOutputFolder(); a
    // declined choice leaves the sheet as it is.
    // `started`: the build runs; creating() until it ends, then finished() or
    // errorMessage() tells how.
    enum class CreateResult { nothing, needsOutputFolder, started };
    CreateResult create();
    void useOutputFolder(const std::filesystem::path& folder);

private:
    void setForm(std::optional<Instance> draft);
    void makeAppDraft(const AppInfo& app);
    void enableRoutingIfPossible(const Instance& instance);

    UiServices& m_services;
    InstanceKind m_kind;
    OnCreate m_onCreate;
    int m_step = 0;
    std::unique_ptr<InstanceDraftForm> m_form;
    ChangeSignal::Connection m_formConnection;
    std::vector<AppInfo> m_apps;
    bool m_loadingApps = false;
    std::string m_appSearch;
    std::optional<std::filesystem::path> m_selectedApp;
    std::string m_urlText;
    bool m_fetching = false;
    // Each lookup's number; an answer for an older one is dropped.
    int m_lookUp = 0;
    // The name and badge kept from an app draft when its web version is used.
    std::optional<Instance> m_keptIdentity;
    std::optional<std::string> m_errorMessage;
    bool m_creating = false;
    bool m_finished = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace oskel
