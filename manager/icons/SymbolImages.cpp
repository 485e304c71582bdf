/*
 * Turns the symbol names a user types for a badge into symbolic SVG icons from the installed
 * desktop themes, and draws them in a chosen colour. A fixed table maps each symbol name to a
 * theme icon name. symbolImagePath looks that name up in an index of every "-symbolic.svg" file
 * under the Adwaita and hicolor themes, built once on first need from the XDG data folders.
 * drawSymbol then takes the file's parsed librsvg handle from a process-wide cache, under one
 * mutex, and paints the artwork as a mask filled with a solid colour.
 */
#include "manager/icons/SymbolImages.hpp"

#include <cairo.h>
#include <cstdlib>
#include <librsvg/rsvg.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace oskel {

namespace {

    // Names are those a user types into the badge field, as the system spells
    // them; several may share one icon where the desktop has no closer one.
    constexpr SymbolMapping table[] = {
        { "airplane", "airplane-mode" },
        { "alarm", "alarm" },
        { "alarm.fill", "alarm" },
        { "app.badge", "application-x-executable" },
        { "arrow.clockwise", "view-refresh" },
        { "arrow.down.circle", "folder-download" },
        { "arrow.down.circle.fill", "folder-download" },
        { "arrow.triangle.2.circlepath", "emblem-synchronizing" },
        { "bell", "preferences-system-notifications" },
        { "bell.fill", "preferences-system-notifications" },
        { "bell.slash", "notifications-disabled" },
        { "bell.slash.fill", "notifications-disabled" },
        { "bolt", "thunderbolt" },
        { "bolt.fill", "thunderbolt" },
        { "book", "accessories-dictionary" },
        { "book.fill", "accessories-dictionary" },
        { "bookmark", "user-bookmarks" },
        { "bookmark.fill", "user-bookmarks" },
        { "bubble.left", "chat-message-new" },
        { "bubble.left.fill", "chat-message-new" },
        { "calendar", "x-office-calendar" },
        { "camera", "camera-photo" },
        { "camera.fill", "camera-photo" },
        { "character.bubble", "preferences-desktop-locale" },
        { "character.bubble.fill", "preferences-desktop-locale" },
        { "checkmark", "object-select" },
        { "checkmark.circle", "emblem-ok" },
        { "checkmark.circle.fill", "emblem-ok" },
        { "checkmark.shield.fill", "security-high" },
        { "clock", "preferences-system-time" },
        { "clock.fill", "preferences-system-time" },
        { "cloud", "weather-overcast" },
        { "cloud.fill", "weather-overcast" },
        { "cloud.rain", "weather-showers" },
        { "cloud.rain.fill", "weather-showers" },
        { "cup.and.saucer", "emoji-food" },
        { "cup.and.saucer.fill", "emoji-food" },
        { "desktopcomputer", "computer" },
        { "doc", "text-x-generic" },
        { "doc.fill", "text-x-generic" },
        { "doc.on.doc", "edit-copy" },
        { "doc.on.doc.fill", "edit-copy" },
        { "envelope", "mail-unread" },
        { "envelope.fill", "mail-unread" },
        { "exclamationmark.triangle", "dialog-warning" },
        { "exclamationmark.triangle.fill", "dialog-warning" },
        { "eye", "view-reveal" },
        { "eye.fill", "view-reveal" },
        { "eye.slash", "view-conceal" },
        { "face.smiling", "face-smile" },
        { "flag", "emoji-flags" },
        { "flag.fill", "emoji-flags" },
        { "folder", "folder" },
        { "folder.badge.questionmark", "folder-saved-search" },
        { "folder.fill", "folder" },
        { "fork.knife", "emoji-food" },
        { "gamecontroller", "input-gaming" },
        { "gamecontroller.fill", "input-gaming" },
        { "gear", "emblem-system" },
        { "gearshape", "emblem-system" },
        { "gearshape.fill", "emblem-system" },
        { "globe", "web-browser" },
        { "hammer", "applications-engineering" },
        { "hammer.fill", "applications-engineering" },
        { "headphones", "audio-headphones" },
        { "heart", "emote-love" },
        { "heart.fill", "emote-love" },
        { "house", "user-home" },
        { "house.fill", "user-home" },
        { "info.circle", "dialog-information" },
        { "info.circle.fill", "dialog-information" },
        { "ipad", "computer-apple-ipad" },
        { "iphone", "phone-apple-iphone" },
        { "keyboard", "input-keyboard" },
        { "laptopcomputer", "computer" },
        { "leaf", "emoji-nature" },
        { "leaf.fill", "emoji-nature" },
        { "link", "insert-link" },
        { "location", "find-location" },
        { "location.fill", "find-location" },
        { "lock", "changes-prevent" },
        { "lock.fill", "changes-prevent" },
        { "lock.open", "changes-allow" },
        { "lock.open.fill", "changes-allow" },
        { "lock.shield", "security-high" },
        { "lock.shield.fill", "security-high" },
        { "magnifyingglass", "system-search" },
        { "mappin", "mark-location" },
        { "message", "chat-message-new" },
        { "message.fill", "chat-message-new" },
        { "mic", "audio-input-microphone" },
        { "mic.fill", "audio-input-microphone" },
        { "minus.circle.fill", "action-unavailable" },
        { "moon", "weather-clear-night" },
        { "moon.fill", "weather-clear-night" },
        { "music.note", "emblem-music" },
        { "paintbrush", "applications-graphics" },
        { "paintbrush.fill", "applications-graphics" },
        { "paperclip", "mail-attachment" },
        { "pencil", "document-edit" },
        { "person", "avatar-default" },
        { "person.2", "system-users" },
        { "person.2.fill", "system-users" },
        { "person.fill", "avatar-default" },
        { "phone", "call-start" },
        { "phone.fill", "call-start" },
        { "photo", "image-x-generic" },
        { "play.circle.fill", "media-playback-start" },
        { "play.fill", "media-playback-start" },
        { "plus", "list-add" },
        { "printer", "printer" },
        { "sidebar.trailing", "sidebar-show-right" },
        { "square.grid.2x2", "view-grid" },
        { "square.on.square", "edit-copy" },
        { "square.stack.3d.up", "view-paged" },
        { "star", "non-starred" },
        { "star.fill", "starred" },
        { "stop.circle.fill", "media-playback-stop" },
        { "stop.fill", "media-playback-stop" },
        { "sun.max", "weather-clear" },
        { "sun.max.fill", "weather-clear" },
        { "terminal", "utilities-terminal" },
        { "trash", "user-trash" },
    };

