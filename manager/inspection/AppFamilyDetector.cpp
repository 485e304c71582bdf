/*
 * Classifies a desktop application by following its Exec program to the binary that really runs
 * and looking at the files beside it. detect drives the path. Sandbox launch words are caught
 * first. Then findProgram looks the program up, as an absolute path or through the folders from
 * sessionSearchPath, and resolveProgram canonicalises it; for a "#!" script it reads the head and
 * asks wrapperTarget for the exec line's program, which is looked up and canonicalised once more.
 * wrapperTarget uses shellWords, isAssignment and expand to read shell lines without running them,
 * and familyOfBinary judges the final binary's folder.
 */
#include "AppFamilyDetector.hpp"

#include "common/AtomicFile.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace oskel {

namespace fs = std::filesystem;

namespace {

    bool isExecutableFile(const fs::path& path)
    {
        // stat follows symbolic links, so a link to an executable regular file passes; access adds
        // the execute-permission check for the real user, which the mode bits alone do not give.
        struct stat status { };
        return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
    }

    // The first `limit` bytes of a file; nothing when it cannot be read.
    std::optional<std::string> readHead(const fs::path& path, std::size_t limit)
    {
        std::ifstream stream(path, std::ios::binary);
        if (!stream)
            return std::nullopt;
        // The buffer is sized to the limit and then shrunk to what was read: a 10-byte file read
        // with a limit of 64 KB gives 10 bytes, and an empty file gives an empty string rather
        // than nothing.
        std::string bytes(limit, '\0');
        stream.read(bytes.data(), static_cast<std::streamsize>(limit));
        bytes.resize(static_cast<std::size_t>(stream.gcount()));
        return bytes;
    }

    // Words of a shell line, quotes removed; a line with anything this reading
    // cannot follow (a pipe, a subshell we do not know) still gives its words,
    // and the caller refuses those that keep a "$" or a backquote.
    std::vector<std::string> shellWords(std::string_view line)
    {
        std::vector<std::string> words;
        std::string word;
        bool inWord = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            char character = line[i];
            if (character == ' ' || character == '\t') {
                if (inWord)
                    words.push_back(word);
                word.clear();
                inWord = false;
                continue;
            }
            // A "#" starts a comment only at the start of a word, so "a#b" stays one word.
            if (character == '#' && !inWord)
                break;
            inWord = true;
            // A quoted run joins the current word without its quotes and keeps its spaces, so 'x"a
            // b"y' gives 'xa by'; an unclosed quote takes the rest of the line.
            if (character == '\'' || character == '"') {
                auto close = line.find(character, i + 1);
                if (close == std::string_view::npos)
                    close = line.size();
                word.append(line.substr(i + 1, close - i - 1));
                i = close;
                continue;
            }
            word.push_back(character);
        }
        if (inWord)
            words.push_back(word);
        return words;
    }

    bool isAssignment(std::string_view word)
    {
        auto equals = word.find('=');
        // The name before the first "=" must be a letter or underscore followed by letters, digits
        // or underscores: "A1=x" is an assignment, while "1A=x" and "=x" are not.
        if (equals == 0 || equals == std::string_view::npos)
            return false;
        for (std::size_t i = 0; i < equals; ++i) {
            char c = word[i];
            bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            if (!letter && !(i > 0 && c >= '0' && c <= '9'))
                return false;
        }
        return true;
    }

    // $NAME and ${NAME} from the assignments seen so far; the script's own
    // folder for the usual spellings of "the folder this script is in".
    std::string expand(std::string word, const std::map<std::string, std::string>& variables, const fs::path& script)
    {
        const std::string folder = script.parent_path().string();
        for (std::string_view spelling : { "$(dirname \"$(readlink -f \"$0\")\")", "$(dirname \"$0\")",
                 "$(dirname $(readlink -f $0))", "$(dirname $0)", "${0%/*}" })
            for (auto at = word.find(spelling); at != std::string::npos; at = word.find(spelling))
                word.replace(at, spelling.size(), folder);
        std::string result;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (word[i] != '$') {
                result.push_back(word[i]);
                continue;
            }
            // $NAME stops at the first character that cannot continue a name, and ${NAME} also
            // needs its closing brace; with HOME_DIR=/srv, "$HOME_DIR/x" gives "/srv/x" and
            // "${HOME_DIR}x" gives "/srvx".
            bool braced = i + 1 < word.size() && word[i + 1] == '{';
            std::size_t start = i + (braced ? 2 : 1);
            std::size_t end = start;
            while (end < word.size()
                && ((word[end] >= 'A' && word[end] <= 'Z') || (word[end] >= 'a' && word[end] <= 'z') || word[end] == '_'
                    || (end > start && word[end] >= '0' && word[end] <= '9')))
                ++end;
            std::string name = word.substr(start, end - start);
            // An unbraced "$0" becomes the script's path; i moves onto the "0" so that the loop's
            // step passes it.
            if (word.substr(start, 1) == "0" && !braced) {
                result += script.string();
                i = start;
                continue;
            }
            auto found = variables.find(name);
            // An unknown name, an empty one or a "${" without its "}" keeps only the "$", and the
            // name's characters follow as plain text on later turns, so "$X/y" with X unset stays
            // "$X/y".
            if (name.empty() || found == variables.end() || (braced && (end >= word.size() || word[end] != '}'))) {
                result.push_back('$'); // left for the caller to refuse
                continue;
            }
            result += found->second;
            // For ${NAME}, i lands on the closing brace; for $NAME, it lands on the name's last
            // character. The loop's increment then moves past either.
            i = braced ? end : end - 1;
        }
        return result;
    }

    // Where the desktop's sandboxes put their launchers.
    bool isSandboxProgramPath(std::string_view program)
    {
        return program.starts_with("/snap/bin/") || program.starts_with("/var/lib/snapd/snap/bin/")
            || program.find("/flatpak/exports/bin/") != std::string_view::npos;
    }

} // namespace

