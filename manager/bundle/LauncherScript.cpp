/*
 * Builds the POSIX sh launcher scripts placed in instance bundles, each assembled as a vector of
 * lines and joined by joinLines. launcherHeader supplies the shared helpers (fail, bundle_id,
 * bring_forward_if_running) followed by a marker line. appLauncherScript swaps that marker for the
 * identity-mode sync_mirror and prefs functions, or drops it, and then appends the variables, the
 * lookup of the original app, data-folder setup, launch-mode lines, exports, the PID record, an
 * optional route watcher and the final exec. webLauncherScript reuses the same header to start the
 * bundled web runner instead.
 */
#include "LauncherScript.hpp"

#include "RoutableSchemes.hpp"
#include "common/Text.hpp"

#include <algorithm>

namespace oskel {

namespace {

    // Each view is copied into a new string at the end of lines, in the order given.
    void append(std::vector<std::string>& lines, std::initializer_list<std::string_view> more)
    {
        for (auto line : more)
            lines.emplace_back(line);
    }

    // A shell variable name, judged over the whole text: a key with a line feed
    // after a valid name is as invalid as any other.
    bool isShellName(std::string_view key)
    {
        // ASCII letters and underscore only, so any byte outside ASCII makes the key invalid.
        auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
        auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
        if (key.empty() || !isLetter(key.front()))
            return false;
        // Example: "PATH_2" passes, "2X" fails at the front, and "A-B" fails on '-'. An empty key
        // returns false before front() is read.
        return std::all_of(key.begin() + 1, key.end(), [&](char c) { return isLetter(c) || isDigit(c); });
    }

    // Property-list keys go into the script as bare words. Ours always are
    // plain words; anything else is quoted rather than trusted.
    std::string keyWord(std::string_view key)
    {
        // Dots and hyphens are literal in an sh word, so a key like "NSFoo.bar-x" stays bare,
        // while "My Key" or an empty key comes back single-quoted.
        bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
                || c == '-';
        });
        return plain ? std::string(key) : shellQuote(key);
    }

    // Activates the running copy whose process id is argv[0]: first the reopen
    // event a Dock click sends ('aevt'/'rapp', no reply, 5 s timeout), so that
    // an app without windows opens one, then all its windows come forward.
    constexpr std::string_view bringForwardProgram = R"JS(ObjC.import('AppKit');
function run(argv) {
  var pid = parseInt(argv[0], 10);
  var target = $.NSAppleEventDescriptor.descriptorWithProcessIdentifier(pid);
  var reopen = $.NSAppleEventDescriptor.appleEventWithEventClassEventIDTargetDescriptorReturnIDTransactionID(0x61657674, 0x72617070, target, -1, 0);
  reopen.sendEventWithOptionsTimeoutError(0x1, 5, null);
  var app = $.NSRunningApplication.runningApplicationWithProcessIdentifier(pid);
  if (!app.isNil()) app.activateWithOptions($.NSApplicationActivateAllWindows);
})JS";

    // Runs beside the app for as long as it lives. It records when this copy
    // is frontmost (so that a sign-in link goes to the copy the user was
    // using) and takes the routed schemes back for Oskel when another app
    // claims them. Copies that the system lists without a process id are told
    // apart by their launch time: within 15 s of this watcher's start, it is
    // ours.
    constexpr std::string_view routeWatcherProgram = R"JS(ObjC.import('AppKit');
