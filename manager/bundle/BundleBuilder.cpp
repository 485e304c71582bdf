#include "BundleBuilder.hpp"

#include "BundleLocation.hpp"
#include "BundleNames.hpp"
#include "InstanceBundle.hpp"
#include "LauncherScript.hpp"
#include "LinuxLauncherScript.hpp"
#include "RoutableSchemes.hpp"
#include "common/AtomicFile.hpp"
#include "manager/catalogue/BuildError.hpp"
#include "manager/icons/IcnsFile.hpp"
#include "manager/icons/IconDrawing.hpp"
#include "manager/inspection/DesktopAppInspector.hpp"
#include "platform/AppRegistration.hpp"
#include "platform/SharedContainer.hpp"
#include "platform/Url.hpp"

#include "platform/Appearance.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace oskel {

namespace fs = std::filesystem;

namespace {

    void removeFileRaising(const fs::path& path)
    {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            raiseFileError("removed", path, errno);
    }

    void createFolders(const fs::path& folder)
    {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            raiseFileError("created", folder, error.value());
    }

    std::vector<std::string> sortedKeys(const PlistDictionary& dictionary)
    {
        std::vector<std::string> keys;
        for (const auto& [key, value] : dictionary)
            keys.push_back(key);
        return keys; // a std::map iterates in ascending order
    }

    // The PNG payloads of the frames of an ICNS file with the given sizes,
    // by size; a size the file lacks is left out.
    std::map<int, std::string> iconFramePngs(const fs::path& icnsFile, std::span<const int> sizes)
    {
        std::map<int, std::string> frames;
        auto bytes = readWholeFile(icnsFile);
        auto entries = bytes ? parseIcns(*bytes) : std::nullopt;
        if (!entries)
            return frames;
        for (int size : sizes)
            if (auto type = icnsTypeForSize(size))
                for (auto& entry : *entries)
                    if (entry.type == *type)
                        frames[size] = entry.data;
        return frames;
    }

    std::optional<std::string> iconFramePng(const fs::path& icnsFile, int size)
    {
        auto frames = iconFramePngs(icnsFile, std::span<const int>(&size, 1));
        if (frames.empty())
            return std::nullopt;
        return std::move(frames.begin()->second);
    }

    // What the desktop's menu says of an instance beside its name, and the
    // words its search finds it by: the original app, or the website's host.
    void describeForDesktop(const Instance& instance, platform::BundleRegistration& registration)
    {
        if (instance.kind == InstanceKind::web) {
            auto host = instance.url ? platform::urlHost(*instance.url) : std::nullopt;
            registration.comment = host ? "Web app for " + *host : "Web app";
            registration.categories = { "Network", "WebBrowser" };
            if (host)
                registration.keywords = { *host };
            return;
        }
        auto original = instance.targetName ? instance.targetName : instance.targetBundleID;
        registration.comment = original ? "Separate copy of " + *original : "Separate copy of an app";
        registration.categories = { "Utility" };
        if (original)
            registration.keywords = { *original };
    }

    // Everything the icon file is drawn from, reduced to a digest. A rebuild
    // that finds the same digest beside the icon keeps the icon: drawing and
    // encoding it is most of a build's time, and most rebuilds (a new
    // launcher, a rename of the data folder) change nothing it shows. The
    // original app counts by its bundle's, Info.plist's and resources' file
    // times: an update replaces them.
    std::string iconInputsDigest(const Instance& instance)
    {
        std::string inputs;
        auto add = [&](std::string_view part) {
            inputs += std::to_string(part.size());
            inputs += ':';
            inputs += part;
        };
        const IconSpec& icon = instance.icon;
        add(std::to_string(IconDrawing::drawingVersion));
        add(rawValue(instance.kind));
        add(instance.name);
        add(rawValue(icon.badge));
        add(icon.badgeValue);
        add(icon.colorName);
        // Base64 text never holds "-", so an absent picture cannot look like one.
        for (const auto* image : { &icon.baseImage, &icon.customImage, &icon.darkBaseImage })
            add(*image ? std::string_view((*image)->libraryText()) : std::string_view("-"));
        add(icon.customImageStyle ? rawValue(*icon.customImageStyle) : "-");
        add(icon.theme ? rawValue(*icon.theme) : "-");
        add(platform::isIconAppearanceDark() ? "dark" : "light");
        if (instance.kind == InstanceKind::app && instance.targetPath) {
            add(*instance.targetPath);
            for (const char* part : { "", "Contents/Info.plist", "Contents/Resources" }) {
                struct stat status { };
                if (::stat((fs::path(*instance.targetPath) / part).c_str(), &status) != 0) {
                    add("missing");
                    continue;
                }
                add(std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) + "/"
                    + std::to_string(status.st_size) + "/" + std::to_string(status.st_ino));
            }
        }
        // FNV-1a: the digest only has to tell this bundle's inputs apart from
        // their earlier values.
        std::uint64_t hash = 14695981039346656037ull;
        for (char c : inputs) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
        return text;
    }

} // namespace

BundleBuilder::BundleBuilder(Environment environment)
    : m_environment(std::move(environment))
{
}

