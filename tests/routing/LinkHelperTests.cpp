/*
 * Checks LinkHelper, which turns requests (deliver a link to a process, quit matching processes,
 * make an instance the default handler of schemes) into .req files in the Requests folder of a
 * helper bundle kept in the instance folder, opens that bundle through an ApplicationOpener, and
 * reads a delivery's outcome from LastResult. With RecordingOpener nothing starts, so tests
 * inspect the files or run the helper script themselves; with SpawnApplicationOpener the helper
 * really runs. The script tests put a replacement xdg-mime first on PATH where needed, and
 * Receiver gives a long-running process whose own command line, environment and working folder a
 * delivery must reproduce.
 */
#include "common/AtomicFile.hpp"
#include "common/PropertyList.hpp"
#include "common/Uuid.hpp"
#include "manager/routing/LinkHelper.hpp"
#include "platform/linux/SpawnApplicationOpener.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oskel;
using namespace oskel::test;
namespace fs = std::filesystem;
using HelperError = LinkHelper::HelperError;

namespace {

// Starts nothing; a test runs the helper itself when it wants to.
class RecordingOpener final : public platform::ApplicationOpener {
public:
    // Records the bundle and returns a fixed 1 without starting anything.
    std::int32_t openApplication(const fs::path& bundle) override
    {
        opened.push_back(bundle);
        return 1;
    }
    std::vector<fs::path> opened;
};

// Fixed path of the helper script inside the bundle, used to read it or run it directly.
fs::path helperScript(const fs::path& folder)
{
    return folder / ".Oskel Link Helper.app" / "Contents" / "MacOS" / "LinkHelper";
}

// Fixed path of the folder the request files go to.
fs::path requestsFolder(const fs::path& folder)
{
    return folder / ".Oskel Link Helper.app" / "Contents" / "Resources" / "Requests";
}

// Sorted names of a folder's entries; the error_code overload turns a missing folder into an empty
// list instead of an exception.
std::vector<std::string> folderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the script and waits for it; the single quotes keep the spaces in the bundle name inside
// one word. std::system gives 0 only when the script exited with 0.
void runHelper(const fs::path& folder)
{
    ASSERT_EQ(std::system(("'" + helperScript(folder).string() + "'").c_str()), 0);
}

// Mode 0744: readable by all, executable by the owner only.
void writeExecutable(const fs::path& path, std::string_view text)
{
    writeFile(path, text);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

} // namespace

// runRequest writes its three strings as three lines with no final line feed into a file named by
// a UUID plus .req, then opens the helper bundle once. The bundle must hold an Info.plist equal to
// LinkHelper::infoPlist() with ten keys, a PkgInfo and the script from scriptText() with mode
// 0755.
TEST(LinkHelper, writes_the_request_file_and_the_helper_bundle_exactly)
{
    TemporaryDirectory folder;
    RecordingOpener opener;
    LinkHelper helper(opener);
    helper.runRequest({ "deliver", "123", "slack://open?team=T1" }, folder.path());

    auto requests = folderEntries(requestsFolder(folder.path()));
    ASSERT_EQ(requests.size(), 1u);
    // 36 characters for a hyphenated UUID plus 4 for ".req".
    EXPECT_EQ(requests[0].size(), 36u + 4u);
    EXPECT_TRUE(requests[0].ends_with(".req"));
    EXPECT_TRUE(Uuid::fromString(requests[0].substr(0, 36)));
    // The name must equal uuidString() of its own parse, so the written form matches what
    // uuidString produces.
    EXPECT_EQ(requests[0].substr(0, 36), Uuid::fromString(requests[0].substr(0, 36))->uuidString());
    EXPECT_EQ(readFile(requestsFolder(folder.path()) / requests[0]), "deliver\n123\nslack://open?team=T1");
    EXPECT_EQ(opener.opened, (std::vector<fs::path> { folder / ".Oskel Link Helper.app" }));

    auto contents = folder / ".Oskel Link Helper.app" / "Contents";
    auto plist = readPropertyListFile(contents / "Info.plist");
    ASSERT_TRUE(plist && plist->dictionary());
    EXPECT_EQ(*plist->dictionary(), LinkHelper::infoPlist());
    EXPECT_EQ(plist->dictionary()->size(), 10u);
    EXPECT_EQ(*plist->dictionary()->at("NSAppleEventsUsageDescription").string(),
        "Oskel Link Helper passes sign-in links to the copy of the app you signed in from.");
    EXPECT_EQ(readFile(contents / "PkgInfo"), "APPL????");
    EXPECT_EQ(readFile(helperScript(folder.path())), LinkHelper::scriptText());
    EXPECT_TRUE(LinkHelper::scriptText().starts_with("#!/bin/sh\n"));
    struct stat status { };
    ASSERT_EQ(::stat(helperScript(folder.path()).c_str(), &status), 0);
    // Masking with 07777 keeps the permission and set-id bits and drops the file-type bits.
    EXPECT_EQ(status.st_mode & 07777, 0755u);

    // A changed helper is replaced before the next request uses it.
    writeFile(helperScript(folder.path()), "#!/bin/sh\necho old\n");
    helper.ensureHelper(folder.path());
    EXPECT_EQ(readFile(helperScript(folder.path())), LinkHelper::scriptText());
}

// Each operation must throw HelperError of the expected kind. With no instance folder (nullopt)
// every entry point gives noFolder; arguments with a line feed or NUL give unsafeArgument. The
// final checks show no file was written and the opener was never called.
TEST(LinkHelper, refuses_before_writing_anything)
{
    TemporaryDirectory folder;
    RecordingOpener opener;
    LinkHelper helper(opener);
    // Reaching ADD_FAILURE means nothing was thrown; an exception of another type leaves the
    // lambda and fails the test.
    auto refuses = [&](auto operation, HelperError::Kind kind) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const HelperError& error) {
            EXPECT_EQ(error.kind(), kind) << error.what();
        }
    };
    auto noFolder = HelperError::Kind::noFolder;
    refuses([&] { helper.runRequest({ "quit", "/Applications/A.app", "12" }, std::nullopt); }, noFolder);
    refuses([&] { helper.deliver("slack://x", 12, std::nullopt); }, noFolder);
    refuses([&] { helper.ensureHelper(std::nullopt); }, noFolder);
    EXPECT_STREQ(HelperError::noFolder().what(), "Choose a folder for your instances first (Oskel \u25B8 Settings).");

    // A path or name with a line feed would become two arguments; with a NUL
    // the shell would cut it short. Either way the wrong process could be
    // matched, so the request is refused whole.
    auto unsafe = HelperError::Kind::unsafeArgument;
    refuses([&] { helper.runRequest({ "quit", "/Users/me/Evil\n/Applications", "12" }, folder.path()); }, unsafe);
    // The length 4 keeps the NUL inside the string.
    refuses([&] { helper.runRequest({ "quit", std::string("/A\0B", 4), "12" }, folder.path()); }, unsafe);
    refuses([&] { helper.setDefaultHandler("com.example\nx", { "slack" }, folder.path()); }, unsafe);
    refuses([&] { helper.deliver("slack://a\nb", 12, folder.path()); }, unsafe);
    EXPECT_TRUE(folderEntries(folder.path()).empty());
    EXPECT_TRUE(opener.opened.empty());
}

