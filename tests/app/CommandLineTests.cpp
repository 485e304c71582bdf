/*
 * Drives the oskel command line end to end through CatalogueFixture, whose library, settings and
 * Trash all sit in a temporary folder. everyCommand builds the real parser and walks it to list
 * every command path, so the help and unknown-option test reaches each command. The CommandLine
 * fixture seeds a catalogue, and disk() takes a snapshot of all a command could change. Tests
 * compare the snapshot from before a run with the one after it, which shows that a refused command
 * line wrote nothing. Exit status 2 marks a refusal by the parser, with usage on stderr; status 1
 * marks a value that was rejected after parsing.
 */
#include "common/JsonWriter.hpp"
#include "manager/app/CommandContext.hpp"
#include "tests/app/CatalogueFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

// One command reachable from the root, given as the words that select it; requiredArguments lets a
// test fill the command's positionals before it appends a bad option.
struct CommandPath {
    std::vector<std::string> words; // {"workspace", "add"}
    std::size_t requiredArguments = 0;
    bool isGroup = false; // needs one of its subcommands
};

// Every command the parser knows, found by walking the parser itself, so a
// command added later is covered without a new line here.
std::vector<CommandPath> everyCommand()
{
    // Both output streams go to one sink; only the shape of the built parser is read here, and
    // nothing is run.
    std::ostringstream sink;
    CommandContext context(sink, sink, nullptr);
    CLI::App root;
    buildCommandLine(root, context);
    std::vector<CommandPath> paths;
    // Walks depth first: each subcommand is recorded with its parent's words plus its own name,
    // then its children are walked, so workspace is listed before workspace add.
    std::function<void(CLI::App&, std::vector<std::string>)> walk = [&](CLI::App& app, std::vector<std::string> path) {
        // A filter that accepts everything returns every subcommand, not only the ones matched on
        // a command line.
        for (auto* sub : app.get_subcommands([](CLI::App*) { return true; })) {
            auto words = path;
            words.push_back(sub->get_name());
            // Only positionals that are also required are counted; optional positionals and
            // required named options are left out, so filling exactly this many gives the parser
            // all it needs before it reaches the typo.
            auto required = sub->get_options(
                [](const CLI::Option* option) { return option->get_positional() && option->get_required(); });
            // A command that has any subcommand of its own is a group, and the test expects a
            // group to report the missing subcommand instead of the unknown option.
            paths.push_back({ words, required.size(), !sub->get_subcommands([](CLI::App*) { return true; }).empty() });
            walk(*sub, words);
        }
    };
    walk(root, {});
    return paths;
}

// A catalogue with an instance of each kind, a workspace and an output folder.
struct CommandLine : test::CatalogueFixture {
    void SetUp() override
    {
        // Created first, so the folder command is handed an existing directory and disk() can
        // iterate it.
        fs::create_directories(folder / "Out");
        // ASSERT in SetUp stops the test if seeding fails, so no expectation runs against a partly
        // built catalogue.
        ASSERT_EQ(run({ "folder", (folder / "Out").string() }).status, 0);
        ASSERT_EQ(run({ "new-web", "example.com", "--name", "Docs" }).status, 0);
        // The fixture's inspector accepts only a path whose last part is Slack.app.
        ASSERT_EQ(run({ "new-app", "/Applications/Slack.app" }).status, 0);
        // After this, the catalogue holds the web instance Docs, one app instance and the empty
        // workspace Work; later counts, such as four instances and two workspaces, build on this
        // state.
        ASSERT_EQ(run({ "workspace", "add", "Work" }).status, 0);
    }

