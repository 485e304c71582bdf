/*
 * Tests AppInspector, which turns a bundle path into an AppInfo or throws an InspectionError whose
 * reason says why the path was refused. Each fixture builds bundles in a fresh temporary folder
 * with the support helpers. It then hands them to an inspector made with no search folders, an
 * empty CompatibilityDatabase and the program's own bundle identifier. The tests check the refusal
 * order, the name, version and family read from Info.plist and the bundle contents, and the merged
 * listing of installed apps across several folders. refusal() folds success and failure into one
 * optional, so table-driven cases can compare outcomes directly.
 */
#include "manager/inspection/AppInspector.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;
namespace fs = std::filesystem;
using Reason = InspectionError::Reason;

namespace {

// Builds an Info.plist dictionary whose identifier is always bundleID: a CFBundleIdentifier
// already present in extra is overwritten rather than kept.
PlistDictionary infoWith(std::string bundleID, PlistDictionary extra = {})
{
    extra["CFBundleIdentifier"] = std::move(bundleID);
    return extra;
}

class AppInspectorTest : public testing::Test {
protected:
    test::TemporaryDirectory folder;
    CompatibilityDatabase database;
    // The empty first argument gives no folders to scan. The last argument is the identifier that
    // inspect() refuses as isSelf, as Self.app below shows.
    AppInspector inspector { {}, database, "com.norvane.oskel" };

    // Returns nullopt when inspect succeeds and the error's reason when it throws an
    // InspectionError; any other exception escapes and fails the test.
    std::optional<Reason> refusal(const fs::path& app)
    {
        try {
            inspector.inspect(app);
            return std::nullopt;
        } catch (const InspectionError& error) {
            return error.reason();
        }
    }
};

} // namespace

// The expected reasons show the order of the checks: the folder shape (notAnApp) comes first, then
// the identifier, then the instance, self and Apple rules. A bundle that would fail several rules
// reports only the earliest.
TEST_F(AppInspectorTest, refuses_with_the_first_failing_rule)
{
    // Upper.APP has a Contents folder yet is expected to be notAnApp, while NoInfo.app with
    // nothing inside gets further, so the .app suffix is matched case-sensitively.
    fs::create_directories(folder / "Upper.APP" / "Contents");
    fs::create_directories(folder / "Folder");
    // A regular file named like an app is notAnApp, and so is Missing.app, which is never created.
    test::writeFile(folder / "File.app", "not a folder");
    // An empty .app folder passes the shape check and fails only at the identifier, so an absent
    // Info.plist counts as no identifier rather than as not an app.
    fs::create_directories(folder / "NoInfo.app");
    test::makeApp(folder.path(), "NoID.app", { { "CFBundleName", "No ID" } });
    test::makeApp(folder.path(), "EmptyID.app", infoWith(""));
    // An instance bundle is refused as such even though its identifier would
    // also be refused as Apple's.
    test::makeApp(folder.path(), "Instance.app", infoWith("com.apple.Safari", { { "OskelInstance", "" } }));
    test::makeApp(folder.path(), "Self.app", infoWith("com.norvane.oskel"));
    test::makeApp(folder.path(), "Apple.app", infoWith("com.apple.Notes"));
    // com.applesauce starts with the letters com.apple but not with com.apple followed by a dot,
    // and it is the only case expected to pass. The Apple rule therefore must not match a bare
    // text prefix.
    test::makeApp(folder.path(), "Sauce.app", infoWith("com.applesauce.Sauce"));

    struct Case {
        const char* name;
        std::optional<Reason> reason;
    };
    // The name is streamed after each expectation so a failure identifies its bundle.
    for (auto [name, reason] : std::initializer_list<Case> {
             { "Upper.APP", Reason::notAnApp },
             { "Folder", Reason::notAnApp },
             { "File.app", Reason::notAnApp },
             { "Missing.app", Reason::notAnApp },
             { "NoInfo.app", Reason::noBundleID },
             { "NoID.app", Reason::noBundleID },
             { "EmptyID.app", Reason::noBundleID },
             { "Instance.app", Reason::isInstance },
             { "Self.app", Reason::isSelf },
             { "Apple.app", Reason::appleApp },
             { "Sauce.app", std::nullopt },
         })
        EXPECT_EQ(refusal(folder / name), reason) << name;
}

TEST(InspectionError, describes_each_reason_in_the_system_s_words)
{
    EXPECT_STREQ(InspectionError(Reason::notAnApp).what(), "This isn\u2019t an app.");
    EXPECT_STREQ(
        InspectionError(Reason::noBundleID).what(), "This app has no bundle identifier, so it can\u2019t be used.");
    EXPECT_STREQ(InspectionError(Reason::isInstance).what(),
        "This is already an Oskel instance. Choose the original app instead.");
    EXPECT_STREQ(InspectionError(Reason::isSelf).what(), "Oskel can\u2019t make instances of itself.");
    EXPECT_STREQ(InspectionError(Reason::appleApp).what(),
        "Apple\u2019s built-in apps are protected by macOS and can\u2019t run as instances.");
}

