#pragma once

#include "common/Observable.hpp"
#include "platform/HttpClient.hpp"
#include "platform/MainLoop.hpp"
#include "platform/SystemVersion.hpp"
#include "platform/UserDefaults.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// Asks the update feed whether a newer build of Oskel exists: once at start,
// every 24 hours, and whenever the user asks. A newer release is published in
// `available` for the window's banner; a manual check also leaves a one-line
// result for an alert. Lives on the main thread.
class UpdateChecker {
public:
    struct Release {
        std::string version;
        std::int64_t build = 0;
        std::string downloadURL; // always https
        std::string notes;

        bool operator==(const Release&) const = default;
    };

    // What the running program is.
    struct Environment {
        std::string runningVersion; // CFBundleShortVersionString, or empty
        std::int64_t runningBuild = 0; // CFBundleVersion as a number, or 0
        platform::SystemVersion system;
        bool arabicNotes = false; // the program runs in Arabic
    };

    enum class Check { automatic, manual };

    static constexpr std::string_view defaultFeedURL = "https://downloads.norvane.com/oskel/appcast.json";
    static constexpr std::string_view skippedBuildKey = "SkippedUpdateBuild";
    static constexpr std::string_view feedURLKey = "AppcastURL";
    static constexpr std::chrono::hours checkInterval { 24 };
    static constexpr std::chrono::seconds requestTimeout { 20 };
    // Far above any real feed; a server that sends more is not a feed.
    static constexpr std::size_t maximumFeedBytes = 1u << 20;

    UpdateChecker(
        std::shared_ptr<platform::HttpClient> client, platform::UserDefaults& defaults, Environment environment);
    ~UpdateChecker();

    Observable<std::optional<Release>, UpdateChecker> available;
    Observable<bool, UpdateChecker> isChecking { false };
    // A manual check's one-line result for the alert; cleared when the alert
    // goes, so that the next result (the same text included) is a change.
    Observable<std::optional<std::string>, UpdateChecker> manualResult;
    void clearManualResult() { manualResult.set(std::nullopt); }

    // One automatic check now and then one every `interval`, each in the
    // background with its result applied on the main loop.
    void start(std::chrono::milliseconds interval = checkInterval);

    // One check, waiting for the answer (the command line).
    void check(Check kind);
    // One check whose request runs on another thread; its result is applied
    // on the main loop, unless the checker is gone by then.
    void checkInBackground(Check kind);

    bool shouldOffer() const;
    void skip();
    // Opens the release's download address in the browser.
    void download() const;

    // The feed address: "AppcastURL" when it is set and is a URL, else the
    // default feed.
    std::string feedURL() const;

    // A release from a decoded feed, or nothing when a required field is
    // missing or malformed, the address is not https, or the release needs
    // a newer system than `environment.system`.
    static std::optional<Release> parseRelease(const nlohmann::json& feed, const Environment& environment);

    // Whether release notes should be Arabic for these preferred languages:
    // the first language the program is localized for (English or Arabic)
    // decides.
    static bool prefersArabicNotes(const std::vector<std::string>& preferredLanguages);

    static std::string latestVersionMessage(std::string_view runningVersion);
    static constexpr std::string_view couldNotCheckMessage
        = "Oskel couldn\u2019t check for updates. Check your internet connection and try again.";

private:
    // The feed's release, or nothing when it could not be had or read. Safe
    // on any thread.
    static std::optional<Release> fetchRelease(
        platform::HttpClient& client, const std::string& url, const Environment& environment);
    void apply(const std::optional<Release>& release, Check kind);
    std::int64_t skippedBuild() const;

    std::shared_ptr<platform::HttpClient> m_client;
    platform::UserDefaults& m_defaults;
    Environment m_environment;
    std::unique_ptr<platform::RepeatingTimer> m_timer;
    // Background checks hold it weakly, so a result that arrives after the
    // checker is gone is dropped.
    std::shared_ptr<UpdateChecker*> m_lifetime;
};

} // namespace oskel
