#pragma once

#include "common/Observable.hpp"
#include "platform/UserDefaults.hpp"

#include <filesystem>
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

    // Restores the folder from the stored bookmark.
    explicit OutputFolder(platform::UserDefaults& defaults);

    Observable<std::optional<std::filesystem::path>, OutputFolder> url;

    // Makes the folder the user chose current and stores it. The view asks
    // (its dialog is asynchronous and starts in startingFolder()) and calls
    // this only when the user picked one.
    void use(const std::filesystem::path& folder);

    // Where the folder dialog starts: the current folder, else ~/Applications/Oskel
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