// After trimming, "ok" means delivered; "error -1743" or "error -1744", with or without a line
// feed, means blocked; any other error or text, "okay" included, means failed; empty or
// whitespace-only text gives nullopt.
TEST(LinkHelper, classifies_last_results)
{
    struct Case {
        std::string_view text;
        std::optional<DeliveryOutcome> outcome;
    };
    const Case cases[] = {
        { "ok\n", DeliveryOutcome::delivered },
        { "  ok \r\n", DeliveryOutcome::delivered },
        { "error -1743\n", DeliveryOutcome::blocked },
        { "error -1743", DeliveryOutcome::blocked },
        { "error -1744\n", DeliveryOutcome::blocked },
        { "error -600\n", DeliveryOutcome::failed },
        { "error unknown\n", DeliveryOutcome::failed },
        { "error 124\n", DeliveryOutcome::failed },
        { "okay", DeliveryOutcome::failed },
        { "", std::nullopt },
        { " \n", std::nullopt },
    };
    for (const auto& [text, outcome] : cases)
        EXPECT_EQ(LinkHelper::classifyLastResult(text), outcome) << text;
}

// The helper run for real: two helpers take turns over the same requests and
// each request runs exactly once; malformed ones are consumed and ignored.
TEST(LinkHelperScript, runs_each_request_once_and_consumes_malformed_ones)
{
    TemporaryDirectory folder;
    RecordingOpener opener;
    LinkHelper helper(opener);
    // xdg-mime stand-in: records what it is asked to do.
    auto log = folder / "handler.log";
    // The replacement prints its first three arguments on one line and appends it to the log, so
    // each "default <entry> <type>" call leaves one line.
    writeExecutable(
        folder / "bin" / "xdg-mime", "#!/bin/sh\nprintf '%s %s %s\\n' \"$1\" \"$2\" \"$3\" >>'" + log.string() + "'\n");
    // Put first on PATH so the script finds this xdg-mime before any installed one.
    ScopedEnvironment path("PATH", (folder / "bin").string() + ":" + std::getenv("PATH"));

    std::vector<std::string> expected;
    // Forty handler requests, each expected to produce one call naming "<identifier>.desktop" and
    // "x-scheme-handler/<scheme>".
    for (int index = 0; index < 40; ++index) {
        auto scheme = "scheme" + std::to_string(index);
        helper.setDefaultHandler("com.norvane.oskel.p.abc", { scheme }, folder.path());
        expected.push_back("default com.norvane.oskel.p.abc.desktop x-scheme-handler/" + scheme);
    }
    auto requests = requestsFolder(folder.path());
    // Malformed: unknown command, wrong argument counts, an empty file. The
    // last line of a file needs no line feed to count.
    writeFile(requests / "A.req", "launch\n1\n2");
    writeFile(requests / "B.req", "deliver\n1");
    writeFile(requests / "C.req", "deliver\n1\nslack://x\nextra");
    writeFile(requests / "D.req", "handler\ncom.example");
    writeFile(requests / "E.req", "quit\n/only/a/match");
    writeFile(requests / "F.req", "");
    // One handler request may list several schemes after the identifier, one per line, each giving
    // its own call.
    writeFile(requests / "G.req", "handler\ncom.norvane.oskel.p.def\nslack\ndiscord\n");
    expected.push_back("default com.norvane.oskel.p.def.desktop x-scheme-handler/slack");
    expected.push_back("default com.norvane.oskel.p.def.desktop x-scheme-handler/discord");

    auto script = "'" + helperScript(folder.path()).string() + "'";
    // Two helpers run in the background and the shell waits for both; an exact match of the log
    // below shows no request ran twice and none was skipped.
    ASSERT_EQ(std::system((script + " & " + script + " & wait").c_str()), 0);

    EXPECT_TRUE(folderEntries(requests).empty()) << "every request, claimed or not, is consumed";
    std::vector<std::string> lines;
    std::ifstream stream(log);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    // Both lists are sorted because the two helpers take requests in no fixed order.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(fs::exists(requests.parent_path() / "LastResult")) << "only a well-formed delivery records";
}

