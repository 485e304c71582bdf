/*
 * Keeps the list of pending bundle changes as a JSON array in one file and reads it back
 * leniently. encode writes each change as an object with its operation, id, bundle identifier,
 * kind and the optional folder and previous path. decode skips any entry it cannot understand
 * instead of failing the whole list. write replaces the file atomically, read gives an empty list
 * when the file cannot be read, and clear unlinks it without checking the result.
 */
#include "LibraryJournal.hpp"

#include "common/AtomicFile.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace oskel {

namespace {

    // A name's position is the Operation value it stands for, so the order must stay create,
    // update, remove; the third name is written as "delete".
    constexpr std::string_view operationNames[] = { "create", "update", "delete" };

} // namespace

bool LibraryJournal::exists() const { return itemExists(m_path); }

std::vector<PendingBundleChange> LibraryJournal::read() const
{
    auto bytes = readWholeFile(m_path);
    // No bytes means no journal, so no changes.
    return bytes ? decode(*bytes) : std::vector<PendingBundleChange> {};
}

void LibraryJournal::write(const std::vector<PendingBundleChange>& changes) const
{
    writeFileAtomically(m_path, encode(changes));
}

void LibraryJournal::clear() const { ::unlink(m_path.c_str()); }

std::string LibraryJournal::encode(const std::vector<PendingBundleChange>& changes)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto& change : changes) {
        nlohmann::json object = {
            { "operation", std::string(operationNames[static_cast<int>(change.operation)]) },
            { "id", change.id.uuidString() },
            { "bundleIdentifier", change.bundleIdentifier },
            { "kind", std::string(rawValue(change.kind)) },
        };
        if (change.folder)
            object["folder"] = change.folder->string();
        if (change.previousPath)
            object["previousPath"] = change.previousPath->string();
        array.push_back(std::move(object));
    }
    // Tab indentation, one per level; non-ASCII text stays unescaped, and invalid UTF-8 is
    // replaced instead of raising.
    return array.dump(1, '\t', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::vector<PendingBundleChange> LibraryJournal::decode(std::string_view bytes)
{
    std::vector<PendingBundleChange> changes;
    // With exceptions off, bad JSON yields a discarded value, which is not an array, so the whole
    // journal reads as empty.
    auto array = nlohmann::json::parse(bytes, nullptr, false);
    if (!array.is_array())
        return changes;
    for (const auto& object : array) {
        if (!object.is_object())
            continue;
        auto text = [&](const char* key) -> std::optional<std::string> {
            auto found = object.find(key);
            if (found == object.end() || !found->is_string())
                return std::nullopt;
            return found->get<std::string>();
        };
        PendingBundleChange change;
        auto operation = text("operation");
        auto id = Uuid::fromString(text("id").value_or(""));
        auto kind = enumFromRaw<InstanceKind>(text("kind").value_or(""));
        // An entry missing its operation, id or kind, or whose id or kind does not parse, is
        // dropped; a missing bundle identifier only becomes empty.
        if (!operation || !id || !kind)
            continue;
        auto name = std::find(std::begin(operationNames), std::end(operationNames), *operation);
        if (name == std::end(operationNames))
            continue;
        // For example "delete", found at position 2, becomes Operation::remove.
        change.operation = static_cast<PendingBundleChange::Operation>(name - std::begin(operationNames));
        change.id = *id;
        change.kind = *kind;
        change.bundleIdentifier = text("bundleIdentifier").value_or("");
        if (auto folder = text("folder"))
            change.folder = *folder;
        if (auto previous = text("previousPath"))
            change.previousPath = *previous;
        changes.push_back(std::move(change));
    }
    return changes;
}

} // namespace oskel
