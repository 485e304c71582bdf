#pragma once

#include "common/AtomicFile.hpp"
#include "common/InstanceConfig.hpp"
#include "common/PropertyList.hpp"
#include "manager/bundle/BundleNames.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oskel {

// Raised when the identity-mode mirror cannot be made: a link or the folder
// that should hold it cannot be created. what() names the item and the cause.
class MirrorError : public FileError {
public:
    using FileError::FileError;
};

// What lies inside an instance bundle besides the launcher and the icon: the
// Info.plist and overrides list, PkgInfo, and the mirror of the original app
// that identity mode runs through. The launcher's `sync_mirror` repeats the
// mirror work at run time, so the name lists here and in the launcher must
// agree.
namespace InstanceBundle {

    // Items of the original's Contents folder that are never mirrored: the
    // instance has its own Info.plist, executable folder and resources, and the
    // rest would make the system treat the instance as the original (signature,
    // extensions, login items).
    inline constexpr std::array<std::string_view, 9> mirrorExcludedNames = {
        "Info.plist",
        "MacOS",
        "Resources",
        "_CodeSignature",
        "CodeResources",
        "PkgInfo",
        "PlugIns",
        "Extensions",
        "Library",
    };

    // Items of the original's Resources folder that are never mirrored: the
    // instance's icon is its own, and a localized Info.plist table would bring
    // back the original's name.
    inline constexpr std::array<std::string_view, 2> resourcesNeverMirrored = {
        bundleNames::icon,
        "InfoPlist.loctable",
    };

    // Inside .lproj folders, the localized Info.plist strings would rename the
    // instance after the original.
    inline constexpr std::string_view localizedInfoPlistStrings = "InfoPlist.strings";

    // Keys removed from a copied original Info.plist, so that the instance does
    // not claim the original's documents, URL schemes, services, extensions or
    // updater.
    inline constexpr std::array<std::string_view, 19> infoPlistRemovedKeys = {
        "CFBundleIconName",
        "CFBundleIcons",
        "CFBundleIconFiles",
        "CFBundleDocumentTypes",
        "CFBundleURLTypes",
        "UTExportedTypeDeclarations",
        "UTImportedTypeDeclarations",
        "NSServices",
        "LSHasLocalizedDisplayName",
        "SUFeedURL",
        "SUPublicEDKey",
        "SUPublicDSAKeyFile",
        "SUScheduledCheckInterval",
        "KSProductID",
        "KSUpdateURL",
        "KSChannelID",
        "NSExtension",
        "SMPrivilegedExecutables",
        "SMAuthorizedClients",
    };

    // The keys the launcher writes over the original's Info.plist in identity
    // mode, also stored as "Contents/Resources/OskelOverrides.plist".
    PlistDictionary overridesPlist(const InstanceConfig& config);

    // The bundle's Info.plist from the original's dictionary (empty when there
    // is no original or it cannot be read). Identity mode over a non-empty
    // original keeps the original's keys; everything else gets a fresh
    // dictionary.
    PlistDictionary infoPlistFromOriginal(const InstanceConfig& config, const PlistDictionary& original);

    // The same, reading "Contents/Info.plist" of the original app (XML or
    // binary). Never fails: an unreadable original counts as empty.
    PlistDictionary infoPlist(const InstanceConfig& config, const std::optional<std::filesystem::path>& targetApp);

    // Serialises as XML and replaces the file atomically. Raises
    // PropertyListError or FileError.
    void writePropertyList(const PlistDictionary& dictionary, const std::filesystem::path& path);

    // Creates "Contents", writes "Contents/Info.plist" and the eight bytes
    // "APPL????" to "Contents/PkgInfo". Raises FileError or PropertyListError.
    void writeInfoPlistAndPkgInfo(const PlistDictionary& dictionary, const std::filesystem::path& bundle);

    // Links every item of the original's Contents, MacOS and Resources folders
    // (and of its .lproj folders, one level) into the bundle, except the
    // excluded names, and removes links that are stale or point elsewhere.
    // Real files and folders in the bundle are never touched. Raises
    // MirrorError when a link or its folder cannot be created.
    void buildMirror(const std::filesystem::path& bundle, const std::filesystem::path& targetApp,
        std::string_view launcherName = bundleNames::launcher);

    // Removes every mirror link and the .lproj folders left empty by that.
    // Real files are kept; errors are ignored.
    void removeMirror(const std::filesystem::path& bundle);

    // "<original path>|<whole seconds of its Info.plist's modification time>",
    // nothing after the bar when the time cannot be read. The launcher
    // compares it with the stamp file to tell when the original has changed.
    std::string mirrorStamp(const std::filesystem::path& targetApp);

} // namespace InstanceBundle

} // namespace oskel
