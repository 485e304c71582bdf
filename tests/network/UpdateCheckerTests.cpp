/*
 * Tests the update checker in two parts. First, the static feed rules turn one JSON release into
 * an offer or refuse it. Then a fixture serves a feed from a local HTTP server and runs real
 * checks through a platform HTTP client and a user-defaults store kept in a temporary
 * configuration folder. Checks run synchronously through check(), or on the main loop through
 * start() and checkInBackground(). Results show up in the observable available, manualResult and
 * isChecking values, while skip() and manual checks change the SkippedUpdateBuild default.
 */
#include "manager/network/UpdateChecker.hpp"
#include "tests/support/LocalHttpServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace oskel {
namespace {

    using test::writeFile;

    // Builds the running environment that feeds are judged against: version 1.3, build 119 unless
    // another is given, system 14.2.0, and whether Arabic notes are wanted. A feed build of 120 is
    // therefore newer, and 119 is not.
    UpdateChecker::Environment environment(std::int64_t build = 119, bool arabic = false)
    {
        return { "1.3", build, platform::SystemVersion { 14, 2, 0 }, arabic };
    }

    TEST(UpdateFeed, releases_are_read_and_refused_by_the_feed_rules)
    {
        using Release = UpdateChecker::Release;
        struct Case {
            const char* feed;
            std::optional<Release> release;
            bool arabic = false;
        } cases[] = {
            { R"({"version": "1.4", "build": 120, "url": "https://x.test/a.dmg", "notes": "New"})",
                Release { "1.4", 120, "https://x.test/a.dmg", "New" } },
            { R"({"version": "1.4", "build": "120", "url": "https://x.test/a", "extra": 1})",
                Release { "1.4", 120, "https://x.test/a", "" } },
            { R"({"version": "1.4", "build": 120, "url": "https://x.test/", "notes": "New", "notes_ar": "جديد"})",
                Release { "1.4", 120, "https://x.test/", "جديد" }, true },
            { R"({"version": "1.4", "build": 120, "url": "https://x.test/", "notes": "New"})",
                Release { "1.4", 120, "https://x.test/", "New" }, true },
            { R"({"version": "1.4", "build": 120, "url": "https://x.test/", "minimumSystemVersion": "14.2.9"})",
                Release { "1.4", 120, "https://x.test/", "" } },
            { R"({"version": "1.4", "build": 120, "url": "https://x.test/", "minimumSystemVersion": "14.3"})",
                std::nullopt },
            { R"({"version": "1.4", "build": 120, "url": "https://x.test/", "minimumSystemVersion": "99.0"})",
                std::nullopt },
            { R"({"version": "1.4", "build": 120, "url": "http://x.test/a"})", std::nullopt },
            { R"({"version": "1.4", "build": 120, "url": "HTTPS://x.test/a"})", std::nullopt },
            { R"({"version": "1.4", "build": 120, "url": "not a url"})", std::nullopt },
            { R"({"version": "1.4", "build": "12a", "url": "https://x.test/"})", std::nullopt },
            { R"({"version": 1.4, "build": 120, "url": "https://x.test/"})", std::nullopt },
            { R"({"build": 120, "url": "https://x.test/"})", std::nullopt },
            { R"([1, 2])", std::nullopt },
        };
        // Against the 14.2.0 system, a minimum of 14.2.9 is still accepted while 14.3 is refused,
        // so these cases expect only the major and minor parts to decide.
        for (const auto& [feed, release, arabic] : cases)
            EXPECT_EQ(UpdateChecker::parseRelease(nlohmann::json::parse(feed), environment(119, arabic)), release)
                << feed;
        // The two lists show that an Arabic language ahead of English selects Arabic notes. An
        // English language listed first wins over a later Arabic one.
        EXPECT_TRUE(UpdateChecker::prefersArabicNotes({ "fr-FR", "ar-EG", "en" }));
        EXPECT_FALSE(UpdateChecker::prefersArabicNotes({ "en-GB", "ar" }));
    }

    // Members are built in declaration order. XDG_CONFIG_HOME is pointed into the temporary home
    // before the defaults store is opened, so stored values stay in that home. The checker comes
    // last because it holds a reference to *m_defaults, and reverse destruction keeps that store
    // alive for the checker's whole life.
    class UpdateCheck : public testing::Test {
    protected:
        // Points the checker at the local server's feed; later tests switch AppcastURL to other
        // server paths to make checks fail.
        UpdateCheck() { m_defaults->setValue("AppcastURL", m_server.url("/appcast.json")); }
        // Serves version 1.4 with the given build: 120 is newer than the environment's 119, and
        // 119 equals it.
        void publish(std::int64_t build)
        {
            writeFile(m_server.root() / "appcast.json",
                R"({"version": "1.4", "build": )" + std::to_string(build) + R"(, "url": "https://x.test/Oskel.dmg"})");
        }

        test::TemporaryDirectory m_home;
        test::ScopedEnvironment m_config { "XDG_CONFIG_HOME", (m_home / "config").string() };
        std::unique_ptr<platform::UserDefaults> m_defaults = platform::userDefaults("com.norvane.oskel");
        test::LocalHttpServer m_server;
        UpdateChecker m_checker { platform::makeHttpClient(), *m_defaults, environment() };
    };

    TEST_F(UpdateCheck, a_newer_build_is_offered_until_skipped_and_a_manual_check_offers_it_again)
    {
        publish(120);
        // A synchronous automatic check fetches the feed and fills available. The server's
        // /__agent path returns the user agent it saw, which is expected to carry the
        // environment's version 1.3.
        m_checker.check(UpdateChecker::Check::automatic);
        ASSERT_TRUE(m_checker.available.get());
        EXPECT_EQ(m_checker.available.get()->build, 120);
        EXPECT_TRUE(m_checker.shouldOffer());
        EXPECT_EQ(m_server.get("/__agent"), "Oskel/1.3");

        // Skipping records build 120 in SkippedUpdateBuild and clears available. A later automatic
        // check still finds the release, but shouldOffer stays false for the skipped build.
        m_checker.skip();
        EXPECT_EQ(m_checker.available.get(), std::nullopt);
        EXPECT_EQ(m_defaults->value("SkippedUpdateBuild"), PlistValue(std::int64_t { 120 }));
        m_checker.check(UpdateChecker::Check::automatic);
        EXPECT_TRUE(m_checker.available.get());
        EXPECT_FALSE(m_checker.shouldOffer());

        // A manual check drops the stored skip so the same build is offered again, and isChecking
        // is false once the synchronous call returns.
        m_checker.check(UpdateChecker::Check::manual);
        EXPECT_EQ(m_defaults->value("SkippedUpdateBuild"), std::nullopt);
        EXPECT_TRUE(m_checker.shouldOffer());
        EXPECT_FALSE(m_checker.isChecking.get());
    }

    TEST_F(UpdateCheck, manual_checks_report_the_latest_version_and_every_failure_while_automatic_ones_stay_silent)
    {
        publish(119);
        // With the feed at the running build 119, nothing becomes available, and the manual check
        // writes the up-to-date message naming version 1.3.
        m_checker.check(UpdateChecker::Check::manual);
        EXPECT_EQ(m_checker.available.get(), std::nullopt);
        EXPECT_EQ(m_checker.manualResult.get(), "You\u2019re using the latest version of Oskel (1.3).");

        publish(120);
        m_checker.check(UpdateChecker::Check::automatic);
        ASSERT_TRUE(m_checker.available.get());
        // clearManualResult runs first on each path, so an empty result proves the automatic check
        // stayed silent. The release found earlier stays available through every failure, and each
        // manual check reports couldNotCheckMessage.
        for (const char* broken : { "/missing.json", "/loop", "/huge" }) {
            m_defaults->setValue("AppcastURL", m_server.url(broken));
            m_checker.clearManualResult();
            m_checker.check(UpdateChecker::Check::automatic);
            EXPECT_TRUE(m_checker.available.get()) << broken;
            EXPECT_EQ(m_checker.manualResult.get(), std::nullopt) << broken;
            m_checker.check(UpdateChecker::Check::manual);
            EXPECT_EQ(m_checker.manualResult.get(), std::string(UpdateChecker::couldNotCheckMessage)) << broken;
        }
        // An address that is no URL falls back to the default feed.
        m_defaults->setValue("AppcastURL", "not a url");
        EXPECT_EQ(m_checker.feedURL(), UpdateChecker::defaultFeedURL);
    }

    TEST_F(UpdateCheck, the_timer_checks_again_in_the_background_and_a_late_result_after_the_checker_is_gone_is_dropped)
    {
        publish(120);
        // start() begins a check at once, so isChecking is already true, and then repeats every 50
        // ms. Three or more feed requests prove the timer fired again after the first check.
        m_checker.start(std::chrono::milliseconds(50));
        EXPECT_TRUE(m_checker.isChecking.get());
        auto feedRequests = [&] {
            auto requests = m_server.requests();
            return std::count(requests.begin(), requests.end(), "/appcast.json");
        };
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] { return m_checker.available.get() && feedRequests() >= 3; }, std::chrono::seconds(10)));
        {
            // This checker leaves scope while its background manual check may still be running.
            // The main loop run afterwards must drop the late result instead of delivering it to
            // the destroyed object.
            UpdateChecker shortLived { platform::makeHttpClient(), *m_defaults, environment() };
            shortLived.checkInBackground(UpdateChecker::Check::manual);
        }
        // Runs whatever the background check posts; nothing may touch the
        // destroyed checker.
        platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    }

} // namespace
} // namespace oskel
