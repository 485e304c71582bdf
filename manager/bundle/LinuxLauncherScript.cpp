#include "LinuxLauncherScript.hpp"

#include "common/ApplicationId.hpp"
#include "common/Text.hpp"

#include <algorithm>

namespace oskel {

namespace {

    void append(std::vector<std::string>& lines, std::initializer_list<std::string_view> more)
    {
        for (auto line : more)
            lines.emplace_back(line);
    }

    // Chromium, Electron and Gecko apps keep one running copy per data
    // folder: started again on the same folder, the new process hands its
    // arguments to the running copy (which opens a window) and ends.
    bool handsOverToRunningCopy(const Instance& instance)
    {
        return instance.strategy == SeparationStrategy::chromiumUserDataDir
            || instance.strategy == SeparationStrategy::electronUserDataDir
            || instance.strategy == SeparationStrategy::firefoxProfile;
    }

    // "pt-BR" is "pt_BR" to gettext and in locale names.
    std::string gettextLanguage(std::string_view language)
    {
        std::string code(language);
        std::replace(code.begin(), code.end(), '-', '_');
        return code;
    }

    // The copy shows an alert where the desktop offers a way to show one, and
    // says why on standard error in any case.
    constexpr std::string_view failFunction = R"SH(fail() {
  first="${LANGUAGE%%:*}"
  [ -n "$first" ] || first="${LC_ALL:-${LC_MESSAGES:-$LANG}}"
  case "$first" in *ar*) msg="$2" ;; *) msg="$1" ;; esac
  printf '%s\n' "$msg" >&2
  if command -v zenity >/dev/null 2>&1; then
    zenity --error --no-markup --title=Oskel --text="$msg" >/dev/null 2>&1
  elif command -v kdialog >/dev/null 2>&1; then
    kdialog --title Oskel --error "$msg" >/dev/null 2>&1
  elif command -v notify-send >/dev/null 2>&1; then
    notify-send -u critical -- Oskel "$msg" >/dev/null 2>&1
  fi
  exit 1
})SH";

    // Chromium-based apps write their process titles over the memory that
    // /proc shows as the environment and the command line: the arguments
    // then read as one line joined by blanks, which still names the data
    // folder.
    std::string isOursFunction(const Instance& instance)
    {
        const std::string environmentTest
            = "tr '\\0' '\\n' < \"/proc/$1/environ\" 2>/dev/null | grep -qxF -e \"OSKEL_INSTANCE=$INSTANCE_ID\"";
        std::string text = "# A process is this instance's copy when its environment carries the mark\n"
                           "# that this launcher gives everything it starts";
        if (!hasDataFolder(instance) || !handsOverToRunningCopy(instance))
            return text + ".\nis_ours() { " + environmentTest + "; }";
        const char* word = instance.strategy == SeparationStrategy::firefoxProfile ? "*\" $DATA \"*"
                                                                                   : "*\" --user-data-dir=$DATA \"*";
        return text + ", or its\n# command line names this instance's data folder.\nis_ours() {\n  " + environmentTest
            + " && return 0\n  line=\" $(tr '\\0' ' ' < \"/proc/$1/cmdline\" 2>/dev/null) \"\n  case \"$line\" in "
            + word + ") return 0 ;; esac\n  return 1\n}";
    }

    // Finds the entry by its ID in the application folders the desktop
    // searches, most important first, when it is no longer where it was. An
    // ID is a file name there, never a path that could lead elsewhere.
    constexpr std::string_view findTargetLines
        = R"SH(# Find the app: its entry where it was, else the entry with its ID wherever
