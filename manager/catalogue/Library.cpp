#include "Library.hpp"

#include "common/JsonWriter.hpp"
#include "common/Text.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace oskel {

using nlohmann::json;

namespace {

    json encodeIcon(const IconSpec& icon)
    {
        json object = json::object();
        object["badge"] = rawValue(icon.badge);
        object["badgeValue"] = icon.badgeValue;
        object["colorName"] = icon.colorName;
        if (icon.baseImage)
            object["baseImage"] = base64Encode(*icon.baseImage);
        if (icon.customImage)
            object["customImage"] = base64Encode(*icon.customImage);
        if (icon.customImageStyle)
            object["customImageStyle"] = rawValue(*icon.customImageStyle);
        if (icon.theme)
            object["theme"] = rawValue(*icon.theme);
        if (icon.darkBaseImage)
            object["darkBaseImage"] = base64Encode(*icon.darkBaseImage);
        return object;
    }

    json encodeInstance(const Instance& instance)
    {
        json object = json::object();
        object["id"] = instance.id.uuidString();
        object["kind"] = rawValue(instance.kind);
        object["family"] = rawValue(instance.family);
        object["name"] = instance.name;
        object["bundleIdentifier"] = instance.bundleIdentifier;
        if (instance.targetBundleID)
            object["targetBundleID"] = *instance.targetBundleID;
        if (instance.targetPath)
            object["targetPath"] = *instance.targetPath;
        if (instance.targetName)
            object["targetName"] = *instance.targetName;
        if (instance.url)
            object["url"] = *instance.url;
        object["arguments"] = instance.arguments;
        object["environment"] = json::object();
        for (const auto& [key, value] : instance.environment)
            object["environment"][key] = value;
        if (instance.dataPath)
            object["dataPath"] = *instance.dataPath;
        object["strategy"] = rawValue(instance.strategy);
        object["launchMode"] = rawValue(instance.launchMode);
        object["appearance"] = rawValue(instance.appearance);
        if (instance.language)
            object["language"] = *instance.language;
        object["homeLinks"] = instance.homeLinks;
        object["icon"] = encodeIcon(instance.icon);
        object["workspaceIDs"] = json::array();
        for (const auto& id : instance.workspaceIDs)
            object["workspaceIDs"].push_back(id.uuidString());
        object["stubVersion"] = instance.stubVersion;
        object["createdAt"] = instance.createdAt.secondsSinceReferenceDate;
        if (instance.bundlePath)
            object["bundlePath"] = *instance.bundlePath;
        if (instance.bundleBookmark)
            object["bundleBookmark"] = base64Encode(*instance.bundleBookmark);
        return object;
    }

    // Reads one record's fields, naming the record in every failure.
    class Reader {
    public:
        Reader(const json& object, std::string place)
            : m_object(object)
            , m_place(std::move(place))
        {
            if (!object.is_object())
                fail("is not an object");
        }

        [[noreturn]] void fail(const std::string& what) const { throw LibraryDecodeError(m_place + ": " + what + "."); }

        const json& required(const char* key) const
        {
            auto found = m_object.find(key);
            if (found == m_object.end() || found->is_null())
                fail(std::string("the key \u201C") + key + "\u201D is missing");
            return *found;
        }

        const json* optional(const char* key) const
        {
            auto found = m_object.find(key);
            return found == m_object.end() || found->is_null() ? nullptr : &*found;
        }

        std::string text(const json& value, const char* key) const
        {
            if (!value.is_string())
                fail(std::string("\u201C") + key + "\u201D is not a text");
            return value.get<std::string>();
        }

        std::string text(const char* key) const { return text(required(key), key); }

        std::optional<std::string> optionalText(const char* key) const
        {
            auto value = optional(key);
            return value ? std::optional(text(*value, key)) : std::nullopt;
        }

        std::string bytes(const json& value, const char* key) const
        {
            auto decoded = base64Decode(text(value, key));
            if (!decoded)
                fail(std::string("\u201C") + key + "\u201D is not Base64 data");
            return *decoded;
        }

        std::optional<std::string> optionalBytes(const char* key) const
        {
            auto value = optional(key);
            return value ? std::optional(bytes(*value, key)) : std::nullopt;
        }

        Uuid uuid(const json& value, const char* key) const
        {
            auto parsed = Uuid::fromString(text(value, key));
            if (!parsed)
                fail(std::string("\u201C") + key + "\u201D is not a UUID");
            return *parsed;
        }

        template <typename E> E enumeration(const json& value, const char* key) const
        {
            auto raw = text(value, key);
            auto parsed = enumFromRaw<E>(raw);
            if (!parsed)
                fail(std::string("\u201C") + raw + "\u201D is not a valid value for \u201C" + key + "\u201D");
            return *parsed;
        }

        template <typename E> E enumeration(const char* key) const { return enumeration<E>(required(key), key); }

        template <typename E> std::optional<E> optionalEnumeration(const char* key) const
        {
            auto value = optional(key);
            return value ? std::optional(enumeration<E>(*value, key)) : std::nullopt;
        }

        std::vector<std::string> textList(const char* key) const
        {
            const json& value = required(key);
            if (!value.is_array())
                fail(std::string("\u201C") + key + "\u201D is not a list");
            std::vector<std::string> list;
            for (const auto& item : value)
                list.push_back(text(item, key));
            return list;
        }