AppFamilyDetector::AppFamilyDetector(std::vector<fs::path> searchPath)
    : m_searchPath(std::move(searchPath))
{
}

std::vector<fs::path> AppFamilyDetector::sessionSearchPath()
{
    const char* variable = std::getenv("PATH");
    // Only an unset PATH falls back to these folders; a PATH that is set but empty gives no
    // folders at all.
    std::string text = variable ? variable : "/usr/local/bin:/usr/bin:/bin";
    std::vector<fs::path> folders;
    std::size_t start = 0;
    // Running while start equals the length lets a trailing colon end cleanly: "/usr/bin::bin:"
    // yields only /usr/bin, because the empty elements and the relative "bin" are dropped.
    while (start <= text.size()) {
        auto end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        // An empty element means the working folder, which says nothing
        // about where an app is installed.
        if (end > start && text[start] == '/')
            folders.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::optional<fs::path> AppFamilyDetector::findProgram(std::string_view program) const
{
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        fs::path path(program);
        if (path.is_relative())
            return std::nullopt; // relative to what the menu's working folder happens to be
        return isExecutableFile(path) ? std::optional(path) : std::nullopt;
    }
    // The first folder holding an executable file of that name wins, in the order the search path
    // lists them.
    for (const auto& folder : m_searchPath)
        if (isExecutableFile(folder / program))
            return folder / program;
    return std::nullopt;
}

std::optional<std::string> AppFamilyDetector::wrapperTarget(std::string_view text, const fs::path& script)
{
    std::map<std::string, std::string> variables;
    std::size_t position = 0;
    while (position < text.size()) {
        auto end = text.find('\n', position);
        // A last line without a newline is read too, after which position jumps to the end.
        std::string_view line = text.substr(position, end == std::string_view::npos ? end : end - position);
        position = end == std::string_view::npos ? text.size() : end + 1;
        auto words = shellWords(line);
        if (words.empty())
            continue;
        // Dropping "export" lets "export A=b" count as the assignment "A=b".
        if (words.front() == "export" && words.size() > 1)
            words.erase(words.begin());
        // A plain assignment; the first one made counts, as a default would
        // otherwise be replaced by a branch this reading cannot choose.
        if (words.size() == 1 && isAssignment(words.front())) {
            auto equals = words.front().find('=');
            auto name = words.front().substr(0, equals);
            // The value is expanded with only the variables set above it, so a later assignment
            // cannot feed an earlier one.
            if (!variables.contains(name))
                variables.emplace(name, expand(words.front().substr(equals + 1), variables, script));
            continue;
        }
        if (words.front() != "exec")
            continue;
        std::size_t index = 1;
        // Assignments, "env" and option words before the program are skipped. In 'exec env LANG=C
        // "$HERE/chrome" "$@"' with HERE=/opt/b, the program word is '$HERE/chrome', which gives
        // "/opt/b/chrome"; "$@" is never looked at.
        while (index < words.size()
            && (isAssignment(words[index]) || words[index] == "env" || words[index].starts_with("-")))
            ++index;
        if (index == words.size())
            continue;
        auto program = expand(words[index], variables, script);
        // An expansion that still holds "$" or a backquote depends on values known only when the
        // script runs, so this line is passed over and later lines are still searched.
        if (program.empty() || program.find_first_of("$`") != std::string::npos)
            continue;
        return program;
    }
    return std::nullopt;
}

fs::path AppFamilyDetector::resolveProgram(const fs::path& program) const
{
    std::error_code error;
    // A path that cannot be canonicalised is returned exactly as it was given.
    fs::path binary = fs::canonical(program, error);
    if (error)
        return program;
    // A script begins with "#!"; a binary is not read further. Of a script
    // only the first 64 KB are read, which hold every wrapper the desktop's
    // packages ship.
    auto magic = readHead(binary, 2);
    // An unreadable file gives nothing, which is not "#!", so it is taken as a binary.
    if (magic != "#!")
        return binary;
    auto head = readHead(binary, 64 * 1024);
    if (!head)
        return binary;
    // The script's canonical path is passed, so "$0" and its folder mean where the script really
    // lives rather than the link that named it.
    auto target = wrapperTarget(*head, binary);
    if (!target)
        return binary;
    auto found = findProgram(*target);
    // A script that execs itself keeps the script as the answer. The target found is not read
    // again, so only one wrapper level is followed.
    if (!found || fs::canonical(*found, error) == binary)
        return binary;
    fs::path resolved = fs::canonical(*found, error);
    // If the target cannot be canonicalised, the path findProgram returned is used instead.
    return error ? *found : resolved;
}

bool AppFamilyDetector::isSandboxLauncher(const std::vector<std::string>& execWords)
{
    if (execWords.empty())
        return false;
    auto name = fs::path(execWords.front()).filename().string();
    // "flatpak run org.example.App" and "/usr/bin/snap run app" both count, judged by the first
    // word's file name; "flatpak info" does not.
    bool runs = execWords.size() > 1 && execWords[1] == "run";
    return ((name == "flatpak" || name == "snap") && runs) || isSandboxProgramPath(execWords.front());
}

AppFamily AppFamilyDetector::familyOfBinary(const fs::path& binary)
{
    const fs::path folder = binary.parent_path();
    // Electron apps carry Chromium's packs too, so they are told first.
    for (const char* app : { "resources/app.asar", "resources/app", "resources/default_app.asar" })
        if (itemExists(folder / app))
            return AppFamily::electron;
    // Chromium needs resources.pak plus either of the other two files, so resources.pak alone is
    // not enough.
    if (itemExists(folder / "resources.pak")
        && (itemExists(folder / "chrome_100_percent.pak") || itemExists(folder / "icudtl.dat")))
        return AppFamily::chromium;
    for (const char* ini : { "application.ini", "browser/application.ini" }) {
        auto text = readHead(folder / ini, 64 * 1024);
        // The text "[Gecko]" must follow a newline within the first 64 KB of either file; the
        // first file that matches decides.
        if (text && text->find("\n[Gecko]") != std::string::npos)
            return AppFamily::firefox;
    }
    return AppFamily::native;
}

AppFamily AppFamilyDetector::detect(const std::vector<std::string>& execWords) const
{
    if (execWords.empty())
        return AppFamily::native;
    // Launch words are judged before any lookup, because the program they name is the sandbox
    // tool, not the app.
    if (isSandboxLauncher(execWords))
        return AppFamily::sandboxed;
    auto program = findProgram(execWords.front());
    if (!program)
        return AppFamily::native;
    auto binary = resolveProgram(*program);
    // The resolved binary is checked again, because a program found by name can resolve into a
    // sandbox's launcher folder.
    if (isSandboxProgramPath(binary.string()))
        return AppFamily::sandboxed;
    return familyOfBinary(binary);
}

} // namespace oskel
