#pragma once

#include "common/Enums.hpp"
#include "common/Uuid.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// A change to instance bundles that is under way. Bundle work and the library
// write cannot be one atomic step, so the store notes each change here before
// it touches a bundle and clears the note once the library is written. A note
// that someone finds while holding the library's lock was left by a process
// that died (or failed to save) in between, and tells what to finish or undo.
struct PendingBundleChange {
    enum class Operation { create, update, remove };

    Operation operation = Operation::update;
    Uuid id;
    std::string bundleIdentifier;
    InstanceKind kind = InstanceKind::app;
    // The folder the bundle was being built in.
    std::optional<std::filesystem::path> folder;
    // Where the bundle was before the change.
    std::optional<std::filesystem::path> previousPath;

    bool operator==(const PendingBundleChange&) const = default;
};

// "Library.json.journal" beside the library: a JSON array of the changes.
class LibraryJournal {
public:
    explicit LibraryJournal(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    const std::filesystem::path& path() const { return m_path; }

    // Whether a note is there at all (one stat, for every start).
    bool exists() const;
    // The notes; a journal that does not decode reads as empty.
    std::vector<PendingBundleChange> read() const;
    // Raises FileError; the change must not start without its note.
    void write(const std::vector<PendingBundleChange>& changes) const;
    // Errors are ignored: a note left behind only makes the next change check.
    void clear() const;

    static std::string encode(const std::vector<PendingBundleChange>& changes);
    static std::vector<PendingBundleChange> decode(std::string_view bytes);

private:
    std::filesystem::path m_path;
};

} // namespace oskel
