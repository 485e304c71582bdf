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

static std::filesystem::path iconFolder(int size)
{
    auto side = std::to_string(size);
    return applicationSupportDirectory() / "icons" / "hicolor" / (side + "x" + side) / "apps";
}

std::filesystem::path desktopIconPath(const std::string& bundleIdentifier, int size)
{
    return iconFolder(size) / (applicationIdForBundleIdentifier(bundleIdentifier) + ".png");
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
    if (!registration.comment.empty())
        text += "Comment=" + escapeValue(registration.comment) + "\n";
    text += "Exec=" + desktopExecArgument(registration.executable.string()) + "\n";
    const auto applicationId = applicationIdForBundleIdentifier(registration.bundleIdentifier);
    text += "Icon=" + applicationId + "\n";
    text += "Terminal=false\n";
    text += "StartupNotify=true\n";
    text += "StartupWMClass=" + applicationId + "\n";
    auto list = [&](const char* key, const std::vector<std::string>& items) {
        std::string value;
        for (const auto& item : items) {
            // A list item cannot hold its separator or a line end.
            if (item.empty() || item.find_first_of(";\n\r") != std::string::npos)
                continue;
            value += escapeValue(item) + ";";
        }
        if (!value.empty())
            text += std::string(key) + "=" + value + "\n";
    };
    list("Categories", registration.categories);
    list("Keywords", registration.keywords);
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
    if (registration.iconPNG) {
        std::filesystem::create_directories(icon.parent_path(), ignored);
        writeFileIfChanged(icon, *registration.iconPNG);
    }
    for (int size : desktopIconSizes) {
        auto found = registration.smallerIconPNGs.find(size);
        auto path = desktopIconPath(registration.bundleIdentifier, size);
        if (size == 512)
            continue;
        if (found == registration.smallerIconPNGs.end()) {
            // An icon of an earlier build at this size would no longer match.
            std::filesystem::remove(path, ignored);
            continue;
        }
        std::filesystem::create_directories(path.parent_path(), ignored);
        writeFileIfChanged(path, found->second);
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
    for (int size : desktopIconSizes)
        removeStaleTemporaryFiles(desktopIconPath(bundleIdentifier, size));
}

void unregisterBundle(const std::string& bundleIdentifier)
{
    if (!isInstanceBundleIdentifier(bundleIdentifier))
        return;
    std::error_code ignored;
    removeRegistrationLeftovers(bundleIdentifier);
    std::filesystem::remove(desktopEntryPath(bundleIdentifier), ignored);
    for (int size : desktopIconSizes)
        std::filesystem::remove(desktopIconPath(bundleIdentifier, size), ignored);
    removeEntriesNamedByIdentifier(bundleIdentifier);
}

// The instance bundle identifier a file name stem stands for: its
// application id, or the identifier itself (the naming before the mapping).
static std::optional<std::string> instanceIdentifierNamedBy(const std::string& stem)
{
    constexpr std::string_view prefix = "com.norvane.oskel.p.";
    if (!stem.starts_with(prefix))
        return std::nullopt;
    auto rest = stem.substr(prefix.size());
    std::string candidate = rest.size() == 33 && rest.front() == 'x' ? std::string(prefix) + rest.substr(1) : stem;
    if (!isInstanceBundleIdentifier(candidate))
        return std::nullopt;
    if (candidate != stem && applicationIdForBundleIdentifier(candidate) != stem)
        return std::nullopt;
    return candidate;
}

// Calls `visit` with every item of the folders registrations write to, and
// the extension of their files there.
template <typename Visit> static void visitRegistrationFolders(Visit visit)
{
    auto each = [&](const std::filesystem::path& folder, std::string_view extension) {
        std::error_code error;
        for (std::filesystem::directory_iterator item(folder, error), end; !error && item != end; item.increment(error))
            visit(*item, extension);
    };
    each(applicationSupportDirectory() / "applications", ".desktop");
    for (int size : desktopIconSizes)
        each(iconFolder(size), ".png");
}

void removeAllRegistrationLeftovers()
{
    visitRegistrationFolders([](const std::filesystem::directory_entry& item, std::string_view extension) {
        // writeFileAtomically's temporary file for "<name>" is
        // ".<name>.XXXXXX"; only those of an instance's entry or icon go.
        auto name = item.path().filename().string();
        constexpr std::size_t suffix = 7;
        if (name.size() <= 1 + extension.size() + suffix || name.front() != '.' || name[name.size() - suffix] != '.')
            return;
        auto file = name.substr(1, name.size() - 1 - suffix);
        if (!file.ends_with(extension) || !instanceIdentifierNamedBy(file.substr(0, file.size() - extension.size())))
            return;
        std::error_code ignored;
        if (item.is_regular_file(ignored) && !item.is_symlink(ignored))
            std::filesystem::remove(item.path(), ignored);
    });
}

int removeRegistrationsExcept(const std::set<std::string>& kept)
{
    // Registrations are found by their file names: an instance's application
    // id (or, from before the id mapping, its bundle identifier) maps back to
    // exactly one bundle identifier of the instance form, and only names
    // that do are ever removed.
    std::set<std::string> orphans;
    visitRegistrationFolders([&](const std::filesystem::directory_entry& item, std::string_view extension) {
        auto name = item.path().filename().string();
        if (name.size() <= extension.size() || !name.ends_with(extension))
            return;
        auto identifier = instanceIdentifierNamedBy(name.substr(0, name.size() - extension.size()));
        if (identifier && !kept.contains(*identifier))
            orphans.insert(*identifier);
    });
    for (const auto& identifier : orphans)
        unregisterBundle(identifier);
    return static_cast<int>(orphans.size());
}

} // namespace oskel::platform
