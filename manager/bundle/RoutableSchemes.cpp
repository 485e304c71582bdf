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
    std::vector<std::string> declared;
    auto types = root->dictionary()->find("CFBundleURLTypes");
    if (types != root->dictionary()->end() && types->second.array()) {
        for (const auto& type : *types->second.array()) {
            if (!type.dictionary())
                continue;
            auto schemes = type.dictionary()->find("CFBundleURLSchemes");
            if (schemes == type.dictionary()->end() || !schemes->second.array())
                continue;
            for (const auto& scheme : *schemes->second.array())
                if (scheme.string())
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
