/*
 * Finds the applications the desktop menus know about by reading desktop entries from XDG
 * application folders, and turns each entry into an AppInfo. sessionSettings gathers the folders,
 * search path, language and current desktops from the environment. inspect resolves a single path
 * or ID to a file, and installedApps walks every folder. Both funnel into inspectFile, which
 * parses the entry with DesktopEntryFile and rejects non-apps, instances and the program's own
 * entries. inspectFile then checks through AppFamilyDetector that the program is installed, and
 * takes the family from the compatibility database, sandbox markers or detection, in that order.
 */
#include "DesktopAppInspector.hpp"

#include "common/AtomicFile.hpp"
#include "common/Text.hpp"
#include "platform/Paths.hpp"
#include "platform/PreferredLanguages.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace oskel {

namespace fs = std::filesystem;

namespace {

    // Instance entries are named after their bundle identifiers, which all
    // begin so; the key is there for entries someone renamed.
    constexpr std::string_view instanceIDPrefix = "com.norvane.oskel.p.";
    // The presence of this key marks an entry as an instance whatever its file is called.
    constexpr std::string_view instanceKey = "X-Oskel-BundleIdentifier";

    // Empty parts are dropped. "a::b:" goes 0→push "a", 2→skip, 3→push "b", 5→nothing, then start
    // 6 ends the loop, giving ["a","b"]; empty text gives an empty vector.
    std::vector<std::string> splitAt(std::string_view text, char separator)
    {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= text.size()) {
            auto end = text.find(separator, start);
            if (end == std::string_view::npos)
                end = text.size();
            if (end > start)
                parts.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    }

    // An unset variable and an empty one both give "".
    std::string environmentValue(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    // Linear search in both lists; true as soon as one item appears in both.
    bool sharesAny(const std::vector<std::string>& first, const std::vector<std::string>& second)
    {
        return std::any_of(first.begin(), first.end(),
            [&](const std::string& item) { return std::find(second.begin(), second.end(), item) != second.end(); });
    }

    // Desktop entries are small; anything over a megabyte is not one.
    std::optional<std::string> readEntryBytes(const fs::path& file)
    {
        std::error_code error;
        // Any filesystem error, a missing file or a non-regular file rejects it before anything is
        // read.
        if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > (1u << 20) || error)
            return std::nullopt;
        return readWholeFile(file);
    }

    // Every "*.desktop" file below a folder (the IDs of subfolders' entries
    // join the folder names with "-"), in name order so that a listing is
    // the same on every run.
    void collectEntries(const fs::path& root, std::vector<fs::path>& files)
    {
        std::error_code error;
        // Unreadable subfolders are skipped instead of ending the walk; a missing root sets the
        // error and yields nothing.
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
        // An iteration error stops the walk but keeps the files already found.
        for (; !error && it != end; it.increment(error)) {
            // Depth 0 is the root's own children, so only files at most five levels down are
            // collected; deeper ones are neither listed nor descended into.
            if (it.depth() > 4) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->path().extension() == ".desktop")
                files.push_back(it->path());
        }
        // The sort covers this folder's files only; installedApps keeps folder precedence by
        // visiting folders in order.
        std::sort(files.begin(), files.end());
    }

} // namespace

// m_detector is built from m_settings.searchPath, which works because m_settings is declared, and
// so constructed, before m_detector.
DesktopAppInspector::DesktopAppInspector(
    Settings settings, const CompatibilityDatabase& database, std::string ownBundleID)
    : m_settings(std::move(settings))
    , m_detector(m_settings.searchPath)
    , m_database(&database)
    , m_ownBundleID(std::move(ownBundleID))
{
}

std::vector<fs::path> DesktopAppInspector::standardApplicationFolders()
{
    std::vector<fs::path> dataFolders;
    // A relative or unset XDG_DATA_HOME falls back to ~/.local/share.
    std::string home = environmentValue("XDG_DATA_HOME");
    dataFolders.emplace_back(
        home.starts_with("/") ? fs::path(home) : platform::userHomeDirectory() / ".local" / "share");
    std::string dirs = environmentValue("XDG_DATA_DIRS");
    // An empty or unset XDG_DATA_DIRS uses the defaults; relative entries are ignored.
    for (const auto& folder : splitAt(dirs.empty() ? "/usr/local/share/:/usr/share/" : dirs, ':'))
        if (folder.starts_with("/"))
            dataFolders.emplace_back(folder);
    // Sessions started without Flatpak's profile script lack its exports.
    for (const auto& exports :
        { dataFolders.front() / "flatpak" / "exports" / "share", fs::path("/var/lib/flatpak/exports/share") }) {
        // The comparison is lexical, so a folder reached through a symlink counts as a different
        // one.
        bool named = std::any_of(dataFolders.begin(), dataFolders.end(),
            [&](const fs::path& folder) { return folder.lexically_normal() == exports.lexically_normal(); });
        if (!named)
            dataFolders.push_back(exports);
    }
    // Duplicates are removed after "applications" is appended, and the first occurrence keeps its
    // place so precedence holds.
    std::vector<fs::path> folders;
    for (const auto& folder : dataFolders) {
        auto applications = (folder / "applications").lexically_normal();
        if (std::find(folders.begin(), folders.end(), applications) == folders.end())
            folders.push_back(applications);
    }
    return folders;
}

