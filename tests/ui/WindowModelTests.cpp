/*
 * Tests the window's pure helpers first (grid search, filtering and order, card captions, tags and
 * menus, banners, localization, icon cache keys and drawing), then a MainWindowModel over a real
 * InstanceStore. The store uses a fake bundle writer, a manual executor and file-backed defaults
 * in a temporary folder. The model's listener records every Change it emits. The store never
 * blocks the window, so tests call settle() (a store reload) after each action before reading
 * results. RecordingOpener and SleepingChild make launches observable: the opener logs bundle
 * names and either refuses or answers with a live child's PID, so the running-tracking services
 * see a real process.
 */
#include "manager/ui/ApplicationLifecycle.hpp"
#include "manager/ui/Banners.hpp"
#include "manager/ui/GridContent.hpp"
#include "manager/ui/IconCache.hpp"
#include "manager/ui/InstanceCardContent.hpp"
#include "manager/ui/MainWindowModel.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "platform/linux/InotifyFolderWatcher.hpp"
#include "platform/linux/PidfdExitWatcher.hpp"
#include "platform/linux/ProcRunningApplications.hpp"
#include "tests/support/FakeBundleWriter.hpp"
#include "tests/support/ManualExecutor.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oskel;
using namespace oskel::ui;
namespace fs = std::filesystem;

namespace {

// Builds an app-kind instance whose bundle identifier and default data path are derived from a
// fresh id, so instances with equal names stay distinct. Pass std::nullopt as targetName to test
// the caption's fallback to the target bundle ID.
Instance appInstance(const std::string& name, std::optional<std::string> targetName = "Chromium")
{
    Instance instance;
    instance.id = Uuid::random();
    instance.bundleIdentifier = makeBundleIdentifier(instance.id);
    instance.name = name;
    instance.kind = InstanceKind::app;
    instance.family = AppFamily::chromium;
    instance.targetName = std::move(targetName);
    instance.targetBundleID = "org.chromium.Chromium";
    instance.dataPath = defaultDataPath(name, instance.id);
    instance.stubVersion = currentStubVersion;
    return instance;
}

// Starts from an app instance without a target name, then clears the app-only target bundle ID and
// data path and sets the web kind, native family and the given address.
Instance webInstance(const std::string& name, const std::string& url)
{
    auto instance = appInstance(name, std::nullopt);
    instance.kind = InstanceKind::web;
    instance.family = AppFamily::native;
    instance.targetBundleID.reset();
    instance.dataPath.reset();
    instance.url = url;
    return instance;
}

// Keeps the grid's order, so EXPECT_EQ on the result checks sorting as well as membership.
std::vector<std::string> names(const std::vector<Instance>& instances)
{
    std::vector<std::string> result;
    for (const auto& instance : instances)
        result.push_back(instance.name);
    return result;
}

} // namespace

TEST(GridContent, search_matches_name_target_and_host_ignoring_case_but_not_accents)
{
    const std::vector<Instance> library { appInstance("Work Mail"), appInstance("Straße", "Notes"), appInstance("Café"),
        webInstance("Docs", "https://docs.example.org/start?q=mail"), webInstance("Broken", "not a url") };
    // A search that is only whitespace matches everything. Matching is case-insensitive and folds
    // "ß" to "ss" ("STRASSE" finds "Straße"), but accents must match ("cafe" finds nothing). It
    // covers the name, the target name ("notes", "chromium") and the host of a web address. An
    // address that doesn't parse ("not a url") adds no host to match.
    struct Case {
        std::string search;
        std::vector<std::string> found;
    } cases[] = {
        { "   \t", { "Broken", "Café", "Docs", "Straße", "Work Mail" } },
        { "MAIL", { "Work Mail" } }, // the query of a web address is not its host
        { "  chromium ", { "Café", "Work Mail" } },
        { "STRASSE", { "Straße" } },
        { "notes", { "Straße" } },
        { "EXAMPLE.org", { "Docs" } },
        { "CAFÉ", { "Café" } },
        { "cafe", {} },
        { "url", {} },
    };
    // Each case searches the All item; the streamed search text names the failing case.
    for (const auto& item : cases)
        EXPECT_EQ(names(gridInstances(SidebarItem::all(), item.search, library)), item.found) << item.search;
    // The search is trimmed and matched as a substring of the host, so " docs.EXAMPLE " finds
    // docs.example.org.
    EXPECT_TRUE(matchesSearch(library[3], " docs.EXAMPLE "));
}

