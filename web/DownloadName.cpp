#include "DownloadName.hpp"

#include "common/Text.hpp"

namespace oskel::web {

std::string safeDownloadName(std::string_view suggested)
{
    if (auto slash = suggested.find_last_of('/'); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name;
    for (char character : suggested) {
        auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte != 0x7F)
            name.push_back(character);
    }
    // Whatever the server sent, the name must be text the file system and
    // the user can read.
    if (!isValidUtf8(name))
        name = cleanDisplayName(name);
    name = trimSpaces(name);
    if (name.empty() || name == "." || name == "..")
        return "download";
    return name;
}

std::filesystem::path downloadDestination(const std::filesystem::path& folder, std::string_view suggested,
    const std::function<bool(const std::filesystem::path&)>& exists)
{
    const std::string name = safeDownloadName(suggested);
    auto candidate = folder / name;
    if (!exists(candidate))
        return candidate;
    // The extension is what follows the last dot, unless the name starts
    // with it (".profile" has none).
    auto dot = name.rfind('.');
    bool hasExtension = dot != std::string::npos && dot > 0;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : std::string {};
    for (unsigned long n = 2;; ++n) {
        candidate = folder / (stem + " " + std::to_string(n) + extension);
        if (!exists(candidate))
            return candidate;
    }
}

} // namespace oskel::web
