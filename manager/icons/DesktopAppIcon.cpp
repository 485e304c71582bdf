/*
 * Finds and decodes the icon a desktop entry names. It searches the hicolor theme under the user's
 * home and under each data folder, then the data folders' pixmaps. session() takes the data
 * folders as the parents of the standard application folders, so for example
 * /usr/share/applications gives /usr/share.
 */
#include "DesktopAppIcon.hpp"

#include "common/AtomicFile.hpp"
#include "manager/inspection/DesktopAppInspector.hpp"
#include "manager/inspection/DesktopEntryFile.hpp"
#include "platform/Paths.hpp"
#include "platform/PictureDecoding.hpp"

namespace oskel {

namespace fs = std::filesystem;

namespace {

    bool isFile(const fs::path& path)
    {
        std::error_code error;
        return fs::is_regular_file(path, error);
    }

    // Icons are small files; a huge one is not read into memory.
    std::optional<std::string> readIconBytes(const fs::path& path)
    {
        std::error_code error;
        auto size = fs::file_size(path, error);
        if (error || size > platform::maximumEncodedImageBytes)
            return std::nullopt;
        return readWholeFile(path);
    }

} // namespace

DesktopAppIcon::DesktopAppIcon(std::vector<fs::path> dataFolders, fs::path home)
    : m_dataFolders(std::move(dataFolders))
    , m_home(std::move(home))
{
}

DesktopAppIcon DesktopAppIcon::session()
{
    std::vector<fs::path> dataFolders;
    for (const auto& applications : DesktopAppInspector::standardApplicationFolders())
        dataFolders.push_back(applications.parent_path());
    return DesktopAppIcon(std::move(dataFolders), platform::userHomeDirectory());
}

std::optional<fs::path> DesktopAppIcon::iconFile(std::string_view iconName) const
{
    if (iconName.empty())
        return std::nullopt;
    // An absolute name is used as is, but only when it is a regular file.
    if (iconName.front() == '/')
        return isFile(fs::path(iconName)) ? std::optional(fs::path(iconName)) : std::nullopt;
    // A name is one file name of a theme, never a path into another folder.
    if (iconName.find('/') != std::string_view::npos || iconName == "." || iconName == "..")
        return std::nullopt;
    const std::string name(iconName);
    // Large pictures first: the icon is drawn at up to 1024 pixels.
    static constexpr std::string_view sizes[]
        = { "1024x1024", "512x512", "256x256", "scalable", "192x192", "128x128", "96x96", "64x64", "48x48", "32x32" };
    std::vector<fs::path> themes { m_home / ".icons" / "hicolor" };
    for (const auto& folder : m_dataFolders)
        themes.push_back(folder / "icons" / "hicolor");
    // Size is the outer loop, so a 512x512 icon in any theme beats a 256x256 one in the home
    // theme. Within one size the home theme comes first, and PNG comes before SVG.
    for (auto size : sizes)
        for (const auto& theme : themes)
            for (const char* extension : { ".png", ".svg" })
                if (auto file = theme / size / "apps" / (name + extension); isFile(file))
                    return file;
    // Pixmaps are the last resort, and only there are XPM files accepted.
    for (const auto& folder : m_dataFolders)
        for (const char* extension : { ".png", ".svg", ".xpm" })
            if (auto file = folder / "pixmaps" / (name + extension); isFile(file))
                return file;
    return std::nullopt;
}

std::optional<RgbaImage> DesktopAppIcon::entryIcon(const fs::path& entryFile) const
{
    // Each step gives nothing when the one before it did: an unreadable file, an entry that does
    // not parse, no Icon key, no icon file found, or a file over the size cap.
    auto bytes = readWholeFile(entryFile);
    auto entry = bytes ? DesktopEntryFile::parse(*bytes) : std::nullopt;
    auto name = entry ? entry->value("Icon") : std::nullopt;
    auto file = name ? iconFile(*name) : std::nullopt;
    auto picture = file ? readIconBytes(*file) : std::nullopt;
    return picture ? decodeImage(*picture) : std::nullopt;
}

} // namespace oskel
