/*
 * Turns a Library into the pretty-printed JSON of the library file and back, and fails a bad file
 * with a LibraryDecodeError that names where the bad record sits. Writing walks the library
 * through writeInstance and writeIcon into a PrettyJsonWriter sized by expectedSize, with each
 * record's keys in byte order. Reading parses the whole text with JsonDocument first, collecting
 * the long strings that LazyBytes accepts as library text by where they start. Then a Reader per
 * object sorts its members into the known keys through a compile-time KeyTable, and
 * decodeInstance, decodeIcon and decodeWorkspace pull typed fields from it.
 */
#include "Library.hpp"

#include "common/AtomicFile.hpp"
#include "common/JsonDocument.hpp"
#include "common/JsonWriter.hpp"
#include "common/Text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

namespace oskel {

namespace {

    using Value = JsonDocument::Value;
    using Type = JsonDocument::Type;

    using Writer = PrettyJsonWriter;

    // Pictures go through as the text they were read as.
    void writeBytes(Writer& out, std::string_view name, const std::optional<LazyBytes>& value)
    {
        // An absent picture writes no key at all, which optionalBytes reads back as absent, the
        // same as a null.
        if (!value)
            return;
        out.key(name);
        // The quotes go out raw and the text between them through rawKept, unescaped, exactly as
        // libraryText gives it, so that LazyBytes::fromLibraryText can take it back on the next
        // read.
        out.raw("\"");
        out.rawKept(value->libraryText());
        out.raw("\"");
    }

    void writeIcon(Writer& out, const IconSpec& icon)
    {
        // badgeValue and colorName are always written because decodeIcon requires them; the two
        // optional enumerations are left out when unset.
        out.key("icon");
        out.open('{');
        out.text("badge", rawValue(icon.badge));
        out.text("badgeValue", icon.badgeValue);
        writeBytes(out, "baseImage", icon.baseImage);
        out.text("colorName", icon.colorName);
        writeBytes(out, "customImage", icon.customImage);
        if (icon.customImageStyle)
            out.text("customImageStyle", rawValue(*icon.customImageStyle));
        writeBytes(out, "darkBaseImage", icon.darkBaseImage);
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
        // The bookmark goes out as Base64; on reading, optionalBytes turns it back into LazyBytes
        // and decodeInstance copies out its bytes.
        if (instance.bundleBookmark)
            out.text("bundleBookmark", base64Encode(*instance.bundleBookmark));
        out.text("bundleIdentifier", instance.bundleIdentifier);
        out.optionalText("bundlePath", instance.bundlePath);
        // Seconds since the reference date, read back by number() as a double.
        out.number("createdAt", instance.createdAt.secondsSinceReferenceDate);
        out.optionalText("dataPath", instance.dataPath);
        // environment is always written, even when empty, because decodeInstance requires it to be
        // a map.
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
        // Each workspace ID is written through uuidString, and decodeInstance parses it back with
        // Uuid::fromString.
        out.textList("workspaceIDs", instance.workspaceIDs, [](const Uuid& id) { return id.uuidString(); });
        out.close('}');
    }

    // Where a record sits in the document, put into words only for a failure.
    struct Place {
        const Place* parent = nullptr;
        const char* name = "library";
        std::size_t index = std::string::npos;

        // Builds the path from the outermost place inward: an icon Place whose parent is Place {
        // nullptr, "instances", 2 } gives "instances[2].icon", and the top Place alone gives
        // "library".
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

    // No key list may be longer than this (instanceKeys has 23); the KeyTable constructor checks
    // each list against it at compile time, and the Reader's slots are sized from it.
    constexpr std::size_t maximumKeys = 24;

    // Finds a key's place in its list with one comparison in the common case:
    // every member of every record is looked up, and most of a load's time
    // went into comparing keys one after the other.
    class KeyTable {
    public:
        // Open addressing with linear probing: a slot holds the key's index plus one, so 0 marks
        // an empty slot. The static_assert keeps every table under half full, so a probe always
        // reaches an empty slot and ends.
        template <std::size_t N>
        constexpr explicit KeyTable(const std::string_view (&keys)[N])
            : m_keys(keys, N)
        {
            static_assert(N <= maximumKeys && N < buckets / 2);
            for (std::size_t i = 0; i < N; ++i) {
                std::size_t at = hash(keys[i]);
                while (m_slots[at] != 0)
                    at = (at + 1) % buckets;
                m_slots[at] = static_cast<std::uint8_t>(i + 1);
            }
        }

        std::size_t size() const { return m_keys.size(); }

        // The key's index in the list, or size() for a key not in it.
        std::size_t indexOf(std::string_view key) const
        {
            // hash reads front() and back(), which an empty key does not have, so an empty key is
            // answered as unknown before hashing.
            if (key.empty())
                return m_keys.size();
            // Probes from the key's hash and compares texts only on filled slots; reaching an
            // empty slot means the key is not in the list.
            for (std::size_t at = hash(key); m_slots[at] != 0; at = (at + 1) % buckets)
                if (m_keys[m_slots[at] - 1u] == key)
                    return m_slots[at] - 1u;
            return m_keys.size();
        }

