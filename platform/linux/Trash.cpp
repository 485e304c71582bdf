/*
 * Moves an item to the Trash: GIO's own trash is tried first, and when that fails for any reason
 * but a missing item, the item goes into a trash folder under applicationSupportDirectory() laid
 * out as the freedesktop home trash, with files and info subfolders. Every failure ends in a
 * FileError naming the item and the cause.
 */
#include "platform/Trash.hpp"

#include "common/AtomicFile.hpp"
#include "platform/Paths.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

namespace oskel::platform {

namespace {

    // Percent-encodes a path for the Path= line of a .trashinfo file.
    std::string encodePath(const std::string& path)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string encoded;
        for (unsigned char character : path) {
            // Letters, digits and the listed marks stay as they are; every other byte becomes %XX
            // in capitals, so a space becomes %20 and each byte of a UTF-8 character is escaped by
            // itself.
            if (std::isalnum(character) || std::strchr("/-_.~!$&'()*+,;=:@", character))
                encoded.push_back(static_cast<char>(character));
            else {
                encoded.push_back('%');
                encoded.push_back(hex[character >> 4]);
                encoded.push_back(hex[character & 15]);
            }
        }
        return encoded;
    }

    [[noreturn]] void fail(const std::filesystem::path& item, const std::string& reason, int errorNumber = 0)
    {
        throw FileError(
            "\u201C" + item.filename().string() + "\u201D couldn\u2019t be moved to the Trash: " + reason, errorNumber);
    }

    // The freedesktop home trash, written by hand. Used where GIO refuses
    // (a tmpfs or another file system without a trash of its own): the item
    // goes into the home trash with a .trashinfo so the desktop can restore it.
    void moveToHomeTrash(const std::filesystem::path& item)
    {
        auto trash = applicationSupportDirectory() / "Trash";
        std::error_code error;
        // These errors are not checked here: a missing folder makes the open below fail, and that
        // is reported.
        std::filesystem::create_directories(trash / "files", error);
        std::filesystem::create_directories(trash / "info", error);
        std::string base = item.filename().string();
        // Reserve a unique name by creating its .trashinfo exclusively.
        std::string name = base;
        int descriptor = -1;
        // Names are tried as base, base.2, base.3 and so on; a name is taken only when its
        // .trashinfo is newly created and nothing, not even a dangling link, already sits under
        // files.
        for (int number = 2; number < 10000; ++number) {
            auto info = trash / "info" / (name + ".trashinfo");
            descriptor = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (descriptor >= 0 && !std::filesystem::exists(std::filesystem::symlink_status(trash / "files" / name)))
                break;
            // When the file name is taken, the fresh record is given back; an existing record
            // (EEXIST) moves on to the next number, and any other open error fails at once.
            if (descriptor >= 0) {
                ::close(descriptor);
                ::unlink(info.c_str());
                descriptor = -1;
            } else if (int errorNumber = errno; errorNumber != EEXIST)
                fail(item, std::strerror(errorNumber), errorNumber);
            name = base + "." + std::to_string(number);
        }
        if (descriptor < 0)
            fail(item, "the Trash holds too many items of this name.");
        auto infoPath = trash / "info" / (name + ".trashinfo");
        std::time_t now = std::time(nullptr);
        std::tm parts {};
        ::localtime_r(&now, &parts);
        char date[32];
        // DeletionDate is local time with no zone, written as year-month-day, a "T", then
        // hour:minute:second.
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &parts);
        std::string content = "[Trash Info]\nPath=" + encodePath(std::filesystem::absolute(item).string())
            + "\nDeletionDate=" + date + "\n";
        // A short write counts as failure, and the record is then removed so it can't describe an
        // item that never moved.
        bool written = ::write(descriptor, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        ::close(descriptor);
        if (!written) {
            ::unlink(infoPath.c_str());
            fail(item, "its record couldn\u2019t be written.");
        }
        auto destination = trash / "files" / name;
        std::filesystem::rename(item, destination, error);
        if (error == std::errc::cross_device_link) {
            // Another file system: copy, then remove the original only once
            // the copy is complete.
            error.clear();
            // Symbolic links are copied as links; if the copy fails, the partial copy is removed
            // and the original stays in place.
            std::filesystem::copy(item, destination,
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
            if (!error)
                std::filesystem::remove_all(item, error);
            else {
                std::error_code ignored;
                std::filesystem::remove_all(destination, ignored);
            }
        }
        // Any failure still left removes the record, so the trash keeps no info entry without its
        // file.
        if (error) {
            ::unlink(infoPath.c_str());
            fail(item, error.message() + ".", error.value());
        }
    }

} // namespace

void moveToTrash(const std::filesystem::path& item)
{
    GFile* file = g_file_new_for_path(item.c_str());
    GError* error = nullptr;
    gboolean moved = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (moved)
        return;
    bool notFound = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    // A missing item is reported with ENOENT rather than tried again in the home trash.
    if (notFound)
        fail(item, message + ".", ENOENT);
    moveToHomeTrash(item);
}

} // namespace oskel::platform
