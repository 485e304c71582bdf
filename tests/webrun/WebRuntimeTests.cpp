/*
 * End-to-end tests that start real Oskel Web runtimes through RuntimeHarness and watch them from
 * outside: window titles on the private X display, signals on the private session bus, the shared
 * defaults file and files under the harness home. Received collects the objects of one signal name
 * from the moment it is built, and quit posts the quit signal, then waits for didTerminate and a
 * zero exit status. Each test builds its own harness, creates instances with the command line,
 * starts them through their launchers, drives them with menu actions, key presses and bus signals,
 * and ends the runtimes it started with quit.
 */
#include "RuntimeHarness.hpp"
#include "common/WebSignalNames.hpp"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace oskel;
using test::RuntimeHarness;
using testing::Contains;
using namespace std::chrono_literals;

namespace {

// Signals of one name that Oskel would receive.
struct Received {
    // The callback captures this, so a Received must stay where it was built; objects is declared
    // before subscription, so it exists before any signal can arrive and outlives the subscription
    // on destruction. A signal without an object is stored as the empty string.
    explicit Received(RuntimeHarness& harness, std::string_view name)
        : subscription(harness.signalBus().observe(
            name, [this](const std::optional<std::string>& object) { objects.push_back(object.value_or("")); }))
    {
    }
    bool contains(const std::string& object) const
    {
        // Exact, case-sensitive match against every object seen so far.
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    }
    std::vector<std::string> objects;
    platform::SignalSubscription subscription;
};

// A stored string value for key; a missing key or a value of any other type gives nothing.
std::optional<std::string> storedText(RuntimeHarness& harness, const std::string& key)
{
    auto value = harness.webDefaults().value(key);
    return value && value->string() ? std::optional(*value->string()) : std::nullopt;
}

// Asks a runtime to quit the way Oskel does and waits for its orderly end.
void quit(RuntimeHarness& harness, const RuntimeHarness::WebInstance& instance, test::ChildProcess& process)
{
    // Subscribed before the quit is posted, so a didTerminate that arrives quickly is not missed.
    Received terminated(harness, webSignalNames::didTerminate);
    harness.signalBus().post(webSignalNames::quit, instance.id);
    EXPECT_TRUE(RuntimeHarness::waitUntil([&] { return terminated.contains(instance.id); }));
    // Zero means the runtime ended in order, not by a crash or by the waitUntil limit running out.
    EXPECT_EQ(process.waitForExit(10s), 0);
}

} // namespace

TEST(WebRuntime, title_and_count_reach_the_window_and_the_launcher_entry_and_a_second_start_joins_the_first)
{
    RuntimeHarness harness;
    auto instance = harness.create(harness.url("/title?t=Inbox%20(3)"), "Docs");
    Received launched(harness, webSignalNames::didLaunch);
    std::vector<std::string> badges;
    // Catches every Update signal of the launcher-entry interface on the private bus, from any
    // sender and path, as printed GVariant text; badges must outlive the subscription, which ends
    // before quit.
    auto subscription = g_dbus_connection_signal_subscribe(
        harness.connection(), nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
            char* text = g_variant_print(parameters, FALSE);
            static_cast<std::vector<std::string>*>(data)->push_back(text);
            g_free(text);
        },
        &badges, nullptr);
    // Damaged values of its own keys cannot stop it.
    auto defaults = harness.webDefaults();
    // Each stored value is of the wrong type, far out of range or not a known word, and the
    // runtime must still start and show its title.
    defaults.setValue("lastURL." + instance.id, PlistValue(PlistArray { PlistValue(1) }));
    defaults.setValue("pageZoom." + instance.id, PlistValue(1e308));
    defaults.setValue("windowSize." + instance.id, PlistValue(PlistArray { PlistValue(-5), PlistValue("x") }));
    defaults.setValue("notificationPermission." + instance.id, PlistValue("granted'); alert('x"));
    auto process = harness.start(instance);

    ASSERT_TRUE(harness.waitForTitle("Inbox (3)")) << testing::PrintToString(harness.windowTitles());
    // The didLaunch object is the instance id and the process id joined by "|".
    EXPECT_TRUE(launched.contains(instance.id + "|" + std::to_string(process->pid())));
    EXPECT_TRUE(RuntimeHarness::waitUntil([&] { return !badges.empty(); }, 5s));
    // The count 3 matches the "(3)" in the page title "Inbox (3)".
    EXPECT_THAT(badges,
        Contains("('application://" + instance.applicationId
            + ".desktop', {'count': <int64 3>, 'count-visible': <true>, 'urgent': <false>})"));
    // The desktop entry Oskel wrote carries the same id as the window.
    EXPECT_TRUE(
        std::filesystem::exists(harness.home() / ".local/share/applications" / (instance.applicationId + ".desktop")));
    auto classes = RuntimeHarness::run("xwininfo -root -tree");
    // xwininfo prints each window's title followed by its class pair, so the title must be
    // followed directly by the application id as the first class string.
    EXPECT_NE(classes.find("\"Inbox (3)\": (\"" + instance.applicationId + "\""), std::string::npos) << classes;

    // Starting it again brings the running one forward and ends.
    auto second = harness.start(instance);
    // The second copy hands over to the running one and exits by itself with status zero.
    EXPECT_EQ(second->waitForExit(15s), 0);
    auto titles = harness.windowTitles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Inbox (3)"), 1);
    // waitForExit gives nothing while the process still runs.
    EXPECT_FALSE(process->waitForExit(100ms)) << "the first copy still runs";
    g_dbus_connection_signal_unsubscribe(harness.connection(), subscription);
    quit(harness, instance, *process);
}

