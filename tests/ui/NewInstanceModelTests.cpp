/*
 * Walks NewInstanceModel, the new-instance sheet, through its steps for app and web instances, and
 * checks OnboardingModel and SettingsModel against the same store. The sheet lists apps or looks
 * up a site as queued work, builds a draft, lets its form edit it, and on create builds through
 * the store. onCreate is called only after a successful build. Tests release queued work with
 * finishBackgroundWork() and builds with settle(), so busy and error states can be checked in
 * between.
 */
#include "manager/ui/NewInstanceModel.hpp"
#include "manager/ui/OnboardingModel.hpp"
#include "manager/ui/SettingsModel.hpp"
#include "tests/ui/UiModelFixture.hpp"

#include <gtest/gtest.h>

using namespace oskel;

namespace {

struct NewInstanceTest : ::testing::Test, test::UiModelFixture {
    std::vector<Instance> created;
    // Collects each instance the sheet reports as created.
    NewInstanceModel::OnCreate onCreate = [this](const Instance& instance) { created.push_back(instance); };
};

} // namespace

TEST_F(NewInstanceTest, an_app_sheet_lists_apps_in_the_background_filters_them_and_numbers_the_copies)
{
    installed = { app("Slack", "com.tinyspeck.slackmacgap", AppFamily::electron),
        app("Stra\u00DFe", "org.example.Street", AppFamily::native),
        app("Notes", "com.example.notes", AppFamily::native) };
    NewInstanceModel sheet(services, InstanceKind::app, onCreate);
    EXPECT_EQ(sheet.title(), "New App Instance");
    // step() counts from 0, while stepLine shows the same step counting from 1.
    EXPECT_EQ(sheet.stepLine(), "Step 1 of 3");
    // Listing runs as queued work, so until it finishes the list is empty and the sheet can't
    // continue.
    sheet.loadApps();
    EXPECT_TRUE(sheet.loadingApps());
    EXPECT_TRUE(sheet.apps().empty());
    EXPECT_FALSE(sheet.canContinue());
    finishBackgroundWork();
    EXPECT_FALSE(sheet.loadingApps());
    EXPECT_EQ(sheet.apps().size(), 3u);

    // Search ignores case, matches "STRASSE" to the ß spelling, and also matches bundle
    // identifiers, which is how "example" finds two apps. Results keep the listed order.
    struct Case {
        const char* search;
        std::vector<std::string> names;
    } cases[] = {
        { "", { "Slack", "Stra\u00DFe", "Notes" } },
        { "SLA", { "Slack" } },
        { "STRASSE", { "Stra\u00DFe" } },
        { "example", { "Stra\u00DFe", "Notes" } },
        { "nothing", {} },
    };
    for (const auto& item : cases) {
        sheet.setAppSearch(item.search);
        std::vector<std::string> names;
        for (const auto& found : sheet.filteredApps())
            names.push_back(found.name);
        EXPECT_EQ(names, item.names) << item.search;
    }

    sheet.setAppSearch("slack");
    // With a single match, submitting picks it and moves to step 1 with copy 2's name, badge and
    // colour.
    sheet.submitSearch();
    ASSERT_TRUE(sheet.draft());
    EXPECT_EQ(sheet.step(), 1);
    EXPECT_EQ(sheet.draft()->name, "Slack 2");
    EXPECT_EQ(sheet.draft()->icon.badgeValue, "2");
    EXPECT_EQ(sheet.draft()->icon.colorName, "red");

    // With two copies in the library the next is the fourth, in the third colour.
    chooseOutputFolder();
    for (int copy = 0; copy < 2; ++copy) {
        auto draft
            = makeAppDraft({ "Slack", "com.tinyspeck.slackmacgap", "/Applications/Slack.app", AppFamily::electron },
                store.instances.get());
        store.create(draft);
    }
    // Selecting again rebuilds the draft from the store's current instances.
    sheet.selectApp("/Applications/Slack.app");
    EXPECT_EQ(sheet.draft()->name, "Slack 4");
    EXPECT_EQ(sheet.draft()->icon.colorName, "yellow");
}