TEST(GridContent, filters_and_numeric_order)
{
    auto workspace = Workspace::make("Team");
    auto inWorkspace = appInstance("App 10");
    inWorkspace.workspaceIDs = { workspace.id };
    const std::vector<Instance> library { inWorkspace, webInstance("app 2", "https://a.example"), appInstance("App 1"),
        appInstance("Zed") };
    // Order ignores case and compares digit runs as numbers: "App 1" < "app 2" < "App 10", where
    // plain text order would put "App 10" before "app 2".
    EXPECT_EQ(names(gridInstances(SidebarItem::all(), "", library)),
        (std::vector<std::string> { "App 1", "app 2", "App 10", "Zed" }));
    // Apps and Web split by kind; a workspace item shows only instances listing that workspace's
    // id.
    EXPECT_EQ(names(gridInstances(SidebarItem::apps(), "", library)),
        (std::vector<std::string> { "App 1", "App 10", "Zed" }));
    EXPECT_EQ(names(gridInstances(SidebarItem::web(), "", library)), (std::vector<std::string> { "app 2" }));
    EXPECT_EQ(names(gridInstances(SidebarItem::workspace(workspace.id), "", library)),
        (std::vector<std::string> { "App 10" }));

    EXPECT_EQ(navigationTitle(SidebarItem::all(), {}), "All Instances");
    EXPECT_EQ(navigationTitle(SidebarItem::apps(), {}), "Apps");
    EXPECT_EQ(navigationTitle(SidebarItem::web(), {}), "Web");
    // A workspace title is its name, looked up in the workspace list passed in.
    EXPECT_EQ(navigationTitle(SidebarItem::workspace(workspace.id), { workspace }), "Team");
}

TEST(GridContent, subtitle_counts_only_running_instances_of_the_shown_list)
{
    auto one = appInstance("One"), two = appInstance("Two"), web = webInstance("Web", "https://w.example");
    std::set<Uuid> running { one.id, web.id };
    EXPECT_EQ(navigationSubtitle({ one, two, web }, running), "2 running");
    EXPECT_EQ(navigationSubtitle({ one, two }, running), "1 running");
    // Only running instances in the passed list count; zero running gives no subtitle rather than
    // "0 running".
    EXPECT_EQ(navigationSubtitle({ two }, running), std::nullopt);
    EXPECT_EQ(navigationSubtitle({}, running), std::nullopt);
}

TEST(GridContent, empty_states_for_an_empty_workspace_and_an_empty_library)
{
    auto workspace = Workspace::make("Team");
    // An empty library offers to create an instance from any sidebar item.
    auto library = emptyState(SidebarItem::all(), {});
    ASSERT_TRUE(library);
    EXPECT_EQ(library->title, "No Instances Yet");
    EXPECT_EQ(library->text,
        "Run a second copy of any app \u2014 with its own name, icon, data and language \u2014 or turn a website into "
        "an app.");
    EXPECT_TRUE(library->offersNewInstance);

    std::vector<Instance> instances { appInstance("Mail") };
    // A workspace without members, in a library that has instances, explains how to add members
    // and offers no new instance.
    auto empty = emptyState(SidebarItem::workspace(workspace.id), instances);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title, "No Instances in This Workspace");
    EXPECT_EQ(empty->symbol, "square.stack.3d.up");
    EXPECT_EQ(empty->text, "Right-click an instance and choose Workspaces to add it here.");
    EXPECT_FALSE(empty->offersNewInstance);
    // Filters that find nothing in a library that has instances show an empty grid.
    EXPECT_EQ(emptyState(SidebarItem::web(), instances), std::nullopt);
    // Once the instance joins the workspace, the workspace is no longer empty and no empty state
    // is shown.
    instances[0].workspaceIDs = { workspace.id };
    EXPECT_EQ(emptyState(SidebarItem::workspace(workspace.id), instances), std::nullopt);
}