fs::path BundleBuilder::stagingFolder(const Uuid& id, const fs::path& folder)
{
    return folder / (".oskel-build-" + id.uuidString());
}

fs::path BundleBuilder::build(const Instance& instance, const fs::path& folder)
{
    std::optional<fs::path> renamedFrom;
    fs::path bundle = bundleLocation(instance, folder, &renamedFrom);
    // A new bundle is written under a hidden name of its own and appears
    // under its real name only when complete, so a failed or killed build
    // never leaves a bundle behind; a build that fails after a rename puts the
    // old name back. Nothing is ever half this instance's and half new.
    bool isNew = !itemExists(bundle);
    fs::path work = isNew ? stagingFolder(instance.id, bundle.parent_path()) : bundle;
    std::optional<fs::path> webFolder;
    std::optional<std::string> largeIcon;
    if (instance.kind == InstanceKind::web && m_environment.webInstanceFolder) {
        auto shared = m_environment.webInstanceFolder(instance.id);
        if (shared && !itemExists(*shared))
            webFolder = shared;
    }
    try {
        if (isNew) {
            std::error_code ignored;
            fs::remove_all(work, ignored); // a killed build's leftover
        }
        largeIcon = writeBundle(instance, work);
        if (isNew && ::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, bundle.c_str(), RENAME_NOREPLACE) != 0)
            raiseFileError("created", bundle, errno);
    } catch (...) {
        std::error_code ignored;
        if (isNew)
            fs::remove_all(work, ignored);
        if (renamedFrom)
            ::renameat2(AT_FDCWD, bundle.c_str(), AT_FDCWD, renamedFrom->c_str(), RENAME_NOREPLACE);
        if (webFolder)
            fs::remove_all(*webFolder, ignored);
        throw;
    }

    // The identifier becomes the desktop entry's file name; one that Oskel
    // did not derive (a hand-edited library) never names a file.
    if (m_environment.registerWithDesktop && isInstanceBundleIdentifier(instance.bundleIdentifier)) {
        // The menu entry is a convenience: a bundle that was written counts
        // as built even when the desktop cannot be told about it.
        try {
            auto launcher = bundle / "Contents" / "MacOS" / bundleNames::launcher;
            platform::BundleRegistration registration { instance.bundleIdentifier, instance.name, launcher, largeIcon };
            // The theme's smaller sizes come from the same icon file.
            static constexpr int smallerSizes[] = { 16, 32, 64, 128, 256 };
            registration.smallerIconPNGs
                = iconFramePngs(bundle / "Contents" / "Resources" / bundleNames::icon, smallerSizes);
            describeForDesktop(instance, registration);
            platform::registerBundle(registration);
        } catch (const std::exception&) {
        }
    }
    return bundle;
}

