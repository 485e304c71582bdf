/*
 * Drives InstanceEditor, InstanceDraftForm, the form-section helpers and LinkRoutingSection
 * against the shared UI model fixture. An editor holds an editable draft of a stored instance.
 * Form setters change the draft, hasChanges compares it with the stored copy, save goes through
 * the store and builder, and store updates flow back into the draft. Tests finish asynchronous
 * steps explicitly with settle() or finishBackgroundWork(), so busy states can be checked in
 * between.
 */
#include "manager/ui/InstanceDrafts.hpp"
#include "manager/ui/InstanceEditor.hpp"
#include "manager/ui/InstanceFormSections.hpp"
#include "tests/ui/UiModelFixture.hpp"

#include <gtest/gtest.h>

using namespace oskel;

namespace {

// made picks an output folder, then creates a minimal instance through the store. It gets a random
// id with a bundle identifier derived from it and the current stub version. The family is
// AppFamily::web for web kinds and AppFamily::chromium otherwise, and web kinds get a fixed https
// address so address checks pass. It returns what the store gave back.
struct InstanceEditorTest : ::testing::Test, test::UiModelFixture {
    Instance made(InstanceKind kind, std::string name)
    {
        chooseOutputFolder();
        Instance draft;
        draft.id = Uuid::random();
        draft.bundleIdentifier = makeBundleIdentifier(draft.id);
        draft.kind = kind;
        draft.family = kind == InstanceKind::web ? AppFamily::web : AppFamily::chromium;
        draft.name = std::move(name);
        draft.stubVersion = currentStubVersion;
        if (kind == InstanceKind::web)
            draft.url = "https://example.com";
        return store.create(draft);
    }
};

} // namespace

TEST_F(InstanceEditorTest, revert_and_save_show_only_while_the_draft_differs_and_an_unedited_draft_follows_the_store)
{
    auto stored = made(InstanceKind::app, "Mail");
    InstanceEditor editor(services, stored);
    int changes = 0;
    auto connection = editor.changed.connect([&] { ++changes; });
    EXPECT_FALSE(editor.hasChanges());

    editor.form().setName("Post");
    EXPECT_TRUE(editor.hasChanges());
    EXPECT_GT(changes, 0);
    // Typing the old name back clears hasChanges, so changes are found by comparing the draft with
    // the stored instance rather than by a flag set on edit.
    editor.form().setName("Mail");
    EXPECT_FALSE(editor.hasChanges());

    // Changed elsewhere (the command line, a rebuild): the draft follows.
    auto elsewhere = stored;
    elsewhere.appearance = AppearanceOverride::dark;
    store.update(elsewhere);
    // With no edits of its own, the draft takes the store's new value and still shows no changes.
    EXPECT_EQ(editor.draft().appearance, AppearanceOverride::dark);
    EXPECT_FALSE(editor.hasChanges());

    // With edits of its own the draft keeps them, but workspace membership
    // follows so that Save cannot take it back.
    editor.form().setLanguage("fr");
    auto workspace = store.addWorkspace("Work");
    ASSERT_TRUE(workspace);
    // Membership is checked only after settle(), so it is expected to reach the draft through the
    // store. The editor's workspace list then marks the new workspace as joined, while the unsaved
    // language edit survives.
    editor.toggleWorkspace(workspace->id);
    settle();
    EXPECT_EQ(editor.draft().language, "fr");
    EXPECT_EQ(editor.draft().workspaceIDs, std::vector<Uuid> { workspace->id });
    ASSERT_EQ(editor.workspaces().size(), 1u);
    EXPECT_TRUE(editor.workspaces()[0].member);

    editor.revert();
    EXPECT_FALSE(editor.hasChanges());
    EXPECT_EQ(editor.draft().language, std::nullopt);
}