ObjC.import('CoreServices');
function run(argv) {
  var pid = parseInt(argv[0], 10);
  var me = argv[1];
  var target = argv[2];
  var frontFile = argv[3];
  var schemes = argv.slice(4);
  var workspace = $.NSWorkspace.sharedWorkspace;
  function alive() {
    var app = $.NSRunningApplication.runningApplicationWithProcessIdentifier(pid);
    return !app.isNil() && !app.terminated;
  }
  function handlerOf(scheme) {
    var url = $.NSURL.URLWithString(scheme + '://');
    if (url.isNil()) return '';
    var handler = workspace.URLForApplicationToOpenURL(url);
    if (handler.isNil()) return '';
    var bundle = $.NSBundle.bundleWithURL(handler);
    if (bundle.isNil() || bundle.bundleIdentifier.isNil()) return '';
    return ObjC.unwrap(bundle.bundleIdentifier);
  }
  var born = $.NSDate.date.timeIntervalSince1970;
  var tick = 0;
  var lastFront = 0;
  var lastWrite = 0;
  delay(2);
  while (alive()) {
    var front = workspace.frontmostApplication;
    if (!front.isNil() && !front.bundleIdentifier.isNil() && ObjC.unwrap(front.bundleIdentifier) === target) {
      var now = Math.floor($.NSDate.date.timeIntervalSince1970);
      var fp = front.processIdentifier;
      if (fp <= 0) {
        var launched = front.launchDate.isNil() ? 0 : front.launchDate.timeIntervalSince1970;
        fp = Math.abs(launched - born) < 15 ? pid : 0;
      }
      if (fp > 0 && (fp !== lastFront || now - lastWrite >= 5)) {
        $(fp + ' ' + now).writeToFileAtomicallyEncodingError(frontFile, true, $.NSUTF8StringEncoding, null);
        lastFront = fp;
        lastWrite = now;
      }
    }
    if (tick % 3 === 0) {
      schemes.forEach(function (scheme) {
        if (handlerOf(scheme) !== me) $.LSSetDefaultHandlerForURLScheme($(scheme), $(me));
      });
    }
    tick += 1;
    delay(1);
  }
})JS";

    // The quoted heredoc delimiter stops the shell from expanding $ in the JavaScript, and the
    // trailing & backgrounds osascript so the launcher goes on to exec. $$ stays the app's process
    // id after exec. The unquoted $(cat OskelRoutes) splits into one scheme per word, which become
    // argv[4] onward. The block only runs when the routes file is non-empty.
    std::string buildRouteWatcherBlock()
    {
        std::string block = R"SH(if [ -s "$C/Resources/OskelRoutes" ]; then
  /usr/bin/osascript -l JavaScript - "$$" 'com.norvane.oskel' "$TARGET_ID" "$C/Resources/OskelFront" $(cat "$C/Resources/OskelRoutes") >/dev/null 2>&1 <<'JS' &
)SH";
        // The heredoc ends at the first line that is exactly JS, so the program must never contain
        // such a line.
        block += routeWatcherProgram;
        // The program has no trailing newline, hence the leading one. "fi" gets none because
        // joinLines adds it.
        block += "\nJS\nfi";
        return block;
    }

    std::string missingOriginalFailure(const Instance& instance)
    {
        // This line sits inside the "if" of the lookup: when the path found still does not report
        // TARGET_ID, fail shows the two messages and exits 1.
        return "  [ \"$(bundle_id \"$TARGET\")\" = \"$TARGET_ID\" ] || fail " + missingOriginalFailArguments(instance);
    }

    void appendDataFolderLines(const Instance& instance, std::vector<std::string>& lines)
    {
        // For every other strategy the data folder is only created, never populated with links.
        if (instance.strategy != SeparationStrategy::homeOverride) {
            if (hasDataFolder(instance))
                lines.emplace_back("mkdir -p \"$DATA\"");
            return;
        }
        // Without a data folder there is no instance home: the app keeps the
        // account's home rather than an empty one, and nothing is created
        // under the root of the disk.
        if (!hasDataFolder(instance))
            return;
        // Each link name is quoted on its own, so a name with spaces stays a single word of the
        // for list.
        std::vector<std::string> links;
        for (const auto& link : instance.homeLinks)
            links.push_back(shellQuote(link));
        append(lines,
            { "# The app sees the instance folder as its home folder.",
                "mkdir -p \"$DATA/Library/Application Support\" \"$DATA/Library/Preferences\" \"$DATA/Library/Caches\" "
                "\"$DATA/tmp\"" });
        lines.push_back("for item in " + joinTexts(links, " ") + "; do");
        // A home item is linked only when it exists in the account's home and nothing, not even a
        // dangling link, is already at that name in the data folder. Files the app created there
        // therefore win, and items added to the home later are linked on the next launch.
        append(lines,
            { "  [ -e \"$HOME/$item\" ] || continue",
                "  [ -e \"$DATA/$item\" ] || [ -L \"$DATA/$item\" ] || ln -s \"$HOME/$item\" \"$DATA/$item\"",
                "done" });
    }

    void appendLaunchModeLines(const Instance& instance, std::vector<std::string>& lines)
    {
        if (instance.launchMode == LaunchMode::direct) {
            // Direct mode runs the original's executable in place; EXE_NAME was read from the
            // resolved original's Info.plist earlier in the script.
            lines.emplace_back("EXEC=\"$TARGET/Contents/MacOS/$EXE_NAME\"");
            return;
        }
        // Reached for every mode except direct. STAMP has the same "path|seconds" form as
        // InstanceBundle::mirrorStamp. A changed Info.plist time, a moved original or a missing
        // executable link triggers sync_mirror. prefs runs on every launch, and both functions
        // come from mirrorFunctions.
        append(lines,
            { "", "# Identity mode: run the original through the mirror inside this bundle, so",
                "# the Dock shows this instance's icon and name. Re-sync after app updates.",
                "STAMP=\"$TARGET|$(/usr/bin/stat -f %m \"$TARGET/Contents/Info.plist\")\"",
                "if [ \"$(cat \"$C/Resources/OskelStamp\" 2>/dev/null)\" != \"$STAMP\" ] || [ ! -e "
                "\"$C/MacOS/$EXE_NAME\" ]; then",
                "  sync_mirror", "fi", "prefs", "EXEC=\"$C/MacOS/$EXE_NAME\"" });
    }

    void appendExportLines(const Instance& instance, std::vector<std::string>& lines)
    {
        // HOME and CFFIXED_USER_HOME both point at the data folder so that the app resolves its
        // home there.
        if (instance.strategy == SeparationStrategy::homeOverride) {
            if (hasDataFolder(instance))
                lines.emplace_back("export HOME=\"$DATA\" CFFIXED_USER_HOME=\"$DATA\"");
        } else if (instance.strategy == SeparationStrategy::electronUserDataDir && hasDataFolder(instance)
            && instance.targetBundleID) {
            // Only the ids listed in discordDataVariable get a variable; other apps of this
            // strategy rely on --user-data-dir from launchArguments.
            if (auto variable = discordDataVariable(*instance.targetBundleID))
                lines.push_back("export " + std::string(*variable) + "=\"$DATA\"");
        }
        // User variables are exported last, so a user-set HOME replaces the value exported above.
        appendUserEnvironment(instance, lines);
    }

} // namespace

