#include "AtomicFile.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace oskel {

bool itemExists(const std::filesystem::path& path)
{
    struct stat status { };
    return ::lstat(path.c_str(), &status) == 0;
}

namespace {

    // Reads a file to its end into a buffer sized for the file as it is now
    // and one byte more, to see the end in the same pass; a file that grows
    // meanwhile, or reports no size (/proc), is read to its end all the same.
    // `grow(capacity, filled)` makes room for `capacity` bytes, keeping the
    // `filled` ones read so far, and returns where the buffer now starts.
    // Every failure leaves errno saying why, for the caller's message: close()
    // may change it, so it is put back afterwards.
    template <typename Grow> bool readToEnd(const std::filesystem::path& path, std::size_t& filled, Grow grow)
    {
        int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        auto fail = [descriptor](int errorNumber) {
            ::close(descriptor);
            errno = errorNumber;
            return false;
        };
        struct stat status { };
        if (::fstat(descriptor, &status) != 0)
            return fail(errno);
        if (S_ISDIR(status.st_mode))
            return fail(EISDIR);
        filled = 0;
        std::size_t capacity
            = std::max<std::size_t>(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 1, 4096);
        char* data = grow(capacity, filled);
        for (;;) {
            if (filled == capacity)
                data = grow(capacity *= 2, filled);
            ssize_t count = ::read(descriptor, data + filled, capacity - filled);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return fail(errno);
            }
            if (count == 0)
                break;
            filled += static_cast<std::size_t>(count);
        }
        ::close(descriptor);
        return true;
    }

} // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& path)
{
    std::string content;
    std::size_t filled = 0;
    auto grow = [&content](std::size_t capacity, std::size_t) {
        content.resize(capacity);
        return content.data();
    };
    if (!readToEnd(path, filled, grow))
        return std::nullopt;
    content.resize(filled);
    return content;
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : m_data(std::move(other.m_data))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept
{
    m_data = std::move(other.m_data);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    return *this;
}

void FileBytes::reserve(std::size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    // new char[] leaves the bytes as they are: the read is the first to
    // write them.
    std::unique_ptr<char[]> data(new char[capacity]);
    if (m_size > 0)
        std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = capacity;
}

std::optional<FileBytes> readFileBytes(const std::filesystem::path& path)
{
    FileBytes bytes;
    std::size_t filled = 0;
    auto grow = [&bytes](std::size_t capacity, std::size_t kept) {
        bytes.m_size = kept;
        bytes.reserve(capacity);
        return bytes.m_data.get();
    };
    if (!readToEnd(path, filled, grow))
        return std::nullopt;
    bytes.m_size = filled;
    return bytes;
}

void raiseFileError(const char* what, const std::filesystem::path& path, int errorNumber)
{
    throw FileError("\u201C" + path.filename().string() + "\u201D couldn\u2019t be " + what + ": "
            + std::strerror(errorNumber) + ".",
        errorNumber);
}

static std::string couldNotSave(const std::filesystem::path& path, int errorNumber)
{
    return "The file \u201C" + path.filename().string() + "\u201D couldn\u2019t be saved: " + std::strerror(errorNumber)
        + ".";
}

bool fileHolds(const std::filesystem::path& path, std::string_view bytes)
{
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor >= 0) {
        struct stat status { };
        bool same = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
            && static_cast<std::size_t>(status.st_size) == bytes.size();
        std::string existing(same ? bytes.size() : 0, '\0');
        std::size_t filled = 0;
        while (same && filled < existing.size()) {
            ssize_t count = ::read(descriptor, existing.data() + filled, existing.size() - filled);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                same = false;
            else
                filled += static_cast<std::size_t>(count);
        }
        ::close(descriptor);
        return same && existing == bytes;
    }
    return false;
}

