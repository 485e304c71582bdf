#include "Library.hpp"

#include "common/JsonDocument.hpp"
#include "common/JsonWriter.hpp"
#include "common/Text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <span>

namespace oskel {

namespace {

    using Value = JsonDocument::Value;
    using Type = JsonDocument::Type;

    // Writes the library form directly into one buffer: keys of each object
    // in code-point order, two-space indentation, " : " between key and
    // value. Images go through as the text they were read as.
    class Writer {
    public:
        explicit Writer(std::size_t reserve) { m_out.reserve(reserve); }

        void open(char bracket)
        {
            m_out.push_back(bracket);
            ++m_depth;
            m_first = true;
        }
        void close(char bracket)
        {
            --m_depth;
            if (m_first) {
                // Nothing was written inside: "{}" or "[]".
                m_out.push_back(bracket);
                m_first = false;
                return;
            }
            newline();
            m_out.push_back(bracket);
        }
        // Starts an element of an array.
        void item()
        {
            if (!m_first)
                m_out.push_back(',');
            m_first = false;
            newline();
        }
        // Starts a member of an object.
        void key(std::string_view name)
        {
            item();
            appendJsonString(m_out, name);
            m_out += " : ";
        }
        void text(std::string_view value) { appendJsonString(m_out, value); }
        void text(std::string_view name, std::string_view value)
        {
            key(name);
            text(value);
        }
        void optionalText(std::string_view name, const std::optional<std::string>& value)
        {
            if (value)
                text(name, *value);
        }
        void optionalBytes(std::string_view name, const std::optional<LazyBytes>& value)
        {
            if (!value)
                return;
            key(name);
            m_out.push_back('"');
            m_out += value->libraryText();
            m_out.push_back('"');
        }
        void number(std::string_view name, double value)
        {
            key(name);
            appendJsonNumber(m_out, value);
        }
        void integer(std::string_view name, std::int64_t value)
        {
            key(name);
            m_out += std::to_string(value);
        }
        void textList(std::string_view name, const std::vector<std::string>& list)
        {
            key(name);
            open('[');
            for (const auto& value : list) {
                item();
                text(value);
            }
            close(']');
        }

        std::string take() { return std::move(m_out); }

    private:
        void newline()
        {
            m_out.push_back('\n');
            m_out.append(static_cast<std::size_t>(m_depth) * 2, ' ');
        }

        std::string m_out;
        int m_depth = 0;
        bool m_first = true;
    };

    void writeIcon(Writer& out, const IconSpec& icon)
    {
        out.key("icon");
        out.open('{');
        out.text("badge", rawValue(icon.badge));
        out.text("badgeValue", icon.badgeValue);
        out.optionalBytes("baseImage", icon.baseImage);
        out.text("colorName", icon.colorName);
        out.optionalBytes("customImage", icon.customImage);
        if (icon.customImageStyle)
            out.text("customImageStyle", rawValue(*icon.customImageStyle));
        out.optionalBytes("darkBaseImage", icon.darkBaseImage);
        if (icon.theme)
            out.text("theme", rawValue(*icon.theme));
        out.close('}');
    }

    void writeInstance(Writer& out, const Instance& instance)
    {
        out.item();
        out.open('{');
        out.text("appearance", rawValue(instance.appearance));
        out.textList("arguments", instance.arguments);
        if (instance.bundleBookmark)
            out.text("bundleBookmark", base64Encode(*instance.bundleBookmark));
        out.text("bundleIdentifier", instance.bundleIdentifier);
        out.optionalText("bundlePath", instance.bundlePath);
        out.number("createdAt", instance.createdAt.secondsSinceReferenceDate);
        out.optionalText("dataPath", instance.dataPath);
        out.key("environment");
        out.open('{');
        // A std::map iterates in byte order, which for UTF-8 is code-point order.
        for (const auto& [key, value] : instance.environment)
            out.text(key, value);
        out.close('}');
        out.text("family", rawValue(instance.family));
        out.textList("homeLinks", instance.homeLinks);
        writeIcon(out, instance.icon);
        out.text("id", instance.id.uuidString());
        out.text("kind", rawValue(instance.kind));
        out.optionalText("language", instance.language);
        out.text("launchMode", rawValue(instance.launchMode));
        out.text("name", instance.name);
        out.text("strategy", rawValue(instance.strategy));
        out.integer("stubVersion", instance.stubVersion);
        out.optionalText("targetBundleID", instance.targetBundleID);
        out.optionalText("targetName", instance.targetName);
        out.optionalText("targetPath", instance.targetPath);
        out.optionalText("url", instance.url);
        out.key("workspaceIDs");
        out.open('[');
        for (const auto& id : instance.workspaceIDs) {
            out.item();
            out.text(id.uuidString());
        }
        out.close(']');
        out.close('}');
    }

