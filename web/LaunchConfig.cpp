/*
 * Decides what an Oskel Web runtime starts with. instanceArgument picks the instance UUID from the
 * command line, loadConfig reads and decodes that instance's config.plist from the shared
 * container into a LaunchConfig with a parsed home URL, and startURL chooses between that home and
 * the URL stored at the last termination.
 */
#include "LaunchConfig.hpp"

#include "common/AtomicFile.hpp"
#include "common/PropertyList.hpp"

namespace oskel::web {

std::optional<Uuid> instanceArgument(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Only the first "--oskel-instance" counts: when it is the last argument the result is
        // nothing, even if a later pair would name an instance.
        if (arguments[i] == "--oskel-instance")
            return i + 1 < arguments.size() ? Uuid::fromString(arguments[i + 1]) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<LaunchConfig> loadConfig(
    const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& container)
{
    auto id = instanceArgument(arguments);
    // No instance or no container: the runtime refuses to start.
    if (!id || !container)
        return std::nullopt;
    auto bytes = readWholeFile(*container / "WebInstances" / id->uuidString() / "config.plist");
    if (!bytes)
        return std::nullopt;
    auto value = parsePropertyList(*bytes);
    auto config = value ? decodeInstanceConfig(*value) : std::nullopt;
    if (!config || !config->url)
        return std::nullopt;
    auto home = parseWebUrl(*config->url);
    if (!home)
        return std::nullopt;
    return LaunchConfig { std::move(*config), std::move(*home) };
}

WebUrl startURL(const WebUrl& homeURL, const std::optional<std::string>& lastURL)
{
    if (lastURL) {
        if (auto last = parseWebUrl(*lastURL); last && last->host == homeURL.host)
            return *last;
    }
    return homeURL;
}

} // namespace oskel::web