// Every line, the last included, ends with '\n'; an empty vector gives an empty text.
std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// An unset path and a path set to an empty text both count as no data folder.
bool hasDataFolder(const Instance& instance) { return instance.dataPath && !instance.dataPath->empty(); }

std::string missingOriginalFailArguments(const Instance& instance)
{
    const std::string name = instance.name;
    const std::string id = instance.targetBundleID.value_or("");
    const std::string english = "The original app for “" + name + "” could not be found (" + id
        + "). Reinstall it, or edit the instance in Oskel.";
    const std::string arabic
        = "تعذّر العثور على التطبيق الأصلي لـ «" + name + "» (" + id + "). أعد تثبيته أو عدّل النسخة من Oskel.";
    // Two single-quoted words, English then Arabic, which fail receives as $1 and $2.
    return shellQuote(english) + " " + shellQuote(arabic);
}

// Keys failing isShellName are skipped without notice. Values go through shellPathWord, so "~/x"
// expands to the running user's home.
void appendUserEnvironment(const Instance& instance, std::vector<std::string>& lines)
{
    // std::map keeps the keys in byte order, which is code-point order.
    for (const auto& [key, value] : instance.environment)
        if (isShellName(key))
            lines.push_back("export " + key + "=" + shellPathWord(value));
}

// Word order is user-data-dir, class word, language, then dark mode. A light appearance adds
// nothing here. $DATA stays inside double quotes so that it expands at run time.
std::vector<std::string> chromiumFamilyArguments(const Instance& instance, std::string_view classWord)
{
    std::vector<std::string> words;
    if (hasDataFolder(instance))
        words.emplace_back("\"--user-data-dir=$DATA\"");
    if (!classWord.empty())
        words.emplace_back(classWord);
    if (instance.language)
        words.push_back(shellQuote("--lang=" + *instance.language));
    if (instance.appearance == AppearanceOverride::dark)
        words.emplace_back("--force-dark-mode");
    return words;
}

