#include "DesktopEntry.hpp"

#include "common/ApplicationId.hpp"
#include "common/AtomicFile.hpp"
#include "common/InstanceConfig.hpp"
#include "platform/Paths.hpp"

#include <cstring>

namespace oskel::platform {

std::filesystem::path desktopEntryPath(const std::string& bundleIdentifier)
{
    return applicationSupportDirectory() / "applications"
        / (applicationIdForBundleIdentifier(bundleIdentifier) + ".desktop");
}

std::filesystem::path desktopIconPath(const std::string& bundleIdentifier)
{
    return applicationSupportDirectory() / "icons" / "hicolor" / "512x512" / "apps"
        / (applicationIdForBundleIdentifier(bundleIdentifier) + ".png");
}

// Escaping of a string value in a key file: backslash, line ends and tabs.
static std::string escapeValue(const std::string& text)
{
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char character = text[i];
        switch (character) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case ' ':
            // A leading blank would be lost when the value is read.
            escaped += i == 0 ? "\\s" : " ";
            break;
        default:
            escaped.push_back(character);
        }
    }
    return escaped;
}

std::string desktopExecArgument(const std::string& argument)
{
    // Inside double quotes, ", `, $ and \ take a backslash; a literal % is
    // written twice. The whole value then gets the string escaping, which
    // doubles every backslash again.
    bool needsQuotes = argument.empty();
    std::string quoted;
    for (char character : argument) {
        if (std::strchr(" \t\n\"'\\><~|&;$*?#()`=", character))
            needsQuotes = true;
        if (character == '"' || character == '`' || character == '$' || character == '\\')
            quoted.push_back('\\');
        if (character == '%')
            quoted.push_back('%');
        quoted.push_back(character);
    }
    return escapeValue(needsQuotes ? "\"" + quoted + "\"" : quoted);
}

std::string desktopEntryText(const BundleRegistration& registration)
{
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Version=1.4\n";
    text += "Name=" + escapeValue(registration.name.empty() ? registration.bundleIdentifier : registration.name) + "\n";
    text += "Exec=" + desktopExecArgument(registration.executable.string()) + "\n";
    const auto applicationId = applicationIdForBundleIdentifier(registration.bundleIdentifier);
    text += "Icon=" + applicationId + "\n";
    text += "Terminal=false\n";
    text += "StartupWMClass=" + applicationId + "\n";
    text += "X-Oskel-BundleIdentifier=" + registration.bundleIdentifier + "\n";
    return text;
}

// Entries written before the application id mapping were named after the
// bundle identifier itself; they go when the instance is registered again or
// forgotten, so no instance is listed twice.
static void removeEntriesNamedByIdentifier(const std::string& bundleIdentifier)
{
    if (applicationIdForBundleIdentifier(bundleIdentifier) == bundleIdentifier)
        return;
    std::error_code ignored;
    auto folder = applicationSupportDirectory();
    std::filesystem::remove(folder / "applications" / (bundleIdentifier + ".desktop"), ignored);
    std::filesystem::remove(folder / "icons" / "hicolor" / "512x512" / "apps" / (bundleIdentifier + ".png"), ignored);
}

void registerBundle(const BundleRegistration& registration)
{
    // The identifier becomes two file names; one of another form (read from a
    // library someone edited) could name a file anywhere.
    if (!isInstanceBundleIdentifier(registration.bundleIdentifier))
        throw FileError("\u201C" + registration.bundleIdentifier
            + "\u201D is not an instance bundle identifier, so no menu entry was written for it.");
    auto entry = desktopEntryPath(registration.bundleIdentifier);
    auto icon = desktopIconPath(registration.bundleIdentifier);
    std::error_code ignored;
    std::filesystem::create_directories(entry.parent_path(), ignored);
    removeRegistrationLeftovers(registration.bundleIdentifier);
    if (registration.iconPNG) {
        std::filesystem::create_directories(icon.parent_path(), ignored);
        writeFileIfChanged(icon, *registration.iconPNG);
    }
    writeFileIfChanged(entry, desktopEntryText(registration));
    removeEntriesNamedByIdentifier(registration.bundleIdentifier);
}

void removeRegistrationLeftovers(const std::string& bundleIdentifier)
{
    if (!isInstanceBundleIdentifier(bundleIdentifier))
        return;
    // Entries are written while the library's lock is held, so a temporary
    // file of this entry is what a killed registration left.
    removeStaleTemporaryFiles(desktopEntryPath(bundleIdentifier));
    removeStaleTemporaryFiles(desktopIconPath(bundleIdentifier));
}

void unregisterBundle(const std::string& bundleIdentifier)
{
    if (!isInstanceBundleIdentifier(bundleIdentifier))
        return;
    std::error_code ignored;
    removeRegistrationLeftovers(bundleIdentifier);
    std::filesystem::remove(desktopEntryPath(bundleIdentifier), ignored);
    std::filesystem::remove(desktopIconPath(bundleIdentifier), ignored);
    removeEntriesNamedByIdentifier(bundleIdentifier);
}

} // namespace oskel::platform