TEST_F(NewInstanceTest, steps_follow_the_draft_and_a_renamed_draft_takes_its_data_folder_along)
{
    installed = { app("Notes", "com.example.notes", AppFamily::native) };
    NewInstanceModel sheet(services, InstanceKind::app, onCreate);
    sheet.loadApps();
    finishBackgroundWork();
    sheet.activateApp("/Applications/Notes.app");
    ASSERT_EQ(sheet.step(), 1);
    EXPECT_TRUE(sheet.showsBack());
    EXPECT_EQ(sheet.subtitle(), "Give it a name and an icon you\u2019ll recognize.");
    auto id = sheet.draft()->id;
    sheet.form()->setName("Work Notes");
    // For a new draft the data path follows the name, with the same id throughout.
    EXPECT_EQ(sheet.draft()->dataPath, defaultDataPath("Work Notes", id));
    sheet.form()->setName("  ");
    EXPECT_FALSE(sheet.canContinue());
    // The name is cleaned before the step check, so the mark and spaces don't block continuing.
    sheet.form()->setName("\u200F Work Notes ");
    sheet.continueStep();
    EXPECT_EQ(sheet.step(), 2);
    EXPECT_EQ(sheet.continueTitle(), "Create Instance");
    sheet.goBack();
    EXPECT_EQ(sheet.step(), 1);
    sheet.continueStep();

    // No output folder yet: the sheet asks for one and stays as it is.
    EXPECT_EQ(sheet.create(), NewInstanceModel::CreateResult::needsOutputFolder);
    EXPECT_FALSE(sheet.finished());
    EXPECT_EQ(sheet.step(), 2);
    std::filesystem::create_directories(folder / "chosen");
    sheet.useOutputFolder(folder / "chosen");
    // A build error shows in the sheet, which stays open for another try.
    builder.failingNames.insert("Work Notes");
    // create only starts the build. The failure arrives after settle as an error naming the
    // instance, the sheet stays open, and onCreate is not called.
    EXPECT_EQ(sheet.create(), NewInstanceModel::CreateResult::started);
    EXPECT_TRUE(sheet.creating());
    settle();
    EXPECT_FALSE(sheet.finished());
    EXPECT_FALSE(sheet.creating());
    ASSERT_TRUE(sheet.errorMessage());
    EXPECT_NE(sheet.errorMessage()->find("Work Notes"), std::string::npos);
    EXPECT_TRUE(created.empty());
    builder.failingNames.clear();
    // A new try clears the old error at once. Success finishes the sheet and reports the cleaned
    // name with the data path for the kept id.
    EXPECT_EQ(sheet.create(), NewInstanceModel::CreateResult::started);
    EXPECT_FALSE(sheet.errorMessage());
    settle();
    EXPECT_TRUE(sheet.finished());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].name, "Work Notes");
    EXPECT_EQ(created[0].dataPath, defaultDataPath("Work Notes", id));
    ASSERT_EQ(store.instances.get().size(), 1u);
    EXPECT_FALSE(isOutdated(store.instances.get()[0]));
}

TEST_F(NewInstanceTest, chosen_apps_go_to_the_top_and_inspection_errors_show_in_the_error_row)
{
    installed = { app("Notes", "com.example.notes", AppFamily::native) };
    inspectable["/Elsewhere/Tool.app"]
        = AppInfo { "/Elsewhere/Tool.app", "Tool", "com.example.tool", "2", AppFamily::native };
    NewInstanceModel sheet(services, InstanceKind::app, onCreate);
    sheet.loadApps();
    finishBackgroundWork();
    sheet.chooseApp("/Elsewhere/Nothing.app");
    // A path that can't be inspected shows the not-an-app text and leaves no draft.
    EXPECT_EQ(sheet.errorMessage(), InspectionError(InspectionError::Reason::notAnApp).what());
    EXPECT_FALSE(sheet.draft());
    sheet.chooseApp("/Elsewhere/Tool.app");
    // Choosing the same app twice adds it once, at the top, clears the error and selects it.
    sheet.chooseApp("/Elsewhere/Tool.app");
    EXPECT_FALSE(sheet.errorMessage());
    ASSERT_EQ(sheet.apps().size(), 2u);
    EXPECT_EQ(sheet.apps()[0].name, "Tool");
    EXPECT_EQ(sheet.selectedApp(), std::filesystem::path("/Elsewhere/Tool.app"));
    EXPECT_EQ(sheet.draft()->name, "Tool 2");
}