TEST(WebRuntime, the_quit_signal_keeps_the_last_url_and_a_restart_returns_there_on_the_same_host_only)
{
    RuntimeHarness harness;
    auto instance = harness.create(harness.url("/title?t=Home"), "Docs");
    const std::string key = "lastURL." + instance.id;
    // Written before the first start, so startURL finds it and the window opens on page 2 instead
    // of the home page.
    harness.webDefaults().setValue(key, harness.url("/title?t=Restored&page=2"));
    auto process = harness.start(instance);
    ASSERT_TRUE(harness.waitForTitle("Restored"));
    // Another instance's quit is not ours.
    harness.signalBus().post(webSignalNames::quit, std::string("00000000-0000-4000-8000-000000000000"));
    // Navigating home after the foreign quit proves the runtime is still alive and gives a new
    // page for quit to store.
    harness.activateAction(instance, "goHome");
    ASSERT_TRUE(harness.waitForTitle("Home"));
    EXPECT_FALSE(process->waitForExit(100ms));
    quit(harness, instance, *process);
    // The quit stored the page shown at that moment, replacing the value written before the start.
    EXPECT_EQ(storedText(harness, key), harness.url("/title?t=Home"));

    // A stored page on another host is not restored.
    harness.webDefaults().setValue(key, harness.otherSiteURL("/title?t=Elsewhere"));
    process = harness.start(instance);
    ASSERT_TRUE(harness.waitForTitle("Home"));
    quit(harness, instance, *process);
}

// The first start sets a cookie and reports none; the second start of the same instance sees it; a
// start of the other instance sees none, since its website data is kept apart.
TEST(WebRuntime, cookies_persist_within_their_instance_and_never_reach_another)
{
    RuntimeHarness harness;
    auto first = harness.create(harness.url("/cookie/set"), "First");
    auto second = harness.create(harness.url("/cookie/set"), "Second");
    auto process = harness.start(first);
    ASSERT_TRUE(harness.waitForTitle("had: none"));
    quit(harness, first, *process);
    process = harness.start(first);
    ASSERT_TRUE(harness.waitForTitle("had: session=signed-in"));
    quit(harness, first, *process);
    process = harness.start(second);
    ASSERT_TRUE(harness.waitForTitle("had: none"));
    quit(harness, second, *process);
}

TEST(WebRuntime, clearing_website_data_signs_out_and_returns_home)
{
    RuntimeHarness harness;
    auto instance = harness.create(harness.url("/cookie/set"), "Docs");
    auto process = harness.start(instance);
    ASSERT_TRUE(harness.waitForTitle("had: none"));
    // The cookie set on the first load is only sent with the next request, so a reload shows it.
    harness.activateAction(instance, "reload");
    ASSERT_TRUE(harness.waitForTitle("had: session=signed-in"));
    harness.activateAction(instance, "clearData");
    // clearData asks first; Return takes the dialog's default button, after which the page loads
    // again without the cookie.
    EXPECT_TRUE(RuntimeHarness::pressKeyUntil("Return", [&] { return harness.hasTitle("had: none"); }))
        << testing::PrintToString(harness.windowTitles());
    quit(harness, instance, *process);
}

TEST(WebRuntime, zoom_is_clamped_and_kept)
{
    RuntimeHarness harness;
    auto instance = harness.create(harness.url("/title?t=Zoom"), "Docs");
    auto process = harness.start(instance);
    ASSERT_TRUE(harness.waitForTitle("Zoom"));
    auto zoom = [&] {
        auto value = harness.webDefaults().value("pageZoom." + instance.id);
        return value && value->real() ? *value->real() : -1.0;
    };
    // With zoomStep 0.1, 25 steps up pass the 3.0 ceiling from any start of 0.5 or more, and 30
    // steps down from 3.0 reach 0.0, below the 0.5 floor; clampZoom holds each end.
    for (int i = 0; i < 25; ++i)
        harness.activateAction(instance, "zoomIn");
    EXPECT_DOUBLE_EQ(zoom(), 3.0);
    for (int i = 0; i < 30; ++i)
        harness.activateAction(instance, "zoomOut");
    EXPECT_DOUBLE_EQ(zoom(), 0.5);
    quit(harness, instance, *process);
    // The clamped value is what stays in the defaults after the runtime ends.
    EXPECT_DOUBLE_EQ(zoom(), 0.5);
}

