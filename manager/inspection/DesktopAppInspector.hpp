#pragma once

#include "manager/inspection/AppFamilyDetector.hpp"
#include "manager/inspection/AppInspector.hpp"
#include "manager/inspection/DesktopEntryFile.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// The desktop's own applications as instance targets. An app is known by its
// desktop entry: the entry file is the app's path, its desktop file ID
// ("org.example.App.desktop", a path below an applications folder with "/"
// written as "-") is its bundle identifier, and its localized Name is its
// name. Folders are searched in the desktop's order of precedence
// ($XDG_DATA_HOME first, then each of $XDG_DATA_DIRS, Flatpak's exports
// among them), so an entry in a folder earlier in the list hides the one
// with the same ID further down, as it does in the menus.
class DesktopAppInspector {
public:
    struct Settings {
        // "…/applications" folders, most important first.
        std::vector<std::filesystem::path> applicationFolders;
        // Where a program named without a slash is looked for.
        std::vector<std::filesystem::path> searchPath;
        // The language names are shown in ("ar-EG"); empty for the plain Name.
        std::string languageTag;
        // The desktops the session runs under ($XDG_CURRENT_DESKTOP), for
        // OnlyShowIn and NotShowIn.
        std::vector<std::string> currentDesktops;
    };

    // The database must outlive the inspector. `ownBundleID` is the running
    // program's identifier: its own entry is "<ownBundleID>.desktop".
    DesktopAppInspector(Settings settings, const CompatibilityDatabase& database, std::string ownBundleID);

    // This session's folders, search path, language and desktops.
    static Settings sessionSettings();
    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS entry's (with the
    // documented defaults), then Flatpak's exported entries when the data
    // folders do not already name them.
    static std::vector<std::filesystem::path> standardApplicationFolders();

    // Whether a text names a desktop entry (a path or ID ending in ".desktop").
    static bool namesDesktopEntry(std::string_view pathOrID);

    // The entry for a path (absolute or relative to the working folder) or,
    // when no such file exists and the text has no slash, a desktop file ID
    // looked up in the folders. Raises InspectionError: notAnApp when there
    // is no such entry, it is not an application or it is deleted (Hidden);
    // notInstalled when its program is missing; isSelf and isInstance for
    // Oskel's own entries.
    AppInfo inspect(std::string_view pathOrID) const;

    // Every application the menus show: visible (not NoDisplay, Hidden or
    // shown only in other desktops), not run in a terminal, with a program
    // that is installed, not Oskel's own or an instance's; each desktop file
    // ID once, the most important folder winning. Unsorted.
    std::vector<AppInfo> installedApps() const;

    // Where the entry with this ID lives, if any folder holds it.
    std::optional<std::filesystem::path> findDesktopFile(std::string_view desktopID) const;

    // The ID of an entry file: its path below the first applications folder
    // that holds it, "/" written as "-"; its file name when no folder does.
    std::string desktopFileID(const std::filesystem::path& file) const;

    // The words of the entry's Exec line, field codes dropped. Raises
    // InspectionError (notAnApp) when there is none or it cannot be read.
    static std::vector<std::string> execWords(const DesktopEntryFile& entry);

    const Settings& settings() const { return m_settings; }
    const AppFamilyDetector& detector() const { return m_detector; }

private:
    AppInfo inspectFile(const std::filesystem::path& file, const std::string& desktopID, bool listing) const;

    Settings m_settings;
    AppFamilyDetector m_detector;
    const CompatibilityDatabase* m_database;
    std::string m_ownBundleID;
};

} // namespace oskel
