#pragma once

#include "Library.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace oskel {

// Application Support/Oskel/Library.json; the "Oskel" folder is created with
// its parents, and a failure to create it is left to the read or write.
std::filesystem::path libraryURL();
// The same place, without making the folder.
std::filesystem::path libraryFilePath();

// Reads and writes one library file. A file that exists but does not decode
// is never overwritten: before the first save it is renamed aside
// ("Library.json.unreadable-YYYYMMDD-HHMMSS"), so the user's catalogue can be
// recovered by hand.
class LibraryFile {
public:
    explicit LibraryFile(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    const std::filesystem::path& path() const { return m_path; }

    // The decoded library; an empty one when the file is missing, unreadable
    // or does not decode (no message, as the store expects).
    Library load();

    // Why the last load gave an empty library although a file was there.
    const std::optional<std::string>& loadProblem() const { return m_loadProblem; }

    // Where the last save kept the unreadable file, if it did.
    const std::optional<std::filesystem::path>& keptAsidePath() const { return m_keptAside; }

    // Writes atomically; raises FileError (the old file is untouched then).
    void save(const Library& library);

private:
    std::filesystem::path m_path;
    std::optional<std::string> m_loadProblem;
    std::optional<std::filesystem::path> m_keptAside;
    bool m_mustKeepAside = false;
};

} // namespace oskel
