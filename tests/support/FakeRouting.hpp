/*
 * Test doubles for the routing interfaces: each fake answers from public fields that a test sets
 * beforehand and appends every request it receives to a public vector, so the test can check
 * afterwards exactly what it was asked. FakeSystem owns a FakeRunning and hands it out as its
 * running-application list. Its clock only changes when a test changes it, and its sleep only
 * counts calls, so waiting code costs no real time. FakeHelper can be told to throw on delivery,
 * and its onHandler hook lets a test act at the moment a handler request arrives.
 */
#pragma once

#include "manager/routing/RoutingServices.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace oskel::test {

// Stand-ins for what the link router uses: a running list, a link helper, a
// chooser and the system services, each recording what it was asked and
// answering as the test sets it up.

class FakeRunning : public platform::RunningApplications {
public:
    std::vector<platform::RunningApplication> applications;
    std::vector<platform::RunningApplication> snapshot() const override { return applications; }
    // Linear search that returns the first application with a matching pid, so with duplicate pids
    // the earlier entry wins; an unknown pid gives nothing.
    std::optional<platform::RunningApplication> lookup(std::int32_t pid) const override
    {
        for (const auto& application : applications)
            if (application.processIdentifier == pid)
                return application;
        return std::nullopt;
    }
};

class FakeHelper : public RoutingHelper {
public:
    DeliveryOutcome outcome = DeliveryOutcome::delivered;
    bool throws = false;
    std::vector<std::pair<std::string, std::int32_t>> deliveries;
    std::vector<std::vector<std::string>> handlerRequests;
    std::function<void()> onHandler;

    DeliveryOutcome deliver(
        const std::string& url, std::int32_t pid, const std::optional<std::filesystem::path>&) override
    {
        // When set, the call throws before anything is recorded, so deliveries stays unchanged and
        // outcome is not returned.
        if (throws)
            throw std::runtime_error("Choose a folder for your instances first (Oskel \u25B8 Settings).");
        deliveries.emplace_back(url, pid);
        return outcome;
    }
    void makeDefaultHandler(const std::string& bundleIdentifier, const std::vector<std::string>& schemes,
        const std::optional<std::filesystem::path>&) override
    {
        // Each request is flattened to the bundle identifier followed by the schemes, e.g. ("x",
        // {"http", "https"}) is recorded as {"x", "http", "https"}.
        std::vector<std::string> request { bundleIdentifier };
        request.insert(request.end(), schemes.begin(), schemes.end());
        handlerRequests.push_back(request);
        // Runs after the request is recorded, so the callback already sees it in handlerRequests.
        if (onHandler)
            onHandler();
    }
};

class FakeChooser : public CandidateChooser {
public:
    std::optional<std::size_t> answer;
    std::vector<std::vector<RoutingCandidate>> shown;
    std::optional<std::size_t> chooseCandidate(const std::vector<RoutingCandidate>& candidates) override
    {
        shown.push_back(candidates);
        // The list is recorded even when answer is empty, and answer is returned as set, without
        // checking it against candidates.size().
        return answer;
    }
};

class FakeSystem : public RoutingSystem {
public:
    FakeRunning running;
    std::map<std::string, std::filesystem::path> applications;
    std::map<std::string, std::optional<std::string>> handlers;
    std::optional<std::filesystem::path> ownBundle;
    std::optional<std::string> ownIdentifier = "com.norvane.oskel";
    std::vector<std::pair<std::string, std::filesystem::path>> opened;
    std::vector<std::int32_t> activated;
    double clock = 1'800'000'000;
    int sleeps = 0;

    const platform::RunningApplications& runningApplications() const override { return running; }
    std::optional<std::filesystem::path> applicationURL(const std::string& identifier) const override
    {
        auto found = applications.find(identifier);
        return found == applications.end() ? std::nullopt : std::optional(found->second);
    }
    // Two levels of absence: a scheme missing from handlers gives nullopt, while a scheme mapped
    // to nullopt gives an engaged optional holding nothing.
    std::optional<std::optional<std::string>> defaultHandlerBundleIdentifier(const std::string& scheme) const override
    {
        auto found = handlers.find(scheme);
        return found == handlers.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::filesystem::path> ownBundleURL() const override { return ownBundle; }
    std::optional<std::string> ownBundleIdentifier() const override { return ownIdentifier; }
    void openURL(const std::string& url, const std::filesystem::path& application) override
    {
        opened.emplace_back(url, application);
    }
    void activate(std::int32_t pid) override { activated.push_back(pid); }
    // Fixed unless the test moves it; sleep never advances it.
    double now() const override { return clock; }
    // Only counts calls; it neither blocks nor moves the clock.
    void sleep(std::chrono::milliseconds) override { ++sleeps; }
};

} // namespace oskel::test