    // Where a record sits in the document, put into words only for a failure.
    struct Place {
        const Place* parent = nullptr;
        const char* name = "library";
        std::size_t index = std::string::npos;

        std::string text() const
        {
            std::string result = parent ? parent->text() + "." : std::string();
            result += name;
            if (index != std::string::npos)
                result += "[" + std::to_string(index) + "]";
            return result;
        }
    };

    // The keys each kind of record has, in one list per kind.
    constexpr std::string_view instanceKeys[]
        = { "id", "kind", "family", "name", "bundleIdentifier", "targetBundleID", "targetPath", "targetName", "url",
              "arguments", "environment", "dataPath", "strategy", "launchMode", "appearance", "language", "homeLinks",
              "icon", "workspaceIDs", "stubVersion", "createdAt", "bundlePath", "bundleBookmark" };
    constexpr std::string_view iconKeys[] = { "badge", "badgeValue", "colorName", "baseImage", "customImage",
        "customImageStyle", "theme", "darkBaseImage" };
    constexpr std::string_view workspaceKeys[] = { "id", "name", "symbol" };
    constexpr std::string_view libraryKeys[] = { "instances", "workspaces" };

    // Reads one record's fields, naming the record in every failure. The
    // record's members are sorted into the known keys once (the last of a
    // repeated key wins; unknown keys are ignored).
    class Reader {
    public:
        template <std::size_t N>
        Reader(const JsonDocument& document, const Value& object, const Place& place, const std::string_view (&keys)[N])
            : m_document(document)
            , m_keys(keys, N)
            , m_place(place)
        {
            static_assert(N <= maximumKeys);
            if (object.type != Type::object)
                fail("is not an object");
            for (std::size_t i = 0; i < object.count; ++i) {
                const auto& member = document.member(object, i);
                std::string unescaped;
                std::string_view key = member.key;
                if (member.keyEscaped) {
                    unescaped = JsonDocument::keyText(member);
                    key = unescaped;
                }
                if (auto index = indexOf(key); index < m_keys.size())
                    m_slots[index] = &document.value(member);
            }
        }

        [[noreturn]] void fail(const std::string& what) const
        {
            throw LibraryDecodeError(m_place.text() + ": " + what + ".");
        }

        const Value& required(std::string_view key) const
        {
            auto value = optional(key);
            if (!value)
                fail("the key \u201C" + std::string(key) + "\u201D is missing");
            return *value;
        }

        const Value* optional(std::string_view key) const
        {
            const Value* found = m_slots[indexOf(key)];
            return found == nullptr || found->type == Type::null ? nullptr : found;
        }

        std::string text(const Value& value, std::string_view key) const
        {
            if (value.type != Type::string)
                fail("\u201C" + std::string(key) + "\u201D is not a text");
            return JsonDocument::text(value);
        }

        std::string text(std::string_view key) const { return text(required(key), key); }

        std::optional<std::string> optionalText(std::string_view key) const
        {
            auto value = optional(key);
            return value ? std::optional(text(*value, key)) : std::nullopt;
        }

