#include "tests/app/RunOskel.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;

static test::Output run(const std::vector<std::string>& arguments) { return test::runOskel(arguments); }

TEST(LibraryCommands, library_check_reports_a_missing_a_valid_and_an_unreadable_library)
{
    test::TemporaryDirectory folder;
    test::ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());

    auto missing = run({ "library", "check" });
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.out.find("does not exist yet"), std::string::npos);

    test::writeFile(folder / "Oskel" / "Library.json", R"({"instances":[],"workspaces":[]})");
    auto valid = run({ "library", "check" });
    EXPECT_EQ(valid.status, 0);
    EXPECT_NE(valid.out.find("0 instances, 0 workspaces"), std::string::npos);

    test::writeFile(folder / "Oskel" / "Library.json", R"({"instances":[{}],"workspaces":[]})");
    auto broken = run({ "library", "check" });
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("instances[0]: the key \u201Cid\u201D is missing."), std::string::npos);
}