TEST_F(NewInstanceTest, a_web_address_is_checked_then_looked_up_without_blocking_and_a_lookup_can_be_cancelled)
{
    sites["https://example.com"] = SiteInfo { "\u200FExample Docs | Home", std::string("PNG") };
    NewInstanceModel sheet(services, InstanceKind::web, onCreate);
    EXPECT_EQ(sheet.subtitle(), "Enter the website to turn into an app.");
    EXPECT_FALSE(sheet.canContinue());
    // Each refused address fails before any lookup, so no work is queued, and one error text
    // covers all of them.
    for (const char* refused : { "ftp://example.com", "https://", "no host at all" }) {
        sheet.setUrlText(refused);
        sheet.continueStep();
        EXPECT_EQ(sheet.errorMessage(), "That doesn\u2019t look like a website address.") << refused;
        EXPECT_TRUE(pendingWork.empty()) << refused;
    }

    sheet.setUrlText(" example.com\n");
    sheet.continueStep();
    EXPECT_FALSE(sheet.errorMessage());
    EXPECT_TRUE(sheet.fetching());
    EXPECT_FALSE(sheet.canContinue());
    // Cancelling stops fetching. The queued lookup still runs, but its answer is ignored, so the
    // sheet stays on step 0 with no draft.
    sheet.cancelLookUp();
    EXPECT_FALSE(sheet.fetching());
    finishBackgroundWork(); // the cancelled answer is dropped
    EXPECT_EQ(sheet.step(), 0);
    EXPECT_FALSE(sheet.draft());

    sheet.continueStep();
    finishBackgroundWork();
    // Both lookups went to the normalized address. The draft name loses the title's direction mark
    // and is cut at '|'.
    EXPECT_EQ(lookedUp, (std::vector<std::string> { "https://example.com", "https://example.com" }));
    ASSERT_EQ(sheet.step(), 1);
    EXPECT_EQ(sheet.draft()->name, "Example Docs");
    EXPECT_EQ(sheet.draft()->url, "https://example.com");
    EXPECT_EQ(sheet.draft()->icon.baseImage, LazyBytes(std::string("PNG")));

    chooseOutputFolder();
    sheet.continueStep();
    EXPECT_EQ(sheet.create(), NewInstanceModel::CreateResult::started);
    settle();
    EXPECT_FALSE(isOutdated(store.instances.get().at(0)));
}

TEST_F(NewInstanceTest, a_sandboxed_app_offers_its_web_version_which_keeps_the_name_and_badge)
{
    installed = { app("WhatsApp", "net.whatsapp.WhatsApp", AppFamily::sandboxed),
        app("Notes", "com.example.notes", AppFamily::native) };
    sites["https://web.whatsapp.com"] = SiteInfo { "WhatsApp Web", std::string("ICON") };
    NewInstanceModel sheet(services, InstanceKind::app, onCreate);
    sheet.loadApps();
    finishBackgroundWork();
    sheet.selectApp("/Applications/Notes.app");
    EXPECT_FALSE(sheet.webAlternative());
    // Only the sandboxed app offers a web alternative; the native one selected first does not.
    sheet.activateApp("/Applications/WhatsApp.app");
    auto alternative = sheet.webAlternative();
    ASSERT_TRUE(alternative);
    EXPECT_EQ(alternative->text, "WhatsApp can\u2019t keep a second account apart. Its web version can.");
    auto appDraft = *sheet.draft();

    // The sheet turns into a web sheet back at step 0 and starts the lookup. The resulting draft
    // keeps the app draft's name and badge but takes the site's icon.
    sheet.useWebVersion(alternative->webAddress);
    EXPECT_EQ(sheet.kind(), InstanceKind::web);
    EXPECT_EQ(sheet.step(), 0);
    EXPECT_TRUE(sheet.fetching());
    EXPECT_EQ(sheet.title(), "New Web Instance");
    finishBackgroundWork();
    ASSERT_EQ(sheet.step(), 1);
    EXPECT_EQ(sheet.draft()->kind, InstanceKind::web);
    EXPECT_EQ(sheet.draft()->name, appDraft.name);
    EXPECT_EQ(sheet.draft()->icon.badge, appDraft.icon.badge);
    EXPECT_EQ(sheet.draft()->icon.badgeValue, appDraft.icon.badgeValue);
    EXPECT_EQ(sheet.draft()->icon.colorName, appDraft.icon.colorName);
    EXPECT_EQ(sheet.draft()->icon.baseImage, LazyBytes(std::string("ICON")));
    EXPECT_FALSE(sheet.webAlternative());
}