    // What a command could change: the library, the settings, the output
    // folder's entries and the Trash.
    std::string disk()
    {
        // Raw file bytes are compared, so even a rewrite that keeps the same content counts as a
        // change.
        std::string state = test::readFile(folder / "Library.json") + test::readFile(folder / "defaults.plist");
        // Only entry paths are recorded, so a new, removed or renamed entry shows up, but a change
        // inside a file's contents does not.
        for (const auto& entry : fs::recursive_directory_iterator(folder / "Out"))
            state += entry.path().string() + "\n";
        // The fixture's Trash callback only appends to trashed, so a move to the Trash shows up
        // here as a line.
        for (const auto& item : trashed)
            state += "trashed " + item.string() + "\n";
        return state;
    }
};

} // namespace

TEST_F(CommandLine, help_and_unknown_options_change_nothing_for_every_command)
{
    auto paths = everyCommand();
    // The lower bound makes an empty or shrunken walk fail, instead of passing with nothing
    // checked.
    ASSERT_GE(paths.size(), 18u);
    const auto before = disk();
    // The structured binding follows CommandPath's field order: words, the count of required
    // positionals, then the group flag.
    for (const auto& [path, requiredArguments, isGroup] : paths) {
        std::string name = "oskel";
        for (const auto& word : path)
            name += " " + word;
        // Both spellings of help must exit 0, print usage that starts with the full command name
        // on stdout, and leave stderr empty.
        for (const char* help : { "--help", "-h" }) {
            auto arguments = path;
            arguments.push_back(help);
            auto shown = run(arguments);
            EXPECT_EQ(shown.status, 0) << name;
            // The space after the name stops it from matching inside a longer word that starts
            // with it, as oskel work would inside oskel workspace.
            EXPECT_NE(shown.out.find("Usage: " + name + " "), std::string::npos) << name << shown.out;
            EXPECT_EQ(shown.err, "") << name;
        }
        // With every argument given, the typo is what is reported.
        auto arguments = path;
        // For edit, which requires INSTANCE, this gives edit Docs --frobnicate; a command with two
        // required positionals gets Docs twice.
        arguments.insert(arguments.end(), requiredArguments, "Docs");
        arguments.push_back("--frobnicate");
        auto refused = run(arguments);
        EXPECT_EQ(refused.status, 2) << name;
        EXPECT_EQ(refused.out, "") << name;
        // A group refuses because its subcommand is missing, before the option is looked at, so it
        // expects a different message.
        EXPECT_NE(
            refused.err.find(isGroup ? "A subcommand is required" : "not expected: --frobnicate"), std::string::npos)
            << name;
        EXPECT_NE(refused.err.find("Usage: " + name), std::string::npos) << name << refused.err;
        // Compared after each command, so a failure names the command that wrote.
        EXPECT_EQ(disk(), before) << name;
    }
    // help followed by command words prints the usage of the named subcommand.
    EXPECT_NE(
        run({ "help", "workspace", "add" }).out.find("Usage: oskel workspace add [OPTIONS] NAME"), std::string::npos);
}

