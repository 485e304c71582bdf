/*
 * Tests for LinkRouter that drive its static entry points against fakes for the helper, chooser
 * and system, plus a check of the desktop entry and one run through the real link helper. The
 * Routing fixture builds a temporary folder holding a Slack app that declares the schemes SLACK
 * and mailto, and a Notes app that declares none. instance() adds bundles under Out, catalogue()
 * writes the library file and reloads the store, and route() sends one link. Each fake records
 * what the router asked of it, and the tests steer outcomes through the fakes' public fields such
 * as answer, outcome, throws, handlers and clock.
 */
#include "common/AtomicFile.hpp"
#include "manager/bundle/RoutableSchemes.hpp"
#include "manager/routing/LinkHelper.hpp"
#include "manager/routing/LinkRouter.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "platform/linux/SpawnApplicationOpener.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/FakeBundleWriter.hpp"
#include "tests/support/FakeRouting.hpp"
#include "tests/support/ManualExecutor.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <map>

namespace oskel {
namespace {

    namespace fs = std::filesystem;
    using Outcome = LinkRouter::Outcome;
    using test::readFile;
    using test::writeFile;

    // Builds an XML Info.plist with the given identifier and the executable "App". Given schemes,
    // one CFBundleURLTypes entry lists them all in order; with none the key is left out, so the
    // app declares no schemes.
    std::string infoPlist(const std::string& identifier, const std::vector<std::string>& schemes = {})
    {
        PlistArray list;
        for (const auto& scheme : schemes)
            list.push_back(scheme);
        PlistDictionary info { { "CFBundleIdentifier", identifier }, { "CFBundleExecutable", "App" } };
        if (!schemes.empty())
            info["CFBundleURLTypes"] = PlistArray { PlistDictionary { { "CFBundleURLSchemes", list } } };
        return serializePropertyList(info, PlistFormat::xml);
    }

    using test::FakeChooser;
    using test::FakeHelper;
    using test::FakeSystem;

    // Members are initialized in declaration order, so m_store comes after the folder, writer,
    // defaults and executor it is built from, and m_services after everything it refers to.
    // Reordering the fields would hand the store unbuilt objects.
    class Routing : public testing::Test {
    protected:
        // Only Slack is entered in the fake system's application table, so lookups by its
        // identifier find a path while Notes stays unregistered.
        Routing()
        {
            writeFile(
                m_folder / "Apps/Slack.app/Contents/Info.plist", infoPlist("com.example.slack", { "SLACK", "mailto" }));
            writeFile(m_folder / "Apps/Notes.app/Contents/Info.plist", infoPlist("com.example.notes"));
            m_system.applications["com.example.slack"] = m_folder / "Apps/Slack.app";
        }

        // An app instance of the Slack app with a bundle of its own.
        Instance instance(const std::string& name, std::optional<std::int32_t> pidFile = std::nullopt)
        {
            Instance made;
            made.id = Uuid::random();
            made.kind = InstanceKind::app;
            made.name = name;
            // The bundle identifier is derived from the fresh random id, so each call gives a
            // distinct identifier for the running list and the handler tables to match against.
            made.bundleIdentifier = makeBundleIdentifier(made.id);
            made.targetBundleID = "com.example.slack";
            made.targetPath = (m_folder / "Apps/Slack.app").string();
            made.targetName = "Slack";
            fs::path bundle = m_folder / "Out" / (name + ".app");
            made.bundlePath = bundle.string();
            // The bundle's own Info.plist carries that identifier, which is what marks the folder
            // as still belonging to this instance; the foreign case further down rewrites it.
            writeFile(bundle / "Contents/Info.plist", infoPlist(made.bundleIdentifier));
            fs::create_directories(bundle / "Contents/Resources");
            // With a pid, the pid file holds "<pid>\n" and a live running entry is added under the
            // instance's identifier; without one the instance has neither.
            if (pidFile) {
                writeFile(bundle / "Contents/Resources/OskelPID", std::to_string(*pidFile) + "\n");
                run(*pidFile, made.bundleIdentifier);
            }
            return made;
        }
        void run(std::int32_t pid, std::string identifier, bool terminated = false)
        {
            // The empty braces leave the entry's third field at its default; terminated marks a
            // process that has ended but is still listed.
            m_system.running.applications.push_back({ pid, std::move(identifier), {}, terminated });
        }
        void front(const Instance& instance, const std::string& text)
        {
            // The text is written exactly as given, so tests can place malformed contents;
            // well-formed ones read "<pid> <seconds>".
            writeFile(fs::path(*instance.bundlePath) / "Contents/Resources/OskelFront", text);
        }
        // Makes these the store's instances, as another process would.
        void catalogue(std::vector<Instance> list)
        {
            // The store is reloaded after the write so that it reads exactly this list before the
            // next route.
            writeFile(m_folder / "Library.json", encodeLibrary(Library { std::move(list), {} }));
            m_store.reload();
        }
        Outcome route(const std::string& url = "slack://signin?code=1")
        {
            // One link in gives one outcome out, so front() is that link's outcome; the default
            // link uses the lowercase slack scheme.
            return LinkRouter::handleOpenedURLs({ url }, m_services).front();
        }