TEST_F(NewInstanceTest, routing_is_switched_on_after_creating_a_direct_mode_copy_of_an_app_with_schemes_only)
{
    chooseOutputFolder();
    schemes["/Applications/Slack.app"] = { "slack" };
    schemes["/Applications/Notes.app"] = { "notes" };
    installed = { app("Slack", "com.tinyspeck.slackmacgap", AppFamily::electron),
        app("Notes", "com.example.notes", AppFamily::native) };
    struct Case {
        const char* path;
        bool routed;
    } cases[] = { { "/Applications/Notes.app", false }, { "/Applications/Slack.app", true } };
    for (const auto& item : cases) {
        NewInstanceModel sheet(services, InstanceKind::app, onCreate);
        sheet.loadApps();
        finishBackgroundWork();
        sheet.activateApp(item.path);
        sheet.continueStep();
        // Routing counts as switched on when create leaves more queued work than before. The
        // native app launches by identity and gets none despite declaring a scheme, while the
        // direct-launch app does. Leftover work is drained so the next case starts empty.
        auto before = pendingWork.size();
        ASSERT_EQ(sheet.create(), NewInstanceModel::CreateResult::started);
        settle();
        EXPECT_EQ(pendingWork.size() > before, item.routed) << item.path;
        finishBackgroundWork();
    }
}

TEST_F(NewInstanceTest, onboarding_waits_for_a_folder_and_settings_show_the_library)
{
    // Both models share the store and defaults, so a folder chosen in onboarding shows up in
    // settings and fires its changed signal.
    OnboardingModel onboarding(store, defaults);
    SettingsModel settings(store);
    EXPECT_TRUE(OnboardingModel::shouldShow(defaults));
    EXPECT_EQ(onboarding.folderText(), "Choose where your instances are saved.");
    EXPECT_FALSE(onboarding.canGetStarted());
    EXPECT_FALSE(onboarding.getStarted());
    EXPECT_EQ(settings.folderText(), "\u2014");
    EXPECT_EQ(settings.instanceCount(), "0");
    EXPECT_EQ(settings.launcherVersion(), "9");
    EXPECT_FALSE(settings.canRebuildAll());

    int changes = 0;
    auto connection = settings.changed.connect([&] { ++changes; });
    std::filesystem::create_directories(folder / "Instances");
    onboarding.useFolder(folder / "Instances");
    EXPECT_EQ(onboarding.folderText(), (folder / "Instances").string());
    EXPECT_EQ(settings.folderText(), (folder / "Instances").string());
    EXPECT_GT(changes, 0);
    // Once a folder is set, getting started succeeds and onboarding stops showing.
    EXPECT_TRUE(onboarding.getStarted());
    EXPECT_FALSE(OnboardingModel::shouldShow(defaults));

    store.create(makeAppDraft({ "Notes", "com.example.notes", "/Applications/Notes.app", AppFamily::native }, {}));
    EXPECT_EQ(settings.instanceCount(), "1");
    EXPECT_TRUE(settings.canRebuildAll());
    // rebuildAll returns a handle whose result lists the rebuilt instances once settled.
    auto rebuilt = settings.rebuildAll();
    settle();
    EXPECT_EQ(rebuilt.result().rebuilt.size(), 1u);
}