// A quit request names a match text and process IDs; the helper sends SIGTERM only to the listed
// processes whose command line holds the match. The instance dies while the unrelated process,
// though listed, keeps running.
TEST(LinkHelperScript, quits_only_processes_whose_command_line_holds_the_match)
{
    TemporaryDirectory folder;
    RecordingOpener opener;
    LinkHelper helper(opener);
    const std::string loop = "while :; do sleep 1; done\n";
    writeFile(folder / "Work App.app" / "Contents" / "MacOS" / "run.sh", loop);
    writeFile(folder / "Other" / "run.sh", loop);
    ChildProcess instance(
        "/bin/sh", { "/bin/sh", (folder / "Work App.app" / "Contents" / "MacOS" / "run.sh").string() });
    // An unrelated program that now holds a process ID the request names, as
    // after a recorded PID was reused.
    ChildProcess unrelated("/bin/sh", { "/bin/sh", (folder / "Other" / "run.sh").string() });

    // quitRequest builds the request from the match text and the IDs; runRequest writes it, and
    // the recording opener starts nothing.
    helper.runRequest(LinkHelper::quitRequest((folder / "Work App.app").string(), { instance.pid(), unrelated.pid() }),
        folder.path());
    // Pieces that are no process IDs are skipped without harm.
    writeFile(requestsFolder(folder.path()) / "X.req",
        (folder / "Other").string() + "\n12a\n\n" + std::to_string(unrelated.pid()) + "x");
    // None of these IDs is valid; -1 above all must not reach kill, where it would signal every
    // process the user may signal.
    writeFile(requestsFolder(folder.path()) / "Y.req", "quit\n" + (folder / "Other").string() + "\n12a\n\n-1");
    // An empty match is contained in every command line, so it must match nothing, or the
    // unrelated process would be quit.
    writeFile(requestsFolder(folder.path()) / "Z.req", "quit\n\n" + std::to_string(unrelated.pid()));
    // Started from a terminal, the helper may inherit its width.
    ScopedEnvironment columns("COLUMNS", "20");
    runHelper(folder.path());

    ASSERT_TRUE(endsSoon(instance.pid()));
    siginfo_t info {};
    // WNOWAIT reads the exit status without reaping, so the child can still be waited for
    // afterwards.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(instance.pid()), &info, WEXITED | WNOWAIT), 0);
    // Killed by SIGTERM rather than exiting, so it ended because the helper signalled it.
    EXPECT_EQ(info.si_code, CLD_KILLED);
    EXPECT_EQ(info.si_status, SIGTERM);
    // In /proc stat the state letter follows the last ")" and one space, so rfind copes with
    // parentheses in the command name; "Z" would mean the process had died.
    std::string state = readFile("/proc/" + std::to_string(unrelated.pid()) + "/stat");
    EXPECT_NE(state.substr(state.rfind(')') + 2, 1), "Z") << "the unrelated process still runs";
}

