#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace oskel {

// An exclusive advisory lock (flock) on a companion file, held for the
// lifetime of the object. Every process that changes a shared file takes the
// same lock first, so read-modify-write sequences of different processes never
// interleave. The lock goes away with the descriptor, also when the holder is
// killed, so a crashed writer never blocks the others.
class FileLock {
public:
    // Waits for the lock. Raises FileError whose text begins with `failure`
    // ("The library couldn’t be saved") when the lock file cannot be opened.
    FileLock(const std::filesystem::path& lockFile, const std::string& failure);
    ~FileLock();

    // The lock when nobody holds it, else nothing (without waiting).
    static std::optional<FileLock> tryLock(const std::filesystem::path& lockFile, const std::string& failure);
    FileLock(FileLock&& other) noexcept
        : m_descriptor(other.m_descriptor)
    {
        other.m_descriptor = -1;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock& operator=(FileLock&&) = delete;

private:
    FileLock() = default;
    static int open(const std::filesystem::path& lockFile, const std::string& failure);
    int m_descriptor = -1;
};

} // namespace oskel