std::vector<std::string> launcherTitleLines(const Instance& instance)
{
    std::string name = instance.name;
    std::replace(name.begin(), name.end(), '\n', ' ');
    return { "#!/bin/sh", "# Oskel instance launcher for “" + name + "” — generated by Oskel.",
        "# Edit the instance in Oskel instead of changing this file.", "" };
}

// Wraps the text in single quotes and turns each ' into '\'' . Example: it's becomes 'it'\''s',
// and an empty text becomes ''.
std::string shellQuote(std::string_view text)
{
    std::string word = "'";
    for (char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    word += '\'';
    return word;
}

// "~" gives "$HOME", and "~/Docs" gives "$HOME"'/Docs', two adjacent parts that form one word.
// "~user" or "a~b" are only quoted, so they are not expanded.
std::string shellPathWord(std::string_view text)
{
    if (text == "~")
        return "\"$HOME\"";
    if (text.starts_with("~/"))
        return "\"$HOME\"" + shellQuote(text.substr(1));
    return shellQuote(text);
}

// C resolves to the bundle's Contents folder, because $0 lies in Contents/MacOS.
// bring_forward_if_running exits 0 after activating the old copy, but only when the saved PID is
// alive and its command name ends in "/$1". A reused PID held by another program therefore lets
// the launch go on.
std::vector<std::string> launcherHeader(const Instance& instance)
{
    std::vector<std::string> lines = launcherTitleLines(instance);
    append(lines,
        {
            "PB=/usr/libexec/PlistBuddy",
            "C=\"$(cd \"$(dirname \"$0\")/..\" && pwd -P)\"",
            "",
            "fail() {",
            "  case \"$(/usr/bin/defaults read -g AppleLanguages 2>/dev/null | sed -n 2p)\" in *ar*) msg=\"$2\" ;; *) "
            "msg=\"$1\" ;; esac",
            "  /usr/bin/osascript -e 'on run argv' -e 'display alert \"Oskel\" message (item 1 of argv) as critical' "
            "-e 'end run' \"$msg\" >/dev/null 2>&1",
            "  exit 1",
            "}",
            "bundle_id() { \"$PB\" -c 'Print :CFBundleIdentifier' \"$1/Contents/Info.plist\" 2>/dev/null; }",
            "# Clicking the icon of a copy that is already running brings it forward",
            "# (like the Dock does) instead of starting a second copy on the same data.",
            "bring_forward_if_running() {",
            "  old=\"$(cat \"$C/Resources/OskelPID\" 2>/dev/null)\"",
            "  [ -n \"$old\" ] && kill -0 \"$old\" 2>/dev/null || return 0",
            "  case \"$(ps -p \"$old\" -o comm= 2>/dev/null)\" in */\"$1\") ;; *) return 0 ;; esac",
            "  /usr/bin/osascript -l JavaScript - \"$old\" >/dev/null 2>&1 <<'JS'",
        });
    // The whole program is a single element with embedded newlines; joinLines adds only the
    // newline after its last line.
    lines.emplace_back(bringForwardProgram);
    // The marker follows every helper, so functions put in its place are defined before the main
    // script body uses them.
    append(lines, { "JS", "  exit 0", "}", kFunctionsMarker, "" });
    return lines;
}

std::vector<std::string> launchArguments(const Instance& instance)
{
    std::vector<std::string> words;
    switch (instance.strategy) {
    case SeparationStrategy::chromiumUserDataDir:
    case SeparationStrategy::electronUserDataDir:
        // An empty class word leaves the class argument out.
        words = chromiumFamilyArguments(instance, {});
        break;
    case SeparationStrategy::firefoxProfile:
        // Without a data folder a Firefox-profile instance gets no profile arguments at all.
        if (hasDataFolder(instance))
            words.insert(words.end(), { "-profile", "\"$DATA\"", "-no-remote" });
        break;
    case SeparationStrategy::homeOverride:
    case SeparationStrategy::none:
        // In identity mode the instance's own preferences carry these (prefs).
        if (instance.launchMode == LaunchMode::identity)
            break;
        if (instance.language)
            words.insert(words.end(), { "-AppleLanguages", shellQuote("(" + *instance.language + ")") });
        if (instance.appearance == AppearanceOverride::light)
            words.insert(words.end(), { "-NSRequiresAquaSystemAppearance", "YES" });
        else if (instance.appearance == AppearanceOverride::dark)
            words.insert(words.end(), { "-AppleInterfaceStyle", "Dark" });
        break;
    }
    // User arguments follow the strategy's arguments; the launcher's own "$@" is appended after
    // them at exec.
    for (const auto& argument : instance.arguments)
        words.push_back(shellPathWord(argument));
    return words;
}

std::string mirrorFunctions(const Instance& instance, const std::vector<std::string>& overrideKeys)
{
    // Must match InstanceBundle::infoPlistRemovedKeys so that the manager and sync_mirror strip
    // the same keys.
    static constexpr std::string_view removedKeys[]
        = { "CFBundleIconName", "CFBundleIcons", "CFBundleIconFiles", "CFBundleDocumentTypes", "CFBundleURLTypes",
              "UTExportedTypeDeclarations", "UTImportedTypeDeclarations", "NSServices", "LSHasLocalizedDisplayName",
              "SUFeedURL", "SUPublicEDKey", "SUPublicDSAKeyFile", "SUScheduledCheckInterval", "KSProductID",
              "KSUpdateURL", "KSChannelID", "NSExtension", "SMPrivilegedExecutables", "SMAuthorizedClients" };
    std::vector<std::string> keys(std::begin(removedKeys), std::end(removedKeys));
    // The override keys are deleted as well, so that the merge from OskelOverrides.plist below
    // supplies their values.
    for (const auto& key : overrideKeys)
        keys.push_back(keyWord(key));

    // The glob loops skip a pattern that matched nothing (it stays literal and
    // does not exist), and never replace what is already in place: after the
    // deletes above only the instance's own files remain, and those stay.
    // The functions' own commands start at the left margin, as in every
    // launcher of this format; only loop and case bodies are indented.
    std::string text = R"SH(# Rebuilds the symlink mirror of the original app and this bundle's Info.plist.
sync_mirror() {
T="$TARGET/Contents"
/usr/bin/find "$C" "$C/MacOS" "$C/Resources" -maxdepth 1 -type l -delete 2>/dev/null
/usr/bin/find "$C/Resources" -mindepth 2 -maxdepth 2 -type l -path '*.lproj/*' -delete 2>/dev/null
/usr/bin/find "$C/Resources" -mindepth 1 -maxdepth 1 -type d -name '*.lproj' -empty -delete 2>/dev/null
for item in "$T"/*; do
  [ -e "$item" ] || [ -L "$item" ] || continue
  n="${item##*/}"
  case "$n" in CodeResources|Extensions|Info.plist|Library|MacOS|PkgInfo|PlugIns|Resources|_CodeSignature) continue ;; esac
  [ -e "$C/$n" ] || [ -L "$C/$n" ] || ln -s "$item" "$C/$n"
done
for item in "$T/MacOS"/*; do
  [ -e "$item" ] || [ -L "$item" ] || continue
  n="${item##*/}"
  [ "$n" = OskelLauncher ] && continue
  [ -e "$C/MacOS/$n" ] || [ -L "$C/MacOS/$n" ] || ln -s "$item" "$C/MacOS/$n"