namespace {

// A program that keeps running and, run again with one more argument (the
// way a delivery runs it), writes that argument with its environment's
// marker and its working folder, and exits with the status in EXIT_WITH.
constexpr std::string_view receiverScript = R"SH(if [ $# -gt 0 ]; then
    printf '%s|%s|%s' "$MARKER" "$1" "$(pwd -P)" >"$RECEIVED"
    exit "${EXIT_WITH:-0}"
fi
while :; do sleep 1; done
)SH";

// Starts receiver.sh through sh -c, which first changes into the receiver's own folder, with
// MARKER, RECEIVED and EXIT_WITH set only while the child is started. After exec, the process's
// command line names receiver.sh by a relative path, so rerunning it needs the process's working
// folder as well as its environment.
struct Receiver {
    Receiver(const TemporaryDirectory& folder, const std::string& name, int exitStatus)
        : received(folder / (name + ".received"))
        , workFolder(folder / name)
    {
        writeFile(workFolder / "receiver.sh", receiverScript);
        // Its own environment and working folder, which the delivery must
        // reproduce; the test's environment does not have them.
        ScopedEnvironment marker("MARKER", name + "-marker");
        ScopedEnvironment where("RECEIVED", received.string());
        ScopedEnvironment status("EXIT_WITH", std::to_string(exitStatus));
        process = std::make_unique<ChildProcess>("/bin/sh",
            std::vector<std::string> {
                "/bin/sh", "-c", "cd '" + workFolder.string() + "' && exec /bin/sh receiver.sh" });
    }
    fs::path received;
    fs::path workFolder;
    std::unique_ptr<ChildProcess> process;
};

} // namespace

