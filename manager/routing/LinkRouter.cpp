/*
 * Routes links opened with a supported scheme to one running copy of the app they belong to, and
 * switches link routing on and off. For each link, route gathers the store's instances whose
 * target declares the scheme and resolves the target app from the first of them. It then collects
 * running candidates: the instances' copies, then unclaimed copies of the target app itself. A
 * single candidate gets the link directly; with several, a recent front file decides, or else the
 * chooser asks. writeRoutes changes the per-bundle routes files, and setDefaultHandler changes the
 * system's default handler through the helper.
 */
#include "manager/routing/LinkRouter.hpp"

#include "common/AtomicFile.hpp"
#include "common/Text.hpp"
#include "manager/bundle/BundleNames.hpp"
#include "manager/bundle/RoutableSchemes.hpp"
#include "manager/catalogue/PidFile.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Url.hpp"

#include <algorithm>
#include <fstream>

namespace oskel {

namespace {

    // Front files hold two short numbers; anything longer is not one.
    constexpr std::uintmax_t largestFrontFile = 256;

    // The path inside a bundle's Contents/Resources where per-instance routing files such as front
    // and routes live.
    std::filesystem::path resourcesFile(const std::string& bundlePath, std::string_view name)
    {
        return std::filesystem::path(bundlePath) / "Contents" / "Resources" / std::string(name);
    }

    // Oskel writes into a bundle only when it is the instance's own: its
    // Info.plist names the instance's bundle identifier. A path in the
    // library that now holds something else is left alone.
    bool holdsOwnBundle(const Instance& instance)
    {
        // A library path that now holds another bundle, or a bundle with no identifier in its
        // Info.plist, fails the check.
        return instance.bundlePath
            && bundleInfoString(*instance.bundlePath, "CFBundleIdentifier") == instance.bundleIdentifier;
    }

    bool isRoutable(const Instance& instance, const std::string& scheme)
    {
        // Only app instances with a target can be routed, and only for the schemes that the
        // target's bundle declares.
        if (instance.kind != InstanceKind::app || !instance.targetPath)
            return false;
        auto schemes = routableSchemes(*instance.targetPath);
        return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
    }

    bool isLive(const platform::RunningApplication& application)
    {
        // PIDs below 1 and copies already marked terminated are not live.
        return application.processIdentifier >= 1 && !application.terminated;
    }