done
for item in "$T/Resources"/*; do
  [ -e "$item" ] || [ -L "$item" ] || continue
  n="${item##*/}"
  case "$n" in
    OskelIcon.icns|OskelOverrides.plist|OskelStamp|OskelPID|OskelRoutes|OskelFront|InfoPlist.loctable) ;;
    *.lproj)
      mkdir -p "$C/Resources/$n"
      for file in "$item"/*; do
        [ -e "$file" ] || continue
        f="${file##*/}"
        [ "$f" = InfoPlist.strings ] && continue
        [ -e "$C/Resources/$n/$f" ] || [ -L "$C/Resources/$n/$f" ] || ln -s "$file" "$C/Resources/$n/$f"
      done
      ;;
    *) [ -e "$C/Resources/$n" ] || [ -L "$C/Resources/$n" ] || ln -s "$item" "$C/Resources/$n" ;;
  esac
done
NEW="$C/Info.plist.new"
TMP="${TMPDIR:-/tmp}/oskel-overrides.$$.plist"
/usr/bin/plutil -convert xml1 -o "$NEW" "$T/Info.plist" || return
)SH";
    // Deleting a key that is absent fails silently, so one loop serves every original.
    text += "for key in " + joinTexts(keys, " ") + "; do \"$PB\" -c \"Delete :$key\" \"$NEW\" >/dev/null 2>&1; done\n";
    // Info.plist is replaced only when the copy and the merge both succeed. The temporary files
    // are removed in every case, and the stamp is then written.
    text
        += R"SH(cp "$C/Resources/OskelOverrides.plist" "$TMP" && "$PB" -c "Merge $TMP" "$NEW" >/dev/null 2>&1 && mv "$NEW" "$C/Info.plist"