// deliver with a real opener starts the helper, which runs the receiver's command line again with
// the link as one more argument, in the receiver's environment and folder, and writes "ok" to
// LastResult. The link holds spaces, quotes and "$(...)" that must stay literal: the received text
// matches exactly and no "pwned" file appears. The queued handler request uses an xdg-mime that
// only exits 0.
TEST(LinkHelperScript, delivers_by_running_the_process_command_line_with_the_url)
{
    TemporaryDirectory folder;
    platform::SpawnApplicationOpener opener;
    LinkHelper helper(opener);
    Receiver receiver(folder, "first", 0);
    // A handler request waiting in the same pass must not hold up the
    // delivery that waits for the helper.
    writeExecutable(folder / "bin" / "xdg-mime", "#!/bin/sh\nexit 0\n");
    ScopedEnvironment path("PATH", (folder / "bin").string() + ":" + std::getenv("PATH"));
    writeFile(requestsFolder(folder.path()) / "0.req", "handler\ncom.norvane.oskel.p.abc\nslack");
    // Passed as one argument, never read by a shell.
    const std::string url = "slack://sign-in?code=a b&next=$(touch pwned)'\"";
    EXPECT_EQ(helper.deliver(url, receiver.process->pid(), folder.path()), DeliveryOutcome::delivered);
    // canonical resolves links in the temporary path the way "pwd -P" does, so the two strings
    // compare equal.
    EXPECT_EQ(readFile(receiver.received), "first-marker|" + url + "|" + fs::canonical(receiver.workFolder).string());
    EXPECT_FALSE(fs::exists(receiver.workFolder / "pwned"));
    auto result = folder / ".Oskel Link Helper.app" / "Contents" / "Resources" / "LastResult";
    EXPECT_EQ(readFile(result), "ok\n") << "the outcome, never the link";
    // Both the delivery request and the handler request have been consumed.
    EXPECT_TRUE(folderEntries(requestsFolder(folder.path())).empty());
}

// Two deliveries run at once, to a receiver exiting 0 and one exiting 3; each call must get the
// outcome of its own run, so the non-zero exit gives failed while the other succeeds.
TEST(LinkHelperScript, overlapping_deliveries_each_read_their_own_result)
{
    TemporaryDirectory folder;
    platform::SpawnApplicationOpener opener;
    LinkHelper helper(opener);
    Receiver accepting(folder, "accepting", 0);
    Receiver refusing(folder, "refusing", 3);
    auto first = std::async(
        std::launch::async, [&] { return helper.deliver("slack://one", accepting.process->pid(), folder.path()); });
    auto second = std::async(
        std::launch::async, [&] { return helper.deliver("slack://two", refusing.process->pid(), folder.path()); });
    EXPECT_EQ(first.get(), DeliveryOutcome::delivered);
    EXPECT_EQ(second.get(), DeliveryOutcome::failed);
    EXPECT_EQ(
        readFile(refusing.received), "refusing-marker|slack://two|" + fs::canonical(refusing.workFolder).string());

    // A process that is gone gives an outcome at once, not after the limit.
    pid_t gone = accepting.process->pid();
    accepting.process.reset();
    EXPECT_EQ(helper.deliver("slack://three", gone, folder.path()), DeliveryOutcome::failed);
    // A process that no longer exists records "error unknown", which classifyLastResult maps to
    // failed.
    EXPECT_EQ(readFile(folder / ".Oskel Link Helper.app" / "Contents" / "Resources" / "LastResult"), "error unknown\n");
}

// With the XDG folders in the test's tree and a desktop entry for the instance, running the helper
// on a handler request must leave a line in XDG_CONFIG_HOME's mimeapps.list naming
// "<identifier>.desktop" for each scheme. No replacement xdg-mime is put on PATH here, so the file
// must really be written.
TEST(LinkHelperScript, makes_the_instance_desktop_entry_the_default_handler_of_each_scheme)
{
    TemporaryDirectory folder;
    ScopedEnvironment config("XDG_CONFIG_HOME", (folder / "config").string());
    ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    fs::create_directories(folder / "config");
    writeFile(folder / "data" / "applications" / "com.norvane.oskel.p.abc.desktop",
        "[Desktop Entry]\nType=Application\nName=Work\nExec=/bin/true %u\n");
    RecordingOpener opener;
    LinkHelper helper(opener);
    helper.setDefaultHandler("com.norvane.oskel.p.abc", { "slack", "discord" }, folder.path());
    runHelper(folder.path());
    std::string defaults = readFile(folder / "config" / "mimeapps.list");
    EXPECT_NE(defaults.find("x-scheme-handler/slack=com.norvane.oskel.p.abc.desktop"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("x-scheme-handler/discord=com.norvane.oskel.p.abc.desktop"), std::string::npos) << defaults;
}