    private:
        static constexpr std::size_t buckets = 64;
        static constexpr std::size_t hash(std::string_view key)
        {
            // Length, first, last and middle byte. For "id": 2*7 + 'i'(105)*3 + 'd'(100) +
            // 'd'(100) = 529, and 529 % 64 = 17.
            return (key.size() * 7 + static_cast<unsigned char>(key.front()) * 3
                       + static_cast<unsigned char>(key.back()) + static_cast<unsigned char>(key[key.size() / 2]))
                % buckets;
        }

        // The span points at the namespace-scope key arrays, which live as long as the program.
        std::span<const std::string_view> m_keys;
        std::array<std::uint8_t, buckets> m_slots {};
    };

    // All four tables are built at compile time, so no lookup pays for building one.
    constexpr KeyTable instanceTable(instanceKeys);
    constexpr KeyTable iconTable(iconKeys);
    constexpr KeyTable workspaceTable(workspaceKeys);
    constexpr KeyTable libraryTable(libraryKeys);

    // The parsed file, and who keeps its bytes alive for the pictures that
    // stay views into them (nobody: they are copied); the long texts already
    // kept as pictures while the document was parsed, by where they start.
    struct Source {
        // keptLongTexts is keyed by the address where a string's raw text starts in the input;
        // optionalBytes looks a value up by its raw.data(), so both must point into the same
        // parsed bytes.
        const JsonDocument& document;
        std::shared_ptr<const void> owner;
        const std::unordered_map<const char*, LazyBytes>& keptLongTexts;
    };

    // Reads one record's fields, naming the record in every failure. The
    // record's members are sorted into the known keys once (the last of a
    // repeated key wins; unknown keys are ignored).
    class Reader {
    public:
        // The Place is held by reference and must outlive the Reader. Escaped keys are unescaped
        // before the lookup, so an escaped spelling of "id" still lands on "id". Keys not in the
        // table are dropped.
        Reader(const Source& source, const Value& object, const Place& place, const KeyTable& keys)
            : m_source(source)
            , m_keys(keys)
            , m_place(place)
        {
            const JsonDocument& document = source.document;
            // fail throws, so a non-object never reaches the member loop.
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
                if (auto index = m_keys.indexOf(key); index < m_keys.size())
                    m_slots[index] = &document.value(member);
            }
        }

        [[noreturn]] void fail(const std::string& what) const
        {
            // Gives messages such as "instances[0].icon: “badge” is not a text."
            throw LibraryDecodeError(m_place.text() + ": " + what + ".");
        }

        const Value& required(std::string_view key) const
        {
            auto value = optional(key);
            if (!value)
                fail("the key \u201C" + std::string(key) + "\u201D is missing");
            return *value;
        }

        // An unknown key's index is size(), whose slot is never filled, so it yields nullptr. A
        // JSON null counts as absent, so required fails on a null as on a missing key.
        const Value* optional(std::string_view key) const
        {
            const Value* found = m_slots[m_keys.indexOf(key)];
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
            if (value->raw.size() >= JsonDocument::longString) {
                auto found = m_source.keptLongTexts.find(value->raw.data());
                if (found != m_source.keptLongTexts.end())
                    return found->second;
            } else if (auto kept = LazyBytes::fromLibraryText(value->raw, m_source.owner))
                return kept;
            // The fallback: unescape and decode Base64, failing with the key's name when that does
            // not work.
            auto decoded = base64Decode(JsonDocument::text(*value));
            if (!decoded)
                fail("\u201C" + std::string(key) + "\u201D is not Base64 data");
            return LazyBytes(std::move(*decoded));
        }

        Uuid uuid(const Value& value, std::string_view key) const
        {
            std::optional<Uuid> parsed;
            // A string whose flag is clear is parsed straight from its raw bytes. Otherwise text()
            // unescapes it first, and a value that is not a string fails there as not a text.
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
            // An unknown raw value fails with both the value and the key in the message, e.g. "“x”
            // is not a valid value for “kind”".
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
                texts.push_back(text(m_source.document.element(value, i), key));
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
            // A number with its flag set is first parsed as a whole int64; anything left over, or
            // a value out of range, falls through to the double path.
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

        const Source& source() const { return m_source; }
        const Place& place() const { return m_place; }

    private:
        static double toDouble(const Value& value)
        {
            double result = 0;
            auto [end, error] = std::from_chars(value.raw.data(), value.raw.data() + value.raw.size(), result);
            // Out of range: as large as a double goes, with the number's sign.
            if (error == std::errc::result_out_of_range)
                result = value.raw.front() == '-' ? -HUGE_VAL : HUGE_VAL;
            return result;
        }

        const Source& m_source;
        const KeyTable& m_keys;
        // One more than the keys: an unknown key's lookup lands on nothing.
        std::array<const Value*, maximumKeys + 1> m_slots {};
        const Place& m_place;
    };

