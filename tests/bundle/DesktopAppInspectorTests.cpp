/*
 * Tests for reading Linux desktop entries and the apps they describe. DesktopEntryFile parses the
 * entry text and splitExecLine breaks an Exec line into words. AppFamilyDetector follows those
 * words to the installed program and classifies it by the files around it. DesktopAppInspector
 * combines these across application folders to list apps or inspect one, and refuses entries that
 * can't run or that belong to the manager. The DesktopApps fixture lays out a fake user folder, a
 * fake system folder and a bin search path, and further tests cover scheme declarations and icon
 * lookup.
 */
#include "manager/bundle/RoutableSchemes.hpp"
#include "manager/icons/DesktopAppIcon.hpp"
#include "manager/inspection/AppFamilyDetector.hpp"
#include "manager/inspection/DesktopAppInspector.hpp"
#include "manager/inspection/DesktopEntryFile.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;
namespace fs = std::filesystem;
using Reason = InspectionError::Reason;
using Words = std::vector<std::string>;

namespace {

// Writes the file and gives its owner read, write and execute permission only, so it passes as a
// runnable program. By default it holds a short binary header; callers pass shell-script text to
// make wrappers.
void writeProgram(const fs::path& path,
    std::string_view text = "\x7f"
                            "ELF")
{
    test::writeFile(path, text);
    fs::permissions(path, fs::perms::owner_all);
}

std::string entry(const std::string& name, const std::string& exec, const std::string& more = "")
{
    // Builds a minimal Application entry. The extra text is appended verbatim, so each of its
    // lines must end with its own newline.
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more;
}

} // namespace