        std::optional<LazyBytes> optionalBytes(std::string_view key) const
        {
            auto value = optional(key);
            if (!value)
                return std::nullopt;
            if (value->type != Type::string)
                fail("\u201C" + std::string(key) + "\u201D is not a text");
            // The common case: the text this program wrote, kept as it is.
            if (auto kept = LazyBytes::fromLibraryText(value->raw))
                return kept;
            auto decoded = base64Decode(JsonDocument::text(*value));
            if (!decoded)
                fail("\u201C" + std::string(key) + "\u201D is not Base64 data");
            return LazyBytes(std::move(*decoded));
        }

        Uuid uuid(const Value& value, std::string_view key) const
        {
            std::optional<Uuid> parsed;
            if (value.type == Type::string && !value.flag)
                parsed = Uuid::fromString(value.raw);
            else
                parsed = Uuid::fromString(text(value, key));
            if (!parsed)
                fail("\u201C" + std::string(key) + "\u201D is not a UUID");
            return *parsed;
        }

        template <typename E> E enumeration(const Value& value, std::string_view key) const
        {
            auto raw = text(value, key);
            auto parsed = enumFromRaw<E>(raw);
            if (!parsed)
                fail("\u201C" + raw + "\u201D is not a valid value for \u201C" + std::string(key) + "\u201D");
            return *parsed;
        }

        template <typename E> E enumeration(std::string_view key) const { return enumeration<E>(required(key), key); }

        template <typename E> std::optional<E> optionalEnumeration(std::string_view key) const
        {
            auto value = optional(key);
            return value ? std::optional(enumeration<E>(*value, key)) : std::nullopt;
        }

        const Value& list(std::string_view key) const
        {
            const Value& value = required(key);
            if (value.type != Type::array)
                fail("\u201C" + std::string(key) + "\u201D is not a list");
            return value;
        }

        std::vector<std::string> textList(std::string_view key) const
        {
            const Value& value = list(key);
            std::vector<std::string> texts;
            texts.reserve(value.count);
            for (std::size_t i = 0; i < value.count; ++i)
                texts.push_back(text(m_document.element(value, i), key));
            return texts;
        }

        double number(std::string_view key) const
        {
            const Value& value = required(key);
            if (value.type != Type::number)
                fail("\u201C" + std::string(key) + "\u201D is not a number");
            return toDouble(value);
        }

        std::int64_t integer(std::string_view key) const
        {
            const Value& value = required(key);
            if (value.type != Type::number)
                fail("\u201C" + std::string(key) + "\u201D is not an integer");
            if (value.flag) {
                std::int64_t result = 0;
                auto [end, error] = std::from_chars(value.raw.data(), value.raw.data() + value.raw.size(), result);
                if (error == std::errc() && end == value.raw.data() + value.raw.size())
                    return result;
            }
            // A whole number written with a fraction ("9.0") is still an integer.
            double number = toDouble(value);
            if (std::trunc(number) == number && std::abs(number) < 9.2e18)
                return static_cast<std::int64_t>(number);
            fail("\u201C" + std::string(key) + "\u201D is not an integer");
        }

        const JsonDocument& document() const { return m_document; }
        const Place& place() const { return m_place; }

    private:
        static constexpr std::size_t maximumKeys = 24;

        std::size_t indexOf(std::string_view key) const
        {
            for (std::size_t i = 0; i < m_keys.size(); ++i)
                if (m_keys[i] == key)
                    return i;
            return m_keys.size();
        }

        static double toDouble(const Value& value)
        {
            double result = 0;
            auto [end, error] = std::from_chars(value.raw.data(), value.raw.data() + value.raw.size(), result);
            // Out of range: as large as a double goes, with the number's sign.
            if (error == std::errc::result_out_of_range)
                result = value.raw.front() == '-' ? -HUGE_VAL : HUGE_VAL;
            return result;
        }

        const JsonDocument& m_document;
        std::span<const std::string_view> m_keys;
        std::array<const Value*, maximumKeys> m_slots {};
        const Place& m_place;
    };

