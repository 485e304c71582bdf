#pragma once

#include "manager/catalogue/Instance.hpp"
#include "platform/RunningApplications.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace oskel {

// One running copy that may receive a link: an instance's copy, or the
// original app (no instance, its title followed by " (original)").
struct RoutingCandidate {
    std::int32_t pid = 0;
    std::string title;
    std::optional<Instance> instance;

    bool operator==(const RoutingCandidate&) const = default;
};

// What a delivery's LastResult says.
enum class DeliveryOutcome { delivered, blocked, failed };

// What the router asks of the link helper, which delivers links and switches
// default handlers on Oskel's behalf.
class RoutingHelper {
public:
    using DeliveryOutcome = oskel::DeliveryOutcome;

    virtual ~RoutingHelper() = default;

    // Hands `url` to the process. Raises an error whose what() is shown when
    // the helper cannot be written or started (no output folder among them).
    virtual DeliveryOutcome deliver(
        const std::string& url, std::int32_t pid, const std::optional<std::filesystem::path>& outputFolder)
        = 0;

    // Makes the application with `bundleIdentifier` the default handler of
    // every scheme; returns once the helper has started. Raises like deliver.
    virtual void makeDefaultHandler(const std::string& bundleIdentifier, const std::vector<std::string>& schemes,
        const std::optional<std::filesystem::path>& outputFolder)
        = 0;
};

// Asks the user which copy gets a link. The window shows a dialog; the
// command line a numbered prompt.
class CandidateChooser {
public:
    virtual ~CandidateChooser() = default;
    // The index of the chosen candidate in the given order, or nothing when
    // the user cancels.
    virtual std::optional<std::size_t> chooseCandidate(const std::vector<RoutingCandidate>& candidates) = 0;
};

// The system services routing uses: which application has a bundle
// identifier, which one handles a scheme, opening a link with an
// application, and bringing a process forward.
class RoutingSystem {
public:
    virtual ~RoutingSystem() = default;

    virtual const platform::RunningApplications& runningApplications() const = 0;

    // The application bundle with this bundle identifier, or nothing.
    virtual std::optional<std::filesystem::path> applicationURL(const std::string& bundleIdentifier) const = 0;

    // The bundle identifier of the application that opens "<scheme>://" URLs.
    // Nothing when no application does; an application without one gives an
    // absent inner value.
    virtual std::optional<std::optional<std::string>> defaultHandlerBundleIdentifier(
        const std::string& scheme) const = 0;

    // Oskel's own bundle and bundle identifier (absent in a bare test program).
    virtual std::optional<std::filesystem::path> ownBundleURL() const = 0;
    virtual std::optional<std::string> ownBundleIdentifier() const = 0;

    // Opens the link with the application bundle, starting it if needed.
    virtual void openURL(const std::string& url, const std::filesystem::path& application) = 0;

    // Brings the process's windows forward, where the desktop allows it.
    virtual void activate(std::int32_t pid) = 0;

    // Seconds since 1970, and a pause (both replaceable in tests).
    virtual double now() const = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

} // namespace oskel
