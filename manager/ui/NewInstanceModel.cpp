/*
 * Drives the new-instance sheet's three steps. Step 0 turns a source (a listed or inspected app,
 * or a web address looked up in the background) into a draft held by an InstanceDraftForm, steps 1
 * and 2 edit that form, and create() hands the draft to the store's asynchronous build. Every
 * state change ends in changed.emit(), and the form's own changes are forwarded through the same
 * signal. Background answers come back through runInBackground and first check a weak copy of
 * m_alive, so an answer arriving after the model is destroyed is dropped; site lookups also carry
 * a number so only the latest one applies.
 */
#include "NewInstanceModel.hpp"

#include "common/Text.hpp"
#include "manager/routing/LinkRouter.hpp"
#include "manager/ui/Localization.hpp"
#include "platform/LocaleText.hpp"

#include <algorithm>

namespace oskel {

using ui::tr;

NewInstanceModel::NewInstanceModel(UiServices& services, InstanceKind kind, OnCreate onCreate)
    : m_services(services)
    , m_kind(kind)
    , m_onCreate(std::move(onCreate))
{
}

NewInstanceModel::~NewInstanceModel() = default;

std::string NewInstanceModel::title() const
{
    return m_kind == InstanceKind::app ? tr("New App Instance") : tr("New Web Instance");
}

// m_step counts from zero, so step 0 reads "Step 1 of 3"; the total is fixed at three.
std::string NewInstanceModel::stepLine() const { return tr("Step ") + std::to_string(m_step + 1) + tr(" of 3"); }

std::string NewInstanceModel::subtitle() const
{
    switch (m_step) {
    case 0:
        return m_kind == InstanceKind::app ? tr("Choose the app to run another copy of.")
                                           : tr("Enter the website to turn into an app.");
    case 1:
        return tr("Give it a name and an icon you\u2019ll recognize.");
    // Every step past 1 shows the data-and-language text.
    default:
        return tr("Decide how it keeps its data, and its language.");
    }
}

void NewInstanceModel::setForm(std::optional<Instance> draft)
{
    // The connection is released before the form whose signal it listens to is destroyed.
    m_formConnection.reset();
    m_form.reset();
    // With nullopt the model is left without a form: draft() is null and an app sheet's step 0
    // cannot continue.
    if (draft) {
        // The new draft's data folder follows its name.
        m_form = std::make_unique<InstanceDraftForm>(std::move(*draft), InstanceDraftForm::DataFolder::followsName);
        m_formConnection = m_form->changed.connect([this] { changed.emit(); });
    }
}

void NewInstanceModel::loadApps()
{
    // Does nothing while a load runs or when no installedApps service was given.
    if (m_loadingApps || !m_services.installedApps)
        return;
    m_loadingApps = true;
    changed.emit();
    // The continuation holds only this weak copy; once the model is gone it expires and `this` is
    // never touched.
    std::weak_ptr<bool> alive = m_alive;
    // The function is copied so the background work does not read m_services off the main thread.
    auto list = m_services.installedApps;
    m_services.runInBackground([alive, list, this]() -> std::function<void()> {
        auto apps = list();
        return [alive, this, apps = std::move(apps)]() mutable {
            if (alive.expired())
                return;
            // An app chosen meanwhile stays at the top.
            for (auto& app : apps)
                if (std::find(m_apps.begin(), m_apps.end(), app) == m_apps.end())
                    m_apps.push_back(std::move(app));
            // The flag is cleared only when the answer is applied, so loadApps cannot start a
            // second load before then.
            m_loadingApps = false;
            changed.emit();
        };
    });
}

void NewInstanceModel::setAppSearch(std::string text)
{
    m_appSearch = std::move(text);
    changed.emit();
}

std::vector<AppInfo> NewInstanceModel::filteredApps() const
{
    // An empty search returns a copy of the whole list.
    if (m_appSearch.empty())
        return m_apps;
    std::vector<AppInfo> found;
    for (const auto& app : m_apps)
        if (platform::localizedCaseInsensitiveContains(app.name, m_appSearch)
            || platform::localizedCaseInsensitiveContains(app.bundleID, m_appSearch))
            found.push_back(app);
    return found;
}

void NewInstanceModel::makeAppDraft(const AppInfo& app)
{
    // The path is remembered so the list can mark the row; the draft is built from the app's name,
    // bundle identifier, path text and family, with the store's current instances passed along.
    m_selectedApp = app.url;
    setForm(oskel::makeAppDraft(
        AppDraftSource { app.name, app.bundleID, app.url.string(), app.family }, m_services.store.instances.get()));
}

void NewInstanceModel::selectApp(const std::filesystem::path& path)
{
    auto found = std::find_if(m_apps.begin(), m_apps.end(), [&](const AppInfo& app) { return app.url == path; });
    // A path not in the list leaves the selection and draft as they were.
    if (found == m_apps.end())
        return;
    makeAppDraft(*found);
    // makeAppDraft and setForm do not emit, so the change is announced here.
    changed.emit();
}

void NewInstanceModel::activateApp(const std::filesystem::path& path)
{
    selectApp(path);
    // Advances only with a draft and only from step 0; an unknown path keeps any earlier draft,
    // which then advances.
    if (m_form && m_step == 0)
        continueStep();
}

void NewInstanceModel::submitSearch()
{
    // Uses the same filter as the list, so Return takes the top visible row; with no match nothing
    // happens.
    auto apps = filteredApps();
    if (!apps.empty())
        activateApp(apps.front().url);
}

void NewInstanceModel::chooseApp(const std::filesystem::path& path)
{
    AppInfo info;
    try {
        // inspect raises on failure; the message goes to the error row and the list, selection and
        // draft stay unchanged.
        info = m_services.inspect(path);
    } catch (const std::exception& error) {
        m_errorMessage = error.what();
        changed.emit();
        return;
    }
    // An app already listed keeps its place; only a new one goes to the top.
    if (std::find(m_apps.begin(), m_apps.end(), info) == m_apps.end())
        m_apps.insert(m_apps.begin(), info);
    makeAppDraft(info);
    // The error is cleared only after a successful inspection.
    m_errorMessage.reset();
    changed.emit();
}

void NewInstanceModel::setUrlText(std::string text)
{
    m_urlText = std::move(text);
    changed.emit();
}

void NewInstanceModel::lookUpSite()
{
    auto address = normalizeWebAddress(m_urlText);
    // Text that normalizeWebAddress rejects shows an error and starts no lookup.
    if (!address) {
        m_errorMessage = tr("That doesn\u2019t look like a website address.");
        changed.emit();
        return;
    }
    m_errorMessage.reset();
    m_fetching = true;
    // Each lookup gets the next number, and its answer applies only if it is still the latest:
    // after lookups 2 then 3, lookup 2's answer sees 3 and is dropped.
    int lookUp = ++m_lookUp;
    changed.emit();
    std::weak_ptr<bool> alive = m_alive;
    auto fetch = m_services.lookUpSite;
    m_services.runInBackground([=, this]() -> std::function<void()> {
        // Without a lookUpSite service an empty SiteInfo is used, so the draft comes from the
        // address alone.
        SiteInfo info = fetch ? fetch(address->url) : SiteInfo {};
        return [=, this] {
            if (alive.expired() || lookUp != m_lookUp)
                return;
            m_fetching = false;
            Instance draft = makeWebDraft(*address, info);
            // Set by useWebVersion: the name and badge chosen for the app replace the site's, and
            // are used once.
            if (m_keptIdentity) {
                draft.name = m_keptIdentity->name;
                draft.icon.badge = m_keptIdentity->icon.badge;
                draft.icon.badgeValue = m_keptIdentity->icon.badgeValue;
                draft.icon.colorName = m_keptIdentity->icon.colorName;
                m_keptIdentity.reset();
            }
            setForm(std::move(draft));
            // The sheet moves to step 1 here, not through continueStep.
            m_step = 1;
            changed.emit();
        };
    });
}

void NewInstanceModel::cancelLookUp()
{
    // A no-op when nothing runs, so the number changes only for a running lookup.
    if (!m_fetching)
        return;
    // Advancing the number makes the running lookup's answer mismatch and be dropped.
    ++m_lookUp;
    m_fetching = false;
    // Dropped so a later lookup does not reuse the app's name and badge.
    m_keptIdentity.reset();
    changed.emit();
}

std::optional<NewInstanceModel::WebAlternative> NewInstanceModel::webAlternative() const
{
    const Instance* current = draft();
    // Offered only on an app sheet whose draft is of the sandboxed family and has a target bundle
    // identifier, and only when the compatibility entry has a web address.
    if (m_kind != InstanceKind::app || !current || current->family != AppFamily::sandboxed || !current->targetBundleID)
        return std::nullopt;
    auto entry = m_services.compatibility.entry(*current->targetBundleID);
    if (!entry || !entry->web)
        return std::nullopt;
    // The message names the target app, falling back to the draft's name.
    return WebAlternative { current->targetName.value_or(current->name)
            + tr(" can\u2019t keep a second account apart. Its web version can."),
        *entry->web };
}

void NewInstanceModel::useWebVersion(const std::string& webAddress)
{
    if (!m_form)
        return;
    // The whole draft is kept, but lookUpSite takes only its name and three icon fields.
    m_keptIdentity = m_form->draft();
    m_kind = InstanceKind::web;
    m_urlText = webAddress;
    // The form is cleared and the step reset, so the sheet starts over as a web sheet; the
    // lookup's answer moves it to step 1.
    setForm(std::nullopt);
    m_step = 0;
    m_selectedApp.reset();
    changed.emit();
    // If the address is rejected the sheet stays at step 0 with the error, and the kept identity
    // waits for a later successful lookup.
    lookUpSite();
}

// Steps 0 and 1 say Continue; step 2 says Create Instance.
std::string NewInstanceModel::continueTitle() const { return m_step < 2 ? tr("Continue") : tr("Create Instance"); }

bool NewInstanceModel::canContinue() const
{
    if (m_step == 0) {
        if (m_kind == InstanceKind::app)
            return m_form != nullptr;
        // A web sheet needs non-blank address text and no lookup already running.
        return !trimWhitespaceAndNewlines(m_urlText).empty() && !m_fetching;
    }
    if (m_step == 1)
        return m_form && !cleanDisplayName(m_form->draft().name).empty();
    // Step 2 is blocked only while a build runs.
    return !m_creating;
}

void NewInstanceModel::continueStep()
{
    if (!canContinue())
        return;
    // On a web sheet's step 0 continuing starts the lookup; the step changes when its answer
    // comes.
    if (m_step == 0 && m_kind == InstanceKind::web) {
        lookUpSite();
        return;
    }
    // Continuing never creates; the last step's button goes through create().
    if (m_step >= 2)
        return;
    ++m_step;
    // Entering step 2 opens the form's advanced section.
    if (m_step == 2 && m_form)
        m_form->showAdvanced();
    changed.emit();
}

void NewInstanceModel::goBack()
{
    if (m_step == 0)
        return;
    // Going back keeps the draft, so its edits survive returning to a later step.
    --m_step;
    changed.emit();
}

void NewInstanceModel::useOutputFolder(const std::filesystem::path& folder)
{
    // Emits nothing; the sheet calls create() again after this.
    m_services.store.outputFolder.use(folder);
}

NewInstanceModel::CreateResult NewInstanceModel::create()
{
    // With no draft, or a build already running, nothing starts, so a second press cannot start a
    // second build.
    if (!m_form || m_creating)
        return CreateResult::nothing;
    auto& store = m_services.store;
    // Returns before any state changes, so asking for a folder leaves the sheet untouched.
    if (!store.outputFolder.url.get())
        return CreateResult::needsOutputFolder;
    m_creating = true;
    // The one place a new record's name is cleaned: it is stored as the
    // library keeps names, so the new bundle is never outdated at once.
    m_form->setName(cleanDisplayName(m_form->draft().name));
    m_errorMessage.reset();
    changed.emit();
    // The build runs on the store's worker; the sheet shows its progress and
    // learns the outcome when it ends (the sheet may be gone by then).
    store.createAsync(m_form->draft())
        .whenDone([this, alive = std::weak_ptr<bool>(m_alive)](const Operation<Instance>& done) {
            // When the model is gone its state is not touched.
            if (alive.expired())
                return;
            m_creating = false;
            // On failure the message shows and m_creating is cleared, so the Create button works
            // again for a retry.
            if (auto failure = done.failureText()) {
                m_errorMessage = std::move(*failure);
                changed.emit();
                return;
            }
            const Instance& made = done.result();
            // Routing is set up before the sheet is marked finished.
            enableRoutingIfPossible(made);
            m_finished = true;
            changed.emit();
            // Last: the callback may close the sheet and with it this model.
            if (auto onCreate = m_onCreate)
                onCreate(made);
        });
    return CreateResult::started;
}

void NewInstanceModel::enableRoutingIfPossible(const Instance& instance)
{
    // Only for an app instance launched directly with a known target path, and only when a
    // routableSchemes service exists.
    if (instance.kind != InstanceKind::app || instance.launchMode != LaunchMode::direct || !instance.targetPath
        || !m_services.routableSchemes)
        return;
    auto schemes = m_services.routableSchemes(*instance.targetPath);
    if (schemes.empty())
        return;
    // Routes are written whenever the app has a bundle identifier, even when the default handler
    // below cannot be set.
    if (instance.targetBundleID)
        LinkRouter::writeRoutes(true, schemes, *instance.targetBundleID, m_services.store);
    auto* helper = m_services.routingHelper;
    auto* system = m_services.routingSystem;
    // Without both routing services the default handler is left alone.
    if (!helper || !system)
        return;
    // Target and folder are copied so the background work reads neither the instance nor the
    // store.
    std::filesystem::path target = *instance.targetPath;
    auto folder = m_services.store.outputFolder.url.get();
    // Its errors are not shown: the editor's switch can try again.
    m_services.runInBackground([=]() -> std::function<void()> {
        try {
            LinkRouter::setDefaultHandler(true, schemes, target, folder, *helper, *system);
        } catch (const std::exception&) {
        }
        // Nothing remains to do on the main thread.
        return [] {};
    });
}

} // namespace oskel
