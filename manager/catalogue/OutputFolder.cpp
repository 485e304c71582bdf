/*
 * Holds the user's chosen output folder in the observable url and persists it in user defaults as
 * the path's bytes. The constructor restores it only when the stored path is absolute and still a
 * directory. use normalises a choice and stores it, while startingFolder and displayPath read url.
 */
#include "OutputFolder.hpp"

#include "common/AtomicFile.hpp"
#include "platform/Paths.hpp"

namespace oskel {

OutputFolder::OutputFolder(platform::UserDefaults& defaults)
    : m_defaults(defaults)
{
    auto bookmark = m_defaults.data(bookmarkKey);
    if (!bookmark || bookmark->empty())
        return;
    std::filesystem::path folder(*bookmark);
    std::error_code error;
    // Resolution fails when the folder is gone; the stored bytes stay.
    if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error))
        return;
    url.set(folder);
}

void OutputFolder::use(const std::filesystem::path& folder)
{
    auto absolute = std::filesystem::absolute(folder).lexically_normal();
    // A path ending in a separator, such as "/a/b/", has an empty filename and becomes "/a/b"; the
    // root "/" is kept.
    if (absolute.has_filename() == false && absolute != absolute.root_path())
        absolute = absolute.parent_path();
    url.set(absolute);
    saveBookmark(absolute);
}

void OutputFolder::saveBookmark(const std::filesystem::path& folder)
{
    try {
        m_defaults.setValue(bookmarkKey, PlistData { folder.string() });
    } catch (const FileError&) {
        // The folder stays current for this run only.
    }
}

std::filesystem::path OutputFolder::startingFolder() const
{
    if (url.get())
        return *url.get();
    auto apps = platform::userHomeDirectory() / "Applications";
    auto suggested = apps / "Oskel";
    std::error_code error;
    // An error while checking counts as the folder being absent.
    return std::filesystem::exists(suggested, error) ? suggested : apps;
}

std::string abbreviateHome(const std::string& path, const std::string& home)
{
    // For example, path "/home/u/Apps" with home "/home/u" gives "~/Apps"; an empty home leaves
    // every path unchanged.
    if (!home.empty() && path.compare(0, home.size(), home) == 0) {
        // Appended rather than `"~" + …`, which GCC 12 at -O3 flags with a
        // false -Wrestrict.
        std::string abbreviated = "~";
        abbreviated.append(path, home.size());
        return abbreviated;
    }
    return path;
}

std::string OutputFolder::displayPath() const
{
    if (!url.get())
        return {};
    return abbreviateHome(url.get()->string(), platform::userHomeDirectory().string());
}

} // namespace oskel