TEST_F(CommandLine, wrong_command_lines_fail_with_usage_and_change_nothing)
{
    const auto before = disk();
    struct Case {
        std::vector<std::string> arguments;
        const char* err; // a piece of the message
    } cases[] = {
        { { "frobnicate" }, "There is no command \u201Cfrobnicate\u201D." },
        { { "list", "--jsn" }, "--jsn" },
        { { "list", "extra" }, "extra" },
        { { "list", "apps" }, "apps" },
        { { "new-web", "example.org", "--nmae", "Typo" }, "--nmae" },
        { { "inspect" }, "PATH is required" },
        { { "edit" }, "INSTANCE is required" },
        { { "workspace" }, "A subcommand is required" },
        { { "workspace", "rename", "Work" }, "NAME is required" },
        { { "library", "check", "a", "b" }, "b" },
        { { "new-web", "--name" }, "--name" },
        { { "edit", "Docs", "--appearance", "neon" }, "\u201Cneon\u201D is not one of system, light, dark." },
        { { "edit", "Docs", "--launch-mode", "x" }, "identity, direct" },
        { { "edit", "Docs", "--badge", "star" }, "none, dot, text, emoji, symbol" },
        { { "edit", "Docs", "--color", "grey" },
            "red, orange, yellow, green, mint, teal, blue, indigo, purple, pink, "
            "brown, gray." },
        { { "edit", "Slack 2", "--url", "https://example.com" }, "Only a web instance has a website address." },
        { { "edit", "Slack 2", "--home-links", ".ssh, ../../etc" }, "\u201C../../etc\u201D is not one of .ssh, " },
        { { "help", "nothing" }, "There is no command \u201Cnothing\u201D." },
    };
    // Each case is refused by the parser: an unknown command, a misspelled or extra argument, a
    // missing required positional or option value, or a value outside an option's allowed list.
    // Every one gives status 2, empty stdout, and stderr holding the message and the usage.
    for (const auto& item : cases) {
        auto result = run(item.arguments);
        EXPECT_EQ(result.status, 2) << item.arguments[0];
        EXPECT_EQ(result.out, "") << item.arguments[0];
        // Only a piece of the message is matched, which leaves the surrounding wording and the
        // usage text free.
        EXPECT_NE(result.err.find(item.err), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Usage: oskel"), std::string::npos) << result.err;
    }
    // Checked once after all the cases, since each of them must leave the disk as it was.
    EXPECT_EQ(disk(), before);
}

TEST_F(CommandLine, names_and_addresses_are_checked_as_the_window_checks_them)
{
    // These messages, newline included, make up the whole of stderr; unlike parse refusals, no
    // usage follows them.
    const std::string empty = "The name can\u2019t be empty.\n";
    const std::string control = "The name can\u2019t contain line breaks or other control characters.\n";
    const std::string address = "That doesn\u2019t look like a website address.\n";
    const auto before = disk();
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        { { "new-web", "example.org", "--name", "" }, empty },
        { { "new-web", "example.org", "--name", " \u00A0 " }, empty },
        { { "new-web", "example.org", "--name", "Two\nLines" }, control },
        { { "new-app", "/Applications/Slack.app", "--name", "Bell\a" }, control },
        { { "edit", "Docs", "--name", "   " }, empty },
        { { "edit", "Docs", "--name", "A\r" }, control },
        { { "workspace", "add", "" }, empty },
        { { "workspace", "rename", "Work", "W\n" }, control },
        { { "new-web", "ftp://example.com" }, address },
        { { "new-web", "https://" }, address },
        { { "edit", "Docs", "--url", "not a site" }, address },
    };
    // Each line parses, but the value is refused with status 1. The names tried are empty, only
    // spaces and a no-break space, or hold a newline, carriage return or bell. The addresses tried
    // have a scheme that is not a web one, a scheme with no host, or spaces.
    for (const auto& item : cases) {
        auto result = run(item.arguments);
        EXPECT_EQ(result.status, 1) << item.arguments[0];
        EXPECT_EQ(result.err, item.err) << item.arguments[0];
    }
    EXPECT_EQ(disk(), before);

    // Names are stored trimmed, and one that starts with a dash works after --
    // or joined to its option.
    ASSERT_EQ(run({ "new-web", "example.org", "--name=-Draft\u00A0" }).status, 0);
    // The -- ends option parsing, so -Draft is read as the INSTANCE; the copy takes the stored
    // name, with the trailing no-break space trimmed, plus Copy.
    auto copy = run({ "duplicate", "--", "-Draft" });
    EXPECT_EQ(copy.status, 0) << copy.err;
    // The tabs on each side show the name as its own column in the text listing, with nothing left
    // of the trimmed no-break space.
    EXPECT_NE(copy.out.find("\t-Draft Copy\t"), std::string::npos);
    // After --, the words --url and the address are positionals too, so edit gets extra arguments
    // and the parser refuses with 2.
    EXPECT_EQ(run({ "edit", "--", "-Draft", "--url", "http://example.net/" }).status, 2);
    // Without --, the word -Draft is read as an unknown option and the line is refused.
    EXPECT_EQ(run({ "edit", "-Draft", "--url", "http://example.net/" }).status, 2);
    EXPECT_EQ(run({ "edit", "--url", "example.net", "--", "-Draft" }).status, 0);
    // Docs and the app come from SetUp, and -Draft was added next, so it is instances[2], with its
    // copy after it.
    auto library = nlohmann::json::parse(test::readFile(folder / "Library.json"));
    EXPECT_EQ(library["instances"][2]["url"], "https://example.net");
}

