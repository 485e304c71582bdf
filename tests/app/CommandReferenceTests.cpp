/*
 * Builds the real parser and checks the bash completion script and manual page generated from it.
 * complete writes the script and the typed line into a temporary folder. It then runs bash to
 * source the script and call _oskel, with COMP_WORDS and COMP_CWORD set from that line, and
 * returns COMPREPLY one word per line. Instance and workspace names are completed by the script
 * asking the program at the typed path, which the second test writes as a small shell script.
 */
#include "manager/app/CommandContext.hpp"
#include "manager/app/CommandReference.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <cstdio>
#include <gtest/gtest.h>

using namespace oskel;

namespace {

struct CommandReference : ::testing::Test {
    std::ostringstream sink;
    CommandContext context { sink, sink, nullptr };
    CLI::App root;
    test::TemporaryDirectory folder;

    void SetUp() override { buildCommandLine(root, context); }

    // What bash offers after `line` (the last word is the one being completed).
    std::vector<std::string> complete(const std::string& line)
    {
        // Regenerated on each call, so the script always matches root as built in SetUp.
        test::writeFile(folder / "completion.bash", bashCompletion(root));
        test::writeFile(folder / "line", line);
        // read -r -a splits the line into words at whitespace. A line that ends in a space gets an
        // empty last word, so completion starts a new word instead of finishing the previous one.
        // COMP_CWORD then points at the last word.
        std::string command = "cd '" + folder.path().string() + "' && bash -c 'source ./completion.bash; "
            + "read -r -a COMP_WORDS < line; [[ $(cat line) == *\" \" ]] && COMP_WORDS+=(\"\"); "
            + "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _oskel; printf \"%s\\n\" \"${COMPREPLY[@]}\"'";
        std::vector<std::string> words;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
            std::string word(buffer);
            if (!word.empty() && word.back() == '\n')
                word.pop_back();
            // Empty lines are dropped, so when nothing is offered the result is an empty list
            // rather than one empty word.
            if (!word.empty())
                words.push_back(word);
        }
        if (pipe)
            ::pclose(pipe);
        return words;
    }
};

using Words = std::vector<std::string>;

} // namespace

TEST_F(CommandReference, bash_completes_commands_options_and_allowed_values_from_the_parser)
{
    auto commands = complete("oskel ");
    // A blank word after oskel offers every top-level subcommand, one for each parser entry.
    EXPECT_EQ(commands.size(), root.get_subcommands([](CLI::App*) { return true; }).size());
    EXPECT_EQ(complete("oskel work"), Words { "workspace" });
    EXPECT_EQ(complete("oskel workspace "), (Words { "list", "add", "rename", "delete", "toggle" }));
    EXPECT_EQ(complete("oskel edit Docs --appearance "), (Words { "system", "light", "dark" }));
    EXPECT_EQ(complete("oskel edit Docs --name x --color gr"), (Words { "green", "gray" }));
    EXPECT_EQ(complete("oskel list --"), (Words { "--help", "--json" }));
    // After --, every word is positional, so no options are offered.
    EXPECT_EQ(complete("oskel duplicate -- list --"), Words {});
    test::writeFile(folder / "library-copy.json", "{}");
    // library check takes a file, so completion falls back to file names in the current folder.
    EXPECT_EQ(complete("oskel library check library-c"), Words { "library-copy.json" });
}

TEST_F(CommandReference, bash_completes_instance_and_workspace_names_without_expanding_them)
{
    // Stands in for the program being completed, which the script asks for names.
    test::writeFile(folder / "oskel",
        "#!/bin/sh\n"
        "case \"$1\" in\n"
        "list) printf 'A\\tweb\\tDocs\\nB\\tapp\\tDocs $(touch pwned)\\toutdated\\n'"
        "'C\\tapp\\tSlack 2\\n' ;;\n"
        "workspace) printf 'W\\tWork\\t2\\n' ;;\n"
        "esac\n");
    std::filesystem::permissions(folder / "oskel", std::filesystem::perms::owner_all);
    // Names come from the third tab field of list, so B's trailing outdated column is not part of
    // its name. A name containing $(...) is offered as literal text and never run, which the pwned
    // check below confirms.
    EXPECT_EQ(complete("./oskel duplicate Do"), (Words { "Docs", "Docs $(touch pwned)" }));
    EXPECT_EQ(complete("./oskel edit --name x S"), Words { "Slack 2" });
    // After toggle's instance, the next word completes from workspace names; once both are given,
    // nothing more is offered.
    EXPECT_EQ(complete("./oskel workspace toggle Docs W"), Words { "Work" });
    EXPECT_EQ(complete("./oskel workspace toggle Docs Work "), Words {});
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
}

TEST_F(CommandReference, the_manual_page_has_a_section_for_every_command)
{
    auto page = manualPage(root, "Oskel 1.0.0 (1)");
    // The position of the full header equals that of .TH, so this header is the first .TH in the
    // page.
    EXPECT_EQ(page.find(".TH OSKEL 1 \"\" \"Oskel 1.0.0 (1)\""), page.find(".TH"));
    EXPECT_NE(page.find(".SS \"oskel workspace add [OPTIONS] NAME\""), std::string::npos);
    EXPECT_NE(page.find(".SS \"oskel edit [OPTIONS] INSTANCE\""), std::string::npos);
    EXPECT_NE(page.find("\\fB\\-\\-appearance\\fR \\fITEXT\\fR\nHow the app looks. One of: system, light, dark."),
        std::string::npos);
    // Non-ASCII text must appear as troff escapes, as the curly quotes around outdated do.
    for (unsigned char character : page)
        ASSERT_LT(character, 0x80) << "troff needs no input encoding";
    EXPECT_NE(page.find("\\[u201C]outdated\\[u201D]"), std::string::npos);
}