    LinkRouter::Outcome deliver(
        const std::string& url, const LinkRouter::Candidate& candidate, LinkRouter::Services& services)
    {
        using DeliveryOutcome = RoutingHelper::DeliveryOutcome;
        try {
            // Any exception from the helper, such as one for a missing output folder, is caught
            // below and reported instead of escaping the router.
            auto outcome = services.helper.deliver(url, candidate.pid, services.store.outputFolder.url.get());
            // A blocked delivery is reported with its own message, and the copy is not activated.
            if (outcome == DeliveryOutcome::blocked) {
                services.store.reportError(std::string(LinkRouter::blockedDeliveryMessage));
                return LinkRouter::Outcome::blocked;
            }
            // Both delivered and failed reach this point. The copy is activated only if it is
            // still in the running list after the delivery.
            if (services.system.runningApplications().lookup(candidate.pid))
                services.system.activate(candidate.pid);
            return outcome == DeliveryOutcome::delivered ? LinkRouter::Outcome::delivered : LinkRouter::Outcome::failed;
        } catch (const std::exception& error) {
            services.store.reportError(error.what());
            return LinkRouter::Outcome::helperError;
        }
    }

} // namespace

// Returns one outcome per link, in the links' order. A link without a scheme, or with an
// unsupported one, is ignored without looking at any instance.
std::vector<LinkRouter::Outcome> LinkRouter::handleOpenedURLs(const std::vector<std::string>& urls, Services& services)
{
    std::vector<Outcome> outcomes;
    for (const auto& url : urls) {
        auto scheme = platform::urlScheme(url);
        if (!scheme || std::find(supportedSchemes.begin(), supportedSchemes.end(), *scheme) == supportedSchemes.end()) {
            outcomes.push_back(Outcome::ignored);
            continue;
        }
        outcomes.push_back(route(url, *scheme, services));
    }
    return outcomes;
}

LinkRouter::Outcome LinkRouter::route(const std::string& url, const std::string& scheme, Services& services)
{
    // Matching keeps the store's order, so the first matching instance decides the target app and
    // the title given to unclaimed copies.
    std::vector<Instance> matching;
    for (const auto& instance : services.store.instances.get())
        if (isRoutable(instance, scheme))
            matching.push_back(instance);
    if (matching.empty())
        return Outcome::dropped;
    const Instance& first = matching.front();
    // Without a target identifier or an installed target app, the link is dropped even when copies
    // are running.
    if (!first.targetBundleID)
        return Outcome::dropped;
    auto targetApp = services.system.applicationURL(*first.targetBundleID);
    if (!targetApp)
        return Outcome::dropped;
    // The title falls back to the target app's file name without its extension, so a path ending
    // in "Notes.app" gives "Notes".
    std::string title = first.targetName ? *first.targetName : targetApp->stem().string();

    // One snapshot serves every lookup below, so all candidates come from the same view of the
    // running list.
    const auto running = services.system.runningApplications().snapshot();
    std::vector<Candidate> candidates;
    for (const auto& instance : matching) {
        // An instance's runningPID is used first. Otherwise the first live running app with the
        // instance's bundle identifier stands in for it.
        if (auto pid = runningPID(instance, services.system.runningApplications())) {
            candidates.push_back({ *pid, instance.name, instance });
            continue;
        }
        auto copy = std::find_if(running.begin(), running.end(), [&](const auto& application) {
            return application.bundleIdentifier == instance.bundleIdentifier && isLive(application);
        });
        if (copy != running.end())
            candidates.push_back({ copy->processIdentifier, instance.name, instance });
    }
    std::vector<std::int32_t> taken;
    for (const auto& candidate : candidates)
        taken.push_back(candidate.pid);
    // Live copies of the target app that no instance claimed become candidates with no instance,
    // titled with the original suffix. A PID that is already taken is never added twice.
    for (const auto& application : running)
        if (application.bundleIdentifier == first.targetBundleID && isLive(application)
            && std::find(taken.begin(), taken.end(), application.processIdentifier) == taken.end())
            candidates.push_back({ application.processIdentifier, title + std::string(originalSuffix), std::nullopt });

    // With no copy running, the target app opens the link. One copy gets it directly. With
    // several, the front file is tried and then the chooser.
    if (candidates.empty()) {
        services.system.openURL(url, *targetApp);
        return Outcome::openedWithApp;
    }
    if (candidates.size() == 1)
        return deliver(url, candidates.front(), services);
    if (auto front = frontmostCandidate(candidates, matching, services.system.now()))
        return deliver(url, *front, services);
    auto sorted = sortedForChooser(std::move(candidates));
    auto chosen = services.chooser.chooseCandidate(sorted);
    // No choice, or an index past the end of the list, counts as cancelled, and nothing is
    // delivered.
    if (!chosen || *chosen >= sorted.size())
        return Outcome::cancelled;
    return deliver(url, sorted[*chosen], services);
}

std::optional<LinkRouter::FrontEntry> LinkRouter::parseFrontFile(std::string_view text)
{
    std::vector<std::string_view> pieces;
    // Splits on single spaces and drops empty pieces, so "12  3.5" still gives two pieces. A lone
    // number or a third piece is refused.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() != 2)
        return std::nullopt;
    auto pid = parseDecimalInteger(pieces[0]);
    // A time that is no finite number would outrank every real one.
    auto time = parseDecimalNumber(pieces[1]);
    // A PID outside the signed 32-bit range is refused rather than truncated. For example, "412
    // 50.25" gives pid 412 and time 50.25.
    if (!pid || *pid < INT32_MIN || *pid > INT32_MAX || !time)
        return std::nullopt;
    return FrontEntry { static_cast<std::int32_t>(*pid), *time };
}

std::optional<LinkRouter::Candidate> LinkRouter::frontmostCandidate(
    const std::vector<Candidate>& candidates, const std::vector<Instance>& instances, double now)
{
    std::optional<FrontEntry> newest;
    // Among the matching instances, the front file with the largest time wins. Missing, oversized,
    // unreadable or malformed files are skipped.
    for (const auto& instance : instances) {
        if (!instance.bundlePath)
            continue;
        auto file = resourcesFile(*instance.bundlePath, bundleNames::front);
        std::error_code error;
        auto size = std::filesystem::file_size(file, error);
        if (error || size > largestFrontFile)
            continue;
        auto text = readWholeFile(file);
        if (!text)
            continue;
        auto entry = parseFrontFile(*text);
        if (entry && (!newest || entry->time > newest->time))
            newest = entry;
    }
    // The newest entry counts only while now minus its time is below frontFileLifetime. If the
    // lifetime were 5 and the time 100, now 104 passes and now 106 does not; a time ahead of now
    // also passes. Its PID must also be among the candidates, or the chooser decides.
    if (!newest || !(now - newest->time < frontFileLifetime))
        return std::nullopt;
    auto found = std::find_if(
        candidates.begin(), candidates.end(), [&](const auto& candidate) { return candidate.pid == newest->pid; });
    if (found == candidates.end())
        return std::nullopt;
    return *found;
}

std::vector<LinkRouter::Candidate> LinkRouter::sortedForChooser(std::vector<Candidate> candidates)
{
    // The sort is stable and byte-wise: equal titles keep their gathering order, and "Zed" sorts
    // before "alpha".
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    return candidates;
}

void LinkRouter::writeRoutes(
    bool enabled, const std::vector<std::string>& schemes, const std::string& targetBundleID, InstanceStore& store)
{
    // Schemes are joined by single spaces, so {"a", "b"} becomes "a b".
    std::string text;
    for (const auto& scheme : schemes)
        text += (text.empty() ? "" : " ") + scheme;
    for (const auto& instance : store.instances.get()) {
        // Only instances of this target whose bundle is really their own are touched.
        if (instance.targetBundleID != targetBundleID || !instance.bundlePath || !holdsOwnBundle(instance))
            continue;
        auto file = resourcesFile(*instance.bundlePath, bundleNames::routes);
        try {
            // Enabling writes the routes file. Disabling removes it, and removing a missing file
            // is not an error.
            if (enabled)
                writeFileAtomically(file, text);
            else
                std::filesystem::remove(file);
        } catch (const std::exception&) {
            // One bundle that cannot be written must not keep the others
            // from being switched.
        }
    }
}

bool LinkRouter::isOskelHandler(const std::string& scheme, const RoutingSystem& system)
{
    if (!platform::resolveURL(scheme + "://", ""))
        return false;
    auto handler = system.defaultHandlerBundleIdentifier(scheme);
    if (!handler)
        return false;
    auto own = system.ownBundleIdentifier();
    // Compares the handler's identifier, which may be absent, with this program's own identifier.
    return *handler == own;
}

void LinkRouter::setDefaultHandler(bool enabled, const std::vector<std::string>& schemes,
    const std::filesystem::path& targetAppURL, const std::optional<std::filesystem::path>& outputFolder,
    RoutingHelper& helper, RoutingSystem& system)
{
    // Enabling makes this program the handler, and disabling hands the schemes back to the target
    // app. Without a readable identifier, nothing is sent and a FileError is raised.
    auto bundle = enabled ? system.ownBundleURL() : std::optional(targetAppURL);
    auto identifier = bundle ? bundleInfoString(*bundle, "CFBundleIdentifier") : std::nullopt;
    if (!identifier)
        throw FileError("The file couldn\u2019t be opened.");
    helper.makeDefaultHandler(*identifier, schemes, outputFolder);
    // The helper runs as its own process, so the change is polled: up to handlerWaitRounds checks,
    // sleeping handlerWaitInterval after each unsettled one. If the change never settles, the call
    // still returns without error.
    for (int round = 0; round < handlerWaitRounds; ++round) {
        bool settled = std::all_of(schemes.begin(), schemes.end(),
            [&](const std::string& scheme) { return isOskelHandler(scheme, system) == enabled; });
        if (settled)
            return;
        system.sleep(handlerWaitInterval);
    }
}

} // namespace oskel