    IconSpec decodeIcon(const Reader& parent)
    {
        // The icon's place hangs under the instance's place, so its failures read
        // "instances[i].icon: …". A missing icon fails at the instance itself through
        // parent.required.
        Place place { &parent.place(), "icon" };
        Reader reader(parent.source(), parent.required("icon"), place, iconTable);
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

    // Fields are read in this order and the first failure throws, so the reported error is the
    // first bad field in this order, not in the file's order.
    Instance decodeInstance(const Source& source, const Value& value, const Place& place)
    {
        const JsonDocument& document = source.document;
        Reader reader(source, value, place, instanceTable);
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
        // The bookmark is kept as plain bytes copied out of the LazyBytes, not as a view.
        if (auto bookmark = reader.optionalBytes("bundleBookmark"))
            instance.bundleBookmark = bookmark->bytes();
        return instance;
    }

    Workspace decodeWorkspace(const Source& source, const Value& value, const Place& place)
    {
        Reader reader(source, value, place, workspaceTable);
        Workspace workspace;
        workspace.id = reader.uuid(reader.required("id"), "id");
        workspace.name = reader.text("name");
        workspace.symbol = reader.text("symbol");
        return workspace;
    }

    // Room for everything but the pictures, which are counted exactly (those
    // the writer keeps out of its output only with `whole`).
    std::size_t expectedSize(const Library& library, bool whole)
    {
        // With no pictures, 2 workspaces and 3 instances give 64 + 2*160 + 3*2048 = 6528 bytes.
        std::size_t size = 64 + library.workspaces.size() * 160;
        auto bytes = [whole](const std::optional<LazyBytes>& value) -> std::size_t {
            // Base64 needs 4 bytes for every 3, plus a little for line breaks and quotes: 3000
            // bytes of picture count 1000*4 + 75 + 8 = 4083.
            std::size_t text = value ? value->size() / 3 * 4 + value->size() / 40 + 8 : 0;
            return whole || text < Writer::smallestKept ? text : 0;
        };
        for (const auto& instance : library.instances)
            size += 2048 + bytes(instance.icon.baseImage) + bytes(instance.icon.customImage)
                + bytes(instance.icon.darkBaseImage);
        return size;
    }

} // namespace

namespace {

    void encode(Writer& out, const Library& library)
    {
        // Instances come before workspaces, and the workspace keys are written in the order id,
        // name, symbol.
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
    }

} // namespace

std::string encodeLibrary(const Library& library)
{
    // Everything is counted here because take() returns one string that holds the pictures as
    // well.
    Writer out(expectedSize(library, true));
    encode(out, library);
    return out.take();
}

void writeLibraryFile(const std::filesystem::path& path, const Library& library)
{
    // Texts at least Writer::smallestKept long are not counted here, because writeFileAtomically
    // is handed the writer's separate pieces rather than one joined buffer.
    Writer out(expectedSize(library, false));
    encode(out, library);
    writeFileAtomically(path, out.pieces());
}

namespace {

    Library decode(std::string_view bytes, std::shared_ptr<const void> owner)
    {
        std::optional<JsonDocument> parsed;
        std::unordered_map<const char*, LazyBytes> keptLongTexts;
        try {
            // The callback captures owner by reference and runs during the parse, so owner must
            // not be moved into Source until after this call.
            parsed.emplace(bytes, [&](std::string_view raw) {
                if (auto kept = LazyBytes::fromLibraryText(raw, owner))
                    keptLongTexts.emplace(raw.data(), std::move(*kept));
            });
        } catch (const JsonSyntaxError& error) {
            // A syntax error becomes a LibraryDecodeError whose message carries the parser's own
            // text.
            throw LibraryDecodeError(std::string("The library is not valid JSON: ") + error.what() + ".");
        }
        const JsonDocument& document = *parsed;
        Source source { document, std::move(owner), keptLongTexts };
        Place topPlace;
        // The root must be an object holding both lists, though either may be empty. Any bad
        // record aborts the whole decode, so no partial library is ever returned.
        Reader top(source, document.root(), topPlace, libraryTable);
        const Value& instances = top.list("instances");
        const Value& workspaces = top.list("workspaces");
        Library library;
        library.instances.reserve(instances.count);
        for (std::size_t i = 0; i < instances.count; ++i)
            library.instances.push_back(
                decodeInstance(source, document.element(instances, i), Place { nullptr, "instances", i }));
        for (std::size_t i = 0; i < workspaces.count; ++i)
            library.workspaces.push_back(
                decodeWorkspace(source, document.element(workspaces, i), Place { nullptr, "workspaces", i }));
        return library;
    }

} // namespace

// Passes a null owner to every LazyBytes::fromLibraryText call made while decoding.
Library decodeLibrary(std::string_view bytes) { return decode(bytes, nullptr); }

Library decodeLibrary(std::string_view bytes, std::shared_ptr<const void> owner)
{
    return decode(bytes, std::move(owner));
}

} // namespace oskel