// Three bundles exercise the name sources in order: CFBundleDisplayName first, then CFBundleName,
// then the folder name without its suffix.
TEST_F(AppInspectorTest, takes_the_name_from_the_display_name_the_bundle_name_or_the_folder_and_cleans_it)
{
    // The display name carries the invisible direction marks U+200F and U+200E and a trailing
    // blank; the expected "Foo" shows that all of them are stripped.
    auto display = test::makeApp(folder.path(), "Display.app",
        infoWith("a.display",
            { { "CFBundleDisplayName", "\u200FFoo \u200E" }, { "CFBundleName", "Bundle Name" },
                { "CFBundleShortVersionString", "4.2.1" } }));
    auto bundleName
        = test::makeApp(folder.path(), "BundleName.app", infoWith("a.bundle", { { "CFBundleName", "Bundle Name" } }));
    // A display name of the wrong type is skipped, not fatal.
    auto folderName = test::makeApp(folder.path(), "My.Tool.app",
        infoWith("a.folder", { { "CFBundleDisplayName", 7 }, { "CFBundleShortVersionString", 3 } }));

    auto info = inspector.inspect(display);
    // A plain bundle with no special contents is expected to be AppFamily::native, and the version
    // comes from CFBundleShortVersionString.
    EXPECT_EQ(info, (AppInfo { display, "Foo", "a.display", "4.2.1", AppFamily::native }));
    EXPECT_EQ(inspector.inspect(bundleName).name, "Bundle Name");
    // My.Tool.app keeps its inner dot because only the final .app is removed. Its numeric
    // CFBundleShortVersionString is ignored, leaving an empty version instead of an error.
    auto fallback = inspector.inspect(folderName);
    EXPECT_EQ(fallback.name, "My.Tool");
    EXPECT_EQ(fallback.version, "");
    // A trailing separator names the same app.
    EXPECT_EQ(inspector.inspect(display.string() + "/").url, display);
}

// detectFamily is static and looks only at files inside the bundle. Both.app holds both framework
// folders and is expected to be electron, so that check runs before the chromium one.
TEST_F(AppInspectorTest, detects_the_family_from_the_bundle_contents)
{
    // A versioned Helpers folder inside a framework; only a helper whose name ends in "
    // (Renderer).app" under it makes the bundle chromium.
    const std::string helpers = "Contents/Frameworks/Brand Framework.framework/Versions/120.0/Helpers/";
    // Builds an app whose CFBundleExecutable names a universal binary with one slice, signed with
    // or without the sandbox entitlement, so the family depends on reading the executable itself.
    auto sandboxedApp = [&](const std::string& name, bool sandboxed) {
        auto app = test::makeApp(folder.path(), name, infoWith("x." + name, { { "CFBundleExecutable", "Run" } }));
        test::writeFile(
            app / "Contents/MacOS/Run", test::fatMachO({ test::thinMachO(test::sandboxEntitlements(sandboxed)) }));
        return app;
    };
    struct Case {
        fs::path app;
        AppFamily family;
    };
    // NoRendererXUL.app shows that once the renderer test fails, a Contents/MacOS/XUL file still
    // selects firefox, as firefox-bin does for Fox.app.
    for (const auto& [app, family] :
        std::vector<Case> {
            { test::makeApp(folder.path(), "Wrapped.app", {}, { "Wrapper/Inner.app" }), AppFamily::iOS },
            { test::makeApp(folder.path(), "Both.app", {},
                  { "Contents/Frameworks/Chromium Embedded Framework.framework",
                      "Contents/Frameworks/Electron Framework.framework" }),
                AppFamily::electron },
            { test::makeApp(
                  folder.path(), "Embedded.app", {}, { "Contents/Frameworks/Chromium Embedded Framework.framework" }),
                AppFamily::chromium },
            { test::makeApp(folder.path(), "Browser.app", {}, { helpers + "Brand Helper (Renderer).app" }),
                AppFamily::chromium },
            // Without the renderer helper the browser test falls through.
            { test::makeApp(folder.path(), "NoRenderer.app", {}, { helpers + "Brand Helper.app" }), AppFamily::native },
            { test::makeApp(
                  folder.path(), "NoRendererXUL.app", {}, { helpers + "Brand Helper.app", "Contents/MacOS/XUL" }),
                AppFamily::firefox },
            // The leading blank of the suffix is part of the rule.
            { test::makeApp(folder.path(), "NoBlank.app", {},
                  { "Contents/Frameworks/BrandFramework.framework/Versions/A/Helpers/X Helper (Renderer).app" }),
                AppFamily::native },
            { test::makeApp(folder.path(), "Fox.app", {}, { "Contents/MacOS/firefox-bin" }), AppFamily::firefox },
            { sandboxedApp("Sandboxed.app", true), AppFamily::sandboxed },
            { sandboxedApp("Open.app", false), AppFamily::native },
            { test::makeApp(folder.path(), "Plain.app", {}), AppFamily::native },
        })
        EXPECT_EQ(AppInspector::detectFamily(app), family) << app.filename();
}