# the desktop finds it now.
if [ ! -f "$TARGET" ]; then
  found=""
  folders="${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}:/var/lib/flatpak/exports/share"
  set -f
  old_ifs="$IFS"
  IFS=:
  case "$TARGET_ID" in */* | '' | . | ..) folders="" ;; esac
  for folder in $folders; do
    [ -n "$folder" ] && [ -f "$folder/applications/$TARGET_ID" ] && found="$folder/applications/$TARGET_ID" && break
  done
  IFS="$old_ifs"
  set +f
  [ -n "$found" ] || fail )SH";

    // Records when a window of this copy becomes the active one, for the
    // routing of sign-in links. X11 announces every change of the active
    // window on the root window, so the watcher sleeps between changes; a
    // Wayland session tells no client which window is active, and there the
    // file is never written.
    constexpr std::string_view routeWatcherLines
        = R"SH(if [ -s "$C/Resources/OskelRoutes" ] && [ -n "$DISPLAY" ] && command -v xprop >/dev/null 2>&1; then
  (
    app=$$
    xprop -root -spy _NET_ACTIVE_WINDOW 2>/dev/null | while read -r line; do
      kill -0 "$app" 2>/dev/null || break
      case "$(xprop -id "${line##* }" _NET_WM_PID 2>/dev/null)" in
        *" = $app") printf '%s %s\n' "$app" "$(date +%s)" > "$C/Resources/OskelFront.new" && mv -f "$C/Resources/OskelFront.new" "$C/Resources/OskelFront" ;;
      esac
    done
  ) >/dev/null 2>&1 &
fi)SH";

    void appendDataFolderLines(const Instance& instance, std::vector<std::string>& lines)
    {
        if (!hasDataFolder(instance))
            return;
        if (instance.strategy != SeparationStrategy::homeOverride) {
            if (instance.strategy != SeparationStrategy::none)
                lines.emplace_back("mkdir -p \"$DATA\"");
            return;
        }
        std::vector<std::string> links;
        for (const auto& link : instance.homeLinks)
            links.push_back(shellQuote(link));
        append(lines,
            { "# The app sees the instance folder as its home folder, with the desktop's",
                "# settings, data, cache and state folders inside it.",
                "mkdir -p \"$DATA/.config\" \"$DATA/.local/share\" \"$DATA/.cache\" \"$DATA/.local/state\"" });
        lines.push_back("for item in " + joinTexts(links, " ") + "; do");
        append(lines,
            { "  [ -e \"$HOME/$item\" ] || continue",
                "  [ -e \"$DATA/$item\" ] || [ -L \"$DATA/$item\" ] || ln -s \"$HOME/$item\" \"$DATA/$item\"",
                "done" });
    }

    void appendEnvironmentLines(const Instance& instance, std::vector<std::string>& lines)
    {
        lines.emplace_back("export OSKEL_INSTANCE=\"$INSTANCE_ID\"");
        if (instance.strategy == SeparationStrategy::homeOverride && hasDataFolder(instance))
            lines.emplace_back("export HOME=\"$DATA\" XDG_CONFIG_HOME=\"$DATA/.config\" "
                               "XDG_DATA_HOME=\"$DATA/.local/share\" XDG_CACHE_HOME=\"$DATA/.cache\" "
                               "XDG_STATE_HOME=\"$DATA/.local/state\"");
        else if (instance.strategy == SeparationStrategy::electronUserDataDir && hasDataFolder(instance)
            && instance.targetBundleID) {
            if (auto variable = discordDataVariable(*instance.targetBundleID))
                lines.push_back("export " + std::string(*variable) + "=\"$DATA\"");
        }
        if (instance.language) {
            // gettext follows LANGUAGE only while the messages locale is not
            // C, so an installed locale of the language is chosen for them
            // too; a locale that is not installed would undo every category.
            lines.push_back("LANGUAGE_WANTED=" + shellQuote(gettextLanguage(*instance.language)));
            append(lines,
                { "export LANGUAGE=\"$LANGUAGE_WANTED\"", "for locale in $(locale -a 2>/dev/null); do",
                    "  case \"$locale\" in \"$LANGUAGE_WANTED\".utf8 | \"$LANGUAGE_WANTED\"_*.utf8) export "
                    "LC_MESSAGES=\"$locale\"; break ;; esac",
                    "done" });
        }
        // GTK reads the theme variant from GTK_THEME, libadwaita its colour
        // scheme from ADW_DEBUG_COLOR_SCHEME.
        if (instance.appearance == AppearanceOverride::dark)
            lines.emplace_back("export GTK_THEME=Adwaita:dark ADW_DEBUG_COLOR_SCHEME=prefer-dark");
        else if (instance.appearance == AppearanceOverride::light)
            lines.emplace_back("export GTK_THEME=Adwaita ADW_DEBUG_COLOR_SCHEME=prefer-light");
        appendUserEnvironment(instance, lines);
    }

} // namespace

std::vector<std::string> linuxLaunchArguments(const Instance& instance)
{
    std::vector<std::string> words;
    const bool ownClass = instance.launchMode == LaunchMode::identity;
    switch (instance.strategy) {
    case SeparationStrategy::chromiumUserDataDir:
    case SeparationStrategy::electronUserDataDir:
        // The class is the window class on X11 and the app id on Wayland.
        words = chromiumFamilyArguments(instance, ownClass ? "\"--class=$APP_ID\"" : "");
        break;
    case SeparationStrategy::firefoxProfile:
        // The profile keeps the data; the remote service that hands a second
        // start over to the running copy is per profile, and with --name per
        // instance as well.
        if (hasDataFolder(instance))
            words.insert(words.end(), { "--profile", "\"$DATA\"" });
        if (ownClass)
            words.insert(words.end(), { "--class", "\"$APP_ID\"", "--name", "\"$APP_ID\"" });
        break;
    case SeparationStrategy::homeOverride:
    case SeparationStrategy::none:
        break;
    }
    for (const auto& argument : instance.arguments)
        words.push_back(shellPathWord(argument));
    return words;
}

std::string linuxLauncherScript(
    const Instance& instance, const std::vector<std::string>& execWords, RouteWatcher routeWatcher)
{
    std::vector<std::string> lines = launcherTitleLines(instance);
    lines.emplace_back("C=\"$(cd \"$(dirname \"$0\")/..\" && pwd -P)\"");
    lines.push_back("TARGET=" + shellQuote(instance.targetPath.value_or("")));
    lines.push_back("TARGET_ID=" + shellQuote(instance.targetBundleID.value_or("")));
    lines.push_back("INSTANCE_ID=" + shellQuote(instance.bundleIdentifier));
    lines.push_back("APP_ID=" + shellQuote(applicationIdForBundleIdentifier(instance.bundleIdentifier)));
    lines.push_back("DATA=" + shellPathWord(instance.dataPath.value_or("")));
    lines.push_back(
        "PROGRAM=" + shellQuote(execWords.empty() ? std::string_view() : std::string_view(execWords.front())));
    lines.emplace_back("");
    lines.emplace_back(failFunction);
    lines.push_back(isOursFunction(instance));
    lines.emplace_back("");
    lines.push_back(std::string(findTargetLines) + missingOriginalFailArguments(instance));
    lines.emplace_back("fi");
    lines.push_back("command -v -- \"$PROGRAM\" >/dev/null 2>&1 || fail " + missingOriginalFailArguments(instance));
    lines.emplace_back("");

    append(lines,
        { "# Clicking the icon of a copy that is already running brings it forward",
            "# instead of starting a second copy on the same data.", "RUNNING=\"\"",
            "old=\"$(cat \"$C/Resources/OskelPID\" 2>/dev/null)\"",
            "case \"$old\" in '' | *[!0-9]*) ;; *) kill -0 \"$old\" 2>/dev/null && is_ours \"$old\" && "
            "RUNNING=\"$old\" ;; esac" });
    if (handsOverToRunningCopy(instance)) {
        // The handing-over process must not take the PID file from the copy.
        lines.emplace_back("HAND_OVER=\"\"");
        lines.emplace_back("[ -z \"$RUNNING\" ] || HAND_OVER=1");
    } else {
        append(lines,
            { "if [ -n \"$RUNNING\" ]; then", "  # The desktop lets a program raise another's window only on X11.",
                "  if [ -n \"$DISPLAY\" ] && command -v xdotool >/dev/null 2>&1; then",
                "    xdotool search --onlyvisible --pid \"$RUNNING\" windowactivate >/dev/null 2>&1", "  fi",
                "  exit 0", "fi" });
    }
    lines.emplace_back("");
    appendDataFolderLines(instance, lines);
    appendEnvironmentLines(instance, lines);
    if (handsOverToRunningCopy(instance))
        lines.emplace_back("[ -n \"$HAND_OVER\" ] || echo \"$$\" > \"$C/Resources/OskelPID\" 2>/dev/null");
    else
        lines.emplace_back("echo \"$$\" > \"$C/Resources/OskelPID\" 2>/dev/null");
    if (routeWatcher == RouteWatcher::present)
        lines.emplace_back(routeWatcherLines);

    std::vector<std::string> words;
    for (std::size_t i = 1; i < execWords.size(); ++i)
        words.push_back(shellQuote(execWords[i]));
    auto extra = linuxLaunchArguments(instance);
    words.insert(words.end(), extra.begin(), extra.end());
    lines.push_back("exec \"$PROGRAM\" " + (words.empty() ? std::string() : joinTexts(words, " ") + " ") + "\"$@\"");
    return joinLines(lines);
}

} // namespace oskel
