/*
 * Drives the command-line catalogue commands through the fixture's run, which gives an exit status
 * and the text written to standard output and standard error, and checks those along with
 * Library.json in the fixture's folder. The tests cover managing instances and workspaces, the
 * exact error messages, recovery from an unreadable or unwritable library, and how names and lists
 * are cleaned before they are stored.
 */
#include "common/JsonWriter.hpp"
#include "tests/app/CatalogueFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

struct CatalogueCommands : test::CatalogueFixture {

    // Runs "list --json" and checks the output is byte for byte the pretty JSON form plus a
    // newline before returning it parsed.
    nlohmann::json list()
    {
        auto out = run({ "list", "--json" }).out;
        auto parsed = nlohmann::json::parse(out);
        // Written straight into the output, yet exactly the pretty form.
        EXPECT_EQ(out, writePrettyJson(parsed) + "\n");
        return parsed;
    }
};

} // namespace

TEST_F(CatalogueCommands, a_user_can_manage_instances_headless)
{
    // Until a folder is chosen, creating an instance fails, while a bare "folder" succeeds with
    // nothing on standard output and a hint on standard error.
    auto noFolder = run({ "new-web", "example.com" });
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.err, "Choose a folder for your instances first (Oskel \u25B8 Settings).\n");

    auto unset = run({ "folder" });
    EXPECT_EQ(unset.status, 0);
    EXPECT_EQ(unset.out, "");
    EXPECT_EQ(unset.err, "No output folder is chosen. Choose one with \u201Coskel folder PATH\u201D.\n");
    EXPECT_EQ(run({ "folder", "--json" }).out, "{\n  \"path\" : null\n}\n");

    // A folder given relative to the working folder is kept as an absolute
    // path: later runs start elsewhere.
    fs::create_directories(folder / "Out");
    // The working folder is restored right after the run, so later steps and other tests don't
    // depend on it.
    auto working = fs::current_path();
    fs::current_path(folder.path());
    auto relative = run({ "folder", "./Out/" });
    fs::current_path(working);
    EXPECT_EQ(relative.status, 0);
    EXPECT_EQ(nlohmann::json::parse(run({ "folder", "--json" }).out)["path"], (folder / "Out").string());
    EXPECT_EQ(run({ "new-web", "www.example.com" }).status, 0);
    EXPECT_EQ(run({ "new-app", "/Applications/Slack.app", "--name", "Work Chat" }).status, 0);
    auto instances = list();
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[0]["name"], "example.com");
    EXPECT_EQ(instances[0]["kind"], "web");
    EXPECT_EQ(instances[1]["name"], "Work Chat");
    EXPECT_EQ(instances[1]["family"], "electron");
    EXPECT_EQ(instances[1]["stubVersion"], 9);
    EXPECT_NE(instances[1]["dataPath"].get<std::string>().find("/Work Chat "), std::string::npos);
    EXPECT_EQ(instances[1]["bundlePath"], (folder / "Out" / "Work Chat.app").string());

    // Worked example for edit: the blank line in the arguments text is dropped, and in "B = 2" the
    // key is trimmed while the value keeps its leading space, giving " 2".
    auto edit = run({ "edit", "Work Chat", "--appearance", "dark", "--arguments-text", "--a\n\n--b", "--badge", "text",
        "W2", "--color", "teal", "--environment-text", "A=1\nB = 2" });
    EXPECT_EQ(edit.status, 0) << edit.err;
    auto library = nlohmann::json::parse(test::readFile(folder / "Library.json"));
    auto chat = library["instances"][1];
    EXPECT_EQ(chat["appearance"], "dark");
    EXPECT_EQ(chat["arguments"], nlohmann::json({ "--a", "--b" }));
    EXPECT_EQ(chat["environment"], nlohmann::json({ { "A", "1" }, { "B", " 2" } }));
    EXPECT_EQ(chat["icon"]["badgeValue"], "W2");
    EXPECT_EQ(chat["icon"]["colorName"], "teal");

    // A relative data folder is resolved against the working folder and normalized, so
    // "Data/../Chat" becomes folder/Chat; home links are split on commas and trimmed.
    fs::current_path(folder.path());
    auto relativeData
        = run({ "edit", "Work Chat", "--data-folder", "Data/../Chat", "--home-links", "Documents, .ssh" });
    fs::current_path(working);
    EXPECT_EQ(relativeData.status, 0) << relativeData.err;
    chat = nlohmann::json::parse(test::readFile(folder / "Library.json"))["instances"][1];
    EXPECT_EQ(chat["dataPath"], (folder / "Chat").string());
    EXPECT_EQ(chat["homeLinks"], nlohmann::json({ "Documents", ".ssh" }));

    EXPECT_EQ(run({ "workspace", "add", "Work" }).status, 0);
    EXPECT_EQ(run({ "workspace", "toggle", "Work Chat", "Work" }).status, 0);
    EXPECT_NE(run({ "workspace", "list" }).out.find("\tWork\t1\n"), std::string::npos);

    EXPECT_EQ(run({ "duplicate", "Work Chat" }).status, 0);
    EXPECT_EQ(list()[2]["name"], "Work Chat Copy");
    EXPECT_EQ(run({ "delete", instances[0]["id"].get<std::string>() }).status, 0);
    // Deleting by id sends the instance's bundle in the output folder to the fixture's trash
    // record.
    EXPECT_EQ(trashed, std::vector<fs::path> { folder / "Out" / "example.com.app" });
    EXPECT_EQ(list().size(), 2u);
}

