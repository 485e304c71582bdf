#include "FileUserDefaults.hpp"

#include "common/AtomicFile.hpp"
#include "platform/Paths.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace oskel::platform {

std::optional<std::string> UserDefaults::data(const std::string& key) const
{
    auto stored = value(key);
    if (stored && stored->data())
        return stored->data()->bytes;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const
{
    auto stored = value(key);
    if (stored && stored->string())
        return *stored->string();
    return std::nullopt;
}

bool UserDefaults::boolean(const std::string& key) const
{
    auto stored = value(key);
    if (!stored)
        return false;
    if (stored->boolean())
        return *stored->boolean();
    if (stored->integer())
        return *stored->integer() != 0;
    return false;
}

std::unique_ptr<UserDefaults> userDefaults(const std::string& domain)
{
    return std::make_unique<FileUserDefaults>(configurationDirectory() / "oskel" / (domain + ".plist"));
}

FileUserDefaults::FileUserDefaults(std::filesystem::path file)
    : m_file(std::move(file))
{
}

std::optional<PlistValue> FileUserDefaults::value(const std::string& key) const
{
    auto root = readPropertyListFile(m_file);
    if (!root || !root->dictionary())
        return std::nullopt;
    auto found = root->dictionary()->find(key);
    if (found == root->dictionary()->end())
        return std::nullopt;
    return found->second;
}

void FileUserDefaults::setValue(const std::string& key, const PlistValue& value) { change(key, &value); }

void FileUserDefaults::removeValue(const std::string& key) { change(key, nullptr); }

namespace {

    // Holds an exclusive flock for the lifetime of the object.
    class FileLock {
    public:
        explicit FileLock(const std::filesystem::path& path)
        {
            m_descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (m_descriptor < 0)
                throw FileError(
                    "The settings couldn\u2019t be saved: " + std::string(std::strerror(errno)) + ".", errno);
            while (::flock(m_descriptor, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    int errorNumber = errno;
                    ::close(m_descriptor);
                    throw FileError(
                        "The settings couldn\u2019t be saved: " + std::string(std::strerror(errorNumber)) + ".",
                        errorNumber);
                }
            }
        }
        ~FileLock() { ::close(m_descriptor); }
        FileLock(const FileLock&) = delete;
        FileLock& operator=(const FileLock&) = delete;

    private:
        int m_descriptor = -1;
    };

} // namespace

void FileUserDefaults::change(const std::string& key, const PlistValue* value)
{
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    FileLock lock(m_file.string() + ".lock");

    PlistDictionary entries;
    if (auto bytes = readWholeFile(m_file)) {
        auto root = parsePropertyList(*bytes);
        if (root && root->dictionary())
            entries = std::move(*root->dictionary());
        else if (!bytes->empty()) {
            auto aside = m_file;
            aside += ".unreadable";
            std::filesystem::rename(m_file, aside, ignored);
        }
    }
    if (value)
        entries.insert_or_assign(key, *value);
    else if (entries.erase(key) == 0)
        return;
    writePropertyListFile(PlistValue(std::move(entries)), m_file, PlistFormat::xml);
}

} // namespace oskel::platform