rm -f "$TMP" "$NEW"
echo "$STAMP" > "$C/Resources/OskelStamp"
}
# Language and appearance live in this instance's own preferences.
prefs() {
)SH";
    // The prefs body is fixed when the script is generated. An unset language deletes any earlier
    // value, so clearing the override takes effect on the next launch.
    if (instance.language)
        text += "/usr/bin/defaults write \"$INSTANCE_ID\" AppleLanguages -array " + shellQuote(*instance.language)
            + "\n";
    else
        text += "/usr/bin/defaults delete \"$INSTANCE_ID\" AppleLanguages >/dev/null 2>&1\n";
    // Only dark is written; light or no override deletes AppleInterfaceStyle.
    if (instance.appearance == AppearanceOverride::dark)
        text += "/usr/bin/defaults write \"$INSTANCE_ID\" AppleInterfaceStyle Dark\n";
    else
        text += "/usr/bin/defaults delete \"$INSTANCE_ID\" AppleInterfaceStyle >/dev/null 2>&1\n";
    text += "}\n";
    return text;
}

// The match is exact and case-sensitive; any other id gives nullopt.
std::optional<std::string_view> discordDataVariable(std::string_view targetBundleID)
{
    // The application bundles, then the desktop entries of the same apps.
    for (std::string_view id : { "com.hnc.Discord", "com.hnc.DiscordPTB", "com.hnc.DiscordCanary", "discord.desktop",
             "discord-ptb.desktop", "discord-canary.desktop" })
        if (targetBundleID == id)
            return "DISCORD_USER_DATA_DIR";
    return std::nullopt;
}

RouteWatcher routeWatcherFor(const Instance& instance)
{
    // Only direct-mode instances with a known target path can get a watcher, and only when the
    // original declares schemes that can be routed.
    if (instance.launchMode != LaunchMode::direct || !instance.targetPath)
        return RouteWatcher::absent;
    return routableSchemes(*instance.targetPath).empty() ? RouteWatcher::absent : RouteWatcher::present;
}

std::string appLauncherScript(const Instance& instance, const std::vector<std::string>& overrideKeys)
{
    // The watcher choice comes from the target app as it is on disk when the script is generated.
    return appLauncherScript(instance, overrideKeys, routeWatcherFor(instance));
}

