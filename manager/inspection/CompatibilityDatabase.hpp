#pragma once

#include "common/Enums.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// What automatic inspection cannot learn about an app, per bundle identifier:
// the family it really belongs to, a short note for the user, and for apps
// that cannot keep accounts apart the address of their website. Shipped as
// the resource "Compatibility.json" and read once per run.
class CompatibilityDatabase {
public:
    struct Entry {
        std::vector<std::string> bundleIDs;
        // Overrides detection when present.
        std::optional<AppFamily> family;
        // Advisory text by language code; "en" and "ar" are the ones read.
        std::map<std::string, std::string> note;
        // A website to offer as a web instance instead.
        std::optional<std::string> web;

        bool operator==(const Entry&) const = default;
    };

    // An empty database: every lookup finds nothing.
    CompatibilityDatabase() = default;

    // Decodes a "Compatibility.json" document. A document that is not valid
    // (no integer "version", no "apps" array, an entry of the wrong shape or
    // with an unknown family) gives an empty database: the program works
    // without one, so a broken file must not take anything else down.
    static CompatibilityDatabase fromJson(std::string_view bytes);

    // The database of a "Compatibility.json" file (the one among the program's
    // resources); empty when there is none or it cannot be read.
    static CompatibilityDatabase fromFile(const std::optional<std::filesystem::path>& path);

    // Exact, case-sensitive lookup.
    std::optional<Entry> entry(std::string_view bundleID) const;

    // The note for the user's first preferred language: Arabic when that
    // language begins with "ar", else English; English when the wanted
    // language has no text; nothing without either.
    static std::optional<std::string> localizedNote(const Entry& entry);
    static std::optional<std::string> localizedNote(
        const Entry& entry, const std::vector<std::string>& preferredLanguages);

    // The note for an app: its entry's; for a sandboxed desktop app without
    // one (a Flatpak or Snap), that its copies start but share one sandbox.
    std::optional<std::string> noteFor(
        std::string_view bundleID, AppFamily family, const std::vector<std::string>& preferredLanguages) const;

    const std::map<std::string, Entry, std::less<>>& byBundleID() const { return m_byBundleID; }
    bool empty() const { return m_byBundleID.empty(); }

private:
    std::map<std::string, Entry, std::less<>> m_byBundleID;
};

} // namespace oskel
