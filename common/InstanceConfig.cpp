/*
 * Converts an instance configuration record to and from a property-list dictionary, and reads it
 * out of a bundle's Info.plist. One field list, visitFields, drives both directions. The encoder
 * writes each field under its key, and the decoder looks each key up and converts it back;
 * decoding yields nothing as soon as one field fails. Enumerations travel as their case-name text,
 * identifiers as UUID strings, and absent optional texts as missing keys. readConfig passes the
 * stored record through binary serialisation and back before decoding it, and a separate helper
 * checks bundle identifiers for one fixed shape.
 */
#include "InstanceConfig.hpp"

#include <type_traits>

namespace oskel {

namespace {

    // The record's keys beside its fields, once, for the encoder and the
    // decoder alike: a new field is one line here. Stops at the first field
    // the visitor refuses.
    template <typename Config, typename Visitor> bool visitFields(Config& config, Visitor&& field)
    {
        // Because && short-circuits, this order is also the order in which fields are checked.
        // Every Encoder overload returns true, so encoding always visits all fields.
        return field("id", config.id) && field("name", config.name)
            && field("bundleIdentifier", config.bundleIdentifier) && field("stubVersion", config.stubVersion)
            && field("targetBundleID", config.targetBundleID) && field("targetPath", config.targetPath)
            && field("strategy", config.strategy) && field("launchMode", config.launchMode)
            && field("dataPath", config.dataPath) && field("arguments", config.arguments)
            && field("environment", config.environment) && field("appearance", config.appearance)
            && field("language", config.language) && field("homeLinks", config.homeLinks) && field("url", config.url);
    }

    // Writes into the caller's dictionary through the reference. Each overload chooses the
    // property-list form of one C++ field type.
    struct Encoder {
        PlistDictionary& dictionary;

        bool operator()(const char* key, const Uuid& value) const { return put(key, value.uuidString()); }
        bool operator()(const char* key, const std::string& value) const { return put(key, value); }
        bool operator()(const char* key, std::int64_t value) const { return put(key, value); }
        // An absent optional field has no key at all.
        bool operator()(const char* key, const std::optional<std::string>& value) const
        {
            return !value || put(key, *value);
        }
        bool operator()(const char* key, const std::vector<std::string>& value) const
        {
            // The array is built from the vector's range, one string per element, in order.
            return put(key, PlistArray(value.begin(), value.end()));
        }
        bool operator()(const char* key, const std::map<std::string, std::string>& value) const
        {
            PlistDictionary items;
            for (const auto& [name, text] : value)
                items[name] = text;
            return put(key, std::move(items));
        }
        // Any enumeration is stored as its case name, for example LaunchMode::identity as
        // "identity".
        template <typename E>
        requires std::is_enum_v<E>
        bool operator()(const char* key, E value) const { return put(key, std::string(rawValue(value))); }

        // Assigning by key replaces any earlier value stored under the same key.
        bool put(const char* key, PlistValue value) const
        {
            dictionary[key] = std::move(value);
            return true;
        }
    };

    // Required fields must be there with their type; optional ones may be
    // missing but not of another type.
    struct Decoder {
        const PlistDictionary& dictionary;

        // Gives a pointer into the dictionary, or null when the key is missing. Callers treat null
        // as a missing field.
        const PlistValue* find(const char* key) const
        {
            auto found = dictionary.find(key);
            return found == dictionary.end() ? nullptr : &found->second;
        }