    // An unset or empty XDG_DATA_DIRS falls back to the two standard folders; empty and relative
    // entries are skipped. For "/opt/share::rel:/usr/share" the result is Adwaita under /opt/share
    // and then /usr/share, followed by hicolor in the same two folders, since the theme loop is
    // outermost.
    std::vector<std::filesystem::path> iconFolders()
    {
        std::vector<std::filesystem::path> dataFolders;
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
        while (!list.empty()) {
            auto colon = list.find(':');
            std::string_view entry = list.substr(0, colon);
            if (!entry.empty() && entry.front() == '/')
                dataFolders.emplace_back(entry);
            // Without another colon the rest of the list is used up and the loop ends, so a
            // trailing colon adds no entry.
            list = colon == std::string_view::npos ? std::string_view {} : list.substr(colon + 1);
        }
        std::vector<std::filesystem::path> folders;
        for (const char* theme : { "Adwaita", "hicolor" })
            for (const auto& data : dataFolders)
                folders.push_back(data / "icons" / theme);
        return folders;
    }

    // Every symbolic SVG of the two themes by icon name, found once; the first
    // theme and data folder win, as in the desktop's own lookup.
    const std::map<std::string, std::filesystem::path>& iconIndex()
    {
        // The lambda runs once, on the first lookup, and C++ makes that initialisation safe across
        // threads; icon files added later are not seen by this process.
        static const auto index = [] {
            std::map<std::string, std::filesystem::path> found;
            constexpr std::string_view suffix = "-symbolic.svg";
            for (const auto& folder : iconFolders()) {
                std::error_code error;
                // A missing or unreadable folder sets the error before the first step and is
                // skipped; an error while stepping ends that folder's walk but keeps what it
                // already found.
                for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
                     !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
                    std::string file = it->path().filename().string();
                    // The key is the file name without the suffix: "user-trash-symbolic.svg" is
                    // indexed as "user-trash".
                    if (file.ends_with(suffix))
                        found.emplace(file.substr(0, file.size() - suffix.size()), it->path());
                }
            }
            return found;
        }();
        return index;
    }

    struct HandleDeleter {
        void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
    };

    // A handle is not safe to use from two threads at once; every use holds
    // this lock.
    std::mutex handleMutex;

    // Parsed artwork by file, kept for the life of the process: a badge is
    // drawn seven times per icon file and the symbols are few. Called with
    // handleMutex held.
    RsvgHandle* loadHandle(const std::filesystem::path& path)
    {
        // A file that fails to parse is stored as a null handle too, so it is not parsed again and
        // every later draw of it returns false; a null unique_ptr never calls the deleter.
        static std::map<std::filesystem::path, std::unique_ptr<RsvgHandle, HandleDeleter>> handles;
        auto it = handles.find(path);
        if (it == handles.end()) {
            RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), nullptr);
            it = handles.emplace(path, std::unique_ptr<RsvgHandle, HandleDeleter>(handle)).first;
        }
        // Entries are never erased and map nodes do not move, so the pointer stays valid after the
        // lock is released, though using it still needs the lock.
        return it->second.get();
    }

} // namespace