DesktopAppInspector::Settings DesktopAppInspector::sessionSettings()
{
    Settings settings;
    settings.applicationFolders = standardApplicationFolders();
    settings.searchPath = AppFamilyDetector::sessionSearchPath();
    auto languages = platform::preferredLanguages();
    // Only the first preferred language is used; an empty list leaves languageTag empty, so the
    // plain Name is shown.
    if (!languages.empty())
        settings.languageTag = languages.front();
    // "GNOME:Unity" gives ["GNOME","Unity"]. When the variable is unset the list is empty, and any
    // entry with OnlyShowIn is then left out of listings.
    settings.currentDesktops = splitAt(environmentValue("XDG_CURRENT_DESKTOP"), ':');
    return settings;
}

bool DesktopAppInspector::namesDesktopEntry(std::string_view pathOrID)
{
    std::string_view trimmed = pathOrID;
    // Trailing slashes go, but a lone "/" stays so the text never becomes empty.
    while (trimmed.size() > 1 && trimmed.ends_with('/'))
        trimmed.remove_suffix(1);
    // ".desktop" on its own is rejected; "app.desktop/" is accepted.
    return trimmed.ends_with(".desktop") && trimmed.size() > std::string_view(".desktop").size();
}

std::optional<fs::path> DesktopAppInspector::findDesktopFile(std::string_view desktopID) const
{
    // An ID never climbs out of the folders it is looked up in.
    if (desktopID.empty() || desktopID.find('/') != std::string_view::npos || desktopID == "." || desktopID == "..")
        return std::nullopt;
    // Folders are tried in precedence order, and the first match wins.
    for (const auto& folder : m_settings.applicationFolders) {
        std::error_code error;
        auto direct = folder / desktopID;
        if (fs::is_regular_file(direct, error))
            return direct;
        // "vendor-app.desktop" may live as "vendor/app.desktop".
        for (std::size_t dash = desktopID.find('-'); dash != std::string_view::npos;
             dash = desktopID.find('-', dash + 1)) {
            // Each candidate replaces exactly one dash. "org-gnome-App.desktop" tries
            // "org/gnome-App.desktop", then "org-gnome/App.desktop", never
            // "org/gnome/App.desktop".
            std::string nested(desktopID);
            nested[dash] = '/';
            // On a filesystem error is_regular_file reports false, so the search moves on.
            if (fs::is_regular_file(folder / nested, error))
                return folder / nested;
        }
    }
    return std::nullopt;
}

std::string DesktopAppInspector::desktopFileID(const fs::path& file) const
{
    auto normal = file.lexically_normal();
    for (const auto& folder : m_settings.applicationFolders) {
        // With folder /usr/share/applications, the file
        // /usr/share/applications/kde/org.App.desktop gives "kde/org.App.desktop", then
        // "kde-org.App.desktop". An empty or ".."-led result means the file is not below this
        // folder.
        auto relative = normal.lexically_relative(folder.lexically_normal());
        if (relative.empty() || relative.begin()->string() == "..")
            continue;
        std::string id = relative.string();
        std::replace(id.begin(), id.end(), '/', '-');
        return id;
    }
    // Files outside every folder are known by their file name alone, so two of them with the same
    // name share an ID.
    return normal.filename().string();
}

// A missing Exec and an unparsable one both become notAnApp, so callers handle a single error
// type.
std::vector<std::string> DesktopAppInspector::execWords(const DesktopEntryFile& entry)
{
    auto exec = entry.value("Exec");
    if (!exec)
        throw InspectionError(InspectionError::Reason::notAnApp);
    try {
        return splitExecLine(*exec);
    } catch (const ExecLineError&) {
        throw InspectionError(InspectionError::Reason::notAnApp);
    }
}

