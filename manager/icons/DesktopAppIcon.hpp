#pragma once

#include "manager/icons/RgbaImage.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace oskel {

// The icon a desktop entry names ("Icon="), found as the desktop's menus find
// it: an absolute path as it is; a name in the hicolor theme of each data
// folder (the largest PNG first, then the scalable SVG, then smaller sizes),
// then in the pixmaps folder. Instances draw their icon on it.
class DesktopAppIcon {
public:
    // `dataFolders` are searched in order ("~/.local/share", then the system's);
    // `home` adds the old "~/.icons" folder.
    DesktopAppIcon(std::vector<std::filesystem::path> dataFolders, std::filesystem::path home);

    // This session's data folders and the user's home folder.
    static DesktopAppIcon session();

    // The file of an icon name, or nothing when no theme has it.
    std::optional<std::filesystem::path> iconFile(std::string_view iconName) const;

    // The picture of the entry's icon; nothing when the entry names none or
    // the file is not a picture.
    std::optional<RgbaImage> entryIcon(const std::filesystem::path& entryFile) const;

private:
    std::vector<std::filesystem::path> m_dataFolders;
    std::filesystem::path m_home;
};

} // namespace oskel