    IconSpec decodeIcon(const Reader& parent)
    {
        Place place { &parent.place(), "icon" };
        Reader reader(parent.document(), parent.required("icon"), place, iconKeys);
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

    Instance decodeInstance(const JsonDocument& document, const Value& value, const Place& place)
    {
        Reader reader(document, value, place, instanceKeys);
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
        const Value& environment = reader.required("environment");
        if (environment.type != Type::object)
            reader.fail("\u201Cenvironment\u201D is not a map");
        for (std::size_t i = 0; i < environment.count; ++i) {
            const auto& member = document.member(environment, i);
            // A repeated key keeps its last value, as everywhere in the file.
            instance.environment[JsonDocument::keyText(member)] = reader.text(document.value(member), "environment");
        }
        instance.dataPath = reader.optionalText("dataPath");
        instance.strategy = reader.enumeration<SeparationStrategy>("strategy");
        instance.launchMode = reader.enumeration<LaunchMode>("launchMode");
        instance.appearance = reader.enumeration<AppearanceOverride>("appearance");
        instance.language = reader.optionalText("language");
        instance.homeLinks = reader.textList("homeLinks");
        instance.icon = decodeIcon(reader);
        const Value& workspaceIDs = reader.list("workspaceIDs");
        for (std::size_t i = 0; i < workspaceIDs.count; ++i)
            instance.workspaceIDs.push_back(reader.uuid(document.element(workspaceIDs, i), "workspaceIDs"));
        instance.stubVersion = reader.integer("stubVersion");
        instance.createdAt = Date { reader.number("createdAt") };
        instance.bundlePath = reader.optionalText("bundlePath");
        if (auto bookmark = reader.optionalBytes("bundleBookmark"))
            instance.bundleBookmark = bookmark->bytes();
        return instance;
    }

    Workspace decodeWorkspace(const JsonDocument& document, const Value& value, const Place& place)
    {
        Reader reader(document, value, place, workspaceKeys);
        Workspace workspace;
        workspace.id = reader.uuid(reader.required("id"), "id");
        workspace.name = reader.text("name");
        workspace.symbol = reader.text("symbol");
        return workspace;
    }

    // Room for everything but the pictures, which are counted exactly.
    std::size_t expectedSize(const Library& library)
    {
        std::size_t size = 64 + library.workspaces.size() * 160;
        auto bytes = [](const std::optional<LazyBytes>& value) {
            return value ? value->size() / 3 * 4 + value->size() / 40 + 8 : 0;
        };
        for (const auto& instance : library.instances)
            size += 2048 + bytes(instance.icon.baseImage) + bytes(instance.icon.customImage)
                + bytes(instance.icon.darkBaseImage);
        return size;
    }

} // namespace

std::string encodeLibrary(const Library& library)
{
    Writer out(expectedSize(library));
    out.open('{');
    out.key("instances");
    out.open('[');
    for (const auto& instance : library.instances)
        writeInstance(out, instance);
    out.close(']');
    out.key("workspaces");
    out.open('[');
    for (const auto& workspace : library.workspaces) {
        out.item();
        out.open('{');
        out.text("id", workspace.id.uuidString());
        out.text("name", workspace.name);
        out.text("symbol", workspace.symbol);
        out.close('}');
    }
    out.close(']');
    out.close('}');
    return out.take();
}

Library decodeLibrary(std::string_view bytes)
{
    std::optional<JsonDocument> parsed;
    try {
        parsed.emplace(bytes);
    } catch (const JsonSyntaxError& error) {
        throw LibraryDecodeError(std::string("The library is not valid JSON: ") + error.what() + ".");
    }
    const JsonDocument& document = *parsed;
    Place topPlace;
    Reader top(document, document.root(), topPlace, libraryKeys);
    const Value& instances = top.list("instances");
    const Value& workspaces = top.list("workspaces");
    Library library;
    library.instances.reserve(instances.count);
    for (std::size_t i = 0; i < instances.count; ++i)
        library.instances.push_back(
            decodeInstance(document, document.element(instances, i), Place { nullptr, "instances", i }));
    for (std::size_t i = 0; i < workspaces.count; ++i)
        library.workspaces.push_back(
            decodeWorkspace(document, document.element(workspaces, i), Place { nullptr, "workspaces", i }));
    return library;
}

} // namespace oskel
