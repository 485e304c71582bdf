/*
 * Keeps user defaults as one property-list file per domain. Reads parse the file on every call,
 * with no cache; the typed getters all go through value(). Each change takes the lock, rereads the
 * file, edits one key and rewrites the whole file, so changes from other writers are not lost.
 */
#include "FileUserDefaults.hpp"

#include "common/AtomicFile.hpp"
#include "common/FileLock.hpp"
#include "platform/Paths.hpp"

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

// An integer also counts, with nonzero as true: 0 gives false and 2 gives true. A missing key or
// any other type gives false.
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

void FileUserDefaults::change(const std::string& key, const PlistValue* value)
{
    std::error_code ignored;
    // The folder must exist before the lock file can be created in it.
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    // The lock is held until this method returns, so it covers both the read and the write.
    FileLock lock(m_file.string() + ".lock", "The settings couldn\u2019t be saved");

    PlistDictionary entries;
    // A missing file starts from an empty dictionary. So does an empty file, which is not kept
    // aside.
    if (auto bytes = readWholeFile(m_file)) {
        auto root = parsePropertyList(*bytes);
        if (root && root->dictionary())
            entries = std::move(*root->dictionary());
        else if (!bytes->empty()) {
            // A name of its own each time: an earlier unreadable copy kept
            // aside is never overwritten by a later one.
            keepFileAside(m_file, "unreadable");
        }
    }
    if (value)
        entries.insert_or_assign(key, *value);
    else if (entries.erase(key) == 0)
        return;
    writePropertyListFile(PlistValue(std::move(entries)), m_file, PlistFormat::xml);
}

} // namespace oskel::platform
