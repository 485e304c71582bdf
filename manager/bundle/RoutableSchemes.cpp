#include "RoutableSchemes.hpp"

#include "common/AtomicFile.hpp"
#include "common/PropertyList.hpp"
#include "common/Text.hpp"

#include <algorithm>

namespace oskel {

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
            if (!schemeList)
                continue;
            for (const auto& scheme : *schemeList)
                declared.push_back(toLowerAscii(*scheme.string()));
        }
    }
    std::vector<std::string> routable;
    for (auto scheme : supportedSchemes)
        if (std::find(declared.begin(), declared.end(), scheme) != declared.end())
            routable.emplace_back(scheme);
    return routable;
}

std::vector<std::string> routableSchemes(const std::filesystem::path& appBundle)
{
    auto bytes = readWholeFile(appBundle / "Contents" / "Info.plist");
    return bytes ? routableSchemesInInfoPlist(*bytes) : std::vector<std::string> {};
}

} // namespace oskel
