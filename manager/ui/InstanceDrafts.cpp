/*
 * Builds new draft instances and the values they start with. normalizeWebAddress turns typed text
 * into an http or https address with a host; makeWebDraft names that draft from the site's title
 * through webDraftName and picks a badge colour from the host. makeAppDraft numbers a copy after
 * the library's instances of the same target and takes its badge text and colour from that count.
 * Both start from newDraft, which sets a fresh id and the family defaults, and renameDraft keeps a
 * default data folder in step with a changing name.
 */
#include "InstanceDrafts.hpp"

#include "common/Text.hpp"
#include "platform/TextSegmentation.hpp"
#include "platform/Url.hpp"

#include <algorithm>
#include <functional>

namespace oskel {

const std::vector<std::string>& defaultHomeLinks()
{
    // Built once; the order matters, as withHomeLink places an item by its position here.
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
    auto parts = platform::parseURL(text);
    // Only what the web runtime can load: "httpx" begins with "http" but is
    // no website.
    if (!parts || (parts->scheme != "http" && parts->scheme != "https") || parts->host.empty())
        return std::nullopt;
    // The url is the prefixed text as typed, not a form rebuilt by the parser.
    return WebAddress { text, parts->host };
}

std::string webDraftName(const std::optional<std::string>& title, const std::string& url, const std::string& host)
{
    if (title) {
        static const std::string_view separators[] = { "|", "\u2013", "\u2014", "-", "\u00B7", ":" };
        std::string_view text = *title;
        std::string_view firstPiece;
        std::size_t start = 0;
        // i runs up to text.size() so that the last piece is closed too. For "| Docs | Site" the
        // leading "|" ends an empty piece that is skipped, and the "|" at index 7 ends the piece "
        // Docs ", which is cleaned to "Docs".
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
                // At the end of the text length is 0, so i steps past the end and the loop stops
                // with no piece, as for an empty title or one made only of separators.
                i += std::max<std::size_t>(length, 1);
                start = i;
                continue;
            }
            ++i;
        }
        // A piece of spaces only ("  | Docs" gives "  ") is cleaned to empty and fails the length
        // test, so the host is used instead.
        std::string name = cleanDisplayName(firstPiece.empty() ? text : firstPiece);
        std::size_t length = platform::userCharacterCount(name);
        // Counted in user-perceived characters, not bytes.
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
    // The number is the count of instances with this target plus two: none gives "2", two give
    // "4". The colour below uses the count itself, so the first copy takes the first colour.
    std::string number = std::to_string(existing + 2);
    // Inspection cleans names already; a source from elsewhere may not.
    std::string appName = cleanDisplayName(app.name);
    Instance draft = newDraft(app.family);
    draft.kind = InstanceKind::app;
    draft.name = appName + " " + number;
    draft.targetBundleID = app.bundleIdentifier;
    draft.targetPath = app.path;
    draft.targetName = appName;
    // A desktop app gets a window class of its own from a switch, with no
    // mirror to keep, so its copies show apart in the dock by default; a
    // sandboxed one cannot be told to.
    if (targetsDesktopEntry(draft) && app.family != AppFamily::sandboxed)
        draft.launchMode = LaunchMode::identity;
    // Made from the numbered name, e.g. "Name 2", and only for families that keep data.
    if (familyKeepsData(app.family))
        draft.dataPath = defaultDataPath(draft.name, draft.id);
    draft.icon.badge = IconSpec::Badge::text;
    draft.icon.badgeValue = number;
    draft.icon.colorName = std::string(rawValue(allCases<BadgeColor>[existing % allCases<BadgeColor>.size()]));
    return draft;
}

void renameDraft(Instance& draft, std::string name)
{
    // The folder moves only while it equals the default of the cleaned old name; a web draft, or a
    // folder the user chose, keeps its path. The new name is stored uncleaned.
    if (draft.kind == InstanceKind::app && draft.dataPath
        && *draft.dataPath == defaultDataPath(cleanDisplayName(draft.name), draft.id))
        draft.dataPath = defaultDataPath(cleanDisplayName(name), draft.id);
    draft.name = std::move(name);
}

} // namespace oskel
