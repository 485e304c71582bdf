/*
 * Runs the inspect and apps commands through runOskel and checks their text and JSON reports. The
 * first test builds a bundle folder with an Info.plist and an Electron framework folder, and
 * expects the family electron. The last test hands runOskel its own CommandLineServices. Their
 * inspector has a temporary apps folder and a compatibility database that lists the bundle
 * identifier, so the family reported is that database's chromium.
 */
#include "common/PropertyList.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "tests/app/RunOskel.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/FakeBundleWriter.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace oskel;

using test::runOskel;

TEST(InspectCommand, prints_what_inspection_found_as_text_or_json)
{
    test::TemporaryDirectory folder;
    auto app = folder / "Chat.app";
    test::writeFile(app / "Contents/Info.plist",
        serializePropertyList(PlistDictionary { { "CFBundleIdentifier", "com.example.chat" },
                                  { "CFBundleName", "Chat" }, { "CFBundleShortVersionString", "2.0" } },
            PlistFormat::xml));
    // An empty framework folder is all this test adds beyond the Info.plist, and with it the app
    // is reported as electron.
    std::filesystem::create_directories(app / "Contents/Frameworks/Electron Framework.framework");

    auto text = runOskel({ "inspect", app.string() });
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "Name: Chat\nBundle identifier: com.example.chat\nVersion: 2.0\nFamily: electron\n");

    // --json may come before or after PATH and gives the same object either way.
    for (auto arguments : { std::vector<std::string> { "inspect", app.string(), "--json" },
             std::vector<std::string> { "inspect", "--json", app.string() } }) {
        auto json = runOskel(arguments);
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(nlohmann::json::parse(json.out),
            (nlohmann::json { { "name", "Chat" }, { "bundleID", "com.example.chat" }, { "version", "2.0" },
                { "family", "electron" } }));
    }

    // A path that does not exist is refused with status 1, nothing on stdout, and one line on
    // stderr.
    auto refused = runOskel({ "inspect", (folder / "Chat.txt").string() });
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "This isn\u2019t an app.\n");
}

TEST(InspectCommand, lists_installed_apps_as_json)
{
    // Runs with the default services over whatever is installed, so only the shape of the output
    // is checked.
    auto listed = runOskel({ "apps", "--json" });
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(nlohmann::json::parse(listed.out).is_array());
    EXPECT_NE(runOskel({ "inspect", "--help" }).out.find("Usage: oskel inspect [OPTIONS] PATH"), std::string::npos);
}

// The commands ask the inspector they are handed, with its folders and its
// compatibility database, not one of their own over the host's.
TEST(InspectCommand, inspect_and_apps_ask_the_inspector_of_the_services)
{
    test::TemporaryDirectory folder;
    auto database = CompatibilityDatabase::fromJson(
        R"({"version": 1, "apps": [{"bundleIDs": ["com.example.chat"], "family": "chromium"}]})");
    AppInspector inspector({ folder / "Apps" }, database, "com.norvane.oskel");
    auto app = test::makeApp(folder / "Apps", "Chat.app",
        { { "CFBundleIdentifier", "com.example.chat" }, { "CFBundleName", "Chat" },
            { "CFBundleShortVersionString", "2.0" } });
    test::FakeBundleWriter builder;
    platform::FileUserDefaults defaults { folder / "defaults.plist" };
    // The inspector is supplied through the last callable; the Trash callback ignores its path,
    // and the other services are left empty or null.
    CommandLineServices services { folder / "Library.json", builder, defaults, [](const std::filesystem::path&) {}, {},
        {}, nullptr, nullptr, nullptr, nullptr, [&]() -> const AppInspector& { return inspector; } };

    EXPECT_EQ(runOskel({ "inspect", app.string() }, &services).out,
        "Name: Chat\nBundle identifier: com.example.chat\nVersion: 2.0\nFamily: chromium\n");
    // The apps text has five tab-separated columns: name, version, bundle identifier, family and
    // path.
    EXPECT_EQ(runOskel({ "apps" }, &services).out, "Chat\t2.0\tcom.example.chat\tchromium\t" + app.string() + "\n");
}
