/*
 * Runs the library check and library format commands against files in a temporary folder.
 * XDG_DATA_HOME points there, so the default library is data/Oskel/Library.json. Both commands
 * only read, which each test confirms at its end by comparing the files with what it wrote.
 * olderLibrary is a library whose date and name a load rewrites. The check therefore counts one
 * name to clean, and format shows the rewritten bytes.
 */
#include "manager/catalogue/Library.hpp"
#include "tests/app/RunOskel.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

test::Output run(const std::vector<std::string>& arguments) { return test::runOskel(arguments); }

// A library an older build wrote: its date in exponent form and a name with a
// bidirectional mark and a trailing space, which a load cleans.
const char* olderLibrary = R"({"instances":[{"appearance":"system","arguments":[],
"bundleIdentifier":"com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd","createdAt":7.86e+08,
"environment":{},"family":"web","homeLinks":[],"icon":{"badge":"dot","badgeValue":"","colorName":"blue"},
"id":"1A2B3C4D-0000-4000-8000-00000000ABCD","kind":"web","launchMode":"direct","name":"\u200EDocs ",
"strategy":"none","stubVersion":9,"url":"https://example.com","workspaceIDs":[]}],"workspaces":[]})";

} // namespace

TEST(LibraryCommands, check_reports_a_missing_a_valid_and_an_unreadable_library_and_writes_nothing)
{
    test::TemporaryDirectory folder;
    test::ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    auto library = folder / "data" / "Oskel" / "Library.json";

    // A missing default library is not an error: the status is 0 and the message says it does not
    // exist yet.
    auto missing = run({ "library", "check" });
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.out.find("does not exist yet"), std::string::npos);
    auto missingJson = nlohmann::json::parse(run({ "library", "check", "--json" }).out);
    EXPECT_EQ(missingJson["exists"], false);
    EXPECT_EQ(missingJson["path"], library.string());
    // Checking must not create the data folder as a side effect.
    EXPECT_FALSE(fs::exists(folder / "data")) << "reading made a folder";

    test::writeFile(library, olderLibrary);
    auto valid = run({ "library", "check" });
    EXPECT_EQ(valid.status, 0);
    // The text report gives the path, the counts, the names to clean, and then the verdict.
    EXPECT_EQ(valid.out,
        "Library: " + library.string()
            + "\n1 instance, 0 workspaces\n1 with names that need cleaning (they are rebuilt under the clean "
              "name).\nThe library is valid.\n");
    auto validJson = run({ "library", "check", "--json" });
    EXPECT_EQ(validJson.status, 0);
    EXPECT_EQ(nlohmann::json::parse(validJson.out),
        (nlohmann::json { { "path", library.string() }, { "exists", true }, { "valid", true }, { "problem", nullptr },
            { "instances", 1 }, { "workspaces", 0 }, { "outdated", 0 }, { "namesToClean", 1 } }));

    // An instance with no keys fails on the key id, and the message names the instance by its
    // array index.
    test::writeFile(folder / "broken.json", R"({"instances":[{}],"workspaces":[]})");
    auto broken = run({ "library", "check", (folder / "broken.json").string() });
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("instances[0]: the key \u201Cid\u201D is missing."), std::string::npos);
    auto brokenJson = run({ "library", "check", "--json", (folder / "broken.json").string() });
    EXPECT_EQ(brokenJson.status, 1);
    EXPECT_EQ(nlohmann::json::parse(brokenJson.out)["valid"], false);

    // A folder in the file's place says so, not what an earlier call left in
    // errno.
    fs::create_directories(folder / "folder.json");
    auto notAFile = run({ "library", "check", (folder / "folder.json").string() });
    EXPECT_EQ(notAFile.status, 1);
    // strerror gives the platform's own wording, so the check holds whatever language those
    // messages use.
    EXPECT_NE(notAFile.err.find(std::strerror(EISDIR)), std::string::npos) << notAFile.err;
    EXPECT_EQ(notAFile.err.find(std::strerror(ENOENT)), std::string::npos) << notAFile.err;

    // A named file that is missing is an error, unlike the missing default library above.
    auto absent = run({ "library", "check", (folder / "absent.json").string() });
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, "There is no file \u201C" + (folder / "absent.json").string() + "\u201D.\n");
    // None of the checks wrote to the files they read.
    EXPECT_EQ(test::readFile(library), olderLibrary);
    EXPECT_EQ(test::readFile(folder / "broken.json"), R"({"instances":[{}],"workspaces":[]})");
}

TEST(LibraryCommands, format_prints_the_bytes_a_save_would_write_and_changes_nothing)
{
    test::TemporaryDirectory folder;
    test::ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    test::writeFile(folder / "older.json", olderLibrary);

    auto formatted = run({ "library", "format", (folder / "older.json").string() });
    EXPECT_EQ(formatted.status, 0) << formatted.err;
    // The expected bytes come from the library code itself: decode, clean the names, then encode.
    auto expected = decodeLibrary(olderLibrary);
    repairNames(expected.instances);
    EXPECT_EQ(formatted.out, encodeLibrary(expected));
    // The exponent form is written back as a plain integer: 7.86e+08 becomes 786000000.
    EXPECT_NE(formatted.out.find("\"createdAt\" : 786000000,"), std::string::npos);
    // The bidirectional mark and the trailing space are gone from the stored name.
    EXPECT_NE(formatted.out.find("\"name\" : \"Docs\","), std::string::npos);
    EXPECT_EQ(test::readFile(folder / "older.json"), olderLibrary);

    // Formatting the formatted bytes changes nothing more.
    test::writeFile(folder / "data" / "Oskel" / "Library.json", formatted.out);
    // With no path, format reads the default library under XDG_DATA_HOME, which now holds the
    // formatted output.
    EXPECT_EQ(run({ "library", "format" }).out, formatted.out);

    test::writeFile(folder / "broken.json", "{");
    auto broken = run({ "library", "format", (folder / "broken.json").string() });
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "");
    // rfind starting at 0 can only match at position 0, so this checks that the error begins with
    // the text.
    EXPECT_EQ(broken.err.rfind("The library file cannot be used: ", 0), 0u);
}