std::optional<std::string> BundleBuilder::writeBundle(const Instance& instance, const fs::path& bundle)
{
    // The original must be there before anything is written into the bundle.
    // A link left where the app was, whose app is gone, is a missing original
    // too: the link itself is followed.
    std::optional<fs::path> original;
    if (instance.kind == InstanceKind::app) {
        struct stat target { };
        if (!instance.targetPath || ::stat(instance.targetPath->c_str(), &target) != 0)
            throw BuildError::targetMissing(instance.targetName.value_or(instance.targetBundleID.value_or("?")));
        original = fs::path(*instance.targetPath);
    }
    // A desktop app is started by its entry's command line, read now: an
    // entry that no longer runs anything is as missing as a deleted one.
    const bool desktopTarget = targetsDesktopEntry(instance);
    std::vector<std::string> execWords;
    if (desktopTarget) {
        auto bytes = readWholeFile(*original);
        auto entry = bytes ? DesktopEntryFile::parse(*bytes) : std::nullopt;
        try {
            if (entry)
                execWords = DesktopAppInspector::execWords(*entry);
        } catch (const InspectionError&) {
        }
        if (execWords.empty())
            throw BuildError::targetMissing(instance.targetName.value_or(instance.targetBundleID.value_or("?")));
    }

    auto contents = bundle / "Contents";
    auto resources = contents / "Resources";
    createFolders(contents / "MacOS");
    createFolders(resources);
    // Builds run under the library's lock: temporary files here are what a
    // killed build left.
    for (const auto& written : { contents / "Info.plist", contents / "PkgInfo", resources / bundleNames::icon,
             resources / bundleNames::overrides, resources / bundleNames::stamp,
             contents / "MacOS" / bundleNames::launcher })
        removeStaleTemporaryFiles(written);

    // A mirror may have left a link to the original's icon here; writing
    // through it would overwrite the original app's file.
    auto iconPath = resources / bundleNames::icon;
    struct stat status { };
    if (::lstat(iconPath.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        removeFileRaising(iconPath);

    auto iconInputsPath = resources / bundleNames::iconInputs;
    auto digest = iconInputsDigest(instance);
    bool iconIsCurrent
        = ::lstat(iconPath.c_str(), &status) == 0 && S_ISREG(status.st_mode) && readWholeFile(iconInputsPath) == digest;
    // The 512-pixel frame serves as the menu icon and, for a web instance
    // (which has no base), as its "icon.png": the same renderer with the same
    // input draws the same picture, so it is the icon file's frame, kept from
    // the encoding, or read from the kept file.
    std::optional<std::string> largeIcon;
    if (!iconIsCurrent) {
        largeIcon = iconDrawing().writeIcon(instance, iconPath);
        // Written after the icon: a build cut short in between draws again.
        writeFileAtomically(iconInputsPath, digest);
    } else
        largeIcon = iconFramePng(iconPath, 512);

    // Made once; the bundle's Info.plist, its overrides and a web instance's
    // own copy all come from it.
    auto config = makeInstanceConfig(instance);
    InstanceBundle::writeInfoPlistAndPkgInfo(InstanceBundle::infoPlist(config, original), bundle);
    auto overrides = InstanceBundle::overridesPlist(config);
    InstanceBundle::writePropertyList(overrides, resources / bundleNames::overrides);

    std::string script;
    if (instance.kind == InstanceKind::app && instance.launchMode == LaunchMode::identity && original
        && !desktopTarget) {
        InstanceBundle::buildMirror(bundle, *original, bundleNames::launcher);
        writeFileIfChanged(resources / bundleNames::stamp, InstanceBundle::mirrorStamp(*original));
        script = appLauncherScript(instance, sortedKeys(overrides));
    } else {
        InstanceBundle::removeMirror(bundle);
        std::error_code ignored;
        fs::remove(resources / bundleNames::stamp, ignored);
        if (instance.kind == InstanceKind::web) {
            writeWebInstanceFiles(instance, config, largeIcon);
            script = webLauncherScript(instance, m_environment.runnerURL);
        } else if (desktopTarget) {
            // The desktop tells apart copies of either mode by the PID file
            // alone, so both record when they are frontmost.
            auto watcher = routableSchemes(*original).empty() ? RouteWatcher::absent : RouteWatcher::present;
            script = linuxLauncherScript(instance, execWords, watcher);
        } else
            script = appLauncherScript(instance, sortedKeys(overrides));
    }

    auto launcher = contents / "MacOS" / bundleNames::launcher;
    std::error_code ignored;
    fs::remove(contents / "MacOS" / "OskelWeb", ignored); // an older layout's file
    // A launcher that is already this script, executable, stays; anything
    // else there (a link among them) is replaced.
    bool launcherIsCurrent = ::lstat(launcher.c_str(), &status) == 0 && S_ISREG(status.st_mode)
        && (status.st_mode & 07777) == 0755 && fileHolds(launcher, script);
    if (!launcherIsCurrent) {
        removeFileRaising(launcher);
        writeFileAtomically(launcher, script);
        if (::chmod(launcher.c_str(), 0755) != 0)
            raiseFileError("made executable", launcher, errno);
    }

    ::utimensat(AT_FDCWD, bundle.c_str(), nullptr, 0);
    return largeIcon;
}

void BundleBuilder::writeWebInstanceFiles(const Instance& instance) const
{
    writeWebInstanceFiles(instance, makeInstanceConfig(instance), {});
}

void BundleBuilder::writeWebInstanceFiles(
    const Instance& instance, const InstanceConfig& config, const std::optional<std::string>& iconPNG) const
{
    auto folder = m_environment.webInstanceFolder ? m_environment.webInstanceFolder(instance.id) : std::nullopt;
    if (!folder)
        throw BuildError::noSharedContainer();
    createFolders(*folder);
    removeStaleTemporaryFiles(*folder / "config.plist");
    removeStaleTemporaryFiles(*folder / "icon.png");
    writeFileIfChanged(
        *folder / "config.plist", serializePropertyList(PlistValue(encodeInstanceConfig(config)), PlistFormat::binary));
    auto png = iconPNG ? iconPNG : iconDrawing().renderPng(512, instance);
    if (png)
        writeFileIfChanged(*folder / "icon.png", *png);
}

void BundleBuilder::removeWebInstanceFolder(const Uuid& id) const
{
    auto folder = m_environment.webInstanceFolder ? m_environment.webInstanceFolder(id) : std::nullopt;
    if (!folder)
        return;
    std::error_code ignored;
    fs::remove_all(*folder, ignored);
}

void BundleBuilder::removeInstanceTraces(const Instance& instance)
{
    if (instance.kind == InstanceKind::web)
        removeWebInstanceFolder(instance.id);
    if (m_environment.registerWithDesktop && isInstanceBundleIdentifier(instance.bundleIdentifier))
        platform::unregisterBundle(instance.bundleIdentifier);
}

void BundleBuilder::removeRegistrationLeftovers()
{
    if (m_environment.registerWithDesktop)
        platform::removeAllRegistrationLeftovers();
}

void BundleBuilder::removeUnfinishedBuilds(const Instance& instance, const fs::path& folder)
{
    if (m_environment.registerWithDesktop)
        platform::removeRegistrationLeftovers(instance.bundleIdentifier);
    // The hidden name carries the instance's id, so it is this build's own.
    auto staging = stagingFolder(instance.id, folder);
    struct stat status { };
    if (::lstat(staging.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    }
}

} // namespace oskel
