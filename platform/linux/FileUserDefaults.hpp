#pragma once

#include "platform/UserDefaults.hpp"

#include <filesystem>

namespace oskel::platform {

// User defaults kept as one XML property list per domain
// ($XDG_CONFIG_HOME/oskel/<domain>.plist). Reads parse the file afresh;
// changes take an exclusive advisory lock on a companion ".lock" file, read
// the current content, change one key and replace the file atomically. A file
// that does not parse is treated as empty when reading, but a change never
// replaces it: it is kept aside first, so nothing of it is lost silently.
class FileUserDefaults final : public UserDefaults {
public:
    explicit FileUserDefaults(std::filesystem::path file);

    std::optional<PlistValue> value(const std::string& key) const override;
    void setValue(const std::string& key, const PlistValue& value) override;
    void removeValue(const std::string& key) override;

    const std::filesystem::path& file() const { return m_file; }

private:
    void change(const std::string& key, const PlistValue* value);
    std::filesystem::path m_file;
};

} // namespace oskel::platform