TEST_F(CommandLine, version_and_bare_help)
{
    auto version = run({ "--version" });
    EXPECT_EQ(version.status, 0);
    // The version line is the program name, a three-part version, and a build number in
    // parentheses.
    EXPECT_THAT(version.out, ::testing::MatchesRegex("Oskel [0-9]+\\.[0-9]+\\.[0-9]+ \\([0-9]+\\)\n"));
    auto bare = run({});
    EXPECT_EQ(bare.status, 0);
    // With no arguments, the program exits 0 and prints the same top-level help as help and
    // --help.
    EXPECT_EQ(bare.out, run({ "help" }).out);
    EXPECT_EQ(bare.out, run({ "--help" }).out);
    EXPECT_NE(bare.out.find("Usage: oskel [OPTIONS] [SUBCOMMAND]"), std::string::npos);
}

TEST_F(CommandLine, every_report_has_a_json_form_in_one_style_and_text_columns_are_tabs)
{
    struct Case {
        std::vector<std::string> arguments;
        std::function<void(const nlohmann::json&)> check;
    } cases[] = {
        { { "folder", "--json" },
            [&](const nlohmann::json& value) { EXPECT_EQ(value["path"], (folder / "Out").string()); } },
        { { "new-web", "example.net", "--json" },
            [](const nlohmann::json& value) { EXPECT_EQ(value["name"], "example.net"); } },
        { { "duplicate", "Docs", "--json" },
            [](const nlohmann::json& value) { EXPECT_EQ(value["name"], "Docs Copy"); } },
        { { "workspace", "add", " Home ", "--json" },
            [](const nlohmann::json& value) { EXPECT_EQ(value["name"], "Home"); } },
        { { "workspace", "list", "--json" },
            [](const nlohmann::json& value) {
                // Work comes from SetUp and Home from the case before, with its surrounding spaces
                // trimmed.
                ASSERT_EQ(value.size(), 2u);
                EXPECT_EQ(value[0]["name"], "Work");
                EXPECT_EQ(value[0]["instanceIDs"], nlohmann::json::array());
            } },
        { { "list", "--json" }, [](const nlohmann::json& value) { EXPECT_EQ(value.size(), 4u); } },
        { { "rebuild", "--json" }, [](const nlohmann::json& value) { EXPECT_EQ(value["rebuiltIDs"].size(), 4u); } },
        { { "library", "check", "--json", (folder / "Library.json").string() },
            [](const nlohmann::json& value) { EXPECT_EQ(value["instances"], 4); } },
    };
    // Cases run in order and share state: after new-web and duplicate there are four instances,
    // which list, rebuild and library check each report. Each JSON output must equal
    // writePrettyJson of its own parse plus one newline, so every report uses one formatting
    // style.
    for (const auto& item : cases) {
        auto result = run(item.arguments);
        ASSERT_EQ(result.status, 0) << item.arguments[0] << result.err;
        auto value = nlohmann::json::parse(result.out);
        EXPECT_EQ(result.out, writePrettyJson(value) + "\n");
        item.check(value);
    }
    // Text reports separate their columns with tabs and never line them up with runs of spaces.
    for (const auto& arguments : std::vector<std::vector<std::string>> {
             { "list" }, { "workspace", "list" }, { "duplicate", "Docs" }, { "new-app", "/Applications/Slack.app" } }) {
        auto text = run(arguments).out;
        EXPECT_NE(text.find('\t'), std::string::npos) << text;
        EXPECT_EQ(text.find("  "), std::string::npos) << text;
    }
}