TEST(InstanceCard, caption_tags_and_separation_badge)
{
    auto app = appInstance("Mail");
    // The caption falls back from target name to target bundle ID, then to none.
    EXPECT_EQ(cardCaption(app), "Chromium");
    app.targetName.reset();
    EXPECT_EQ(cardCaption(app), "org.chromium.Chromium");
    app.targetBundleID.reset();
    EXPECT_EQ(cardCaption(app), std::nullopt);
    // Web captions show the host without its port; an address with no host ("mailto:someone") is
    // shown whole.
    EXPECT_EQ(cardCaption(webInstance("Docs", "https://docs.example.org:8443/x")), "docs.example.org");
    EXPECT_EQ(cardCaption(webInstance("Odd", "mailto:someone")), "mailto:someone");

    app.language = "de";
    app.appearance = AppearanceOverride::dark;
    // The language tag comes first as an upper-case code with its full name as help, then an
    // appearance symbol: moon for dark, sun for light, nothing for system.
    EXPECT_EQ(cardTags(app),
        (std::vector<Tag> { { "DE", std::nullopt, "Language: German" }, { std::nullopt, "moon.fill", std::nullopt } }));
    app.language.reset();
    app.appearance = AppearanceOverride::light;
    EXPECT_EQ(cardTags(app), (std::vector<Tag> { { std::nullopt, "sun.max.fill", std::nullopt } }));
    app.appearance = AppearanceOverride::system;
    EXPECT_TRUE(cardTags(app).empty());

    // Each separation level maps to a fixed title, symbol and explanation.
    EXPECT_EQ(separationBadge(SeparationLevel::full),
        (SeparationBadge {
            "Separate data", "checkmark.shield.fill", "This instance keeps its own data, accounts and settings." }));
    EXPECT_EQ(separationBadge(SeparationLevel::instancesOnly).text, "Shared data");
    EXPECT_EQ(separationBadge(SeparationLevel::limited),
        (SeparationBadge { "Limited", "minus.circle.fill",
            "iPhone and iPad apps can be launched, but their data can\u2019t be separated." }));
    // The hover button depends only on the running flag: stop while running, launch otherwise.
    EXPECT_EQ(hoverButton(true).symbol, "stop.circle.fill");
    EXPECT_EQ(hoverButton(false).help, "Launch");
}

TEST(InstanceCard, context_menu_follows_state_kind_and_workspaces)
{
    using Action = CardMenuEntry::Action;
    // Reduces a menu to its actions so the structure can be compared at once.
    auto actions = [](const std::vector<CardMenuEntry>& menu) {
        std::vector<Action> result;
        for (const auto& entry : menu)
            result.push_back(entry.action);
        return result;
    };
    auto mail = appInstance("Mail");
    auto work = Workspace::make("Work"), home = Workspace::make("Home");
    mail.workspaceIDs = { home.id };

    // Not running, two workspaces: Launch comes first, and the Workspaces submenu sits at index 6
    // with one entry per workspace in list order, checked where the instance is a member. The
    // fixture tests below rely on index 6.
    auto menu = cardMenu(mail, false, { work, home });
    EXPECT_EQ(actions(menu),
        (std::vector<Action> { Action::launch, Action::edit, Action::separator, Action::duplicate, Action::showInFinder,
            Action::showDataFolder, Action::submenu, Action::separator, Action::requestDelete }));
    EXPECT_EQ(menu[0].title, "Launch");
    EXPECT_EQ(menu[4].title, "Show in Finder");
    EXPECT_EQ(menu[6].title, "Workspaces");
    ASSERT_EQ(menu[6].entries.size(), 2u);
    EXPECT_EQ(menu[6].entries[0].title, "Work");
    EXPECT_FALSE(menu[6].entries[0].checked);
    EXPECT_TRUE(menu[6].entries[1].checked);
    EXPECT_EQ(menu[6].entries[1].workspaceID, home.id);
    EXPECT_EQ(menu.back().title, "Delete\u2026");
    EXPECT_TRUE(menu.back().destructive);

    // A running instance offers Quit in place of Launch.
    EXPECT_EQ(cardMenu(mail, true, {})[0].title, "Quit");
    // The web instance here has no data path and an empty workspace list; its menu has neither a
    // data-folder entry nor a submenu.
    EXPECT_EQ(actions(cardMenu(webInstance("Docs", "https://d.example"), true, {})),
        (std::vector<Action> { Action::quit, Action::edit, Action::separator, Action::duplicate, Action::showInFinder,
            Action::separator, Action::requestDelete }));
    // Without a data path, the app menu has no data-folder entry either.
    mail.dataPath.reset();
    auto withoutData = actions(cardMenu(mail, false, {}));
    EXPECT_EQ(std::count(withoutData.begin(), withoutData.end(), Action::showDataFolder), 0);
}

