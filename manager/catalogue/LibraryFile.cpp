#include "LibraryFile.hpp"

#include "common/AtomicFile.hpp"
#include "platform/Paths.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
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

Library LibraryFile::load()
{
    m_loadProblem.reset();
    m_mustKeepAside = false;
    struct stat status { };
    bool exists = ::lstat(m_path.c_str(), &status) == 0;
    auto bytes = readWholeFile(m_path);
    if (!bytes) {
        if (exists) {
            m_loadProblem = "The library file cannot be read: " + std::string(std::strerror(errno)) + ".";
            m_mustKeepAside = true;
        }
        return {};
    }
    try {
        return decodeLibrary(*bytes);
    } catch (const LibraryDecodeError& error) {
        m_loadProblem = error.what();
        m_mustKeepAside = true;
        return {};
    }
}

static std::string timestampSuffix()
{
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    ::localtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &parts);
    return buffer;
}

void LibraryFile::save(const Library& library)
{
    if (m_mustKeepAside) {
        struct stat status { };
        if (::lstat(m_path.c_str(), &status) == 0) {
            std::string base = m_path.filename().string() + ".unreadable-" + timestampSuffix();
            auto aside = m_path.parent_path() / base;
            for (int number = 2; ::lstat(aside.c_str(), &status) == 0; ++number)
                aside = m_path.parent_path() / (base + "-" + std::to_string(number));
            if (::rename(m_path.c_str(), aside.c_str()) != 0) {
                int errorNumber = errno;
                throw FileError("The unreadable library file couldn\u2019t be kept aside, so it was not replaced: "
                        + std::string(std::strerror(errorNumber)) + ".",
                    errorNumber);
            }
            m_keptAside = aside;
        }
        m_mustKeepAside = false;
    }
    // The folder is made again when it is missing (removed while Oskel ran),
    // as for every computation of the library's place; a failure shows in
    // the write.
    std::error_code ignored;
    std::filesystem::create_directories(m_path.parent_path(), ignored);
    writeFileAtomically(m_path, encodeLibrary(library));
}

} // namespace oskel
