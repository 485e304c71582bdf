#include "InstanceDrafts.hpp"

#include "common/Text.hpp"
#include "platform/TextSegmentation.hpp"

#include <algorithm>
#include <functional>

namespace oskel {

const std::vector<std::string>& defaultHomeLinks()
{
    static const std::vector<std::string> links = { ".ssh", ".gitconfig", ".zshrc", ".zprofile", ".bash_profile",
        "Desktop", "Documents", "Downloads", "Pictures", "Movies", "Music" };
    return links;
}

std::optional<WebAddress> normalizeWebAddress(std::string_view typed)
{
    std::string text = trimWhitespaceAndNewlines(typed);
    if (text.find("://") == std::string::npos)
        text = "https://" + text;
    // A URL holds no blanks or control characters.
    for (unsigned char character : text)
        if (character <= 0x20 || character == 0x7F)
            return std::nullopt;
    auto separator = text.find("://");
    std::string scheme = toLowerAscii(text.substr(0, separator));
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])))
        return std::nullopt;
    for (char character : scheme)
        if (!std::isalnum(static_cast<unsigned char>(character)) && character != '+' && character != '-'
            && character != '.')
            return std::nullopt;
    // Only what the web runtime can load: "httpx" begins with "http" but is
    // no website.
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    std::string rest = text.substr(separator + 3);
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string host;
    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string after = authority.substr(close + 1);
        if (!after.empty() && after[0] != ':')
            return std::nullopt;
        port = after.empty() ? "" : after.substr(1);
    } else {
        auto colon = authority.find(':');
        host = authority.substr(0, colon);
        port = colon == std::string::npos ? "" : authority.substr(colon + 1);
    }
    if (host.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // A port is a 16-bit number; leading zeros may not hide a larger one.
    auto significant = port.find_first_not_of('0');
    if (significant != std::string::npos
        && (port.size() - significant > 5 || std::stoul(port.substr(significant)) > 65535))
        return std::nullopt;
    return WebAddress { text, host };
}

std::string webDraftName(const std::optional<std::string>& title, const std::string& url, const std::string& host)
{
    if (title) {
        static const std::string_view separators[] = { "|", "\u2013", "\u2014", "-", "\u00B7", ":" };
        std::string_view text = *title;
        std::string_view firstPiece;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size();) {
            std::size_t length = 0;
            if (i < text.size())
                for (auto separator : separators)
                    if (text.substr(i, separator.size()) == separator)
                        length = separator.size();
            if (i == text.size() || length > 0) {
                if (i > start) {
                    firstPiece = text.substr(start, i - start);
                    break;
                }
                i += std::max<std::size_t>(length, 1);
                start = i;
                continue;
            }
            ++i;
        }
        std::string name = cleanDisplayName(firstPiece.empty() ? text : firstPiece);
        std::size_t length = platform::userCharacterCount(name);
        if (length >= 1 && length <= 40)
            return name;
    }
    if (host.empty())
        return cleanDisplayName(url);
    std::string withoutWww = host;
    for (auto found = withoutWww.find("www."); found != std::string::npos; found = withoutWww.find("www."))
        withoutWww.erase(found, 4);
    return cleanDisplayName(withoutWww);
}

static Instance newDraft(AppFamily family)
{
    Instance draft;
    draft.id = Uuid::random();
    draft.bundleIdentifier = makeBundleIdentifier(draft.id);
    draft.family = family;
    draft.strategy = defaultStrategy(family);
    draft.launchMode = defaultLaunchMode(family);
    draft.appearance = AppearanceOverride::system;
    draft.homeLinks = defaultHomeLinks();
    draft.stubVersion = currentStubVersion;
    draft.createdAt = Date::now();
    return draft;
}

Instance makeWebDraft(const WebAddress& address, const SiteInfo& info)
{
    Instance draft = newDraft(AppFamily::web);
    draft.kind = InstanceKind::web;
    draft.name = webDraftName(info.title, address.url, address.host);
    draft.url = address.url;
    draft.icon.badge = IconSpec::Badge::none;
    // Any spread over the twelve colours will do; it need not be stable.
    auto colour = allCases<BadgeColor>[std::hash<std::string> {}(address.host) % allCases<BadgeColor>.size()];
    draft.icon.colorName = std::string(rawValue(colour));
    draft.icon.baseImage = info.iconPNG;
    return draft;
}

Instance makeAppDraft(const AppDraftSource& app, const std::vector<Instance>& library)
{
    auto existing = static_cast<std::size_t>(std::count_if(library.begin(), library.end(),
        [&](const Instance& instance) { return instance.targetBundleID == app.bundleIdentifier; }));
    std::string number = std::to_string(existing + 2);
    // Inspection cleans names already; a source from elsewhere may not.
    std::string appName = cleanDisplayName(app.name);
    Instance draft = newDraft(app.family);
    draft.kind = InstanceKind::app;
    draft.name = appName + " " + number;
    draft.targetBundleID = app.bundleIdentifier;
    draft.targetPath = app.path;
    draft.targetName = appName;
    if (familyKeepsData(app.family))
        draft.dataPath = defaultDataPath(draft.name, draft.id);
    draft.icon.badge = IconSpec::Badge::text;
    draft.icon.badgeValue = number;
    draft.icon.colorName = std::string(rawValue(allCases<BadgeColor>[existing % allCases<BadgeColor>.size()]));
    return draft;
}

void renameDraft(Instance& draft, std::string name)
{
    if (draft.kind == InstanceKind::app && draft.dataPath
        && *draft.dataPath == defaultDataPath(cleanDisplayName(draft.name), draft.id))
        draft.dataPath = defaultDataPath(cleanDisplayName(name), draft.id);
    draft.name = std::move(name);
}

} // namespace oskel