        test::TemporaryDirectory m_folder;
        test::FakeBundleWriter m_builder;
        platform::FileUserDefaults m_defaults { m_folder / "config.plist" };
        test::ManualExecutor m_executor;
        InstanceStore m_store { { m_folder / "Library.json", m_builder, m_defaults, [](const fs::path&) {},
            m_executor } };
        FakeHelper m_helper;
        FakeChooser m_chooser;
        FakeSystem m_system;
        LinkRouter::Services m_services { m_store, m_helper, m_chooser, m_system };
    };

    TEST_F(Routing, only_supported_schemes_are_routed_and_capitals_are_folded)
    {
        catalogue({ instance("Work", 501) });
        // The outcomes show the matching rule: SLACK in capitals is delivered, mailto comes back
        // ignored although Slack declares it, a string with no scheme is ignored, and discord,
        // which Slack does not declare, is dropped.
        EXPECT_EQ(LinkRouter::handleOpenedURLs(
                      { "SLACK://open", "mailto:someone@example.com", "no scheme", "discord://x" }, m_services),
            (std::vector<Outcome> { Outcome::delivered, Outcome::ignored, Outcome::ignored, Outcome::dropped }));
        // The delivered link keeps its original capitals; only the comparison folds case.
        EXPECT_EQ(m_helper.deliveries, (std::vector<std::pair<std::string, std::int32_t>> { { "SLACK://open", 501 } }));
        // After delivery the receiving pid 501 is brought forward.
        EXPECT_EQ(m_system.activated, std::vector<std::int32_t> { 501 });
    }

    TEST_F(Routing, candidates_come_from_pid_files_the_running_list_and_the_original_and_the_chooser_sorts_them)
    {
        // Candidate sources: Work through pid file 501; Home through running entries only (502 has
        // ended, 503 lives); Stale through pid file 777, whose process has ended; and the original
        // Slack at 501, 600 and 0.
        auto work = instance("Work", 501);
        auto home = instance("Home");
        auto stale = instance("Stale", 777);
        // back() is Stale's entry, pushed by the instance call just above.
        m_system.running.applications.back().terminated = true; // Stale's process has ended
        run(502, home.bundleIdentifier, true);
        run(503, home.bundleIdentifier);
        run(501, "com.example.slack"); // the launcher's PID, already an instance candidate
        run(600, "com.example.slack");
        run(0, "com.example.slack");
        catalogue({ work, home, stale });

        // With no answer the chooser cancels, which lets the test read what it was shown without
        // any delivery.
        m_chooser.answer = std::nullopt;
        EXPECT_EQ(route(), Outcome::cancelled);
        ASSERT_EQ(m_chooser.shown.size(), 1u);
        std::vector<std::pair<std::int32_t, std::string>> shown;
        for (const auto& candidate : m_chooser.shown[0])
            shown.emplace_back(candidate.pid, candidate.title);
        // Stale, the ended 502 and pid 0 are left out, and 501 appears once, as Work rather than
        // as the original; the order matches sorting by title.
        EXPECT_EQ(shown,
            (std::vector<std::pair<std::int32_t, std::string>> {
                { 503, "Home" }, { 600, "Slack (original)" }, { 501, "Work" } }));
        // The original's entry carries no instance.
        EXPECT_FALSE(m_chooser.shown[0][1].instance);
        EXPECT_TRUE(m_helper.deliveries.empty());

        // The answer is an index into the shown list, so 1 picks the original at 600.
        m_chooser.answer = 1;
        EXPECT_EQ(route(), Outcome::delivered);
        EXPECT_EQ(m_helper.deliveries.back().second, 600);
    }

