#pragma once

#include "common/Enums.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// Tells which family a desktop application belongs to from the files its
// program really is. The desktop entry's Exec program is followed through
// symbolic links and through one wrapper script (the "exec" line a launcher
// script such as /usr/bin/chromium ends with), and the folder of the binary
// found decides: Electron ships its app as "resources/app.asar" or
// "resources/app"; Chromium-based browsers carry Chromium's resource packs;
// Gecko apps an "application.ini" with a [Gecko] group. Programs run through
// Flatpak or Snap are sandboxed: they start, but their data lives where the
// sandbox puts it. Keeps no state; never fails: what cannot be read only
// steers the answer towards native.
class AppFamilyDetector {
public:
    // `searchPath` holds the folders a program name without a slash is looked
    // up in, in order (the PATH of the session).
    explicit AppFamilyDetector(std::vector<std::filesystem::path> searchPath);

    // The folders of the PATH variable; the usual system folders when it is unset.
    static std::vector<std::filesystem::path> sessionSearchPath();

    // An executable regular file named by an Exec program word: a path as it
    // is, a bare name through the search path. Nothing when there is none.
    std::optional<std::filesystem::path> findProgram(std::string_view program) const;

    // The binary behind a program: symbolic links resolved, and a script's
    // exec target followed one level (resolved in turn). A program that is
    // none of these is its own answer.
    std::filesystem::path resolveProgram(const std::filesystem::path& program) const;

    // The family of an Exec line's words (program first).
    AppFamily detect(const std::vector<std::string>& execWords) const;

    // Whether the words start the app inside Flatpak's or Snap's sandbox.
    static bool isSandboxLauncher(const std::vector<std::string>& execWords);

    // Classification of a binary by the files beside it.
    static AppFamily familyOfBinary(const std::filesystem::path& binary);

    // The program a wrapper script's text hands over to with "exec", variables
    // set by simple assignments in the script expanded; nothing when no exec
    // line names a program this way. `script` is where the text came from
    // (for "$0" and the script's own folder).
    static std::optional<std::string> wrapperTarget(std::string_view text, const std::filesystem::path& script);

private:
    std::vector<std::filesystem::path> m_searchPath;
};

} // namespace oskel