AppInfo DesktopAppInspector::inspect(std::string_view pathOrID) const
{
    using enum InspectionError::Reason;
    std::string text(pathOrID);
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    if (!namesDesktopEntry(text))
        throw InspectionError(notAnApp);
    std::error_code error;
    fs::path file(text);
    // An existing file wins, so a relative path in the working folder beats the folder lookup. A
    // text containing a slash that names no file is notAnApp.
    if (!fs::exists(file, error)) {
        auto found = text.find('/') == std::string::npos ? findDesktopFile(text) : std::nullopt;
        if (!found)
            throw InspectionError(notAnApp);
        file = *found;
    }
    // If the absolute path cannot be formed, the path stays as given.
    auto absolute = fs::absolute(file, error);
    if (!error)
        file = absolute.lexically_normal();
    // With listing false, NoDisplay, Terminal, OnlyShowIn and NotShowIn do not apply, so an entry
    // the menus hide can still be inspected by name.
    return inspectFile(file, desktopFileID(file), false);
}

AppInfo DesktopAppInspector::inspectFile(const fs::path& file, const std::string& desktopID, bool listing) const
{
    using enum InspectionError::Reason;
    // Oversized, unreadable, non-UTF-8 and malformed files all end as notAnApp.
    auto bytes = readEntryBytes(file);
    auto entry = bytes ? DesktopEntryFile::parse(*bytes) : std::nullopt;
    if (!entry || entry->value("Type") != "Application" || entry->booleanValue("Hidden"))
        throw InspectionError(notAnApp);
    // Instances are checked before self, which decides the reason reported when both apply.
    if (desktopID.starts_with(instanceIDPrefix) || entry->entries().contains(instanceKey))
        throw InspectionError(isInstance);
    // With own ID "a.b", both "a.b.desktop" and "a.b.helper.desktop" count as self.
    if (desktopID == m_ownBundleID + ".desktop" || desktopID.starts_with(m_ownBundleID + "."))
        throw InspectionError(isSelf);
    if (listing) {
        // What the menus leave out is left out here too.
        auto only = entry->listValue("OnlyShowIn");
        if (entry->booleanValue("NoDisplay") || entry->booleanValue("Terminal")
            || (!only.empty() && !sharesAny(only, m_settings.currentDesktops))
            || sharesAny(entry->listValue("NotShowIn"), m_settings.currentDesktops))
            throw InspectionError(notAnApp);
    }
    // splitExecLine throws on an empty line, so words.front() below always exists.
    auto words = execWords(*entry);
    // TryExec names the program whose presence tells that the app is
    // installed; without it, the Exec program does.
    auto tryExec = entry->value("TryExec");
    // An empty TryExec is ignored and the Exec program alone decides.
    if (tryExec && !tryExec->empty() && !m_detector.findProgram(*tryExec))
        throw InspectionError(notInstalled);
    if (!m_detector.findProgram(words.front()))
        throw InspectionError(notInstalled);

    AppInfo info;
    info.url = file;
    info.bundleID = desktopID;
    auto name = entry->localizedValue("Name", m_settings.languageTag);
    // Without a usable Name, the ID's stem is used: "org.example.App.desktop" gives
    // "org.example.App".
    info.name = cleanDisplayName(name && !name->empty() ? *name : fs::path(desktopID).stem().string());
    if (auto version = entry->value("X-AppImage-Version"))
        info.version = *version;
    // The database's family overrides the X-Flatpak and X-SnapInstanceName markers, which in turn
    // override detection from the Exec words.
    auto known = m_database->entry(desktopID);
    if (known && known->family)
        info.family = *known->family;
    else if (entry->entries().contains("X-Flatpak") || entry->entries().contains("X-SnapInstanceName"))
        info.family = AppFamily::sandboxed;
    else
        info.family = m_detector.detect(words);
    return info;
}

std::vector<AppInfo> DesktopAppInspector::installedApps() const
{
    std::vector<AppInfo> apps;
    // Shared across all folders, so an ID taken by an earlier folder stays taken for every later
    // one.
    std::set<std::string> takenIDs;
    for (const auto& folder : m_settings.applicationFolders) {
        std::vector<fs::path> files;
        collectEntries(folder, files);
        for (const auto& file : files) {
            auto id = desktopFileID(file);
            // The first folder that holds an ID decides, even when its entry
            // hides the app: that is how a user removes an app from the menus.
            if (!takenIDs.insert(id).second)
                continue;
            // Only InspectionError is swallowed; any other exception ends the listing.
            try {
                apps.push_back(inspectFile(file, id, true));
            } catch (const InspectionError&) {
            }
        }
    }
    return apps;
}

} // namespace oskel