// An entry with a family forces that family even over a sandbox-signed executable, while an entry
// carrying only a note leaves detection in charge.
TEST_F(AppInspectorTest, a_database_family_overrides_detection_and_an_entry_without_one_does_not)
{
    auto database = CompatibilityDatabase::fromJson(R"({"version": 1, "apps": [
        {"bundleIDs": ["x.forced"], "family": "native"},
        {"bundleIDs": ["x.noted"], "note": {"en": "A note."}}]})");
    // This local database shadows the fixture's member of the same name, so only this inspector
    // sees the two entries.
    AppInspector withDatabase({}, database, "com.norvane.oskel");
    for (std::string id : { "x.forced", "x.noted" }) {
        auto app = test::makeApp(folder.path(), id + ".app", infoWith(id, { { "CFBundleExecutable", "Run" } }));
        // A thin binary without a universal wrapper is also read, so without an override both apps
        // would detect as sandboxed.
        test::writeFile(app / "Contents/MacOS/Run", test::thinMachO(test::sandboxEntitlements(true)));
    }
    EXPECT_EQ(withDatabase.inspect(folder / "x.forced.app").family, AppFamily::native);
    EXPECT_EQ(withDatabase.inspect(folder / "x.noted.app").family, AppFamily::sandboxed);
}

// Game.app has no Info.plist of its own. inspect follows the WrappedBundle symlink to the inner
// bundle and reads its plist, which is written in binary format.
TEST_F(AppInspectorTest, a_wrapped_iphone_app_is_read_through_its_wrapped_bundle)
{
    auto app = folder / "Game.app";
    test::writeFile(app / "Wrapper/Game.app/Info.plist",
        serializePropertyList(
            infoWith("com.example.game", { { "CFBundleDisplayName", "Game" } }), PlistFormat::binary));
    // The link target is relative, so it resolves against the Game.app folder that holds the link.
    fs::create_directory_symlink("Wrapper/Game.app", app / "WrappedBundle");
    auto info = inspector.inspect(app);
    EXPECT_EQ(info.bundleID, "com.example.game");
    EXPECT_EQ(info.family, AppFamily::iOS);
}

// installedApps scans its folders in the given order and skips a missing folder. It also leaves
// out refused bundles and non-.app folders and keeps one app per bundle identifier. Names are then
// sorted with digit runs compared by value and without splitting names by letter case.
TEST_F(AppInspectorTest, installed_apps_are_listed_once_in_numeric_aware_name_order)
{
    auto system = folder / "Applications";
    auto home = folder / "home" / "Applications";
    test::makeApp(system, "App 10.app", infoWith("x.ten"));
    test::makeApp(system, "App 2.app", infoWith("x.two"));
    test::makeApp(system, "zebra.app", infoWith("x.zebra"));
    test::makeApp(system, "Banana.app", infoWith("x.banana"));
    // Refused for its Apple identifier, so it is absent from the list.
    test::makeApp(system, "Refused.app", infoWith("com.apple.Mail"));
    test::makeApp(system, "Copy.app", infoWith("x.same", { { "CFBundleName", "System Copy" } }));
    // It has a valid plist but no .app suffix, so it is not listed.
    test::makeApp(system, "Not an app", infoWith("x.folder"));
    // Same identifier as the system Copy.app; the expected "System Copy" shows the copy from the
    // earlier folder is kept.
    test::makeApp(home, "Copy.app", infoWith("x.same", { { "CFBundleName", "Home Copy" } }));
    // Named Apple.app but with a non-Apple identifier, so it is listed: the refusal goes by
    // identifier, not by name.
    test::makeApp(home, "Apple.app", infoWith("x.apple"));

    AppInspector lister({ system, folder / "Missing", home }, database, "com.norvane.oskel");
    std::vector<std::string> names;
    for (const auto& app : lister.installedApps())
        names.push_back(app.name);
    // "App 2" before "App 10" is numeric order. "zebra" sorting after "System Copy" rather than
    // before "App 2" shows lowercase names are not grouped apart.
    EXPECT_EQ(names, (std::vector<std::string> { "App 2", "App 10", "Apple", "Banana", "System Copy", "zebra" }));
}
