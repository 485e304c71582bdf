/*
 * Exercises the network-facing commands of the in-process command line (lookup, new-web,
 * check-updates and open) against a local HTTP server and fake routing services, then inspects
 * which shared libraries the built `oskel` program opens. The NetworkCommands fixture extends the
 * catalogue fixture's services with a real HTTP client, a site lookup that builds a
 * SiteInfoFetcher on that client for each call, and fake system, link helper and chooser objects
 * that the routing tests fill in and inspect. The TerminalChooser test drives the chooser directly
 * from string streams. The last two tests start the real program in a shell through popen and read
 * the dynamic loader's debug report.
 */
#include "common/PropertyList.hpp"
#include "manager/app/TerminalChooser.hpp"
#include "manager/catalogue/InstanceStore.hpp"
#include "manager/network/SiteInfoFetcher.hpp"
#include "manager/network/UpdateChecker.hpp"
#include "platform/PictureDecoding.hpp"
#include "tests/app/CatalogueFixture.hpp"
#include "tests/network/NetworkFixtures.hpp"
#include "tests/support/FakeRouting.hpp"
#include "tests/support/LocalHttpServer.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

namespace oskel {
namespace {

    namespace fs = std::filesystem;
    using test::writeFile;

    struct NetworkCommands : test::CatalogueFixture {
        // Replaces the catalogue fixture's services before any test body runs. The lookup lambda
        // captures this, so it reads services.httpClient when it is called rather than when it is
        // built.
        NetworkCommands()
        {
            services.httpClient = platform::makeHttpClient();
            services.lookUpSite
                = [this](const std::string& url) { return SiteInfoFetcher(*services.httpClient).fetch(url); };
            // The routing services hold raw pointers to members of this fixture, so they stay
            // valid only while the fixture lives, which covers every run() inside one test.
            services.routingSystem = &system;
            services.linkHelper = &helper;
            services.chooser = &chooser;
        }
        // Turns a server path such as "/docs/index.html" into a full address on the local server.
        std::string site(const std::string& path) { return server.url(path); }

        // Serves the files written under server.root() and logs each request; the named new-web
        // case reads that log to show that no fetch happened.
        test::LocalHttpServer server;
        test::FakeSystem system;
        test::FakeHelper helper;
        test::FakeChooser chooser;
    };