    TEST_F(Routing, the_newest_front_file_within_fifteen_minutes_picks_the_copy_without_asking)
    {
        auto work = instance("Work", 501);
        auto home = instance("Home", 502);
        catalogue({ work, home });
        // Times in front files are measured against the fake clock.
        double now = m_system.clock;
        struct Case {
            std::string workFront;
            std::string homeFront;
            std::optional<std::int32_t> chosen; // nothing: the chooser is asked
        } cases[] = {
            { "501 " + std::to_string(now - 100), "502 " + std::to_string(now - 50), 502 },
            { "501  " + std::to_string(now - 10), "502 " + std::to_string(now - 50), 501 }, // two spaces
            { "501 " + std::to_string(now - 50), "502 " + std::to_string(now - 50), 501 }, // a tie keeps the first
            { "501 " + std::to_string(now - 901), "502 " + std::to_string(now - 950), std::nullopt },
            { "501 1 " + std::to_string(now), "502 " + std::to_string(now - 1000), std::nullopt }, // three numbers
            { "999 " + std::to_string(now), "502 " + std::to_string(now - 10), std::nullopt }, // no such candidate
            { "501 nan", "502 inf", std::nullopt },
        };
        // With no answer any prompt cancels, so a delivery in a chosen case can only come from the
        // front files.
        m_chooser.answer = std::nullopt;
        // The cases trace as follows. Home's file at 50 s beats Work's at 100 s. Two spaces still
        // parse, so Work at 10 s wins. Equal times keep Work, listed first. Files at 901 s and 950
        // s both exceed fifteen minutes (900 s), so the chooser asks. A three-number file is
        // rejected and Home's at 1000 s is too old. A newest file naming pid 999, which is no
        // candidate, makes the chooser ask even though Home's file is only 10 s old. Nan and inf
        // are rejected.
        for (const auto& [workFront, homeFront, chosen] : cases) {
            front(work, workFront);
            front(home, homeFront);
            // Both records are cleared each round so that each check sees only this case.
            m_chooser.shown.clear();
            m_helper.deliveries.clear();
            route();
            if (chosen) {
                EXPECT_TRUE(m_chooser.shown.empty()) << workFront << " / " << homeFront;
                ASSERT_EQ(m_helper.deliveries.size(), 1u);
                EXPECT_EQ(m_helper.deliveries[0].second, *chosen) << workFront << " / " << homeFront;
            } else {
                EXPECT_EQ(m_chooser.shown.size(), 1u) << workFront << " / " << homeFront;
            }
        }
        // A leading plus on the pid and exponent notation for the time both parse.
        EXPECT_EQ(LinkRouter::parseFrontFile("+42 1.5e9")->pid, 42);
        EXPECT_FALSE(LinkRouter::parseFrontFile("42 17000\n"));
        EXPECT_FALSE(LinkRouter::parseFrontFile("42x 1700"));
    }

    TEST_F(Routing, with_no_copy_running_the_app_opens_the_link_and_without_the_app_the_link_is_dropped)
    {
        // Work has no pid file and no running entry, so no copy runs.
        catalogue({ instance("Work") });
        EXPECT_EQ(route(), Outcome::openedWithApp);
        // Opening goes through the system, using the app path from its identifier table.
        EXPECT_EQ(m_system.opened,
            (std::vector<std::pair<std::string, fs::path>> {
                { "slack://signin?code=1", m_folder / "Apps/Slack.app" } }));
        // With Slack missing from that table there is nothing to open the link with, and it is
        // dropped.
        m_system.applications.clear();
        EXPECT_EQ(route(), Outcome::dropped);
        auto web = instance("Web");
        web.kind = InstanceKind::web;
        auto other = instance("Notes");
        other.targetPath = (m_folder / "Apps/Notes.app").string();
        catalogue({ web, other });
        m_system.applications["com.example.slack"] = m_folder / "Apps/Slack.app";
        // Neither a web instance nor an app instance whose target path is Notes leads to Slack, so
        // the link is dropped even with Slack registered again.
        EXPECT_EQ(route(), Outcome::dropped);
    }

