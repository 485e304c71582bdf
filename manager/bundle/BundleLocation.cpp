/*
 * Derives a bundle's file name from the instance's name and chooses where its bundle lives.
 * bundleFileName cleans the name and cuts it to fit; bundleLocation either keeps an owned bundle,
 * renames it in place to follow the name, or finds the first free numbered name. Only a rename
 * touches the disk, and the old path is handed back so a failed build can undo it.
 */
#include "BundleLocation.hpp"

#include "common/AtomicFile.hpp"
#include "common/InstanceConfig.hpp"
#include "common/Text.hpp"
#include "manager/catalogue/BundleOwnership.hpp"
#include "platform/TextSegmentation.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace oskel {

namespace {

    // Most file systems allow 255 bytes in a name; keep room for " NNNN.app".
    constexpr std::size_t maximumNameBytes = 240;
    constexpr std::size_t maximumNameCharacters = 120;

} // namespace

std::string bundleFileName(std::string_view name)
{
    std::string clean = cleanDisplayName(name);
    for (auto& character : clean)
        if (character == '/' || character == ':' || character == '\\' || character == '\0')
            character = '-';
    clean = trimWhitespaceAndNewlines(clean);
    if (clean.empty())
        return "Instance";
    // Cut after 120 characters as a reader counts them, and before the byte
    // limit, always between two characters.
    std::string cut;
    // The byte check stops before a character that would pass 240 bytes: with 4-byte characters,
    // 60 fit exactly and the 61st would make 244.
    for (const auto& character : platform::userCharacters(clean, maximumNameCharacters)) {
        if (cut.size() + character.size() > maximumNameBytes)
            break;
        cut += character;
    }
    return cut;
}

std::filesystem::path bundleLocation(
    const Instance& instance, const std::filesystem::path& folder, std::optional<std::filesystem::path>* renamedFrom)
{
    std::string fileName = bundleFileName(instance.name);
    auto candidate = folder / (fileName + ".app");
    if (instance.bundlePath && !instance.bundlePath->empty() && holdsOwnBundle(*instance.bundlePath, instance)) {
        std::filesystem::path existing(*instance.bundlePath);
        if (existing.lexically_normal() == candidate.lexically_normal())
            return existing;
        // A taken new name, here or beside the existing bundle, leaves the bundle under its old
        // name instead of numbering it.
        if (itemExists(candidate))
            return existing;
        auto renamed = existing.lexically_normal().parent_path() / (fileName + ".app");
        if (itemExists(renamed))
            return existing;
        // RENAME_NOREPLACE: whatever appeared at the new name meanwhile stays.
        if (::renameat2(AT_FDCWD, existing.c_str(), AT_FDCWD, renamed.c_str(), RENAME_NOREPLACE) != 0) {
            int errorNumber = errno;
            throw FileError("\u201C" + existing.filename().string() + "\u201D couldn\u2019t be renamed to \u201C"
                    + renamed.filename().string() + "\u201D: " + std::strerror(errorNumber) + ".",
                errorNumber);
        }
        if (renamedFrom)
            *renamedFrom = existing;
        return renamed;
    }
    // For a name "Mail", if "Mail.app" belongs to something else, the next tries are "Mail 2.app",
    // then "Mail 3.app". A taken name that holds this instance's own bundle is reused.
    for (int number = 2; itemExists(candidate); ++number) {
        if (holdsOwnBundle(candidate, instance))
            return candidate;
        candidate = folder / (fileName + " " + std::to_string(number) + ".app");
    }
    return candidate;
}

} // namespace oskel