TEST_F(InstanceEditorTest, save_needs_a_name_and_for_web_an_http_address_and_stores_the_name_cleaned)
{
    auto web = made(InstanceKind::web, "Docs");
    InstanceEditor editor(services, web);
    struct Case {
        const char* name;
        const char* address;
        bool canSave;
    } cases[] = {
        { "   ", "https://example.com", false },
        { "\u200F", "https://example.com", false },
        { "Two\nLines", "https://example.com", false },
        { "Docs", "ftp://host", false },
        { "Docs", "not a url", false },
        { "Docs", "example.com", false }, // no scheme is added here
        { "Docs", "", false },
        { "Docs", "http://example.com", true },
        { "Docs", " https://example.com/a?b \n", true },
    };
    for (const auto& item : cases) {
        editor.form().setName(item.name);
        editor.form().setAddressText(item.address);
        EXPECT_EQ(editor.canSave(), item.canSave) << item.name << " " << item.address;
    }
    EXPECT_EQ(editor.draft().url, "https://example.com/a?b");

    editor.form().setName("  \u200FTeam Docs ");
    editor.save();
    // canSave stays false while saving() is true. After settle the name is stored without the mark
    // and spaces, the built instance is current, and the editor's stored copy equals the store's.
    EXPECT_TRUE(editor.saving());
    EXPECT_FALSE(editor.canSave());
    settle();
    EXPECT_FALSE(editor.saving());
    EXPECT_FALSE(editor.hasChanges());
    auto saved = store.instance(web.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "Team Docs");
    EXPECT_FALSE(isOutdated(*saved));
    EXPECT_EQ(editor.instance(), *saved);

    // A failed save keeps the edits and says why through the store.
    builder.failingNames.insert("Broken");
    editor.form().setName("Broken");
    editor.save();
    settle();
    EXPECT_TRUE(editor.hasChanges());
    EXPECT_EQ(editor.draft().name, "Broken");
    ASSERT_TRUE(store.lastError.get());
    EXPECT_NE(store.lastError.get()->find("Broken"), std::string::npos);
}

TEST_F(InstanceEditorTest, advanced_texts_parse_on_every_edit_and_are_rebuilt_from_the_draft_when_shown_again)
{
    auto stored = made(InstanceKind::app, "Chat");
    InstanceEditor editor(services, stored);
    auto& form = editor.form();
    // Each setter parses straight into the draft; the blank line is dropped and the leading spaces
    // kept.
    form.setArgumentsText("--one\n\n  --two");
    EXPECT_EQ(editor.draft().arguments, (std::vector<std::string> { "--one", "  --two" }));
    // B has no '=', " =2" has an empty name once trimmed, and C's value starts after its first
    // '='. The second A wins, so A=3 and C==x remain.
    form.setEnvironmentText("A=1\nB\n =2\nC==x\nA=3");
    EXPECT_EQ(editor.draft().environment, (std::map<std::string, std::string> { { "A", "3" }, { "C", "=x" } }));
    EXPECT_EQ(form.environmentText(), "A=1\nB\n =2\nC==x\nA=3");
    // Until the advanced section is shown again the typed text stays as typed. Showing it rebuilds
    // both texts from the draft, with pairs sorted and dropped lines gone.
    form.showAdvanced();
    EXPECT_EQ(form.environmentText(), "A=3\nC==x");
    EXPECT_EQ(form.argumentsText(), "--one\n  --two");
}

TEST_F(InstanceEditorTest, home_items_keep_the_offered_order_and_the_data_folder_resets_to_the_default)
{
    Instance draft;
    draft.id = Uuid::random();
    draft.name = "Notes 2";
    draft.strategy = SeparationStrategy::homeOverride;
    draft.dataPath = "/custom";
    draft.homeLinks = { "Music", "custom-item", ".ssh" };
    // DataFolder::stays is the mode for an existing instance, whose data folder is not moved on
    // rename.
    InstanceDraftForm form(draft, InstanceDraftForm::DataFolder::stays);
    form.setSharesHomeItem("Desktop", true);
    form.setSharesHomeItem(".zshrc", true);
    form.setSharesHomeItem(".ssh", false);
    form.setSharesHomeItem("Desktop", true);
    // Adding Desktop twice leaves one entry and .ssh is gone. The result is in the offered order,
    // with custom-item placed last.
    EXPECT_EQ(form.draft().homeLinks, (std::vector<std::string> { ".zshrc", "Desktop", "Music", "custom-item" }));
    EXPECT_TRUE(form.sharesHomeItem("Desktop"));

    // An existing instance's data stays where it is when it is renamed.
    form.setName("Notes Work");
    EXPECT_EQ(form.draft().dataPath, "/custom");
    // Resetting uses the default for the current name and the unchanged id.
    form.resetDataFolder();
    EXPECT_EQ(form.draft().dataPath, defaultDataPath("Notes Work", draft.id));
}