TEST(WebRuntime, links_go_where_they_belong_and_downloads_get_free_names)
{
    RuntimeHarness harness;
    // The other site's URL is passed to the links page as a query value so its links can point
    // there.
    auto links = harness.create(harness.url("/links?other=") + harness.otherSiteURL("/title?t=Other"), "Links");
    auto process = harness.start(links);
    ASSERT_TRUE(harness.waitForTitle("links clicked"));
    // The same site opens in a popup titled with its host; mail and the other
    // site go to the desktop's handlers, and the page stays where it was.
    EXPECT_TRUE(harness.waitForTitle("127.0.0.1")) << testing::PrintToString(harness.windowTitles());
    // The fake handler records each URL handed to the desktop; two are expected, mail and the
    // other site.
    EXPECT_TRUE(RuntimeHarness::waitUntil([&] { return harness.openedExternally().size() >= 2; }, 10s));
    EXPECT_THAT(harness.openedExternally(),
        testing::UnorderedElementsAre("mailto:someone@example.com", harness.otherSiteURL("/title?t=Other")));
    EXPECT_TRUE(harness.waitForTitle("links clicked"));
    quit(harness, links, *process);

    // With "report.pdf" and "report 2.pdf" taken, downloadDestination tries "report 2.pdf" and
    // then settles on "report 3.pdf".
    test::writeFile(harness.downloads() / "report.pdf", "old");
    test::writeFile(harness.downloads() / "report 2.pdf", "old");
    auto download = harness.create(harness.url("/download/report.pdf"), "Download");
    process = harness.start(download);
    EXPECT_TRUE(RuntimeHarness::waitUntil(
        [&] { return test::readFile(harness.downloads() / "report 3.pdf").starts_with("%PDF"); }));
    // The existing file is left untouched.
    EXPECT_EQ(test::readFile(harness.downloads() / "report.pdf"), "old");
    quit(harness, download, *process);
}

TEST(WebRuntime, page_notifications_wait_for_permission_and_a_click_runs_the_page_handler)
{
    RuntimeHarness harness;
    test::TemporaryDirectory logs;
    const auto log = logs / "notifications.log";
    // A mock notification daemon on the session bus writes each method call it receives to log.
    test::ChildProcess daemon("/usr/bin/python3",
        { "python3", "-m", "dbusmock", "--session", "--template", "notification_daemon", "--logfile", log.string() });
    // The runtime must not start before the daemon's Notify method is on the bus.
    ASSERT_TRUE(RuntimeHarness::waitUntil([&] {
        return RuntimeHarness::run("gdbus introspect --session --dest org.freedesktop.Notifications --object-path "
                                   "/org/freedesktop/Notifications 2>/dev/null")
                   .find("Notify")
            != std::string::npos;
    }));
    auto instance = harness.create(harness.url("/notify"), "Chat");
    auto process = harness.start(instance);
    ASSERT_TRUE(harness.waitForTitle("notify"));
    // A fixed one-second pause: the condition never becomes true, so waitUntil runs the main
    // context for the whole limit while the permission question appears.
    RuntimeHarness::waitUntil([] { return false; }, 1s); // the question appears
    EXPECT_EQ(test::readFile(log).find("Notify"), std::string::npos) << "nothing before permission";
    ASSERT_TRUE(RuntimeHarness::pressKeyUntil("Return", [&] { return harness.hasTitle("permission granted"); }))
        << testing::PrintToString(harness.windowTitles());
    // A notification is shown only while the window is in the background.
    RuntimeHarness::focusNothing();
    ASSERT_TRUE(RuntimeHarness::waitUntil([&] { return test::readFile(log).find("Notify") != std::string::npos; }));
    auto calls = test::readFile(log);
    EXPECT_NE(calls.find("\"Hello\" \"World\""), std::string::npos) << calls;
    // "too early" is a notification the page sends before it has permission; it must never reach
    // the daemon.
    EXPECT_EQ(calls.find("too early"), std::string::npos) << calls;
    EXPECT_EQ(storedText(harness, "notificationPermission." + instance.id), "granted");

    // The desktop reports a click on notification 1.
    RuntimeHarness::run("gdbus call --session --dest org.freedesktop.Notifications --object-path "
                        "/org/freedesktop/Notifications --method org.freedesktop.DBus.Mock.EmitSignal "
                        "org.freedesktop.Notifications ActionInvoked us \"[<uint32 1>, <'default'>]\"");
    EXPECT_TRUE(harness.waitForTitle("clicked")) << testing::PrintToString(harness.windowTitles());
    quit(harness, instance, *process);
}