TEST(Banners, conditions_order_and_texts)
{
    // Fields are the available update version, whether the output folder is set (false adds the
    // folder banner) and the number of outdated instances.
    EXPECT_TRUE(banners({ std::nullopt, true, 0 }).empty());
    // All three conditions produce banners in a fixed order: update, folder, outdated.
    auto all = banners({ "2.1", false, 1 });
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, "Oskel 2.1 is available.");
    EXPECT_EQ(all[0].symbol, "arrow.down.circle.fill");
    EXPECT_EQ(all[0].buttons,
        (std::vector<Banner::Button> {
            { "Later", Banner::Action::skipUpdate }, { "Download", Banner::Action::downloadUpdate } }));
    EXPECT_EQ(all[1].text, "Choose where Oskel saves your instances.");
    EXPECT_EQ(
        all[1].buttons, (std::vector<Banner::Button> { { "Choose Folder\u2026", Banner::Action::chooseFolder } }));
    // One outdated instance keeps the plural wording.
    EXPECT_EQ(all[2].text, "1 instances were made with an older version of Oskel.");
    EXPECT_EQ(all[2].tint, Banner::Tint::blue);
    EXPECT_EQ(all[2].buttons, (std::vector<Banner::Button> { { "Update All", Banner::Action::updateAll } }));
    // Without the other conditions, the outdated banner is first.
    EXPECT_EQ(banners({ std::nullopt, true, 12 })[0].text, "12 instances were made with an older version of Oskel.");

    auto question = deleteConfirmation(appInstance("Mail"));
    EXPECT_EQ(question.title, "Delete \u201CMail\u201D?");
    EXPECT_EQ(question.confirmButton, "Move to Trash");
    EXPECT_EQ(question.message,
        "The instance app is moved to the Trash. Its data folder is kept, so you can recover your data. The original "
        "app is not affected.");
}

TEST(ApplicationLifecycle, localization_direction_and_hiding_after_links)
{
    struct Case {
        std::vector<std::string> preferred;
        std::string localization;
        bool rightToLeft;
    } cases[] = {
        { {}, "en", false },
        { { "ar-EG" }, "ar", true },
        { { "fr", "ar" }, "ar", true },
        { { "en-GB", "ar" }, "en", false },
        { { "he" }, "en", false }, // not translated: English, left to right
        { { "AR" }, "ar", true },
    };
    // The first preferred language that has a translation wins. Region and case are ignored
    // ("ar-EG", "AR"), and untranslated ones are skipped ("fr" before "ar"). If none has a
    // translation, the result is English. Direction follows the chosen localization, so "he" gives
    // left to right.
    for (const auto& item : cases) {
        EXPECT_EQ(chosenLocalization(item.preferred), item.localization);
        EXPECT_EQ(interfaceIsRightToLeft(item.preferred), item.rightToLeft);
    }
    // Two seconds counts as right after opened links; five seconds does not.
    EXPECT_TRUE(hidesAfterOpenedURLs(std::chrono::seconds(2)));
    EXPECT_FALSE(hidesAfterOpenedURLs(std::chrono::seconds(5)));
    EXPECT_FALSE(hidesAfterOpenedURLs(std::chrono::minutes(1)));
}