TEST_F(CatalogueCommands, errors_are_the_systems_own_descriptions)
{
    fs::create_directories(folder / "Out");
    run({ "folder", (folder / "Out").string() });
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* err;
    } cases[] = {
        { { "new-web", "ftp://example.com" }, 1, "That doesn\u2019t look like a website address.\n" },
        { { "new-app", "/Applications/Other.app" }, 1, "No app there.\n" },
        { { "edit", "Nobody", "--name", "x" }, 1, "There is no instance \u201CNobody\u201D.\n" },
        { { "workspace", "delete", "Nothing" }, 1, "There is no workspace \u201CNothing\u201D.\n" },
        { { "folder", (folder / "missing").string() }, 1, nullptr },
    };
    // A case with no expected message checks only the status, so the missing folder's wording is
    // not fixed here.
    for (const auto& item : cases) {
        auto result = run(item.arguments);
        EXPECT_EQ(result.status, item.status) << item.arguments[0];
        if (item.err) {
            EXPECT_EQ(result.err, item.err);
        }
    }

    // Adding the same app twice names the second "Slack 2"; failingNames makes the fixture's
    // builder fail for it, and rebuild reports the error prefixed with the instance name.
    run({ "new-app", "/Applications/Slack.app" });
    run({ "new-app", "/Applications/Slack.app" });
    builder.failingNames = { "Slack 2" };
    auto rebuild = run({ "rebuild" });
    EXPECT_EQ(rebuild.status, 1);
    EXPECT_EQ(
        rebuild.err, "Slack 2: The original app \u201CSlack 2\u201D can\u2019t be found. Is it still installed?\n");
    // Two workspaces may share a name, but renaming by that name is refused as ambiguous.
    EXPECT_EQ(run({ "workspace", "add", "W" }).status, 0);
    EXPECT_EQ(run({ "workspace", "add", "W" }).status, 0);
    EXPECT_EQ(run({ "workspace", "rename", "W", "X" }).err,
        "Several workspaces are named \u201CW\u201D. Use the id instead.\n");
}

TEST_F(CatalogueCommands, output_reports_only_what_succeeded_and_says_where_an_unreadable_library_went)
{
    // "instances" holding a number makes the library unreadable: list prints an empty array and
    // exits 1, and the file is moved aside unchanged under a name starting with
    // "Library.json.unreadable-", which the error names.
    test::writeFile(folder / "Library.json", "{ \"instances\": 3 }");
    auto listed = run({ "list", "--json" });
    EXPECT_EQ(listed.out, "[]\n");
    EXPECT_EQ(listed.status, 1);
    std::string aside;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("Library.json.unreadable-"))
            aside = entry.path().string();
    ASSERT_FALSE(aside.empty());
    EXPECT_NE(listed.err.find("kept aside as \u201C" + aside + "\u201D"), std::string::npos) << listed.err;
    EXPECT_EQ(test::readFile(aside), "{ \"instances\": 3 }");

    fs::create_directories(folder / "Out");
    run({ "folder", (folder / "Out").string() });
    run({ "new-web", "one.example.com" });
    run({ "new-web", "two.example.com" });
    // With one rebuild failing, the summary counts only the success and the status is still 1.
    builder.failingNames = { "two.example.com" };
    auto rebuild = run({ "rebuild" });
    EXPECT_EQ(rebuild.status, 1);
    EXPECT_EQ(rebuild.out, "Rebuilt 1 of 2 instances.\n");

    // A library that cannot be written: no id is printed for what was not saved.
    fs::rename(folder / "Library.json", folder / "Saved.json");
    // The link's target runs through Saved.json, a regular file, as if it were a folder, so
    // Library.json can't be written and nothing may reach standard output.
    fs::create_symlink(folder / "Saved.json" / "Library.json", folder / "Library.json");
    auto added = run({ "workspace", "add", "Work" });
    EXPECT_EQ(added.status, 1);
    EXPECT_EQ(added.out, "");
    EXPECT_NE(added.err.find("couldn\u2019t be saved"), std::string::npos);
}

TEST_F(CatalogueCommands, names_are_stored_cleaned_where_the_record_is_made_so_a_new_instance_is_never_outdated)
{
    fs::create_directories(folder / "Out");
    run({ "folder", (folder / "Out").string() });
    // The looked-up site title, wrapped in embedding marks and followed by " – Today", must be
    // stored as "News".
    services.lookUpSite = [](const std::string&) { return SiteInfo { "\u202BNews\u202C \u2013 Today", std::nullopt }; };
    struct Case {
        std::vector<std::string> arguments;
        const char* name;
    } cases[] = {
        { { "new-web", "example.com", "--name", "\u200FDocs" }, "Docs" },
        { { "new-web", "news.example.com" }, "News" },
        { { "new-app", "/Applications/Slack.app", "--name", "\u200E Work\u2069 " }, "Work" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(run(item.arguments).status, 0) << item.name;
    auto instances = list();
    ASSERT_EQ(instances.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(instances[i]["name"], cases[i].name);
        // No new instance may be reported outdated, and the plain listing must not mention the
        // word at all.
        EXPECT_EQ(instances[i]["outdated"], false) << cases[i].name;
    }
    EXPECT_NE(instances[2]["dataPath"].get<std::string>().find("/Work "), std::string::npos);
    EXPECT_EQ(run({ "list" }).out.find("outdated"), std::string::npos);

    // Home links drop the empty entry and the repeated "Music" and keep their first order, so
    // "Music, .ssh,,Music" gives Music and .ssh.
    EXPECT_EQ(run({ "edit", "Work", "--home-links", "Music, .ssh,,Music" }).status, 0);
    auto library = nlohmann::json::parse(test::readFile(folder / "Library.json"));
    EXPECT_EQ(library["instances"][2]["homeLinks"], nlohmann::json({ "Music", ".ssh" }));
}
