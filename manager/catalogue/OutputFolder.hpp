#pragma once

#include "common/Observable.hpp"
#include "platform/UserDefaults.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace oskel {

// The folder the user chose for new instance bundles (and the link helper).
// On this host the stored "bookmark" is the folder's absolute path as UTF-8
// bytes; access needs no grant, so a stored path that no longer names a
// folder is simply not restored.
class OutputFolder {
public:
    static constexpr const char* bookmarkKey = "outputFolderBookmark";

    // Asks the user for a folder, starting in the given one; nothing when the
    // user cancels. The window supplies the dialog.
    using FolderChooser = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)>;

    // Restores the folder from the stored bookmark.
    explicit OutputFolder(platform::UserDefaults& defaults);

    Observable<std::optional<std::filesystem::path>> url;

    // Shows the chooser; true when a folder was picked (it is then current and
    // stored), false when cancelled.
    bool choose(const FolderChooser& chooser);

    // Makes a folder current and stores it, as a successful choice does.
    void use(const std::filesystem::path& folder);

    // Where the chooser starts: the current folder, else ~/Applications/Oskel
    // when it exists, else ~/Applications.
    std::filesystem::path startingFolder() const;

    // The path with the home folder abbreviated to "~" by a plain text prefix
    // test; empty when no folder is set.
    std::string displayPath() const;

private:
    void saveBookmark(const std::filesystem::path& folder);
    platform::UserDefaults& m_defaults;
};

// The prefix rule of displayPath, for any home folder.
std::string abbreviateHome(const std::string& path, const std::string& home);

} // namespace oskel