    TEST_F(NetworkCommands, lookup_prints_the_title_and_writes_the_icon)
    {
        // The title holds an HTML entity and the icon link is relative, so the expected output
        // checks that "&amp;" is decoded and that i.png is resolved against the page's folder.
        writeFile(server.root() / "docs/index.html", "<title>Docs &amp; Notes</title><link rel='icon' href='i.png'>");
        writeFile(server.root() / "docs/i.png", test::pngPicture(16, 16));
        auto icon = folder / "icon.png";
        auto text = run({ "lookup", site("/docs/index.html"), "--icon", icon.string() });
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out, "Docs & Notes\n");
        // The served picture is 16 by 16, but the written file must decode as 64 pixels wide, so
        // the command rescales the icon before writing it.
        auto picture = platform::decodePicture(test::readFile(icon));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), 64);

        // A page the server lacks is not an error: status stays 0, the title is null, icon is
        // false, no file is created, and stderr says that the icon was not written.
        auto json = run({ "lookup", "--json", site("/missing"), "--icon", (folder / "none.png").string() });
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json({ { "title", nullptr }, { "icon", false } }));
        EXPECT_FALSE(fs::exists(folder / "none.png"));
        EXPECT_NE(json.err.find("was not written"), std::string::npos);

        // Text that is not an address fails with status 1 and exactly this message on stderr.
        auto bad = run({ "lookup", "not an address" });
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.err, "That doesn\u2019t look like a website address.\n");
    }

    TEST_F(NetworkCommands, new_web_takes_the_sites_name_and_icon_unless_named_and_works_offline)
    {
        // The `folder` command sets the output folder that new-web builds into.
        fs::create_directories(folder / "Out");
        ASSERT_EQ(run({ "folder", (folder / "Out").string() }).status, 0);
        // The title carries a " | " suffix, and the expected name "Board" shows that only the part
        // before it is kept. The page has no icon link, so the favicon.ico at the site root is the
        // only picture available, and the record's icon gaining a baseImage shows it was used.
        writeFile(server.root() / "index.html", "<title>Board | Example Corp</title>");
        writeFile(server.root() / "favicon.ico", test::icoPicture(32));

        auto made = run({ "new-web", site("/index.html"), "--json" });
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(nlohmann::json::parse(made.out)["name"], "Board");
        auto library = nlohmann::json::parse(test::readFile(folder / "Library.json"));
        EXPECT_TRUE(library["instances"][0]["icon"].contains("baseImage"));

        // Clearing the log first lets the empty request list below prove that --name skips the
        // whole site lookup, icon included.
        server.clearLog();
        auto named = run({ "new-web", site("/index.html"), "--name", "Mine" });
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_TRUE(server.requests().empty());

        // Nothing listens on port 9 of this machine: the name is the host.
        auto offline = run({ "new-web", "http://127.0.0.1:9/", "--json" });
        // A site that cannot be reached still yields an instance, named after the address's host.
        ASSERT_EQ(offline.status, 0) << offline.err;
        EXPECT_EQ(nlohmann::json::parse(offline.out)["name"], "127.0.0.1");
    }

    TEST_F(NetworkCommands, check_updates_reports_a_newer_release_the_latest_version_or_that_it_could_not_check)
    {
        // The appcast address is read from the user defaults, so pointing it at the local server
        // makes the checker fetch this file.
        defaults.setValue("AppcastURL", site("/appcast.json"));
        writeFile(server.root() / "appcast.json",
            R"({"version": "9.1", "build": 9000, "url": "https://x.test/Oskel.dmg", "notes": "Faster."})");
        // The expected text shows the release counted as newer, printed as a headline, the URL, a
        // blank line and then the notes.
        auto found = run({ "check-updates" });
        EXPECT_EQ(found.status, 0);
        EXPECT_EQ(found.out, "Oskel 9.1 is available.\nhttps://x.test/Oskel.dmg\n\nFaster.\n");

        // Version 0.1 with build 0 is not newer, so the JSON carries a null "available" and a
        // message of which only the opening is compared.
        writeFile(server.root() / "appcast.json", R"({"version": "0.1", "build": 0, "url": "https://x.test/"})");
        auto latest = run({ "check-updates", "--json" });
        EXPECT_EQ(latest.status, 0);
        auto answer = nlohmann::json::parse(latest.out);
        EXPECT_TRUE(answer["available"].is_null());
        EXPECT_EQ(answer["message"].get<std::string>().rfind("You\u2019re using the latest version of Oskel (", 0), 0u);

        // A missing appcast fails with status 1 and the checker's couldNotCheckMessage followed by
        // a newline.
        defaults.setValue("AppcastURL", site("/missing.json"));
        auto failed = run({ "check-updates" });
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, std::string(UpdateChecker::couldNotCheckMessage) + "\n");
    }

    TEST_F(NetworkCommands, open_routes_the_links_it_is_given_and_reports_what_went_wrong)
    {
        // Writes a target app whose Info.plist claims a lowercase URL scheme. The fake system maps
        // its bundle identifier to this folder, so routing can find which app handles that scheme.
        writeFile(folder / "Slack.app/Contents/Info.plist",
            serializePropertyList(
                PlistDictionary { { "CFBundleIdentifier", "com.example.slack" },
                    { "CFBundleURLTypes",
                        PlistArray { PlistDictionary { { "CFBundleURLSchemes", PlistArray { "slack" } } } } } },
                PlistFormat::xml));
        system.applications["com.example.slack"] = folder / "Slack.app";
        // The library holds one app instance of that target. Its bundle identifier is derived from
        // its random id, and the running-app entry below uses the same identifier.
        Instance work;
        work.id = Uuid::random();
        work.kind = InstanceKind::app;
        work.name = "Work";
        work.bundleIdentifier = makeBundleIdentifier(work.id);
        work.targetBundleID = "com.example.slack";
        work.targetPath = (folder / "Slack.app").string();
        LibraryFile(folder / "Library.json").save(Library { { work }, {} });
        // Lists the instance as running with PID 700, so a link in its target's scheme has exactly
        // one running copy to go to.
        system.running.applications.push_back({ 700, work.bundleIdentifier, {}, false });

        auto routed = run({ "open", "mailto:a@example.com", "Slack://signin", "--json" });
        EXPECT_EQ(routed.status, 0) << routed.err;
        EXPECT_EQ(nlohmann::json::parse(routed.out),
            nlohmann::json::parse(R"([{"url": "mailto:a@example.com", "outcome": "ignored"},
                                      {"url": "Slack://signin", "outcome": "delivered"}])"));
        // The helper received the URL with its original capitals, paired with PID 700.
        EXPECT_EQ(helper.deliveries, (std::vector<std::pair<std::string, std::int32_t>> { { "Slack://signin", 700 } }));

        // A throwing helper makes the command exit with status 1 and the folder message shown
        // below.
        helper.throws = true;
        auto failed = run({ "open", "slack://again" });
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, "Choose a folder for your instances first (Oskel \u25B8 Settings).\n");
    }

    TEST(TerminalChooser, numbers_pick_a_copy_and_cancel_is_last_or_any_end_of_input)
    {
        // Two candidates give a menu of 1 and 2 for them and 3 for Cancel. Answers are 1-based,
        // while the returned index is 0-based.
        std::vector<RoutingCandidate> candidates { { 1, "Home", std::nullopt }, { 2, "Work", std::nullopt } };
        // Traced cases: "2" picks index 1. "x" and "0" are not menu numbers, so reading goes on
        // until "1" picks index 0. "3" is Cancel. An empty line and an empty input both give no
        // choice.
        struct Case {
            const char* input;
            std::optional<std::size_t> chosen;
        } cases[] = { { "2\n", 1 }, { "x\n0\n1\n", 0 }, { "3\n", std::nullopt }, { "\n", std::nullopt },
            { "", std::nullopt } };
        for (const auto& [input, chosen] : cases) {
            std::istringstream in(input);
            std::ostringstream out;
            EXPECT_EQ(TerminalChooser(in, out, true).chooseCandidate(candidates), chosen) << input;
            // Only the start of the output is compared, because bad input makes the chooser print
            // more after the first prompt.
            EXPECT_EQ(
                out.str().rfind("Which copy should open this link?\nChoose the one where you started signing in.\n"
                                "  1. Home\n  2. Work\n  3. Cancel\nNumber: ",
                    0),
                0u);
        }
        // With the third constructor argument false, the chooser prints nothing and returns no
        // choice, even though the input holds a valid "1".
        std::istringstream in("1\n");
        std::ostringstream out;
        EXPECT_EQ(TerminalChooser(in, out, false).chooseCandidate(candidates), std::nullopt);
        EXPECT_EQ(out.str(), "");
    }

    // What the dynamic loader reports opening while `oskel ARGUMENTS` runs.
    std::string loadedLibraries(const test::TemporaryDirectory& home, const std::string& arguments)
    {
        // HOME and the XDG folders point into the temporary home, so the program touches no real
        // user files. LD_DEBUG=files makes the glibc loader report each library it opens on
        // stderr. The redirection order sends stderr into the pipe and then discards stdout.
        std::string command = "HOME='" + home.path().string() + "' XDG_DATA_HOME='" + (home / "data").string()
            + "' XDG_CONFIG_HOME='" + (home / "config").string() + "' LD_DEBUG=files '" OSKEL_BINARY_DIR "/bin/oskel' "
            + arguments + " 2>&1 >/dev/null";
        std::string output;
        // If popen fails, the report stays empty; the callers' libplist check then fails as a
        // missing report.
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            // Reads until fread returns 0 at the end of the stream, appending only the bytes
            // actually read.
            while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
                output.append(buffer, count);
            ::pclose(pipe);
        }
        return output;
    }

    // The network library and the many it brings are opened with the first
    // request: a command that stays offline must start without them, and one
    // that goes online must still find them.
    TEST(NetworkLibrary, is_loaded_only_by_commands_that_reach_the_network)
    {
        // Every command opens libplist, so its absence means the loader report itself is missing;
        // only when it is present does a missing libcurl mean anything.
        test::TemporaryDirectory home;
        auto offline = loadedLibraries(home, "list");
        ASSERT_NE(offline.find("libplist"), std::string::npos) << "the loader's report is missing";
        EXPECT_EQ(offline.find("libcurl"), std::string::npos);
        // A lookup of an address nobody serves still opens the library.
        EXPECT_NE(loadedLibraries(home, "lookup http://127.0.0.1:9/").find("libcurl"), std::string::npos);
    }

    // The icon stack (and cairo, pango with fontconfig, librsvg, the image
    // loaders) is opened when something is drawn: commands that draw nothing
    // start without it, and a build still draws.
    TEST(IconStack, is_loaded_only_by_commands_that_draw)
    {
        test::TemporaryDirectory home;
        // The out folder must exist so that the `folder` command in the list below has somewhere
        // to point.
        std::filesystem::create_directories(home / "out");
        const char* drawingLibraries[]
            = { "liboskel_icons", "libcairo", "libpango", "librsvg", "libfontconfig", "libgdk_pixbuf" };
        // The commands run in order against one home, so "workspace add" and "library check" see
        // the folder set by the second command.
        const std::string commands[]
            = { "list", "folder '" + (home / "out").string() + "'", "workspace add Work", "library check" };
        for (const auto& command : commands) {
            auto loaded = loadedLibraries(home, command);
            ASSERT_NE(loaded.find("libplist"), std::string::npos) << command << ": the loader's report is missing";
            for (const char* library : drawingLibraries)
                EXPECT_EQ(loaded.find(library), std::string::npos) << command << " loaded " << library;
        }
        // Builds into home/out, which the `folder` command above selected. The icns file larger
        // than 1000 bytes shows that the build drew the icon, and drawing loads the icon and cairo
        // libraries.
        auto building = loadedLibraries(home, "new-web https://example.com/ --name Example");
        EXPECT_NE(building.find("liboskel_icons"), std::string::npos);
        EXPECT_NE(building.find("libcairo"), std::string::npos);
        std::string icon = test::readFile(home / "out" / "Example.app" / "Contents" / "Resources" / "OskelIcon.icns");
        EXPECT_GT(icon.size(), 1000u) << "the icon was not drawn";
    }

} // namespace
} // namespace oskel