    TEST_F(Routing, a_blocked_delivery_shows_the_permission_message_and_other_failures_still_bring_the_copy_forward)
    {
        catalogue({ instance("Work", 501) });
        // A blocked delivery sets the store's last error to the router's message and brings
        // nothing forward.
        m_helper.outcome = RoutingHelper::DeliveryOutcome::blocked;
        EXPECT_EQ(route(), Outcome::blocked);
        EXPECT_EQ(m_store.lastError.get(), std::string(LinkRouter::blockedDeliveryMessage));
        EXPECT_TRUE(m_system.activated.empty());

        // Cleared so that the next round's no-error check cannot see the blocked message.
        m_store.clearLastError();
        // A plain failure leaves no error but still activates 501.
        m_helper.outcome = RoutingHelper::DeliveryOutcome::failed;
        EXPECT_EQ(route(), Outcome::failed);
        EXPECT_EQ(m_store.lastError.get(), std::nullopt);
        EXPECT_EQ(m_system.activated, std::vector<std::int32_t> { 501 });

        // When the helper throws, the outcome is helperError and the store's last error holds the
        // folder-setup text.
        m_helper.throws = true;
        EXPECT_EQ(route(), Outcome::helperError);
        EXPECT_EQ(m_store.lastError.get(), "Choose a folder for your instances first (Oskel \u25B8 Settings).");
    }

    TEST_F(Routing, routes_files_are_written_and_removed_only_in_the_instances_own_bundles)
    {
        auto work = instance("Work");
        auto foreign = instance("Foreign");
        // The library points at a folder that now holds some other app.
        writeFile(fs::path(*foreign.bundlePath) / "Contents/Info.plist", infoPlist("com.example.other"));
        auto otherApp = instance("Other");
        otherApp.targetBundleID = "com.example.notes";
        // Foreign's plist now carries another identifier and Other targets Notes, so of the three
        // only Work's bundle is both its own and made for Slack.
        catalogue({ work, foreign, otherApp });
        auto routes = [](const Instance& instance) {
            return fs::path(*instance.bundlePath) / "Contents/Resources/OskelRoutes";
        };

        // When enabled, the schemes are written space-separated in the given order.
        LinkRouter::writeRoutes(true, { "slack", "discord" }, "com.example.slack", m_store);
        EXPECT_EQ(readFile(routes(work)), "slack discord");
        EXPECT_FALSE(fs::exists(routes(foreign)));
        EXPECT_FALSE(fs::exists(routes(otherApp)));
        // Disabling removes Work's file.
        LinkRouter::writeRoutes(false, { "slack" }, "com.example.slack", m_store);
        EXPECT_FALSE(fs::exists(routes(work)));
    }

    TEST_F(Routing, the_default_handler_switch_asks_the_helper_and_waits_at_most_thirty_rounds)
    {
        // The fake system reports this bundle as Oskel's own; its identifier is the one the first
        // request names.
        writeFile(m_folder / "Oskel.app/Contents/Info.plist", infoPlist("com.norvane.oskel"));
        m_system.ownBundle = m_folder / "Oskel.app";
        // The system agrees once the helper has run.
        m_helper.onHandler = [&] { m_system.handlers["discord"] = "com.norvane.oskel"; };
        m_system.handlers["slack"] = "com.example.slack";
        LinkRouter::setDefaultHandler(
            true, { "discord" }, m_folder / "Apps/Slack.app", m_folder / "Out", m_helper, m_system);
        // The request lists Oskel's identifier first, then the schemes.
        EXPECT_EQ(
            m_helper.handlerRequests, (std::vector<std::vector<std::string>> { { "com.norvane.oskel", "discord" } }));
        // The system agrees at once, so the wait loop never sleeps.
        EXPECT_EQ(m_system.sleeps, 0);

        // This time the output folder is absent; discord already agrees, but slack stays with
        // Slack.
        LinkRouter::setDefaultHandler(
            true, { "discord", "slack" }, m_folder / "Apps/Slack.app", std::nullopt, m_helper, m_system);
        EXPECT_EQ(m_system.sleeps, LinkRouter::handlerWaitRounds);
        // Slack never switches over: thirty rounds, then the call returns.

        m_system.sleeps = 0;
        // Handing back names the app's own identifier from Slack's Info.plist; slack already
        // points there, so there is no wait.
        LinkRouter::setDefaultHandler(
            false, { "slack" }, m_folder / "Apps/Slack.app", std::nullopt, m_helper, m_system);
        EXPECT_EQ(m_helper.handlerRequests.back(), (std::vector<std::string> { "com.example.slack", "slack" }));
        EXPECT_EQ(m_system.sleeps, 0);

        // An app path with no bundle throws FileError, and so does taking over when the system
        // reports no own bundle.
        EXPECT_THROW(LinkRouter::setDefaultHandler(
                         false, { "slack" }, m_folder / "Apps/Missing.app", std::nullopt, m_helper, m_system),
            FileError);
        m_system.ownBundle.reset();
        EXPECT_THROW(LinkRouter::setDefaultHandler(
                         true, { "slack" }, m_folder / "Apps/Slack.app", std::nullopt, m_helper, m_system),
            FileError);
    }

