/*
 * Expands a leading tilde to the user's home directory, and locates the app group container and
 * each web instance's folder inside it.
 */
#include "platform/SharedContainer.hpp"

#include "platform/Paths.hpp"

namespace oskel {

std::string expandTilde(std::string_view path)
{
    if (path == "~")
        return platform::userHomeDirectory().string();
    if (path.starts_with("~/")) {
        std::string home = platform::userHomeDirectory().string();
        // The root account's home is "/": avoid a doubled slash.
        if (home.ends_with('/'))
            home.pop_back();
        // substr(1) keeps the slash, so with home "/home/user" the path "~/a" becomes
        // "/home/user/a".
        return home.append(path.substr(1));
    }
    return std::string(path);
}

std::optional<std::filesystem::path> sharedContainerURL()
{
    auto folder = platform::groupContainerDirectory(std::string(appGroupIdentifier));
    // An empty path means the platform gives no group container.
    if (folder.empty())
        return std::nullopt;
    return folder;
}

std::optional<std::filesystem::path> webInstanceFolder(const Uuid& id)
{
    auto container = sharedContainerURL();
    if (!container)
        return std::nullopt;
    return *container / "WebInstances" / id.uuidString();
}

} // namespace oskel