TEST(InstanceFormSections, what_each_kind_family_and_strategy_shows)
{
    // The database holds one note, for com.example.Boxed, under "en". Table rows set no target
    // bundle, so none gets a compatibility note.
    auto database = CompatibilityDatabase::fromJson(
        R"({"version": 1, "apps": [{"bundleIDs": ["com.example.Boxed"], "note": {"en": "A note."}}]})");
    const std::string profile = "The app stores its profile, accounts and settings in this folder.";
    const std::string home
        = "The app sees this folder as its home folder, so its settings and files stay apart from the original.";
    const std::string engines = "Apps built on Chromium, Electron or Firefox show their original icon in the Dock "
                                "while running. Their data is still kept separate.";
    const std::string sandboxDock = "macOS runs this app under its original icon and name in the Dock. The instance "
                                    "icon appears in Finder, Launchpad and Spotlight.";
    // Each row lists expected texts, empty meaning absent. The data folder shows exactly when it
    // has a caption: a profile folder for the chromium, electron and firefox families, and a home
    // folder for native. Only app kinds show a language. Only native shows the own Dock icon
    // toggle and the home group. Sandboxed and iOS share one Dock caption.
    struct Case {
        InstanceKind kind;
        AppFamily family;
        AppearanceOverride appearance;
        std::string dataNote, folderCaption, appearanceNote, dockCaption;
        bool toggle, homeGroup;
    } cases[] = {
        { InstanceKind::web, AppFamily::web, AppearanceOverride::light,
            "Cookies, sign-ins and site storage are kept separately for this web instance.", "", "", "", false, false },
        { InstanceKind::app, AppFamily::chromium, AppearanceOverride::light, "", profile,
            "This app can\u2019t be forced into Light mode; it follows the system.", engines, false, false },
        { InstanceKind::app, AppFamily::electron, AppearanceOverride::dark, "", profile, "", engines, false, false },
        { InstanceKind::app, AppFamily::firefox, AppearanceOverride::light, "", profile,
            "Firefox chooses its language and theme in its own settings.", engines, false, false },
        { InstanceKind::app, AppFamily::native, AppearanceOverride::light, "", home, "", "", true, true },
        { InstanceKind::app, AppFamily::sandboxed, AppearanceOverride::system,
            "This app is sandboxed by macOS, so its data stays in its own container and is shared by all instances.",
            "", "", sandboxDock, false, false },
        { InstanceKind::app, AppFamily::iOS, AppearanceOverride::system,
            "iPhone and iPad apps keep their data in one place, so instances share it.", "", "", sandboxDock, false,
            false },
    };
    for (const auto& item : cases) {
        Instance instance;
        instance.kind = item.kind;
        instance.family = item.family;
        instance.strategy = defaultStrategy(item.family);
        instance.appearance = item.appearance;
        auto data = dataGroup(instance, database);
        auto look = appearanceGroup(instance);
        auto name = rawValue(item.family);
        EXPECT_EQ(data.note.value_or(""), item.dataNote) << name;
        EXPECT_EQ(data.showsDataFolder, !item.folderCaption.empty()) << name;
        EXPECT_EQ(data.dataFolderCaption.value_or(""), item.folderCaption) << name;
        EXPECT_EQ(look.showsLanguage, item.kind == InstanceKind::app) << name;
        EXPECT_EQ(look.note.value_or(""), item.appearanceNote) << name;
        EXPECT_EQ(look.dockCaption.value_or(""), item.dockCaption) << name;
        EXPECT_EQ(look.showsOwnDockIconToggle, item.toggle) << name;
        EXPECT_EQ(showsHomeFolderGroup(instance), item.homeGroup) << name;
        EXPECT_FALSE(data.compatibilityNote) << name;
    }
    Instance boxed;
    boxed.targetBundleID = "com.example.Boxed";
    EXPECT_EQ(dataGroup(boxed, database).compatibilityNote, "A note.");
}

