/*
 * Works out which of the supported URL schemes an app declares, reading either a bundle's
 * Info.plist (the schemes listed under its URL types) or a desktop entry's MimeType list. Both
 * readers gather the declared schemes in lower case and pass them through supportedAmong, which
 * sets the order and drops repeats. routableSchemes picks the reader by the path's extension and
 * gives an empty list when the file can't be read.
 */
#include "RoutableSchemes.hpp"

#include "common/AtomicFile.hpp"
#include "common/PropertyList.hpp"
#include "common/Text.hpp"
#include "manager/inspection/DesktopEntryFile.hpp"

#include <algorithm>

namespace oskel {

namespace {

    // The supported schemes among the declared ones (already lower case), in
    // the order of supportedSchemes, each once.
    std::vector<std::string> supportedAmong(const std::vector<std::string>& declared)
    {
        std::vector<std::string> routable;
        // Walking supportedSchemes rather than the declared list is what fixes the order and drops
        // repeats: declared {"slack", "claude", "slack"} gives {"claude", "slack"}.
        for (auto scheme : supportedSchemes)
            if (std::find(declared.begin(), declared.end(), scheme) != declared.end())
                routable.emplace_back(scheme);
        return routable;
    }

} // namespace

std::vector<std::string> routableSchemesInInfoPlist(std::string_view infoPlistBytes)
{
    auto root = parsePropertyList(infoPlistBytes);
    if (!root || !root->dictionary())
        return {};
    // The URL types must be a list of dictionaries and each one's schemes a
    // list of texts; a list holding anything else counts as not declared at
    // all, as the system reads it.
    auto listOf = [](const PlistValue& value, auto isWanted) {
        auto list = value.array();
        // An empty list passes all_of, so it counts as declared and simply contributes no schemes.
        return list && std::all_of(list->begin(), list->end(), isWanted) ? list : nullptr;
    };
    std::vector<std::string> declared;
    auto types = root->dictionary()->find("CFBundleURLTypes");
    auto typeList = types == root->dictionary()->end()
        ? nullptr
        : listOf(types->second, [](const PlistValue& item) { return item.dictionary() != nullptr; });
    if (typeList) {
        for (const auto& type : *typeList) {
            auto schemes = type.dictionary()->find("CFBundleURLSchemes");
            auto schemeList = schemes == type.dictionary()->end()
                ? nullptr
                : listOf(schemes->second, [](const PlistValue& item) { return item.string() != nullptr; });
            // Only this URL type is skipped; the other types still count.
            if (!schemeList)
                continue;
            for (const auto& scheme : *schemeList)
                declared.push_back(toLowerAscii(*scheme.string()));
        }
    }
    return supportedAmong(declared);
}

std::vector<std::string> routableSchemesInDesktopEntry(std::string_view desktopEntryBytes)
{
    auto entry = DesktopEntryFile::parse(desktopEntryBytes);
    if (!entry)
        return {};
    constexpr std::string_view prefix = "x-scheme-handler/";
    std::vector<std::string> declared;
    for (const auto& type : entry->listValue("MimeType")) {
        auto lower = toLowerAscii(type);
        // The whole type is lower-cased before the prefix test, so "X-Scheme-Handler/Discord"
        // gives "discord".
        if (lower.starts_with(prefix))
            declared.push_back(lower.substr(prefix.size()));
    }
    return supportedAmong(declared);
}

std::vector<std::string> routableSchemes(const std::filesystem::path& appBundle)
{
    // The extension must be exactly ".desktop"; every other path is read as an application bundle.
    if (appBundle.extension() == ".desktop") {
        auto bytes = readWholeFile(appBundle);
        return bytes ? routableSchemesInDesktopEntry(*bytes) : std::vector<std::string> {};
    }
    auto bytes = readWholeFile(appBundle / "Contents" / "Info.plist");
    return bytes ? routableSchemesInInfoPlist(*bytes) : std::vector<std::string> {};
}

} // namespace oskel