    TEST_F(Routing, oskel_is_the_handler_when_the_identifiers_agree_or_both_are_absent)
    {
        // figma has an entry whose handler is absent, while notion has no entry at all.
        m_system.handlers
            = { { "slack", "com.norvane.oskel" }, { "discord", "com.example.discord" }, { "figma", std::nullopt } };
        EXPECT_TRUE(LinkRouter::isOskelHandler("slack", m_system));
        EXPECT_FALSE(LinkRouter::isOskelHandler("discord", m_system));
        EXPECT_FALSE(LinkRouter::isOskelHandler("figma", m_system));
        EXPECT_FALSE(LinkRouter::isOskelHandler("notion", m_system)); // no handler at all
        // With no own identifier, an absent handler counts as a match, so figma now counts as
        // Oskel's.
        m_system.ownIdentifier.reset();
        EXPECT_TRUE(LinkRouter::isOskelHandler("figma", m_system));
    }

} // namespace
} // namespace oskel

namespace oskel {
namespace {

    TEST(OwnDesktopEntry, declares_exactly_the_routable_schemes)
    {
        // OSKEL_SOURCE_DIR locates the template in the source tree.
        std::string entry = test::readFile(std::string(OSKEL_SOURCE_DIR) + "/resources/com.norvane.oskel.desktop.in");
        auto start = entry.find("\nMimeType=");
        ASSERT_NE(start, std::string::npos);
        // 10 is the length of "\nMimeType=", so start points just past the equals sign.
        start += 10;
        // If MimeType is the last line and has no newline, npos minus start still makes substr
        // take the rest.
        std::string types = entry.substr(start, entry.find('\n', start) - start);
        std::string expected;
        // Each supported scheme becomes "x-scheme-handler/<scheme>;" in list order, so the line
        // must match in both content and order.
        for (auto scheme : supportedSchemes)
            expected += "x-scheme-handler/" + std::string(scheme) + ";";
        EXPECT_EQ(types, expected);
    }

} // namespace
} // namespace oskel

namespace oskel {
namespace {

    // The router with the real link helper: the link reaches the running copy
    // the way Linux hands a link to an app, by running that process's own
    // command line with the link as one more argument.
    TEST_F(Routing, a_link_reaches_the_running_copy_through_the_real_helper)
    {
        auto received = m_folder / "received";
        // With an argument the script writes its first argument to $RECEIVED and exits; with none
        // it loops, which is how the child stays running as the copy.
        writeFile(m_folder / "copy.sh",
            "if [ $# -gt 0 ]; then printf '%s' \"$1\" >\"$RECEIVED\"; exit 0; fi\nwhile :; do sleep 1; done\n");
        // Set in this process so that the child, and any later run of the script, inherit it.
        test::ScopedEnvironment where("RECEIVED", received.string());
        test::ChildProcess copy("/bin/sh", { "/bin/sh", (m_folder / "copy.sh").string() });
        // The pid file names the real child's pid, so the router finds a live process.
        catalogue({ instance("Work", copy.pid()) });
        fs::create_directories(m_folder / "Out");
        m_store.outputFolder.use(m_folder / "Out");

        platform::SpawnApplicationOpener opener;
        LinkHelper helper(opener);
        LinkRouter::Services services { m_store, helper, m_chooser, m_system };
        // The link holds shell command substitution and an ampersand. The checks below expect it
        // back byte for byte and no file named pwned, so it must reach the script unexpanded as a
        // single argument.
        const std::string url = "slack://signin?code=$(touch pwned)&x=1";
        EXPECT_EQ(LinkRouter::handleOpenedURLs({ url }, services).front(), Outcome::delivered);
        EXPECT_EQ(readFile(received), url);
        EXPECT_FALSE(fs::exists(m_folder / "pwned"));
    }

} // namespace
} // namespace oskel