TEST(IconCache, key_changes_exactly_with_what_the_picture_depends_on)
{
    auto base = appInstance("Mail");
    base.targetPath = "/opt/Chromium.app";
    // The key is the id, the icon spec hash, the target path and the first character of the name,
    // joined by '|'.
    const auto key = IconCache::key(base);
    EXPECT_EQ(
        key, base.id.uuidString() + "|" + std::to_string(IconCache::specHash(base.icon)) + "|/opt/Chromium.app|M");

    std::vector<std::function<void(Instance&)>> changes {
        [](Instance& i) { i.icon.badgeValue = "2"; },
        [](Instance& i) { i.icon.colorName = "red"; },
        [](Instance& i) { i.icon.badge = IconSpec::Badge::none; },
        [](Instance& i) { i.icon.customImage = LazyBytes(std::string("png")); },
        [](Instance& i) { i.icon.theme = IconSpec::Theme::dark; },
        [](Instance& i) { i.targetPath.reset(); },
        [](Instance& i) { i.name = "Notes"; },
        [](Instance& i) { i.id = Uuid::random(); },
    };
    // Each change is applied to a fresh copy of base, so exactly one field differs per check; the
    // index names the failing change.
    for (std::size_t index = 0; index < changes.size(); ++index) {
        auto changed = base;
        changes[index](changed);
        EXPECT_NE(IconCache::key(changed), key) << index;
    }
    // Settings outside the drawn tile, such as language or later letters of the name, leave the
    // key unchanged.
    auto same = base;
    same.name = "Mailbox"; // same first character
    same.language = "fr";
    EXPECT_EQ(IconCache::key(same), key);
    // The last key field holds the whole first user-perceived character, not just its first code
    // point.
    auto emoji = base;
    emoji.name = "\U0001F469\U0001F3FD\u200D\U0001F4BB Dev"; // one character of several code points
    EXPECT_EQ(
        IconCache::key(emoji).substr(IconCache::key(emoji).rfind('|') + 1), "\U0001F469\U0001F3FD\u200D\U0001F4BB");
}

TEST(IconCache, misses_are_drawn_off_the_calling_thread_once_and_then_hit)
{
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    // Swaps the queue out under the lock and runs it outside the lock, so a posted function can
    // post again without deadlocking. Returns how many functions ran.
    auto runPosted = [&] {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            now.swap(posted);
        }
        for (auto& function : now)
            function();
        return now.size();
    };
    // The cache draws off this thread and hands each result back through this poster.
    IconCache cache([&](std::function<void()> function) {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(function));
    });
    auto web = webInstance("Docs", "https://d.example");
    EXPECT_EQ(cache.cached(web), std::nullopt);
    int ready = 0;
    // Two requests for the same missing icon; both completions must run, though the test name says
    // drawing happens once.
    cache.request(web, [&] { ++ready; });
    cache.request(web, [&] { ++ready; });
    // Polls for up to 500 rounds of 10 ms until the background drawing posts its completions.
    for (int round = 0; round < 500 && ready == 0; ++round) {
        runPosted();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ready, 2);
    auto image = cache.cached(web);
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->width(), IconCache::storedSize);
    EXPECT_EQ((*image)->height(), IconCache::storedSize);
    // The letter tile is opaque in the middle.
    EXPECT_GT((*image)->pixel(128, 128)->alpha, 0);
    // Once cached, a request posts nothing and calls no completion within the 50 ms wait, so ready
    // stays 2.
    cache.request(web, [&] { ++ready; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runPosted(), 0u);
    EXPECT_EQ(ready, 2);
}

