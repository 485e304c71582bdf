#include "common/PropertyList.hpp"
#include "tests/app/RunOskel.hpp"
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
    std::filesystem::create_directories(app / "Contents/Frameworks/Electron Framework.framework");

    auto text = runOskel({ "inspect", app.string() });
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "Name: Chat\nBundle identifier: com.example.chat\nVersion: 2.0\nFamily: electron\n");

    for (auto arguments : { std::vector<std::string> { "inspect", app.string(), "--json" },
             std::vector<std::string> { "inspect", "--json", app.string() } }) {
        auto json = runOskel(arguments);
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(nlohmann::json::parse(json.out),
            (nlohmann::json { { "name", "Chat" }, { "bundleID", "com.example.chat" }, { "version", "2.0" },
                { "family", "electron" } }));
    }

    auto refused = runOskel({ "inspect", (folder / "Chat.txt").string() });
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "This isn\u2019t an app.\n");
}

TEST(InspectCommand, lists_installed_apps_as_json)
{
    auto listed = runOskel({ "apps", "--json" });
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(nlohmann::json::parse(listed.out).is_array());
    EXPECT_NE(runOskel({ "inspect", "--help" }).out.find("Usage: oskel inspect [OPTIONS] PATH"), std::string::npos);
}
