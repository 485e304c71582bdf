/*
 * Checks desktop integration for link routing: which entry the desktop names as default for an
 * x-scheme-handler type, how DesktopRoutingSystem finds an application by bundle identifier or
 * desktop file ID, and how it opens a link with one. A global gtest environment points all XDG
 * folders into a private temporary tree and writes two desktop entries there before any test runs.
 * The tests change defaults through GIO and compare with what the platform functions and the
 * routing system report. EmptyRunning gives the routing system an empty process list.
 */
#include "manager/routing/DesktopRoutingSystem.hpp"
#include "platform/AppRegistration.hpp"
#include "platform/SchemeHandlers.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <thread>

namespace oskel {
namespace {

    namespace fs = std::filesystem;
    using test::writeFile;

    // GLib reads the XDG folders once per process, so they point into a
    // private folder before any test runs.
    class PrivateDesktop : public testing::Environment {
    public:
        // The system-wide XDG variables are redirected too, so entries and defaults installed on
        // the machine stay out of the results.
        void SetUp() override
        {
            m_folder = std::make_unique<test::TemporaryDirectory>();
            setenv("XDG_DATA_HOME", (m_folder->path() / "data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (m_folder->path() / "config").c_str(), 1);
            setenv("XDG_DATA_DIRS", (m_folder->path() / "system").c_str(), 1);
            setenv("XDG_CONFIG_DIRS", (m_folder->path() / "system-config").c_str(), 1);
            // GIO writes mimeapps.list into XDG_CONFIG_HOME when a default is set, so that folder
            // has to exist.
            fs::create_directories(m_folder->path() / "config");
            // Written before GLib first looks, since it caches what it found.
            auto applications = data() / "applications";
            // For the app's own entry the expected bundle identifier is the desktop file ID
            // without .desktop; for the second entry it is the X-Oskel-BundleIdentifier value.
            writeFile(applications / "com.norvane.oskel.desktop",
                "[Desktop Entry]\nType=Application\nName=Oskel\nExec=/bin/true open %U\n"
                "MimeType=x-scheme-handler/slack;x-scheme-handler/discord;\n");
            writeFile(applications / "org.example.Chat.desktop",
                "[Desktop Entry]\nType=Application\nName=Chat\nExec=/bin/true %u\nMimeType=x-scheme-handler/slack;\n"
                "X-Oskel-BundleIdentifier=com.example.chat\n");
        }
        // Deletes the private tree after all tests; the variables keep pointing at the deleted
        // paths.
        void TearDown() override { m_folder.reset(); }
        // Static so SetUp can use it; it reads XDG_DATA_HOME at call time.
        static fs::path data() { return fs::path(getenv("XDG_DATA_HOME")); }

    private:
        std::unique_ptr<test::TemporaryDirectory> m_folder;
    };
    // Registration during static initialisation makes gtest run SetUp before the first test; gtest
    // owns the pointer from here.
    [[maybe_unused]] auto* privateDesktop = testing::AddGlobalTestEnvironment(new PrivateDesktop);

    class EmptyRunning : public platform::RunningApplications {
    public:
        // Reports no processes at all, so no result here depends on what is running.
        std::vector<platform::RunningApplication> snapshot() const override { return {}; }
        std::optional<platform::RunningApplication> lookup(std::int32_t) const override { return std::nullopt; }
    };

    // GIO makes each entry the default for one scheme; defaultHandlerForScheme must then give the
    // desktop file ID and the bundle identifier, and DesktopRoutingSystem reports the same
    // identifier. Schemes that no entry handles give nothing through both.
    TEST(DesktopRouting, the_scheme_handler_is_the_desktops_default_named_by_its_bundle_identifier)
    {
        for (auto [id, scheme] : { std::pair { "com.norvane.oskel.desktop", "x-scheme-handler/discord" },
                 std::pair { "org.example.Chat.desktop", "x-scheme-handler/slack" } }) {
            GDesktopAppInfo* application = g_desktop_app_info_new(id);
            ASSERT_TRUE(application) << id;
            // nullptr discards any GError detail; a false result stops the test.
            ASSERT_TRUE(g_app_info_set_as_default_for_type(G_APP_INFO(application), scheme, nullptr));
            // g_desktop_app_info_new returns a new reference, released here.
            g_object_unref(application);
        }
        EXPECT_EQ(platform::defaultHandlerForScheme("discord"),
            (platform::SchemeHandler { "com.norvane.oskel.desktop", "com.norvane.oskel" }));
        EXPECT_EQ(platform::defaultHandlerForScheme("slack"),
            (platform::SchemeHandler { "org.example.Chat.desktop", "com.example.chat" }));

        EmptyRunning running;
        DesktopRoutingSystem system(running, {});
        EXPECT_EQ(system.defaultHandlerBundleIdentifier("discord"), std::optional<std::string>("com.norvane.oskel"));
        EXPECT_EQ(system.defaultHandlerBundleIdentifier("notion"), std::nullopt);
        EXPECT_EQ(platform::defaultHandlerForScheme("figma"), std::nullopt);
    }

    // The search folders are tried in order, and a missing one is passed over. Inside First two
    // bundles share an identifier and A.app is expected although B.app was written first, so the
    // result must not follow creation order. A bundle recorded through registerBundle is found
    // although it lies in no listed folder.
    TEST(DesktopRouting, applications_are_found_in_our_desktop_entries_then_in_the_application_folders)
    {
        test::TemporaryDirectory folder;
        auto plist = [](const std::string& identifier) {
            return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
                + identifier + "</string><key>CFBundleExecutable</key><string>run</string></dict></plist>";
        };
        writeFile(folder / "First/B.app/Contents/Info.plist", plist("com.example.app"));
        writeFile(folder / "First/A.app/Contents/Info.plist", plist("com.example.app"));
        writeFile(folder / "Second/C.app/Contents/Info.plist", plist("com.example.other"));
        writeFile(folder / "Instances/Work.app/Contents/Info.plist",
            plist("com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd"));
        // The registration names the launcher inside the bundle; applicationURL must give back the
        // .app folder above Contents/MacOS.
        platform::registerBundle({ "com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd", "Work",
            folder / "Instances/Work.app/Contents/MacOS/OskelLauncher", {} });

        EmptyRunning running;
        DesktopRoutingSystem system(running, { folder / "First", folder / "Missing", folder / "Second" });
        EXPECT_EQ(system.applicationURL("com.example.app"), folder / "First/A.app");
        EXPECT_EQ(system.applicationURL("com.example.other"), folder / "Second/C.app");
        EXPECT_EQ(system.applicationURL("com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd"),
            folder / "Instances/Work.app");
        EXPECT_EQ(system.applicationURL("com.example.none"), std::nullopt);
        // An identifier with "../" must give nothing rather than a path built from it.
        EXPECT_EQ(platform::registeredBundle("../escape"), std::nullopt);

        // Opening a link starts the app's program with the link as argument.
        writeFile(folder / "Second/C.app/Contents/MacOS/run",
            "#!/bin/sh\nprintf %s \"$1\" > \"${0%/*}/got.tmp\"\n"
            "mv \"${0%/*}/got.tmp\" \"${0%/*}/got\"\n");
        // The script writes to got.tmp and then renames it, so the loop below never reads a
        // half-written file.
        fs::permissions(folder / "Second/C.app/Contents/MacOS/run", fs::perms::owner_all);
        system.openURL("slack://signin?a=1&b=2", folder / "Second/C.app");
        auto got = folder / "Second/C.app/Contents/MacOS/got";
        // Polls at most 500 times 10 ms, about five seconds, since the program may still be
        // running when openURL returns.
        for (int attempt = 0; attempt < 500 && !fs::exists(got); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(test::readFile(got), "slack://signin?a=1&b=2");
    }

    // An entry in a subfolder of applications has a desktop file ID joining the folder and name
    // with a hyphen, as the desktop entry specification defines: vendor/chat.desktop becomes
    // vendor-chat.desktop. applicationURL gives the entry's file path, and openURL with that path
    // runs its Exec line with %u replaced by the link.
    TEST(DesktopRouting, a_desktop_app_is_found_by_its_desktop_file_id_and_started_with_the_link)
    {
        test::TemporaryDirectory folder;
        // Both data variables point into this test's folder, so the entry can be found only under
        // system/applications.
        test::ScopedEnvironment dataHome { "XDG_DATA_HOME", (folder / "home").string() };
        test::ScopedEnvironment dataDirs { "XDG_DATA_DIRS", (folder / "system").string() };
        const fs::path program = folder / "chat";
        // Same write-then-rename pattern as above, with the result beside the program as chat.got.
        writeFile(program, "#!/bin/sh\nprintf %s \"$1\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.got\"\n");
        fs::permissions(program, fs::perms::owner_all);
        const fs::path entry = folder / "system/applications/vendor/chat.desktop";
        writeFile(entry,
            "[Desktop Entry]\nType=Application\nName=Chat\nExec=" + program.string()
                + " %u\nMimeType=x-scheme-handler/slack;\n");

        EmptyRunning running;
        DesktopRoutingSystem system(running, {});
        EXPECT_EQ(system.applicationURL("vendor-chat.desktop"), entry);
        EXPECT_EQ(system.applicationURL("other.desktop"), std::nullopt);
        system.openURL("slack://signin?a=1&b=2", entry);
        auto got = folder / "chat.got";
        for (int attempt = 0; attempt < 500 && !fs::exists(got); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(test::readFile(got), "slack://signin?a=1&b=2");
    }

} // namespace
} // namespace oskel
