#include "InstanceConfig.hpp"

namespace oskel {

PlistDictionary encodeInstanceConfig(const InstanceConfig& config)
{
    PlistDictionary dictionary;
    dictionary["id"] = config.id.uuidString();
    dictionary["name"] = config.name;
    dictionary["bundleIdentifier"] = config.bundleIdentifier;
    dictionary["stubVersion"] = config.stubVersion;
    if (config.targetBundleID)
        dictionary["targetBundleID"] = *config.targetBundleID;
    if (config.targetPath)
        dictionary["targetPath"] = *config.targetPath;
    dictionary["strategy"] = std::string(rawValue(config.strategy));
    dictionary["launchMode"] = std::string(rawValue(config.launchMode));
    if (config.dataPath)
        dictionary["dataPath"] = *config.dataPath;
    PlistArray arguments(config.arguments.begin(), config.arguments.end());
    dictionary["arguments"] = std::move(arguments);
    PlistDictionary environment;
    for (const auto& [key, value] : config.environment)
        environment[key] = value;
    dictionary["environment"] = std::move(environment);
    dictionary["appearance"] = std::string(rawValue(config.appearance));
    if (config.language)
        dictionary["language"] = *config.language;
    PlistArray homeLinks(config.homeLinks.begin(), config.homeLinks.end());
    dictionary["homeLinks"] = std::move(homeLinks);
    if (config.url)
        dictionary["url"] = *config.url;
    return dictionary;
}

namespace {

    const PlistValue* find(const PlistDictionary& dictionary, const char* key)
    {
        auto found = dictionary.find(key);
        return found == dictionary.end() ? nullptr : &found->second;
    }

    bool requireText(const PlistDictionary& dictionary, const char* key, std::string& out)
    {
        auto value = find(dictionary, key);
        if (!value || !value->string())
            return false;
        out = *value->string();
        return true;
    }

    bool optionalText(const PlistDictionary& dictionary, const char* key, std::optional<std::string>& out)
    {
        auto value = find(dictionary, key);
        if (!value)
            return true;
        if (!value->string())
            return false;
        out = *value->string();
        return true;
    }

    bool requireTextList(const PlistDictionary& dictionary, const char* key, std::vector<std::string>& out)
    {
        auto value = find(dictionary, key);
        if (!value || !value->array())
            return false;
        for (const auto& item : *value->array()) {
            if (!item.string())
                return false;
            out.push_back(*item.string());
        }
        return true;
    }

    template <typename E> bool requireEnum(const PlistDictionary& dictionary, const char* key, E& out)
    {
        std::string text;
        if (!requireText(dictionary, key, text))
            return false;
        auto parsed = enumFromRaw<E>(text);
        if (!parsed)
            return false;
        out = *parsed;
        return true;
    }

} // namespace

std::optional<InstanceConfig> decodeInstanceConfig(const PlistValue& value)
{
    auto dictionary = value.dictionary();
    if (!dictionary)
        return std::nullopt;
    InstanceConfig config;
    std::string idText;
    if (!requireText(*dictionary, "id", idText))
        return std::nullopt;
    auto id = Uuid::fromString(idText);
    if (!id)
        return std::nullopt;
    config.id = *id;
    auto stubVersion = find(*dictionary, "stubVersion");
    if (!stubVersion || !stubVersion->integer())
        return std::nullopt;
    config.stubVersion = *stubVersion->integer();
    auto environment = find(*dictionary, "environment");
    if (!environment || !environment->dictionary())
        return std::nullopt;
    for (const auto& [key, item] : *environment->dictionary()) {
        if (!item.string())
            return std::nullopt;
        config.environment[key] = *item.string();
    }
    bool complete = requireText(*dictionary, "name", config.name)
        && requireText(*dictionary, "bundleIdentifier", config.bundleIdentifier)
        && optionalText(*dictionary, "targetBundleID", config.targetBundleID)
        && optionalText(*dictionary, "targetPath", config.targetPath)
        && requireEnum(*dictionary, "strategy", config.strategy)
        && requireEnum(*dictionary, "launchMode", config.launchMode)
        && optionalText(*dictionary, "dataPath", config.dataPath)
        && requireTextList(*dictionary, "arguments", config.arguments)
        && requireEnum(*dictionary, "appearance", config.appearance)
        && optionalText(*dictionary, "language", config.language)
        && requireTextList(*dictionary, "homeLinks", config.homeLinks) && optionalText(*dictionary, "url", config.url);
    if (!complete)
        return std::nullopt;
    return config;
}

bool isInstanceBundleIdentifier(std::string_view text)
{
    constexpr std::string_view prefix = "com.norvane.oskel.p.";
    if (text.size() != prefix.size() + 32 || !text.starts_with(prefix))
        return false;
    for (char character : text.substr(prefix.size()))
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f')))
            return false;
    return true;
}

std::optional<InstanceConfig> readConfig(const std::filesystem::path& bundle)
{
    auto root = readPropertyListFile(bundle / "Contents" / "Info.plist");
    if (!root || !root->dictionary())
        return std::nullopt;
    auto found = root->dictionary()->find(std::string(instanceConfigKey));
    if (found == root->dictionary()->end())
        return std::nullopt;
    // The record is decoded from its own binary serialisation, exactly as the
    // web runtime decodes "config.plist", so both readers apply one rule.
    try {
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