        // The text is read first, so a missing or non-string key fails. A string that doesn't
        // parse as a UUID also fails and leaves out unchanged.
        bool operator()(const char* key, Uuid& out) const
        {
            std::string text;
            if (!(*this)(key, text))
                return false;
            auto id = Uuid::fromString(text);
            if (id)
                out = *id;
            return id.has_value();
        }
        bool operator()(const char* key, std::string& out) const
        {
            auto value = find(key);
            if (!value || !value->string())
                return false;
            out = *value->string();
            return true;
        }
        bool operator()(const char* key, std::int64_t& out) const
        {
            auto value = find(key);
            if (!value || !value->integer())
                return false;
            out = *value->integer();
            return true;
        }
        // A missing key succeeds and leaves out as it was, which is nothing in a fresh record. A
        // present key of another type rejects the record.
        bool operator()(const char* key, std::optional<std::string>& out) const
        {
            auto value = find(key);
            if (!value)
                return true;
            if (!value->string())
                return false;
            out = *value->string();
            return true;
        }
        // The key is required even when its array is empty. One non-string element fails the whole
        // field. Items are appended, so out must start empty, as it does in decodeInstanceConfig.
        bool operator()(const char* key, std::vector<std::string>& out) const
        {
            auto value = find(key);
            if (!value || !value->array())
                return false;
            for (const auto& item : *value->array()) {
                if (!item.string())
                    return false;
                out.push_back(*item.string());
            }
            return true;
        }
        // Every value of the nested dictionary must be a string. A value of any other type rejects
        // the record.
        bool operator()(const char* key, std::map<std::string, std::string>& out) const
        {
            auto value = find(key);
            if (!value || !value->dictionary())
                return false;
            for (const auto& [name, item] : *value->dictionary()) {
                if (!item.string())
                    return false;
                out[name] = *item.string();
            }
            return true;
        }
        // Matching is exact: "Direct" fails, while "direct" gives LaunchMode::direct.
        template <typename E>
        requires std::is_enum_v<E>
        bool operator()(const char* key, E& out) const
        {
            std::string text;
            if (!(*this)(key, text))
                return false;
            auto parsed = enumFromRaw<E>(text);
            if (parsed)
                out = *parsed;
            return parsed.has_value();
        }
    };

} // namespace

PlistDictionary encodeInstanceConfig(const InstanceConfig& config)
{
    PlistDictionary dictionary;
    // The visit's result is ignored because the encoder never refuses a field.
    visitFields(config, Encoder { dictionary });
    return dictionary;
}

std::optional<InstanceConfig> decodeInstanceConfig(const PlistValue& value)
{
    // A root that is not a dictionary, such as an array, cannot be a record.
    auto dictionary = value.dictionary();
    if (!dictionary)
        return std::nullopt;
    // A fresh record is needed so that the vector and map fields fill up from empty.
    InstanceConfig config;
    if (!visitFields(config, Decoder { *dictionary }))
        return std::nullopt;
    return config;
}

bool isInstanceBundleIdentifier(std::string_view text)
{
    constexpr std::string_view prefix = "com.norvane.oskel.p.";
    // The prefix has 20 characters, so a valid identifier is exactly 52 long. Upper-case hex
    // digits are rejected.
    if (text.size() != prefix.size() + 32 || !text.starts_with(prefix))
        return false;
    for (char character : text.substr(prefix.size()))
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f')))
            return false;
    return true;
}

std::optional<InstanceConfig> readConfig(const std::filesystem::path& bundle)
{
    // Gives nothing unless the file yields a property list whose root is a dictionary.
    auto root = readPropertyListFile(bundle / "Contents" / "Info.plist");
    if (!root || !root->dictionary())
        return std::nullopt;
    auto found = root->dictionary()->find(std::string(instanceConfigKey));
    if (found == root->dictionary()->end())
        return std::nullopt;
    // The record is decoded from its own binary serialisation, exactly as the
    // web runtime decodes "config.plist", so both readers apply one rule.
    try {
        // A PropertyListError from either step is caught below and also gives nothing.
        auto bytes = serializePropertyList(found->second, PlistFormat::binary);
        auto reparsed = parsePropertyList(bytes);
        if (!reparsed)
            return std::nullopt;
        return decodeInstanceConfig(*reparsed);
    } catch (const PropertyListError&) {
        return std::nullopt;
    }
}

} // namespace oskel