TEST(InstanceFormSections, fixed_lists_and_captions)
{
    EXPECT_EQ(offeredLanguages().size(), 18u);
    EXPECT_EQ(offeredLanguages().front(), "ar");
    EXPECT_EQ(offeredLanguages()[15], "zh-Hans");
    EXPECT_EQ(offeredLanguages().back(), "ko");
    EXPECT_EQ(defaultHomeLinks().size(), 11u);
    EXPECT_EQ(defaultHomeLinks().front(), ".ssh");
    EXPECT_EQ(defaultHomeLinks().back(), "Music");

    // The native name is followed by the English one in parentheses, English alone is not
    // repeated, and an unknown code comes back unchanged.
    EXPECT_EQ(languageDisplayName("ar", "en"), "\u0627\u0644\u0639\u0631\u0628\u064A\u0629 (Arabic)");
    EXPECT_EQ(languageDisplayName("en", "en"), "English");
    EXPECT_EQ(languageDisplayName("qq-unknown", "en"), "qq-unknown");

    EXPECT_EQ(signInCaption({ "slack", "slack-work" }),
        "Links like slack://, slack-work:// \u2014 used when you sign in with Google or open a link \u2014 go to the "
        "copy you\u2019re using instead of always the original. If Oskel can\u2019t tell which one, it asks.");

    const std::string automatic
        = "Follows System Settings \u25B8 Appearance \u25B8 Icon & widget style, as it is when you save.";
    const std::string noDark = "macOS provides dark app icons only while Icon & widget style (System Settings "
                               "\u25B8 Appearance) is Dark. Switch it once, then choose Dark again.";
    // No theme behaves like automatic and shows its caption with or without a dark image. Dark
    // without a dark image explains how to get one; dark with one, and light, show no caption.
    struct Case {
        std::optional<IconTheme> theme;
        bool darkImage;
        std::string caption;
    } cases[] = {
        { std::nullopt, false, automatic },
        { IconTheme::automatic, true, automatic },
        { IconTheme::dark, false, noDark },
        { IconTheme::dark, true, "" },
        { IconTheme::light, false, "" },
    };
    for (const auto& item : cases) {
        IconSpec icon;
        icon.theme = item.theme;
        if (item.darkImage)
            icon.darkBaseImage = LazyBytes(std::string("png"));
        EXPECT_EQ(iconStyleCaption(icon).value_or(""), item.caption);
    }
    EXPECT_EQ(badgeField(IconBadge::text)->placeholder, "Up to 2 letters, e.g. W2");
    EXPECT_FALSE(badgeField(IconBadge::dot));
}

TEST_F(InstanceEditorTest, the_sign_in_switch_runs_in_the_background_and_shows_a_failure_in_its_section)
{
    auto stored = made(InstanceKind::app, "Slack 2");
    stored.targetPath = "/Applications/Slack.app";
    stored.targetBundleID = "com.tinyspeck.slackmacgap";
    store.update(stored);
    // The instance is read back after the update, so the editor starts from the store's copy with
    // the target set.
    stored = *store.instance(stored.id);
    schemes["/Applications/Slack.app"] = { "slack", "slack-work" };
    system.ownBundle = folder / "Oskel.app";
    // A helper request holds the handler bundle identifier first and the schemes after it. This
    // makes the fake system report that bundle as the handler of each scheme.
    helper.onHandler = [this] {
        const auto& request = helper.handlerRequests.back();
        for (std::size_t i = 1; i < request.size(); ++i)
            system.handlers[request[i]] = request[0];
    };

    InstanceEditor editor(services, stored);
    auto& section = editor.linkRouting();
    ASSERT_TRUE(section.shown());
    EXPECT_FALSE(section.isOn());
    EXPECT_NE(section.caption().find("slack://, slack-work://"), std::string::npos);

    // Oskel's own bundle cannot be read: the switch fails and says so.
    section.setOn(true);
    EXPECT_TRUE(section.busy());
    finishBackgroundWork();
    EXPECT_FALSE(section.busy());
    EXPECT_EQ(section.error(), "The file couldn\u2019t be opened.");
    EXPECT_FALSE(section.isOn());

    std::filesystem::create_directories(folder / "Oskel.app" / "Contents");
    PlistDictionary info;
    info["CFBundleIdentifier"] = PlistValue("com.norvane.oskel");
    writePropertyListFile(PlistValue(info), folder / "Oskel.app" / "Contents" / "Info.plist", PlistFormat::xml);
    section.setOn(true);
    // Only one job is queued, which shows the second call had no effect.
    section.setOn(false); // ignored while busy
    EXPECT_TRUE(pendingWork.size() == 1);
    finishBackgroundWork();
    EXPECT_FALSE(section.error());
    EXPECT_TRUE(section.isOn());
    ASSERT_EQ(helper.handlerRequests.size(), 1u);
    // The identifier comes from the written Info.plist, followed by both declared schemes.
    EXPECT_EQ(helper.handlerRequests[0], (std::vector<std::string> { "com.norvane.oskel", "slack", "slack-work" }));

    // A web instance, or an app that declares no scheme, has no section.
    EXPECT_FALSE(LinkRoutingSection(services, made(InstanceKind::web, "Site")).shown());
}