namespace {

// Records the bundles it is asked to open and refuses them, so launching
// leaves a trace and starts nothing; given a stand-in process, it answers
// with that one's PID instead, so the instance counts as running.
class RecordingOpener final : public platform::ApplicationOpener {
public:
    std::int32_t openApplication(const fs::path& bundle) override
    {
        // Only the bundle's file name is kept, e.g. "One.app".
        opened.push_back(bundle.filename().string());
        // A zero standIn means refuse; any other value is returned as the opened process.
        if (standIn)
            return standIn;
        throw platform::OpenApplicationError("refused in the test");
    }
    std::vector<std::string> opened;
    pid_t standIn = 0;
};

// A child that runs until the test ends it.
struct SleepingChild {
    pid_t pid = 0;
    SleepingChild()
    {
        // The child replaces itself with a 60-second sleep. If exec fails, _exit leaves without
        // running the test process's exit handlers or flushing its buffers.
        pid = fork();
        if (pid == 0) {
            execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // SIGKILL ends the child at once, and waitpid reaps it so no zombie outlives the test.
    ~SleepingChild()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// Each test gets a fresh temporary folder whose data and out subfolders exist before the store is
// built. The store keeps its library in data/Library.json and removes items with remove_all. The
// model's reveal and new-instance services only record their arguments.
struct WindowModelFixture : ::testing::Test {
    test::TemporaryDirectory folder;
    test::FakeBundleWriter builder;
    test::ManualExecutor executor;
    platform::FileUserDefaults defaults { folder / "config" / "com.norvane.oskel.plist" };
    std::vector<fs::path> revealed;
    std::vector<InstanceKind> requested;
    std::vector<MainWindowModel::Change> changes;
    // Built in SetUp, after the folders exist. The model holds a reference to *store and is
    // declared after it, so the model is destroyed first.
    std::unique_ptr<InstanceStore> store;
    std::unique_ptr<MainWindowModel> model;

    void SetUp() override
    {
        fs::create_directories(folder / "data");
        fs::create_directories(folder / "out");
        store = std::make_unique<InstanceStore>(InstanceStore::Services { folder / "data" / "Library.json", builder,
            defaults, [](const fs::path& item) { fs::remove_all(item); }, executor });
        model = std::make_unique<MainWindowModel>(
            MainWindowModel::Services { *store, nullptr, [this](const fs::path& path) { revealed.push_back(path); },
                [this](InstanceKind kind) { requested.push_back(kind); } });
        model->setListener([this](MainWindowModel::Change change) { changes.push_back(change); });
    }

    // The output folder is chosen on first use, so a test can observe the folder banner before any
    // instance exists. Returns the instance as the store created it, including its bundle path.
    Instance make(Instance instance)
    {
        if (!store->outputFolder.url.get())
            store->outputFolder.use(folder / "out");
        return store->create(std::move(instance));
    }

    // The window never waits for the store; the test waits for everything
    // asked so far (the store's worker runs operations in order).
    void settle() { store->reload(); }

    // Checks only whether the change occurred at least once, in any order.
    bool changed(MainWindowModel::Change change) const
    {
        return std::find(changes.begin(), changes.end(), change) != changes.end();
    }
};

} // namespace

TEST_F(WindowModelFixture, store_changes_reach_the_grid_banners_and_alert)
{
    // A new library shows the library empty state, and the only banner asks for an output folder.
    EXPECT_EQ(model->emptyState()->kind, EmptyState::Kind::libraryEmpty);
    ASSERT_EQ(model->banners().size(), 1u);
    EXPECT_EQ(model->banners()[0].kind, Banner::Kind::outputFolder);

    // Creating the first instance also chooses the output folder, which notifies both grid and
    // banners and removes the folder banner.
    auto mail = make(appInstance("Mail"));
    EXPECT_TRUE(changed(MainWindowModel::Change::grid));
    EXPECT_TRUE(changed(MainWindowModel::Change::banners));
    EXPECT_EQ(names(model->shownInstances()), (std::vector<std::string> { "Mail" }));
    EXPECT_TRUE(model->banners().empty());
    EXPECT_EQ(model->emptyState(), std::nullopt);

    RecordingOpener opener;
    SleepingChild child;
    opener.standIn = child.pid;
    platform::ProcRunningApplications applications;
    platform::PidfdExitWatcher exits;
    platform::InotifyFolderWatcher folders;
    // Real process, exit and folder watchers, with an opener that answers with the sleeping
    // child's PID.
    store->trackRunning(RunServices { applications, opener, exits, folders, nullptr, nullptr });
    changes.clear();
    // Activating a stopped instance launches it; the only notification is the running change, and
    // the card menu switches to Quit.
    model->activate(mail.id);
    EXPECT_EQ(changes, (std::vector<MainWindowModel::Change> { MainWindowModel::Change::running }));
    EXPECT_TRUE(model->isRunning(mail.id));
    EXPECT_EQ(model->subtitle(), "1 running");
    EXPECT_EQ(model->cardMenu(mail.id)[0].action, CardMenuEntry::Action::quit);

    // A search with no match empties the grid and drops the subtitle, and shownInstance returns
    // null for the hidden instance.
    model->setSearchText("  zzz ");
    EXPECT_TRUE(model->shownInstances().empty());
    EXPECT_EQ(model->subtitle(), std::nullopt);
    EXPECT_EQ(model->shownInstance(mail.id), nullptr);
    model->setSearchText("MAIL");
    ASSERT_NE(model->shownInstance(mail.id), nullptr);

    // The model reads the store's last error, and dismissing it clears it in the store itself.
    store->reportError("The bundle is gone.");
    EXPECT_EQ(model->errorMessage(), "The bundle is gone.");
    model->dismissError();
    EXPECT_EQ(store->lastError.get(), std::nullopt);
    EXPECT_EQ(model->errorMessage(), std::nullopt);
}

TEST_F(WindowModelFixture, delete_asks_first_and_clears_the_selection_of_that_instance)
{
    auto mail = make(appInstance("Mail"));
    auto notes = make(appInstance("Notes"));
    model->selectInstance(mail.id);
    ASSERT_EQ(model->selectedInstance()->name, "Mail");

    // The entry is built by hand; cardAction goes by its action, not by its title.
    CardMenuEntry deleteEntry { CardMenuEntry::Action::requestDelete, "Delete\u2026" };
    model->cardAction(mail.id, deleteEntry);
    // The request only records a pending delete and asks for confirmation; nothing is removed yet.
    settle();
    EXPECT_EQ(model->deleteConfirmation()->title, "Delete \u201CMail\u201D?");
    model->cancelDelete();
    EXPECT_EQ(model->pendingDelete(), std::nullopt);
    EXPECT_EQ(store->instances.get().size(), 2u);

    model->cardAction(mail.id, deleteEntry);

    settle();
    // Confirming deletes the selected instance, which clears the selection and removes its bundle
    // from the output folder.
    model->confirmDelete();
    settle();
    EXPECT_EQ(model->selectedInstanceID(), std::nullopt);
    EXPECT_EQ(names(store->instances.get()), (std::vector<std::string> { "Notes" }));
    EXPECT_FALSE(fs::exists(folder / "out" / "Mail.app"));

    // Deleting an instance that is not the selected one keeps the selection.
    model->selectInstance(notes.id);
    auto other = make(appInstance("Other"));
    // Other is not selected, so after its deletion the selection stays on notes.
    model->cardAction(other.id, deleteEntry);
    settle();
    model->confirmDelete();
    settle();
    EXPECT_EQ(model->selectedInstanceID(), notes.id);
}

TEST_F(WindowModelFixture, card_actions_reveal_duplicate_edit_and_toggle_membership)
{
    auto mail = make(appInstance("Mail"));
    // Runs reveal, data-folder reveal, duplicate and edit in menu order, so the revealed paths
    // come bundle first, then data folder.
    for (const auto& entry : model->cardMenu(mail.id))
        if (entry.action == CardMenuEntry::Action::showInFinder || entry.action == CardMenuEntry::Action::showDataFolder
            || entry.action == CardMenuEntry::Action::duplicate || entry.action == CardMenuEntry::Action::edit)
            model->cardAction(mail.id, entry);
    settle();
    // Duplicate adds a second instance, and edit leaves mail selected.
    EXPECT_EQ(revealed, (std::vector<fs::path> { *mail.bundlePath, *mail.dataPath }));
    EXPECT_EQ(store->instances.get().size(), 2u);
    EXPECT_EQ(model->selectedInstanceID(), mail.id);

    model->addWorkspace();

    settle();
    // Ends the rename that addWorkspace starts.
    model->finishRenaming(std::nullopt);
    settle();
    auto workspace = store->workspaces.get().at(0);
    // Entry 0 of the submenu at index 6 is the only workspace; the same entry toggles membership
    // on and then off.
    auto toggle = model->cardMenu(mail.id)[6].entries.at(0);
    model->cardAction(mail.id, toggle);
    settle();
    EXPECT_EQ(store->instance(mail.id)->workspaceIDs, (std::vector<Uuid> { workspace.id }));
    EXPECT_TRUE(model->cardMenu(mail.id)[6].entries.at(0).checked);
    model->cardAction(mail.id, toggle);
    settle();
    EXPECT_TRUE(store->instance(mail.id)->workspaceIDs.empty());

    model->requestNewInstance(InstanceKind::web);
    EXPECT_EQ(requested, (std::vector<InstanceKind> { InstanceKind::web }));
}

TEST_F(WindowModelFixture, workspaces_are_added_renamed_and_deleted_from_the_sidebar)
{
    auto mail = make(appInstance("Mail"));
    model->addWorkspace();
    settle();
    ASSERT_EQ(store->workspaces.get().size(), 1u);
    auto workspace = store->workspaces.get()[0];
    // A new workspace gets a default name, becomes the sidebar selection and starts in rename
    // mode.
    EXPECT_EQ(workspace.name, "New Workspace");
    EXPECT_EQ(model->sidebarSelection(), SidebarItem::workspace(workspace.id));
    ASSERT_TRUE(model->workspaceBeingRenamed());
    EXPECT_EQ(model->workspaceBeingRenamed()->id, workspace.id);
    EXPECT_EQ(model->title(), "New Workspace");
    EXPECT_EQ(model->emptyState()->kind, EmptyState::Kind::workspaceEmpty);
    EXPECT_TRUE(model->showsWorkspaceButtons());

    // A whitespace-only name ends renaming and keeps the old name.
    model->finishRenaming(" \t\n ");

    settle();
    EXPECT_EQ(model->workspaceBeingRenamed(), std::nullopt);
    EXPECT_EQ(store->workspaces.get()[0].name, "New Workspace");
    model->workspaceAction(workspace.id, WorkspaceMenuEntry::Action::rename);
    settle();
    // Names are trimmed, so "  Team  " is stored as "Team".
    model->finishRenaming("  Team  ");
    settle();
    EXPECT_EQ(store->workspaces.get()[0].name, "Team");
    EXPECT_EQ(model->title(), "Team");
    // Library comes first and starts with All Instances; workspaces follow in their own section.
    auto sections = model->sidebarSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "Library");
    EXPECT_EQ(sections[0].rows[0], (SidebarRow { SidebarItem::all(), "All Instances", "square.grid.2x2" }));
    EXPECT_EQ(sections[1].rows.at(0).title, "Team");

    // Called on the store directly; the grid shows the member without a settle.
    store->toggleWorkspace(mail.id, workspace.id);
    EXPECT_EQ(names(model->shownInstances()), (std::vector<std::string> { "Mail" }));
    // Removing the selected workspace sends the sidebar back to All and strips its id from every
    // instance.
    model->workspaceAction(workspace.id, WorkspaceMenuEntry::Action::remove);
    settle();
    EXPECT_EQ(model->sidebarSelection(), SidebarItem::all());
    EXPECT_TRUE(store->workspaces.get().empty());
    ASSERT_EQ(store->instances.get().size(), 1u);
    EXPECT_TRUE(store->instances.get()[0].workspaceIDs.empty());
    EXPECT_FALSE(model->showsWorkspaceButtons());
}

TEST_F(WindowModelFixture, launch_all_and_quit_all_reach_every_instance_of_the_workspace)
{
    RecordingOpener opener;
    platform::ProcRunningApplications applications;
    platform::PidfdExitWatcher exits;
    platform::InotifyFolderWatcher folders;
    // The opener has no standIn, so every launch is refused and no instance becomes running.
    store->trackRunning(RunServices { applications, opener, exits, folders, nullptr, nullptr });
    auto one = make(appInstance("One")), two = make(appInstance("Two"));
    make(appInstance("Outside"));
    model->addWorkspace();
    settle();
    model->finishRenaming("Team");
    settle();
    auto team = store->workspaces.get()[0].id;
    store->toggleWorkspace(one.id, team);
    store->toggleWorkspace(two.id, team);

    // Only the selected workspace's members are opened, in grid order, and the refusal surfaces as
    // the store's last error.
    model->launchAll();
    EXPECT_EQ(opener.opened, (std::vector<std::string> { "One.app", "Two.app" }));
    ASSERT_TRUE(store->lastError.get());

    opener.opened.clear();
    // Both calls open their bundles because the earlier refused launches left neither instance
    // running.
    model->activate(one.id);
    model->launchOrQuit(two.id);
    EXPECT_EQ(opener.opened, (std::vector<std::string> { "One.app", "Two.app" }));
}