TEST(DesktopEntryFile, reads_the_main_group_with_escapes_languages_and_lists)
{
    // The text has a comment, a blank line, spaces around '=', localized names, escapes, a list
    // with an escaped semicolon, a repeated key, and an action group after the main group.
    auto file
        = DesktopEntryFile::parse("# comment\n\n[Desktop Entry]\nType = Application\nName=Notes\n"
                                  "Name[ar]=ملاحظات\nName[pt_BR]=Notas BR\nName[pt]=Notas\n"
                                  "Comment=line\\none\\sand\\\\ back\nMimeType=text/plain;x-scheme-handler/a\\;b;\n"
                                  "Name=Second\n[Desktop Action New]\nName=New Window\nExec=other\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value("Type"), "Application");
    EXPECT_EQ(file->value("Name"), "Notes") << "the first value of a key counts";
    // Exec appears only inside the action group, so the main group has no value for it.
    EXPECT_EQ(file->value("Exec"), std::nullopt) << "actions are not the app";
    EXPECT_EQ(file->value("Comment"), "line\none and\\ back");
    // Items split at unescaped semicolons, the trailing semicolon adds no empty item, and \; stays
    // inside its item as a plain semicolon.
    EXPECT_EQ(file->listValue("MimeType"), (Words { "text/plain", "x-scheme-handler/a;b" }));
    struct Case {
        const char* tag;
        const char* name;
    };
    // Tags may use dashes or underscores and may carry an encoding. ar-EG falls back to Name[ar],
    // pt-BR matches Name[pt_BR], and pt_PT.UTF-8 falls back to Name[pt]. A language with no entry,
    // or an empty tag, gets the plain Name.
    for (auto [tag, name] : std::initializer_list<Case> { { "ar-EG", "ملاحظات" }, { "pt-BR", "Notas BR" },
             { "pt_PT.UTF-8", "Notas" }, { "de", "Notes" }, { "", "Notes" } })
        EXPECT_EQ(file->localizedValue("Name", tag), name) << tag;

    // Each of these is refused: a first group other than Desktop Entry, a key before any group, a
    // line without '=', a value that is not valid UTF-8, and empty text.
    for (std::string_view bad : { std::string_view("[Other]\nType=Application\n"), std::string_view("Type=x\n"),
             std::string_view("[Desktop Entry]\nno equals sign\n"), std::string_view("[Desktop Entry]\nName=\xff\n"),
             std::string_view("") })
        EXPECT_FALSE(DesktopEntryFile::parse(bad)) << bad;
}

TEST(DesktopEntryFile, splits_exec_lines_into_words_without_field_codes)
{
    struct Case {
        const char* exec;
        Words words;
    };
    // Field codes are dropped, both whole words such as %U and %i and the %f inside --file=, while
    // %% becomes one percent sign. Text in single quotes keeps %u literally, and the @@ markers
    // stay as words.
    for (const auto& [exec, words] : std::initializer_list<Case> {
             { "/usr/bin/chromium %U", { "/usr/bin/chromium" } },
             { "app --file=%f  --x", { "app", "--file=", "--x" } },
             { "\"/opt/My App/app\" \"a \\\"b\\\" \\$c \\\\d\" %i %c %k", { "/opt/My App/app", "a \"b\" $c \\d" } },
             { "app 100%% 'single quoted %u'", { "app", "100%", "single quoted %u" } },
             { "flatpak run --branch=stable org.example.App @@u %U @@",
                 { "flatpak", "run", "--branch=stable", "org.example.App", "@@u", "@@" } },
             { "app \"\"", { "app", "" } },
         })
        EXPECT_EQ(splitExecLine(exec), words) << exec;
    // Each of these throws: empty text, a line whose only word is a field code, and an unclosed
    // quote.
    for (const char* bad : { "", "   %U", "app \"unclosed" })
        EXPECT_THROW(splitExecLine(bad), ExecLineError) << bad;
}

// Fixture trees laid out as each family's packages install themselves.
TEST(AppFamilyDetector, tells_each_family_from_the_files_behind_the_program)
{
    test::TemporaryDirectory root;
    const fs::path bin = root / "bin";
    // Electron: the app's code beside the binary, found through a link.
    writeProgram(root / "opt/Chat/chat");
    test::writeFile(root / "opt/Chat/resources/app.asar", "asar");
    test::writeFile(root / "opt/Chat/resources.pak", "pak");
    fs::create_directories(bin);
    fs::create_directory_symlink(root / "opt/Chat", root / "opt/ChatLink");
    fs::create_symlink(root / "opt/ChatLink/chat", bin / "chat");
    // Electron with an unpacked app folder.
    writeProgram(root / "opt/Editor/editor");
    // An unpacked resources/app folder marks Electron just as app.asar does.
    fs::create_directories(root / "opt/Editor/resources/app");
    // Chromium: resource packs, behind a wrapper script like the distribution's.
    writeProgram(root / "lib/browser/browser");
    test::writeFile(root / "lib/browser/resources.pak", "pak");
    test::writeFile(root / "lib/browser/chrome_100_percent.pak", "pak");
    // The first exec names only the unset $DEBUGGER. The expected resolution to
    // lib/browser/browser shows that the later exec is the one followed, and that its path is
    // built from the APPNAME and LIBDIR assignments.
    writeProgram(bin / "browser",
        "#!/bin/sh\nAPPNAME=browser\nLIBDIR=" + (root / "lib").string()
            + "/$APPNAME\nexec $DEBUGGER \"$@\"\nexport FLAGS=\"\"\nexec $LIBDIR/$APPNAME $FLAGS \"$@\"\n");
    // Gecko: application.ini with [Gecko], behind a wrapper that names the
    // program on the search path.
    writeProgram(root / "lib/gecko/gecko-bin");
    // The [Gecko] group in application.ini is what marks the family; the other ini below has none.
    test::writeFile(root / "lib/gecko/application.ini", "[App]\nName=Gecko\n\n[Gecko]\nMinVersion=1\n");
    fs::create_symlink(root / "lib/gecko/gecko-bin", bin / "gecko-bin");
    // The wrapper runs gecko-bin by bare name, which is found through the link in bin, the only
    // search-path folder.
    writeProgram(bin / "gecko", "#!/bin/sh\nexec gecko-bin \"$@\"\n");
    // An application.ini of something else is not Gecko.
    writeProgram(root / "lib/other/other");
    test::writeFile(root / "lib/other/application.ini", "[App]\nName=Other\n");
    // A wrapper of a wrapper is followed one level only.
    writeProgram(bin / "outer", "#!/bin/sh\nexec " + (bin / "browser").string() + "\n");
    writeProgram(bin / "plain");
    // A script that reruns itself through $0 leads to no other program and counts as native.
    writeProgram(bin / "selfish", "#!/bin/sh\nexec \"$0\" --again\n");

    AppFamilyDetector detector({ bin });
    struct Case {
        Words exec;
        AppFamily family;
    };
    // Field codes and extra arguments among the words don't change the result, and a program that
    // can't be found is native. The flatpak and snap commands and the flatpak export path count as
    // sandboxed, although the fixture creates none of those files.
    for (const auto& [exec, family] : std::initializer_list<Case> {
             { { "chat", "%U" }, AppFamily::electron },
             { { (root / "opt/Editor/editor").string() }, AppFamily::electron },
             { { "browser" }, AppFamily::chromium },
             { { "gecko", "-new-window" }, AppFamily::firefox },
             { { (root / "lib/other/other").string() }, AppFamily::native },
             { { "outer" }, AppFamily::native },
             { { "plain" }, AppFamily::native },
             { { "selfish" }, AppFamily::native },
             { { "missing" }, AppFamily::native },
             { { "/usr/bin/flatpak", "run", "--branch=stable", "com.example.Chat" }, AppFamily::sandboxed },
             { { "/snap/bin/chat" }, AppFamily::sandboxed },
             { { "/var/lib/flatpak/exports/bin/com.example.Chat" }, AppFamily::sandboxed },
         })
        EXPECT_EQ(detector.detect(exec), family) << exec.front();
    // resolveProgram follows the wrapper script to the canonical path of the program it runs.
    EXPECT_EQ(detector.resolveProgram(bin / "browser"), fs::canonical(root / "lib/browser/browser"));
}

namespace {

// The user folder is listed before the system folder, and the database marks known.desktop as
// Electron.
class DesktopApps : public testing::Test {
protected:
    test::TemporaryDirectory root;
    fs::path home = root / "home/.local/share/applications";
    fs::path system = root / "usr/share/applications";
    fs::path bin = root / "bin";
    CompatibilityDatabase database = CompatibilityDatabase::fromJson(
        R"({"version": 1, "apps": [{"bundleIDs": ["known.desktop"], "family": "electron"}]})");

    // The folder order gives precedence, so a user entry wins over a system entry with the same
    // ID. "GNOME" is the desktop that OnlyShowIn and NotShowIn are checked against, and the last
    // argument is the manager's own identifier, which inspect refuses as isSelf and, with its .p.
    // instance prefix, as isInstance.
    DesktopAppInspector inspector(std::string language = "")
    {
        return DesktopAppInspector(
            { { home, system }, { bin }, std::move(language), { "GNOME" } }, database, "com.norvane.oskel");
    }

    // Returns the reason in the InspectionError that inspect throws, or nullopt when the
    // inspection succeeds.
    std::optional<Reason> refusal(const DesktopAppInspector& apps, const std::string& pathOrID)
    {
        try {
            apps.inspect(pathOrID);
            return std::nullopt;
        } catch (const InspectionError& error) {
            return error.reason();
        }
    }

    void SetUp() override
    {
        // Only notes and chat exist in bin, so entries that run absent-program count as not
        // installed.
        writeProgram(bin / "notes");
        writeProgram(bin / "chat");
    }
};

} // namespace

TEST_F(DesktopApps, lists_what_the_menus_show_once_per_id_with_the_most_important_folder_winning)
{
    test::writeFile(system / "notes.desktop", entry("System Notes", "notes %F"));
    // This shares its ID with the system notes entry and wins because the user folder comes first,
    // so "My Notes" is listed.
    test::writeFile(home / "notes.desktop", entry("My Notes", "notes"));
    // A user hides a system app by an entry of the same ID in their folder.
    test::writeFile(system / "chat.desktop", entry("Chat", "chat"));
    // A user entry with Hidden=true hides the system entry of the same ID, so Chat is not listed
    // at all.
    test::writeFile(home / "chat.desktop", entry("Chat", "chat", "Hidden=true\n"));
    // An entry in a subfolder takes the folder and file name joined by a dash as its ID:
    // vendor-tool.desktop.
    test::writeFile(system / "vendor/tool.desktop", entry("Vendor Tool", "notes"));
    // The entry runs the plain chat program but lists as Electron, because the database names its
    // ID.
    test::writeFile(system / "known.desktop", entry("Known", "chat"));
    // From here on, every entry is left out except GNOME Only and the X-Flatpak one. The reasons
    // are NoDisplay, Terminal, OnlyShowIn for another desktop, NotShowIn for GNOME, Link type, an
    // absent TryExec or Exec program, unparseable text, the manager's own ID or instance ID, and
    // an X-Oskel-BundleIdentifier key.
    test::writeFile(system / "nodisplay.desktop", entry("No Display", "notes", "NoDisplay=true\n"));
    test::writeFile(system / "terminal.desktop", entry("Terminal", "notes", "Terminal=true\n"));
    test::writeFile(system / "kde.desktop", entry("KDE Only", "notes", "OnlyShowIn=KDE;\n"));
    test::writeFile(system / "gnome.desktop", entry("GNOME Only", "notes", "OnlyShowIn=GNOME;\n"));
    test::writeFile(system / "notgnome.desktop", entry("Not GNOME", "notes", "NotShowIn=GNOME;\n"));
    test::writeFile(system / "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com\n");
    test::writeFile(system / "tryexec.desktop", entry("Try", "notes", "TryExec=absent-program\n"));
    test::writeFile(system / "gone.desktop", entry("Gone", "absent-program"));
    test::writeFile(system / "broken.desktop", "not a desktop entry");
    test::writeFile(system / "com.norvane.oskel.desktop", entry("Oskel", "notes"));
    test::writeFile(home / "com.norvane.oskel.p.0123456789abcdef0123456789abcdef.desktop", entry("Copy", "notes"));
    test::writeFile(home / "renamed.desktop", entry("Renamed Copy", "notes", "X-Oskel-BundleIdentifier=x\n"));
    // X-Flatpak makes the entry sandboxed even though its Exec runs a plain program.
    test::writeFile(system / "flatpak.desktop", entry("Sandboxed", "notes", "X-Flatpak=org.example.App\n"));

    std::vector<std::tuple<std::string, std::string, AppFamily>> listed;
    for (const auto& app : inspector().installedApps())
        listed.emplace_back(app.name, app.bundleID, app.family);
    // Sorting the tuples keeps the check independent of listing order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed,
        (std::vector<std::tuple<std::string, std::string, AppFamily>> {
            { "GNOME Only", "gnome.desktop", AppFamily::native },
            { "Known", "known.desktop", AppFamily::electron },
            { "My Notes", "notes.desktop", AppFamily::native },
            { "Sandboxed", "flatpak.desktop", AppFamily::sandboxed },
            { "Vendor Tool", "vendor-tool.desktop", AppFamily::native },
        }));

    // Beside the application bundles, in one name order.
    test::makeApp(root / "Applications", "Mail.app", { { "CFBundleIdentifier", "x.mail" } });
    // AppInspector takes the bundle folder plus the desktop inspector, and the expected names show
    // a single list sorted by name.
    AppInspector all(
        { root / "Applications" }, database, "com.norvane.oskel", std::make_shared<DesktopAppInspector>(inspector()));
    std::vector<std::string> names;
    for (const auto& app : all.installedApps())
        names.push_back(app.name);
    EXPECT_EQ(names, (Words { "GNOME Only", "Known", "Mail", "My Notes", "Sandboxed", "Vendor Tool" }));
}

