#pragma once

#include "common/PropertyList.hpp"

#include <memory>
#include <optional>
#include <string>

namespace oskel::platform {

// The user defaults of one program domain ("com.norvane.oskel"): typed values
// by key that survive restarts. Every read sees the latest stored state, and a
// change touches only its own key, so two processes writing different keys
// never lose each other's writes.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<PlistValue> value(const std::string& key) const = 0;
    // Raises FileError when the change cannot be stored.
    virtual void setValue(const std::string& key, const PlistValue& value) = 0;
    virtual void removeValue(const std::string& key) = 0;

    std::optional<std::string> data(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    bool boolean(const std::string& key) const;
};

// The defaults of a domain on this host.
std::unique_ptr<UserDefaults> userDefaults(const std::string& domain);

} // namespace oskel::platform
