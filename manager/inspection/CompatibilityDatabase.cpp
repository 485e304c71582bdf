/*
 * Turns a compatibility JSON document into a map from bundle identifier to entry, and picks the
 * note shown for an app. fromFile reads the bytes and hands them to fromJson, which checks the
 * top-level shape and decodes each app with decodeEntry. Any failure along the way yields an empty
 * database instead of a partial one. entry looks an identifier up in the map. noteFor prefers the
 * entry's note and otherwise falls back to a built-in note for sandboxed desktop apps, and
 * localizedNote chooses between the Arabic and English texts.
 */
#include "CompatibilityDatabase.hpp"

#include "common/AtomicFile.hpp"
#include "platform/PreferredLanguages.hpp"

#include <nlohmann/json.hpp>

namespace oskel {

namespace {

    // Strict decoding: a value of the wrong type anywhere invalidates the
    // whole document. An optional key holding null counts as absent.
    std::optional<CompatibilityDatabase::Entry> decodeEntry(const nlohmann::json& object)
    {
        // An entry needs a "bundleIDs" array whose members are all strings. An empty array still
        // decodes, but fromJson then files the entry under no identifier.
        if (!object.is_object())
            return std::nullopt;
        CompatibilityDatabase::Entry entry;
        auto bundleIDs = object.find("bundleIDs");
        if (bundleIDs == object.end() || !bundleIDs->is_array())
            return std::nullopt;
        for (const auto& bundleID : *bundleIDs) {
            if (!bundleID.is_string())
                return std::nullopt;
            entry.bundleIDs.push_back(bundleID.get<std::string>());
        }
        if (auto family = object.find("family"); family != object.end() && !family->is_null()) {
            if (!family->is_string())
                return std::nullopt;
            // The text must be a raw name that enumFromRaw recognises; an unknown family rejects
            // the entry rather than leaving the family unset.
            entry.family = enumFromRaw<AppFamily>(family->get<std::string>());
            if (!entry.family)
                return std::nullopt;
        }
        if (auto note = object.find("note"); note != object.end() && !note->is_null()) {
            if (!note->is_object())
                return std::nullopt;
            // Every language key is stored as written, and a non-string text in any language
            // rejects the whole entry.
            for (const auto& [language, text] : note->items()) {
                if (!text.is_string())
                    return std::nullopt;
                entry.note[language] = text.get<std::string>();
            }
        }
        if (auto web = object.find("web"); web != object.end() && !web->is_null()) {
            if (!web->is_string())
                return std::nullopt;
            entry.web = web->get<std::string>();
        }
        return entry;
    }

} // namespace

CompatibilityDatabase CompatibilityDatabase::fromJson(std::string_view bytes)
{
    // With the callback set to nullptr and exceptions turned off, malformed text yields a
    // discarded value instead of throwing.
    auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return {};
    auto version = document.find("version");
    auto apps = document.find("apps");
    // Only the presence and integer type of "version" are checked here.
    if (version == document.end() || !version->is_number_integer() || apps == document.end() || !apps->is_array())
        return {};
    CompatibilityDatabase database;
    for (const auto& object : *apps) {
        // One bad entry returns an empty database, discarding every entry already inserted.
        auto entry = decodeEntry(object);
        if (!entry)
            return {};
        // A later entry replaces an earlier one for the identifiers they share.
        for (const auto& bundleID : entry->bundleIDs)
            database.m_byBundleID.insert_or_assign(bundleID, *entry);
    }
    return database;
}

CompatibilityDatabase CompatibilityDatabase::fromFile(const std::optional<std::filesystem::path>& path)
{
    // A missing path and an unreadable file both end in an empty database, so only readable bytes
    // reach the parser.
    auto bytes = path ? readWholeFile(*path) : std::nullopt;
    return bytes ? fromJson(*bytes) : CompatibilityDatabase {};
}

std::optional<CompatibilityDatabase::Entry> CompatibilityDatabase::entry(std::string_view bundleID) const
{
    // The map's transparent std::less<> comparator lets a string_view be looked up without
    // building a std::string.
    auto found = m_byBundleID.find(bundleID);
    if (found == m_byBundleID.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> CompatibilityDatabase::localizedNote(const Entry& entry)
{
    return localizedNote(entry, platform::preferredLanguages());
}

std::optional<std::string> CompatibilityDatabase::localizedNote(
    const Entry& entry, const std::vector<std::string>& preferredLanguages)
{
    // Only the first preferred language counts. ["ar-EG","en"] with a note holding only "en" gives
    // the English text, and ["fr"] with a note holding only "ar" gives nothing.
    bool arabic = !preferredLanguages.empty() && preferredLanguages.front().starts_with("ar");
    if (arabic) {
        if (auto text = entry.note.find("ar"); text != entry.note.end())
            return text->second;
    }
    if (auto text = entry.note.find("en"); text != entry.note.end())
        return text->second;
    return std::nullopt;
}

std::optional<std::string> CompatibilityDatabase::noteFor(
    std::string_view bundleID, AppFamily family, const std::vector<std::string>& preferredLanguages) const
{
    // An entry with an empty note (for example one that only sets family or web) falls through to
    // the sandbox check instead of suppressing it.
    if (auto found = entry(bundleID); found && !found->note.empty())
        return localizedNote(*found, preferredLanguages);
    // The built-in note applies only to sandboxed apps known by a desktop file ID.
    if (family != AppFamily::sandboxed || !bundleID.ends_with(".desktop"))
        return std::nullopt;
    static const Entry sandbox { {}, AppFamily::sandboxed,
        { { "en",
              "This app runs in a Flatpak or Snap sandbox: its copies can be started, but they all share the "
              "sandbox\u2019s one data folder, so accounts and settings are not kept apart." },
            { "ar",
                "يعمل هذا التطبيق داخل صندوق عزل Flatpak أو Snap: يمكن تشغيل نسخه، لكنها كلها تتشارك مجلد بيانات "
                "الصندوق نفسه، فلا تبقى الحسابات والإعدادات منفصلة." } },
        std::nullopt };
    return localizedNote(sandbox, preferredLanguages);
}

} // namespace oskel