TEST_F(DesktopApps, inspects_an_entry_by_path_or_id_in_the_user_s_language)
{
    // The Arabic name is wrapped in direction marks and a trailing space, which the expected name
    // shows stripped. X-AppImage-Version supplies the version.
    test::writeFile(system / "vendor/notes.desktop",
        entry("Notes", "notes", "Name[ar]=\u200Fملاحظات\u200E \nX-AppImage-Version=2.1\n"));
    // An absolute path, the ID, and the path with a trailing slash all resolve to the same file
    // and ID.
    for (const std::string& text : { (system / "vendor/notes.desktop").string(), std::string("vendor-notes.desktop"),
             (system / "vendor/notes.desktop/").string() }) {
        auto app = inspector("ar-EG").inspect(text);
        EXPECT_EQ(app.url, system / "vendor/notes.desktop") << text;
        EXPECT_EQ(app.bundleID, "vendor-notes.desktop");
        EXPECT_EQ(app.name, "ملاحظات");
        EXPECT_EQ(app.version, "2.1");
        EXPECT_EQ(app.family, AppFamily::native);
    }
    // An explicit choice may name what the menus hide.
    test::writeFile(system / "hidden-in-menus.desktop", entry("Quiet", "notes", "NoDisplay=true\n"));
    // inspect accepts an entry that NoDisplay keeps out of installedApps.
    EXPECT_EQ(inspector().inspect("hidden-in-menus.desktop").name, "Quiet");

    test::writeFile(system / "link.desktop", "[Desktop Entry]\nType=Link\nURL=x\n");
    test::writeFile(system / "deleted.desktop", entry("Deleted", "notes", "Hidden=true\n"));
    test::writeFile(system / "noexec.desktop", "[Desktop Entry]\nType=Application\nName=No Exec\n");
    test::writeFile(system / "gone.desktop", entry("Gone", "absent-program"));
    test::writeFile(system / "com.norvane.oskel.desktop", entry("Oskel", "notes"));
    test::writeFile(system / "com.norvane.oskel.p.00.desktop", entry("Copy", "notes"));
    struct Case {
        std::string text;
        Reason reason;
    };
    // Absent, Link-type, hidden and Exec-less entries and a bare ".desktop" are not apps, and a
    // missing program means not installed. Any ID under the instance prefix is an instance, even
    // with a suffix as short as 00.
    for (const auto& [text, reason] : std::initializer_list<Case> {
             { "absent.desktop", Reason::notAnApp },
             { "../applications/link.desktop", Reason::notAnApp },
             { "link.desktop", Reason::notAnApp },
             { "deleted.desktop", Reason::notAnApp },
             { "noexec.desktop", Reason::notAnApp },
             { "gone.desktop", Reason::notInstalled },
             { "com.norvane.oskel.desktop", Reason::isSelf },
             { "com.norvane.oskel.p.00.desktop", Reason::isInstance },
             { ".desktop", Reason::notAnApp },
         })
        EXPECT_EQ(refusal(inspector(), text), reason) << text;
    // Each refusal reason carries a user-facing message, written here with typographic
    // apostrophes.
    EXPECT_STREQ(InspectionError(Reason::notInstalled).what(),
        "This app\u2019s program isn\u2019t installed, so it can\u2019t be started.");
}