        double number(const char* key) const
        {
            const json& value = required(key);
            if (!value.is_number())
                fail(std::string("\u201C") + key + "\u201D is not a number");
            return value.get<double>();
        }

        std::int64_t integer(const char* key) const
        {
            const json& value = required(key);
            if (value.is_number_integer())
                return value.get<std::int64_t>();
            // A whole number written with a fraction ("9.0") is still an integer.
            if (value.is_number_float()) {
                double number = value.get<double>();
                if (std::trunc(number) == number && std::abs(number) < 9.2e18)
                    return static_cast<std::int64_t>(number);
            }
            fail(std::string("\u201C") + key + "\u201D is not an integer");
        }

        const std::string& place() const { return m_place; }

    private:
        const json& m_object;
        std::string m_place;
    };

    IconSpec decodeIcon(const json& value, const std::string& place)
    {
        Reader reader(value, place + ".icon");
        IconSpec icon;
        icon.badge = reader.enumeration<IconSpec::Badge>("badge");
        icon.badgeValue = reader.text("badgeValue");
        icon.colorName = reader.text("colorName");
        icon.baseImage = reader.optionalBytes("baseImage");
        icon.customImage = reader.optionalBytes("customImage");
        icon.customImageStyle = reader.optionalEnumeration<IconSpec::ImageStyle>("customImageStyle");
        icon.theme = reader.optionalEnumeration<IconSpec::Theme>("theme");
        icon.darkBaseImage = reader.optionalBytes("darkBaseImage");
        return icon;
    }

    Instance decodeInstance(const json& value, const std::string& place)
    {
        Reader reader(value, place);
        Instance instance;
        instance.id = reader.uuid(reader.required("id"), "id");
        instance.kind = reader.enumeration<InstanceKind>("kind");
        instance.family = reader.enumeration<AppFamily>("family");
        instance.name = reader.text("name");
        instance.bundleIdentifier = reader.text("bundleIdentifier");
        instance.targetBundleID = reader.optionalText("targetBundleID");
        instance.targetPath = reader.optionalText("targetPath");
        instance.targetName = reader.optionalText("targetName");
        instance.url = reader.optionalText("url");
        instance.arguments = reader.textList("arguments");
        const json& environment = reader.required("environment");
        if (!environment.is_object())
            reader.fail("\u201Cenvironment\u201D is not a map");
        for (auto item = environment.begin(); item != environment.end(); ++item)
            instance.environment[item.key()] = reader.text(item.value(), "environment");
        instance.dataPath = reader.optionalText("dataPath");
        instance.strategy = reader.enumeration<SeparationStrategy>("strategy");
        instance.launchMode = reader.enumeration<LaunchMode>("launchMode");
        instance.appearance = reader.enumeration<AppearanceOverride>("appearance");
        instance.language = reader.optionalText("language");
        instance.homeLinks = reader.textList("homeLinks");
        instance.icon = decodeIcon(reader.required("icon"), place);
        const json& workspaceIDs = reader.required("workspaceIDs");
        if (!workspaceIDs.is_array())
            reader.fail("\u201CworkspaceIDs\u201D is not a list");
        for (const auto& item : workspaceIDs)
            instance.workspaceIDs.push_back(reader.uuid(item, "workspaceIDs"));
        instance.stubVersion = reader.integer("stubVersion");
        instance.createdAt = Date { reader.number("createdAt") };
        instance.bundlePath = reader.optionalText("bundlePath");
        instance.bundleBookmark = reader.optionalBytes("bundleBookmark");
        return instance;
    }

    Workspace decodeWorkspace(const json& value, const std::string& place)
    {
        Reader reader(value, place);
        Workspace workspace;
        workspace.id = reader.uuid(reader.required("id"), "id");
        workspace.name = reader.text("name");
        workspace.symbol = reader.text("symbol");
        return workspace;
    }

} // namespace

std::string encodeLibrary(const Library& library)
{
    json document = json::object();
    document["instances"] = json::array();
    for (const auto& instance : library.instances)
        document["instances"].push_back(encodeInstance(instance));
    document["workspaces"] = json::array();
    for (const auto& workspace : library.workspaces)
        document["workspaces"].push_back(
            json { { "id", workspace.id.uuidString() }, { "name", workspace.name }, { "symbol", workspace.symbol } });
    return writePrettyJson(document);
}

Library decodeLibrary(std::string_view bytes)
{
    json document;
    try {
        document = json::parse(bytes.begin(), bytes.end());
    } catch (const json::exception& error) {
        throw LibraryDecodeError(std::string("The library is not valid JSON: ") + error.what());
    }
    Reader top(document, "library");
    Library library;
    for (const char* key : { "instances", "workspaces" })
        if (!top.required(key).is_array())
            top.fail(std::string("\u201C") + key + "\u201D is not a list");
    const json& instances = document["instances"];
    for (std::size_t i = 0; i < instances.size(); ++i)
        library.instances.push_back(decodeInstance(instances[i], "instances[" + std::to_string(i) + "]"));
    const json& workspaces = document["workspaces"];
    for (std::size_t i = 0; i < workspaces.size(); ++i)
        library.workspaces.push_back(decodeWorkspace(workspaces[i], "workspaces[" + std::to_string(i) + "]"));
    return library;
}

} // namespace oskel