bool writeFileIfChanged(const std::filesystem::path& path, std::string_view bytes)
{
    if (fileHolds(path, bytes))
        return false;
    writeFileAtomically(path, bytes);
    return true;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    writeFileAtomically(path, std::span<const std::string_view>(&bytes, 1));
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces)
{
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    // Built by appending: GCC 12 at -O3 misreads `"." + std::string&&` as an
    // overlapping copy and raises a false -Wrestrict.
    std::string temporaryName = ".";
    temporaryName += path.filename().string();
    temporaryName += ".XXXXXX";
    std::string pattern = (folder / temporaryName).string();
    int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        // Taken before the message is built, which may allocate.
        int errorNumber = errno;
        throw FileError(couldNotSave(path, errorNumber), errorNumber);
    }

    auto fail = [&](int errorNumber) {
        ::close(descriptor);
        ::unlink(pattern.c_str());
        throw FileError(couldNotSave(path, errorNumber), errorNumber);
    };

    // mkstemp creates 0600; keep the replaced file's mode, else the usual 0644.
    mode_t mode = 0644;
    struct stat existing { };
    if (::stat(path.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;
    else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(descriptor, mode) != 0)
        fail(errno);

    // As many pieces per call as the system takes; a short write resumes
    // inside the piece it stopped in.
    std::vector<iovec> vectors;
    constexpr std::size_t maximumVectors = IOV_MAX;
    vectors.reserve(std::min(pieces.size(), maximumVectors));
    std::size_t next = 0; // the first piece not yet in `vectors`
    std::size_t done = 0; // the vectors written whole
    auto refill = [&] {
        vectors.erase(vectors.begin(), vectors.begin() + static_cast<std::ptrdiff_t>(done));
        done = 0;
        for (; next < pieces.size() && vectors.size() < maximumVectors; ++next)
            if (!pieces[next].empty())
                vectors.push_back({ const_cast<char*>(pieces[next].data()), pieces[next].size() });
    };
    for (refill(); !vectors.empty(); refill()) {
        ssize_t written = ::writev(descriptor, vectors.data(), static_cast<int>(vectors.size()));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (written == 0)
            fail(EIO); // no progress: nothing to wait for
        auto left = static_cast<std::size_t>(written);
        while (done < vectors.size() && left >= vectors[done].iov_len)
            left -= vectors[done++].iov_len;
        if (left > 0) {
            vectors[done].iov_base = static_cast<char*>(vectors[done].iov_base) + left;
            vectors[done].iov_len -= left;
        }
    }
    if (::fsync(descriptor) != 0)
        fail(errno);
    if (::close(descriptor) != 0) {
        int errorNumber = errno;
        ::unlink(pattern.c_str());
        throw FileError(couldNotSave(path, errorNumber), errorNumber);
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        int errorNumber = errno;
        ::unlink(pattern.c_str());
        throw FileError(couldNotSave(path, errorNumber), errorNumber);
    }
}

} // namespace oskel

namespace oskel {

void removeStaleTemporaryFiles(const std::filesystem::path& path)
{
    std::string prefix = "." + path.filename().string() + ".";
    std::error_code error;
    std::filesystem::directory_iterator entries(path.parent_path().empty() ? "." : path.parent_path(), error);
    if (error)
        return;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        // mkostemp's six characters, nothing more: other dot files that merely
        // begin like this one are not ours.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
}

std::filesystem::path finalLinkTarget(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    // The same bound as the kernel's, so a loop of links ends.
    for (int step = 0; step < 40; ++step) {
        struct stat status { };
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::error_code error;
        auto target = std::filesystem::read_symlink(current, error);
        if (error)
            return current;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

static std::string timestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    ::localtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &parts);
    return buffer;
}

std::filesystem::path keepFileAside(const std::filesystem::path& path, const std::string& label)
{
    std::string base = path.filename().string() + "." + label + "-" + timestamp();
    for (int number = 1;; ++number) {
        auto aside = path.parent_path() / (number == 1 ? base : base + "-" + std::to_string(number));
        // RENAME_NOREPLACE: a name taken by another process in the meantime
        // is never overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST) {
            int errorNumber = errno;
            throw FileError("\u201C" + path.filename().string()
                    + "\u201D couldn\u2019t be kept aside: " + std::strerror(errorNumber) + ".",
                errorNumber);
        }
    }
}

} // namespace oskel