TEST(WebRuntime, an_activate_signal_brings_only_its_instance_forward_and_clicks_its_notification)
{
    RuntimeHarness harness;
    auto first = harness.create(harness.url("/notify"), "First");
    auto second = harness.create(harness.url("/notify"), "Second");
    // Stored permission lets both pages notify without asking.
    for (const auto* instance : { &first, &second })
        harness.webDefaults().setValue("notificationPermission." + instance->id, PlistValue("granted"));
    auto firstProcess = harness.start(first);
    auto secondProcess = harness.start(second);
    // Each page titles its window "shown <id>" for the notification it posted; substr(6) cuts the
    // six characters of "shown ".
    auto shownIds = [&] {
        std::vector<std::string> ids;
        for (const auto& title : harness.windowTitles())
            if (title.starts_with("shown "))
                ids.push_back(title.substr(6));
        return ids;
    };
    // Both notifications must be shown before the ids are sent back.
    ASSERT_TRUE(RuntimeHarness::waitUntil([&] { return shownIds().size() == 2; }))
        << testing::PrintToString(harness.windowTitles());
    // Which id is whose: the first instance's page is the one that reacts.
    auto ids = shownIds();
    // The test expects a lower-case copy of the instance id to match no instance, so these signals
    // change nothing.
    std::string lowerCase = first.id;
    std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(), ::tolower);
    for (const auto& id : ids)
        harness.signalBus().post(webSignalNames::activate, lowerCase + "|" + id);
    // A fixed half-second pause for any wrong reaction to show.
    RuntimeHarness::waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(shownIds().size(), 2u) << "a lower-case id matches no instance";
    for (const auto& id : ids)
        harness.signalBus().post(webSignalNames::activate, first.id + "|" + id);
    EXPECT_TRUE(harness.waitForTitle("clicked"));
    auto titles = harness.windowTitles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "clicked"), 1) << testing::PrintToString(titles);
    EXPECT_EQ(shownIds().size(), 1u);
    quit(harness, first, *firstProcess);
    quit(harness, second, *secondProcess);
}

TEST(WebRuntime, page_dialogs_answer_with_their_default_buttons)
{
    RuntimeHarness harness;
    auto instance = harness.create(harness.url("/dialogs"), "Docs");
    auto process = harness.start(instance);
    ASSERT_TRUE(harness.waitForTitle("dialogs"));
    // Return is pressed repeatedly, answering each page dialog with its default button until the
    // page reports the outcome in its title.
    EXPECT_TRUE(RuntimeHarness::pressKeyUntil("Return", [&] { return harness.hasTitle("confirmed true, name Ada"); }))
        << testing::PrintToString(harness.windowTitles());
    quit(harness, instance, *process);
}

// Both command lines make loadConfig return nothing: the first names no instance, the second names
// one whose config.plist cannot be decoded.
TEST(WebRuntime, without_a_usable_instance_the_runtime_explains_and_ends)
{
    RuntimeHarness harness;
    const std::filesystem::path runtime
        = OSKEL_BINARY_DIR "/Oskel.app/Contents/Helpers/Oskel Web.app/Contents/MacOS/Oskel Web";
    auto instance = harness.create(harness.url("/title?t=Never"), "Broken");
    test::writeFile(harness.home() / ".local/share/oskel-group/Q7T4MZK2RX.com.norvane.oskel/WebInstances" / instance.id
            / "config.plist",
        "bplist00\xd1\x01\x02 hostile");
    for (const auto& arguments : { std::vector<std::string> { "Oskel Web" },
             std::vector<std::string> { "Oskel Web", "--oskel-instance", instance.id } }) {
        test::ChildProcess process(runtime, arguments);
        ASSERT_TRUE(RuntimeHarness::waitUntil([&] {
            // The alert window carries the runtime's own class, so its appearance shows the
            // runtime is explaining instead of starting.
            return RuntimeHarness::run("xwininfo -root -tree").find("com.norvane.oskel.web") != std::string::npos;
        }));
        EXPECT_FALSE(process.waitForExit(200ms)) << "waits for the alert";
        std::optional<int> status;
        EXPECT_TRUE(
            RuntimeHarness::pressKeyUntil("Return", [&] { return (status = process.waitForExit(0ms)).has_value(); }));
        // Status 1 is the runtime's exit after the alert is dismissed.
        EXPECT_EQ(status, 1);
    }
}
