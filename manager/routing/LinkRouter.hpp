#pragma once

#include "common/AtomicFile.hpp"
#include "manager/catalogue/InstanceStore.hpp"
#include "manager/routing/RoutingServices.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// Sends a sign-in link to the copy of an app in which the user started
// signing in: the copy that was frontmost last (within 15 minutes), the only
// one running, or the one the user picks. Also switches routing for an app:
// the routes file in its instance bundles and the default handler of its
// schemes. Keeps no state between calls; runs on the main thread.
class LinkRouter {
public:
    using Candidate = RoutingCandidate;

    struct Services {
        InstanceStore& store;
        RoutingHelper& helper;
        CandidateChooser& chooser;
        RoutingSystem& system;
    };

    // What became of one link (the system itself is told nothing; callers
    // such as the command line may say it).
    enum class Outcome {
        ignored, // no scheme, or not one Oskel routes
        dropped, // no matching instance, or its app is unknown
        openedWithApp, // no copy ran: the app got it
        delivered,
        blocked,
        failed, // the helper failed or gave no answer; the copy was still brought forward
        helperError, // the helper could not run; lastError says why
        cancelled,
    };

    static constexpr double frontFileLifetime = 900; // seconds
    static constexpr std::string_view originalSuffix = " (original)";
    static constexpr std::string_view blockedDeliveryMessage
        = "macOS blocked Oskel Link Helper from passing the link on. Open System Settings \u25B8 Privacy & Security "
          "\u25B8 Automation, allow \u201COskel Link Helper\u201D to control the app, then try signing in again.";
    static constexpr std::string_view chooserTitle = "Which copy should open this link?";
    static constexpr std::string_view chooserExplanation = "Choose the one where you started signing in.";
    static constexpr int handlerWaitRounds = 30;
    static constexpr std::chrono::milliseconds handlerWaitInterval { 100 };

    // Routes every URL whose scheme is one Oskel routes, in order.
    static std::vector<Outcome> handleOpenedURLs(const std::vector<std::string>& urls, Services& services);

    // Routes one URL; `scheme` is its scheme in lower case.
    static Outcome route(const std::string& url, const std::string& scheme, Services& services);

    // Writes (enabled) or removes the routes file in the bundle of every
    // instance of the target app. Errors are ignored per file.
    static void writeRoutes(
        bool enabled, const std::vector<std::string>& schemes, const std::string& targetBundleID, InstanceStore& store);

    // Makes Oskel (enabled) or the target app the default handler of the
    // schemes, then waits up to three seconds for the system to agree.
    // Raises FileError when the handler's bundle identifier cannot be read,
    // and whatever the helper raises.
    static void setDefaultHandler(bool enabled, const std::vector<std::string>& schemes,
        const std::filesystem::path& targetAppURL, const std::optional<std::filesystem::path>& outputFolder,
        RoutingHelper& helper, RoutingSystem& system);

    static bool isOskelHandler(const std::string& scheme, const RoutingSystem& system);

    // The candidate whose copy was frontmost most recently, when that was
    // less than 15 minutes before `now`.
    static std::optional<Candidate> frontmostCandidate(
        const std::vector<Candidate>& candidates, const std::vector<Instance>& instances, double now);

    // A front file's process ID and time; nothing unless it holds exactly
    // two numbers between spaces.
    struct FrontEntry {
        std::int32_t pid = 0;
        double time = 0;
    };
    static std::optional<FrontEntry> parseFrontFile(std::string_view text);

    // The chooser's order: by title, equal titles in their given order.
    static std::vector<Candidate> sortedForChooser(std::vector<Candidate> candidates);
};

} // namespace oskel
