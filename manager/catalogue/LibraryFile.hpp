#pragma once

#include "Library.hpp"
#include "common/FileLock.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace oskel {

// Application Support/Oskel/Library.json; the "Oskel" folder is created with
// its parents, and a failure to create it is left to the read or write.
std::filesystem::path libraryURL();
// The same place, without making the folder.
std::filesystem::path libraryFilePath();

// Reads and writes one library file, which several processes share (the
// window, the command line). Changes are read-modify-write under an advisory
// lock on "Library.json.lock" beside it: take `lock()`, `readForChange()`,
// change, `write()`. A file that exists but does not decode is never
// overwritten: it is renamed aside first ("Library.json.unreadable-YYYYMMDD-
// HHMMSS", numbered when taken), so the user's catalogue can be recovered by
// hand. A symbolic link at the library's place stays a link: writes go to the
// file it names.
class LibraryFile {
public:
    explicit LibraryFile(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path lockPath() const;
    std::filesystem::path journalPath() const;

    // What load() and write() keep: a copy of the library, so that a change
    // made through this object while the file stays as it was need not
    // decode it again (for every change, or only for the first, as a
    // command that makes one change needs), or nothing, for a reader that
    // makes no change.
    enum class Keep { forChanges, forOneChange, nothing };

    // The decoded library, read without the lock (writes replace the file
    // whole, so a reader never sees half of one); an empty one when the file
    // is missing, unreadable or does not decode. Touches nothing.
    Library load(Keep keep = Keep::forChanges);

    // Why the last read gave an empty library although a file was there.
    const std::optional<std::string>& loadProblem() const { return m_loadProblem; }

    // Where the unreadable file was kept aside, once it was.
    const std::optional<std::filesystem::path>& keptAsidePath() const { return m_keptAside; }

    // Holds the library's lock until the object goes away. Raises FileError.
    [[nodiscard]] FileLock lock() const;

    // Under the lock: the library as it is on disk now. A file that does not
    // decode is kept aside (raising FileError when it cannot be) and reads as
    // empty.
    Library readForChange();

    // Under the lock: removes temporary files of killed saves and replaces
    // the library atomically. Raises FileError (the old file is untouched then).
    void write(const Library& library);

    // lock(), then the unreadable file kept aside, then write().
    void save(const Library& library);

private:
    // What identifies one version of the file: a save always makes a new
    // file (a new inode), and a change in place moves its times.
    struct Version {
        unsigned long long device = 0, inode = 0;
        long long size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0, changedSeconds = 0, changedNanoseconds = 0;
        bool operator==(const Version&) const = default;
    };
    static std::optional<Version> versionOf(const std::filesystem::path& file);

    // A read for a change hands the kept copy over instead of copying it.
    Library read(bool forChange, Keep keep);
    std::filesystem::path m_path;
    // The library as this object last read or wrote it, so that a change on
    // a file nobody else touched meanwhile needs no second decoding.
    std::optional<Version> m_knownVersion;
    Library m_known;
    Keep m_keep = Keep::forChanges; // as the last load() asked
    std::optional<std::string> m_loadProblem;
    std::optional<std::filesystem::path> m_keptAside;
};

} // namespace oskel