TEST(RoutableSchemes, a_desktop_entry_declares_its_schemes_as_scheme_handler_types)
{
    // Only x-scheme-handler types count, and they come back lower-cased and in sorted order.
    // text/html is not a scheme, and mailto is not in the result.
    EXPECT_EQ(
        routableSchemesInDesktopEntry("[Desktop Entry]\nType=Application\nMimeType=text/html;"
                                      "x-scheme-handler/Discord;x-scheme-handler/mailto;x-scheme-handler/claude\n"),
        (Words { "claude", "discord" }));
    EXPECT_EQ(routableSchemesInDesktopEntry("[Desktop Entry]\nType=Application\n"), Words {});
    // Text that is not an entry yields no schemes rather than throwing.
    EXPECT_EQ(routableSchemesInDesktopEntry("garbage"), Words {});
}

TEST(DesktopAppIcon, finds_the_largest_theme_picture_then_the_pixmaps)
{
    test::TemporaryDirectory root;
    const fs::path user = root / "home/.local/share";
    const fs::path system = root / "usr/share";
    for (const char* file :
        { "usr/share/icons/hicolor/48x48/apps/notes.png", "usr/share/icons/hicolor/scalable/apps/notes.svg",
            "home/.local/share/icons/hicolor/256x256/apps/notes.png", "usr/share/icons/hicolor/scalable/apps/draw.svg",
            "usr/share/icons/hicolor/32x32/apps/draw.png", "usr/share/pixmaps/old.xpm",
            "usr/share/icons/hicolor/64x64/apps/weird.txt" })
        test::writeFile(root / file, "picture");
    // The user data folder comes before the system one.
    DesktopAppIcon icons({ user, system }, root / "home");
    struct Case {
        std::string name;
        std::optional<fs::path> file;
    };
    // For notes, the user theme's 256x256 PNG wins over the system's 48x48 and scalable copies.
    // For draw, the scalable SVG beats the 32x32 PNG, and old is found only in pixmaps. An
    // absolute path is returned as it is, while a .txt picture, a name with a relative path and an
    // empty name find nothing.
    for (const auto& [name, file] : std::initializer_list<Case> {
             { "notes", user / "icons/hicolor/256x256/apps/notes.png" },
             { "draw", system / "icons/hicolor/scalable/apps/draw.svg" },
             { "old", system / "pixmaps/old.xpm" },
             { (system / "pixmaps/old.xpm").string(), system / "pixmaps/old.xpm" },
             { "weird", std::nullopt },
             { "../pixmaps/old", std::nullopt },
             { "", std::nullopt },
         })
        EXPECT_EQ(icons.iconFile(name), file) << name;
}
