/*
 * Checks a JSON feed for a newer release and reports the outcome through the members available,
 * manualResult and isChecking. fetchRelease downloads the feed, and parseRelease turns it into a
 * Release, dropping one that needs a newer system. apply then compares that release's build with
 * the running one. Background checks copy everything they need and reach the checker only through
 * a weak pointer. Skipped builds are kept in the user defaults, where shouldOffer reads them back.
 */
#include "manager/network/UpdateChecker.hpp"

#include "common/Text.hpp"
#include "platform/Url.hpp"
#include "platform/UrlOpening.hpp"

#include <nlohmann/json.hpp>

namespace oskel {

namespace {

    // A URL here must have a scheme and must resolve against an empty reference.
    bool isURL(std::string_view text) { return platform::urlScheme(text) && platform::resolveURL(text, ""); }

} // namespace

// m_lifetime holds a strong pointer to this checker's address; background checks keep weak ones,
// which expire once the checker is destroyed.
UpdateChecker::UpdateChecker(
    std::shared_ptr<platform::HttpClient> client, platform::UserDefaults& defaults, Environment environment)
    : m_client(std::move(client))
    , m_defaults(defaults)
    , m_environment(std::move(environment))
    , m_lifetime(std::make_shared<UpdateChecker*>(this))
{
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::start(std::chrono::milliseconds interval)
{
    checkInBackground(Check::automatic);
    // The first check runs at once and the timer repeats it every interval. The timer's callback
    // holds `this`, and the timer is a member, so it is destroyed with the checker.
    m_timer = std::make_unique<platform::RepeatingTimer>(interval, [this] { checkInBackground(Check::automatic); });
}

std::string UpdateChecker::feedURL() const
{
    // A custom feed address from the defaults is used only if it passes isURL; otherwise the
    // built-in address is used.
    if (auto custom = m_defaults.string(std::string(feedURLKey)); custom && isURL(*custom))
        return *custom;
    return std::string(defaultFeedURL);
}

std::string UpdateChecker::latestVersionMessage(std::string_view runningVersion)
{
    return "You\u2019re using the latest version of Oskel (" + std::string(runningVersion) + ").";
}

bool UpdateChecker::prefersArabicNotes(const std::vector<std::string>& preferredLanguages)
{
    // The first language that starts with "ar" or "en" decides: ["fr", "ar-EG", "en"] gives true,
    // ["en-US", "ar"] gives false, and a list with neither gives false.
    for (const auto& language : preferredLanguages) {
        if (language.starts_with("ar"))
            return true;
        if (language.starts_with("en"))
            return false;
    }
    return false;
}

std::optional<UpdateChecker::Release> UpdateChecker::parseRelease(
    const nlohmann::json& feed, const Environment& environment)
{
    if (!feed.is_object())
        return std::nullopt;
    auto version = feed.find("version");
    auto build = feed.find("build");
    auto url = feed.find("url");
    if (version == feed.end() || !version->is_string() || build == feed.end() || url == feed.end() || !url->is_string())
        return std::nullopt;
    Release release;
    release.version = version->get<std::string>();
    // build may be a JSON integer or a decimal string such as "1234"; any other value, including a
    // string that is not a number, rejects the feed.
    if (build->is_number_integer())
        release.build = build->get<std::int64_t>();
    else if (build->is_string())
        if (auto number = parseDecimalInteger(build->get_ref<const std::string&>()))
            release.build = *number;
        else
            return std::nullopt;
    else
        return std::nullopt;
    release.downloadURL = url->get<std::string>();
    // The scheme is compared as the feed wrote it: "HTTPS:" is not "https".
    if (!release.downloadURL.starts_with("https:") || !isURL(release.downloadURL))
        return std::nullopt;

    // Only major and minor are compared: "13.4.1" needs 13.4.0 and "14" needs 14.0.0. A missing or
    // non-string value sets no requirement.
    if (auto minimum = feed.find("minimumSystemVersion"); minimum != feed.end() && minimum->is_string()) {
        std::vector<int> numbers;
        std::string_view text = minimum->get_ref<const std::string&>();
        while (!text.empty()) {
            auto dot = text.find('.');
            auto piece = text.substr(0, dot);
            if (auto number = parseDecimalInteger(piece); number && *number >= INT32_MIN && *number <= INT32_MAX)
                numbers.push_back(static_cast<int>(*number));
            text = dot == std::string_view::npos ? std::string_view {} : text.substr(dot + 1);
        }
        platform::SystemVersion needed { numbers.size() > 0 ? numbers[0] : 0, numbers.size() > 1 ? numbers[1] : 0, 0 };
        if (environment.system < needed)
            return std::nullopt;
    }

    auto arabic = feed.find("notes_ar");
    auto notes = feed.find("notes");
    // Arabic notes are used when they are wanted and present, otherwise the plain notes, otherwise
    // none.
    if (environment.arabicNotes && arabic != feed.end() && arabic->is_string())
        release.notes = arabic->get<std::string>();
    else if (notes != feed.end() && notes->is_string())
        release.notes = notes->get<std::string>();
    return release;
}

std::optional<UpdateChecker::Release> UpdateChecker::fetchRelease(
    platform::HttpClient& client, const std::string& url, const Environment& environment)
{
    platform::HttpRequest request;
    request.url = url;
    request.userAgent = "Oskel/" + environment.runningVersion;
    request.timeout = requestTimeout;
    request.maximumBytes = maximumFeedBytes;
    auto response = client.get(request);
    // A feed cut at maximumFeedBytes is not parsed at all.
    if (!response || response->truncated)
        return std::nullopt;
    auto feed = nlohmann::json::parse(response->body, nullptr, false);
    if (feed.is_discarded())
        return std::nullopt;
    return parseRelease(feed, environment);
}

void UpdateChecker::apply(const std::optional<Release>& release, Check kind)
{
    bool manual = kind == Check::manual;
    // Only a manual check reports a failure, and an automatic failure leaves the last known
    // release in place. A manual check that finds a newer build forgets the skipped build, so that
    // build is offered again.
    if (!release) {
        if (manual)
            manualResult.set(std::string(couldNotCheckMessage));
    } else if (m_environment.runningBuild < release->build) {
        available.set(release);
        if (manual)
            m_defaults.removeValue(std::string(skippedBuildKey));
    } else {
        available.set(std::nullopt);
        if (manual)
            manualResult.set(latestVersionMessage(m_environment.runningVersion));
    }
    // isChecking is cleared on every path, pairing with the set(true) in check and
    // checkInBackground.
    isChecking.set(false);
}

void UpdateChecker::check(Check kind)
{
    isChecking.set(true);
    apply(fetchRelease(*m_client, feedURL(), m_environment), kind);
}

void UpdateChecker::checkInBackground(Check kind)
{
    isChecking.set(true);
    std::weak_ptr<UpdateChecker*> lifetime = m_lifetime;
    platform::runInBackground(
        [client = m_client, url = feedURL(), environment = m_environment, lifetime, kind]() -> std::function<void()> {
            auto release = fetchRelease(*client, url, environment);
            return [release, lifetime, kind] {
                if (auto checker = lifetime.lock())
                    (*checker)->apply(release, kind);
            };
        });
}

std::int64_t UpdateChecker::skippedBuild() const
{
    auto stored = m_defaults.value(std::string(skippedBuildKey));
    if (!stored)
        return 0;
    // The skipped build may be stored as an integer or as a decimal string; anything else counts
    // as 0, which skips no build.
    if (auto integer = stored->integer())
        return *integer;
    if (auto text = stored->string())
        return parseDecimalInteger(*text).value_or(0);
    return 0;
}

bool UpdateChecker::shouldOffer() const { return available.get() && skippedBuild() < available.get()->build; }

void UpdateChecker::skip()
{
    if (const auto& release = available.get())
        m_defaults.setValue(std::string(skippedBuildKey), PlistValue(release->build));
    available.set(std::nullopt);
}

void UpdateChecker::download() const
{
    if (const auto& release = available.get())
        platform::openURL(release->downloadURL);
}

} // namespace oskel
