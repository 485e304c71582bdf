#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace oskel {

// A file-system failure; what() is the description shown to the user, in the
// system's words ("The file “Library.json” couldn’t be saved …").
class FileError : public std::runtime_error {
public:
    FileError(const std::string& description, int errorNumber = 0)
        : std::runtime_error(description)
        , m_errorNumber(errorNumber)
    {
    }
    int errorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber;
};

// Raises FileError for a file operation that failed: "“name” couldn’t be
// <what>: <reason>.", with the error number. Pass errno straight from the
// failing call: the arguments here call nothing that could change it.
[[noreturn]] void raiseFileError(const char* what, const std::filesystem::path& path, int errorNumber);

// Whether anything (a file, folder or symbolic link, even a dangling one) is there.
bool itemExists(const std::filesystem::path& path);

// The whole content of a file, or nothing when it cannot be read; errno then
// says why (EISDIR for a folder).
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// A whole file's bytes in memory of their own. A library holding pictures is
// hundreds of megabytes, and a string would be filled with zeros before the
// read fills it again: here the read is the first to write the memory.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;

    std::string_view view() const { return { m_data.get(), m_size }; }

private:
    friend std::optional<FileBytes> readFileBytes(const std::filesystem::path& path);
    // Room for `capacity` bytes, keeping the first `m_size`.
    void reserve(std::size_t capacity);

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// readWholeFile into FileBytes.
std::optional<FileBytes> readFileBytes(const std::filesystem::path& path);

// Replaces the file with the given bytes so that readers see either the old
// or the new content, never a mix: the bytes go to a temporary file in the
// same folder, are flushed to disk, and the temporary file is renamed over the
// old one. On failure the old file is untouched and FileError is raised.
// A new file gets mode 0644 (less the umask); a replaced file keeps its mode.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same with the content given in pieces, written one after the other
// without joining them first.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces);

// Whether `path` is a regular file (not a link) that holds exactly `bytes`.
bool fileHolds(const std::filesystem::path& path, std::string_view bytes);

// writeFileAtomically, unless `path` is a regular file (not a link) that
// already holds exactly these bytes: then nothing is written, and a rebuild
// that changes nothing costs a read instead of a flush to disk per file.
// Returns whether it wrote.
bool writeFileIfChanged(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that writeFileAtomically leaves beside `path`
// when its process is killed mid-write (".<name>.XXXXXX"). Only safe while
// every writer of the file is excluded, that is under the file's lock.
void removeStaleTemporaryFiles(const std::filesystem::path& path);

// The file a path finally names: symbolic links are followed (relative ones
// against their own folder) until something that is not a link, or nothing,
// is there. Writing to the result keeps the user's links in place.
std::filesystem::path finalLinkTarget(const std::filesystem::path& path);

// Renames a file that must not be overwritten to
// "<name>.<label>-YYYYMMDD-HHMMSS" beside itself, adding "-2", "-3"… when that
// name is taken; an existing file is never replaced. Returns the new path;
// raises FileError when the rename fails.
std::filesystem::path keepFileAside(const std::filesystem::path& path, const std::string& label);

} // namespace oskel