// The span covers the whole static table, so it never dangles.
std::span<const SymbolMapping> symbolTable() { return table; }

std::optional<std::filesystem::path> symbolImagePath(std::string_view symbolName)
{
    // A linear scan over the table; only a name found there triggers building the index, so
    // unknown names never walk the file system. For "bell.fill" the icon name is
    // "preferences-system-notifications", and its file path is returned if either theme has it.
    for (const auto& mapping : table) {
        if (mapping.symbolName != symbolName)
            continue;
        const auto& index = iconIndex();
        auto it = index.find(std::string(mapping.iconName));
        // A symbol the table knows but no installed theme provides yields nothing, the same as an
        // unknown name.
        if (it == index.end())
            return std::nullopt;
        return it->second;
    }
    return std::nullopt;
}

// Returns false when the name is not in the table, no file was found, the file did not parse, or
// librsvg could not render it; in each of these cases nothing is painted.
bool drawSymbol(cairo_t* context, std::string_view symbolName, double centerX, double centerY, double side, double red,
    double green, double blue)
{
    auto path = symbolImagePath(symbolName);
    if (!path)
        return false;
    // The lock covers both the cache lookup and the render, since the handle is shared by every
    // caller.
    std::lock_guard lock(handleMutex);
    RsvgHandle* handle = loadHandle(*path);
    if (!handle)
        return false;
    // The artwork is drawn into a group and used only as a mask, so the
    // symbol takes the wanted colour whatever colours its file carries.
    RsvgRectangle viewport { centerX - side / 2, centerY - side / 2, side, side };
    cairo_push_group(context);
    // librsvg fits the document into the square of side `side` centred on the given point; a
    // centre of (50, 50) with side 20 gives the rectangle from (40, 40) to (60, 60).
    bool drawn = rsvg_handle_render_document(handle, context, &viewport, nullptr);
    // The group is popped whether or not rendering succeeded, keeping Cairo's group stack balanced
    // for the caller.
    cairo_pattern_t* artwork = cairo_pop_group(context);
    if (drawn) {
        cairo_set_source_rgb(context, red, green, blue);
        // cairo_mask paints the solid colour through the artwork's alpha; the context keeps this
        // colour as its source afterwards.
        cairo_mask(context, artwork);
    }
    // The popped pattern belongs to this function and is released on both paths.
    cairo_pattern_destroy(artwork);
    return drawn;
}

} // namespace oskel
