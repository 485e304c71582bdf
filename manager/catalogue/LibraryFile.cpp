#include "LibraryFile.hpp"

#include "common/AtomicFile.hpp"
#include "platform/Paths.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace oskel {

std::filesystem::path libraryFilePath() { return platform::applicationSupportDirectory() / "Oskel" / "Library.json"; }

std::filesystem::path libraryURL()
{
    auto path = libraryFilePath();
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    return path;
}

std::filesystem::path LibraryFile::lockPath() const
{
    auto path = m_path;
    path += ".lock";
    return path;
}

std::filesystem::path LibraryFile::journalPath() const
{
    auto path = m_path;
    path += ".journal";
    return path;
}

std::optional<LibraryFile::Version> LibraryFile::versionOf(const std::filesystem::path& file)
{
    struct stat status { };
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return Version { status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec,
        status.st_ctim.tv_sec, status.st_ctim.tv_nsec };
}

Library LibraryFile::read(bool forChange, Keep keep)
{
    m_loadProblem.reset();
    auto target = finalLinkTarget(m_path);
    auto version = versionOf(target);
    if (version && version == m_knownVersion) {
        if (!forChange)
            return m_known;
        // The change writes the library back, and write() keeps what it
        // wrote: the copy is handed over instead of copied.
        m_knownVersion.reset();
        return std::move(m_known);
    }
    m_knownVersion.reset();
    bool exists = itemExists(target);
    auto bytes = readFileBytes(target);
    if (!bytes) {
        if (exists)
            m_loadProblem = "The library file cannot be read: " + std::string(std::strerror(errno)) + ".";
        return {};
    }
    try {
        // The pictures stay views into the bytes read.
        auto held = std::make_shared<const FileBytes>(std::move(*bytes));
        Library library = decodeLibrary(held->view(), held);
        if (!forChange && keep != Keep::nothing) {
            m_known = library;
            // Taken before the read: a replacement in between makes the next
            // read decode again rather than trust an old copy.
            m_knownVersion = version;
        }
        return library;
    } catch (const LibraryDecodeError& error) {
        m_loadProblem = error.what();
        return {};
    }
}

Library LibraryFile::load(Keep keep)
{
    m_keep = keep;
    return read(false, keep);
}

FileLock LibraryFile::lock() const
{
    // The folder is made again when it is missing (removed while Oskel ran),
    // as for every computation of the library's place; a failure shows in
    // the lock or the write.
    std::error_code ignored;
    std::filesystem::create_directories(m_path.parent_path(), ignored);
    return FileLock(lockPath(), "The library couldn\u2019t be saved");
}

Library LibraryFile::readForChange()
{
    Library library = read(true, Keep::nothing);
    if (m_loadProblem) {
        // Kept where the content is: behind a link, the file it names.
        m_keptAside = keepFileAside(finalLinkTarget(m_path), "unreadable");
    }
    return library;
}

void LibraryFile::write(const Library& library)
{
    auto target = finalLinkTarget(m_path);
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);
    // Under the lock no other save is under way, so every temporary file of
    // the library is a leftover of a save that was killed.
    removeStaleTemporaryFiles(target);
    removeStaleTemporaryFiles(journalPath());
    m_knownVersion.reset();
    m_known = {};
    writeLibraryFile(target, library);
    if (m_keep == Keep::forChanges && (m_knownVersion = versionOf(target)))
        m_known = library;
}

void LibraryFile::save(const Library& library)
{
    auto held = lock();
    readForChange();
    write(library);
}

} // namespace oskel