std::string appLauncherScript(
    const Instance& instance, const std::vector<std::string>& overrideKeys, RouteWatcher routeWatcher)
{
    std::vector<std::string> lines = launcherHeader(instance);
    // Only the header's own marker line is replaced, found by position: text
    // from the instance (a name in a quoted message, say) may contain the
    // marker too and must come through unchanged.
    auto marker = std::find(lines.begin(), lines.end(), kFunctionsMarker);
    // marker points into the header lines, since nothing else has been appended yet. The
    // multi-line functions replace that single element.
    if (instance.launchMode == LaunchMode::identity) {
        // The functions end with a newline of their own; the marker line's
        // newline and the header's empty line stay after them.
        *marker = mirrorFunctions(instance, overrideKeys);
    } else {
        // Launchers that are not in identity mode never call sync_mirror or prefs, so nothing
        // takes the marker's place.
        lines.erase(marker);
    }

    // Unset values become '' so that each assignment is still a valid line.
    lines.push_back("TARGET=" + shellQuote(instance.targetPath.value_or("")));
    lines.push_back("TARGET_ID=" + shellQuote(instance.targetBundleID.value_or("")));
    lines.push_back("INSTANCE_ID=" + shellQuote(instance.bundleIdentifier));
    // shellPathWord lets a "~/..." data path expand at run time.
    lines.push_back("DATA=" + shellPathWord(instance.dataPath.value_or("")));
    // When TARGET no longer carries the expected id, the system is asked for the app by bundle id.
    // The POSIX path it returns ends in "/", which is then stripped.
    append(lines,
        { "", "# Find the original app: where it was, else wherever it's installed now.",
            "if [ \"$(bundle_id \"$TARGET\")\" != \"$TARGET_ID\" ]; then",
            "  TARGET=\"$(/usr/bin/osascript -e 'on run argv' -e 'POSIX path of (path to application id (item 1 of "
            "argv))' -e 'end run' \"$TARGET_ID\" 2>/dev/null)\"",
            "  TARGET=\"${TARGET%/}\"" });
    lines.push_back(missingOriginalFailure(instance));
    append(lines,
        { "fi", "EXE_NAME=\"$(\"$PB\" -c 'Print :CFBundleExecutable' \"$TARGET/Contents/Info.plist\")\"",
            "bring_forward_if_running \"$EXE_NAME\"", "" });
    appendDataFolderLines(instance, lines);
    appendLaunchModeLines(instance, lines);
    lines.emplace_back("");
    appendExportLines(instance, lines);
    // Written just before exec, so the PID saved is the app's own and the next launch can find it.
    lines.emplace_back("echo \"$$\" > \"$C/Resources/OskelPID\" 2>/dev/null");
    // The block is built once and cached, because it depends on no instance data.
    if (routeWatcher == RouteWatcher::present)
        lines.push_back(routeWatcherBlock());
    auto words = launchArguments(instance);
    // Example: with words -profile, "$DATA", -no-remote the line reads exec "$EXEC" -profile
    // "$DATA" -no-remote "$@".
    lines.push_back("exec \"$EXEC\" " + (words.empty() ? std::string() : joinTexts(words, " ") + " ") + "\"$@\"");
    return joinLines(lines);
}

std::string webLauncherScript(const Instance& instance, const std::filesystem::path& runnerURL)
{
    std::vector<std::string> lines = launcherHeader(instance);
    // Web launchers have no identity functions, so the marker becomes a blank line.
    std::replace(lines.begin(), lines.end(), std::string(kFunctionsMarker), std::string());
    lines.push_back("RUNNER=" + shellQuote(runnerURL.string()));
    // When the recorded runner is not executable, Oskel is looked up by bundle id and the helper
    // inside it is used.
    append(lines,
        { "if [ ! -x \"$RUNNER/Contents/MacOS/Oskel Web\" ]; then", "  # Oskel moved: find it again.",
            "  OSKEL=\"$(/usr/bin/osascript -e 'POSIX path of (path to application id \"com.norvane.oskel\")' "
            "2>/dev/null)\"",
            "  RUNNER=\"${OSKEL%/}/Contents/Helpers/Oskel Web.app\"" });
    lines.push_back("  [ -x \"$RUNNER/Contents/MacOS/Oskel Web\" ] || fail "
        + shellQuote("Oskel is needed to open this web instance. Install Oskel again, then try once more.") + " "
        + shellQuote("يلزم وجود Oskel لفتح نسخة الويب هذه. أعد تثبيت Oskel ثم حاول مرة أخرى."));
    lines.emplace_back("fi");
    lines.push_back("bring_forward_if_running " + shellQuote("Oskel Web"));
    lines.emplace_back("echo \"$$\" > \"$C/Resources/OskelPID\" 2>/dev/null");
    // The runner is told which instance to open by its UUID text.
    lines.push_back(
        "exec \"$RUNNER/Contents/MacOS/Oskel Web\" --oskel-instance " + shellQuote(instance.id.uuidString()));
    return joinLines(lines);
}

const std::string& routeWatcherBlock()
{
    // A function-local static, built on the first call; C++ makes that initialisation happen once
    // even across threads.
    static const std::string block = buildRouteWatcherBlock();
    return block;
}

} // namespace oskel
