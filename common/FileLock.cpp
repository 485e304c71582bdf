/*
 * Opens or creates the lock file and applies an exclusive flock, either waiting for it or giving
 * up at once. The open descriptor carries the lock, so closing it in the destructor releases it.
 */
#include "FileLock.hpp"

#include "AtomicFile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace oskel {

int FileLock::open(const std::filesystem::path& lockFile, const std::string& failure)
{
    int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        // Taken before the message is built, which may allocate.
        int errorNumber = errno;
        throw FileError(failure + ": " + std::strerror(errorNumber) + ".", errorNumber);
    }
    return descriptor;
}

std::optional<FileLock> FileLock::tryLock(const std::filesystem::path& lockFile, const std::string& failure)
{
    FileLock lock;
    lock.m_descriptor = open(lockFile, failure);
    // A signal (EINTR) retries the call. Any other failure, including the lock being held
    // elsewhere, gives nothing, and the local lock's destructor closes the descriptor.
    while (::flock(lock.m_descriptor, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return std::nullopt;
    return lock;
}

FileLock::FileLock(const std::filesystem::path& lockFile, const std::string& failure)
{
    m_descriptor = open(lockFile, failure);
    // Unlike tryLock, this closes the descriptor itself before throwing, because a constructor
    // that throws never runs the destructor.
    while (::flock(m_descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int errorNumber = errno;
            ::close(m_descriptor);
            throw FileError(failure + ": " + std::strerror(errorNumber) + ".", errorNumber);
        }
    }
}

FileLock::~FileLock()
{
    // -1 marks a lock that was moved from, which must not close anything.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace oskel
