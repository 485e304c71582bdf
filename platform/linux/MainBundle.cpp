/*
 * Finds the application bundle from where the executable lies, and reads string values from the
 * bundle's Info.plist.
 */
#include "platform/MainBundle.hpp"

#include "common/PropertyList.hpp"
#include "platform/Paths.hpp"

namespace oskel {

std::optional<std::filesystem::path> mainBundleURL()
{
    auto executable = platform::currentExecutablePath();
    auto macOSFolder = executable.parent_path();
    auto contents = macOSFolder.parent_path();
    auto bundle = contents.parent_path();
    // Only an executable at <bundle>.app/Contents/MacOS/<name> counts. For
    // /opt/A.app/Contents/MacOS/a the bundle is /opt/A.app.
    if (macOSFolder.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app")
        return std::nullopt;
    return bundle;
}

std::optional<std::filesystem::path> mainBundleResource(const std::string& fileName)
{
    auto bundle = mainBundleURL();
    if (!bundle)
        return std::nullopt;
    // The path is built without checking that the file exists.
    return *bundle / "Contents" / "Resources" / fileName;
}

std::optional<std::string> bundleInfoString(const std::filesystem::path& bundle, const std::string& key)
{
    auto info = readPropertyListFile(bundle / "Contents" / "Info.plist");
    if (!info || !info->dictionary())
        return std::nullopt;
    auto found = info->dictionary()->find(key);
    // A key whose value is not a string also gives nothing.
    if (found == info->dictionary()->end() || !found->second.string())
        return std::nullopt;
    return *found->second.string();
}

std::optional<std::string> mainBundleIdentifier()
{
    // The bundle cannot change while the program runs; read it once.
    static const std::optional<std::string> identifier = []() -> std::optional<std::string> {
        auto bundle = mainBundleURL();
        if (!bundle)
            return std::nullopt;
        // A missing bundle or identifier is stored as nothing too, and is not looked up again.
        return bundleInfoString(*bundle, "CFBundleIdentifier");
    }();
    return identifier;
}

} // namespace oskel
