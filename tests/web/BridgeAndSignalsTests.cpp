/*
 * Tests the web instance's side of the program. It covers the texts for menus and dialogs in
 * English and Arabic, and settings stored per instance under keys ending in the instance's UUID
 * text. It runs the notification shim's scripts in a fresh JavaScriptCore context to check that
 * page-supplied strings can't escape their literals. NotificationBridge is driven with JSON script
 * messages against a center that records every call. WebInstanceSignals is exercised over an
 * in-memory bus that delivers posts synchronously to matching observers.
 */
#include "common/AtomicFile.hpp"
#include "common/WebSignalNames.hpp"
#include "web/NotificationBridge.hpp"
#include "web/NotificationShim.hpp"
#include "web/WebDefaults.hpp"
#include "web/WebInstanceSignals.hpp"
#include "web/WebTexts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <map>
#include <nlohmann/json.hpp>

using namespace oskel;
using namespace oskel::web;
using testing::ElementsAre;

namespace {

// Upper-case UUID text; the lower-case form of the same UUID is used below to show that instances
// are matched by exact text.
const char* const instanceText = "1A2B3C4D-0000-4000-8000-00000000ABCD";
const Uuid instanceID = *Uuid::fromString(instanceText);

// Keeps values in a map. With failWrites set, setValue throws FileError, letting tests see how
// callers report failed writes; removals still succeed.
class MemoryDefaults final : public platform::UserDefaults {
public:
    std::optional<PlistValue> value(const std::string& key) const override
    {
        auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    void setValue(const std::string& key, const PlistValue& value) override
    {
        if (failWrites)
            throw FileError("The file couldn\u2019t be saved.");
        values[key] = value;
    }
    void removeValue(const std::string& key) override { values.erase(key); }

    std::map<std::string, PlistValue> values;
    bool failWrites = false;
};

// Holds each authorization callback instead of answering, so a test chooses when and how the
// question is answered.
class FakeCenter final : public NotificationCenter {
public:
    void requestAuthorization(std::function<void(bool)> answer) override { pendingAnswers.push_back(answer); }
    void add(const NotificationRequest& request) override { added.push_back(request); }
    void removeDelivered(const std::string& identifier) override { removed.push_back(identifier); }
    void setBadge(const BadgeLabel& badge) override { badges.push_back(badge); }

    std::vector<std::function<void(bool)>> pendingAnswers;
    std::vector<NotificationRequest> added;
    std::vector<std::string> removed;
    std::vector<BadgeLabel> badges;
};

// Declared last, the bridge is constructed after the defaults, center and recorders it refers to.
struct BridgeFixture {
    MemoryDefaults store;
    WebDefaults defaults { store, instanceID };
    FakeCenter center;
    std::vector<std::string> evaluated;
    std::vector<std::optional<std::string>> broughtForward;
    std::vector<std::pair<std::string, std::optional<std::string>>> activations;
    // The callbacks record, in turn, scripts to run in the page, notification ids to bring
    // forward, and activations of another instance with their notification id.
    NotificationBridge bridge { instanceID, defaults, center,
        { [this](const std::string& script) { evaluated.push_back(script); },
            [this](const std::optional<std::string>& id) { broughtForward.push_back(id); },
            [this](const std::string& instance, const std::optional<std::string>& id) {
                activations.emplace_back(instance, id);
            } } };
};

// Runs `script` in a fresh JavaScript context after `prelude`, and returns
// the value of `result` as JSON.
std::string evaluateScript(const std::string& prelude, const std::string& script, const char* result)
{
    // Every evaluation result is released at once. When no JSON text comes back for the result
    // expression, the answer reads "(none)".
    JSCContext* context = jsc_context_new();
    g_object_unref(jsc_context_evaluate(context, prelude.c_str(), -1));
    g_object_unref(jsc_context_evaluate(context, script.c_str(), -1));
    JSCValue* value = jsc_context_evaluate(context, result, -1);
    char* json = jsc_value_to_json(value, 0);
    std::string text = json ? json : "(none)";
    g_free(json);
    g_object_unref(value);
    g_object_unref(context);
    return text;
}

} // namespace

TEST(WebTexts, arabic_follows_the_first_preferred_language)
{
    // Only the first preferred language counts, with its region ignored; an empty list gives
    // English.
    EXPECT_EQ(uiLanguage({ "ar-EG", "en" }), UiLanguage::arabic);
    EXPECT_EQ(uiLanguage({ "en", "ar" }), UiLanguage::english);
    EXPECT_EQ(uiLanguage({}), UiLanguage::english);
}

TEST(WebTexts, the_menu_table_names_the_instance_in_both_languages)
{
    auto english = menuTable("Docs", UiLanguage::english);
    auto arabic = menuTable("Docs", UiLanguage::arabic);
    // Five menus, the first titled with the instance name. Row by row, the Arabic table carries
    // the same actions, and rows with empty titles are the separators.
    ASSERT_EQ(english.size(), 5u);
    ASSERT_EQ(arabic.size(), 5u);
    std::vector<std::string> titles;
    for (const auto& menu : arabic)
        titles.push_back(menu.title);
    EXPECT_THAT(titles, ElementsAre("Docs", "تحرير", "عرض", "انتقال", "نافذة"));
    EXPECT_EQ(english[0].items[0].title, "About Docs");
    EXPECT_EQ(arabic[0].items[8].title, "إنهاء Docs");
    EXPECT_EQ(english[0].items[2].title, "Clear Website Data\u2026");
    for (std::size_t menu = 0; menu < english.size(); ++menu) {
        ASSERT_EQ(english[menu].items.size(), arabic[menu].items.size());
        for (std::size_t row = 0; row < english[menu].items.size(); ++row) {
            EXPECT_EQ(english[menu].items[row].action, arabic[menu].items[row].action);
            EXPECT_EQ(english[menu].items[row].separator, english[menu].items[row].title.empty());
        }
    }
    // Every shortcut is distinct, Ctrl standing in for Command.
    std::map<std::string, std::string> shortcuts;
    for (const auto& menu : english)
        for (const auto& item : menu.items)
            if (auto accelerator = gtkAccelerator(item); !accelerator.empty()) {
                EXPECT_TRUE(shortcuts.emplace(accelerator, item.action).second) << accelerator;
            }
    EXPECT_EQ(shortcuts["<Control><Shift>z"], "redo");
    EXPECT_EQ(shortcuts["<Control><Alt>h"], "hideOthers");
    EXPECT_EQ(shortcuts["<Control><Shift>h"], "goHome");
    EXPECT_EQ(shortcuts["<Control>plus"], "zoomIn");
    EXPECT_EQ(shortcuts["<Control>bracketleft"], "goBack");
    EXPECT_EQ(shortcuts["F11"], "toggleFullScreen");
}

TEST(WebTexts, dialogs_carry_the_system_texts)
{
    // Texts are looked up by language; button lists come in display order.
    auto clear = clearDataQuestion("Mail", UiLanguage::arabic);
    EXPECT_EQ(clear.message, "مسح كل بيانات الموقع لـ «Mail»؟");
    EXPECT_THAT(clear.buttons, ElementsAre("مسح البيانات", "إلغاء"));
    EXPECT_EQ(clearDataQuestion("Mail", UiLanguage::english).message, "Clear all website data for \u201CMail\u201D?");
    EXPECT_EQ(startupRefusal(UiLanguage::english).informative,
        "Open your web instances from their own icons, or create one in Oskel.");
    EXPECT_THAT(scriptDialog(ScriptDialogKind::confirm, "a.example", "Sure?", UiLanguage::arabic).buttons,
        ElementsAre("موافق", "إلغاء"));
    EXPECT_THAT(
        scriptDialog(ScriptDialogKind::alert, "a.example", "Hi", UiLanguage::english).buttons, ElementsAre("OK"));
}

TEST(WebDefaults, damaged_values_read_as_absent_and_failed_writes_are_reported)
{
    MemoryDefaults store;
    WebDefaults defaults(store, instanceID);
    // Each key is a setting name, a dot and the instance's UUID text.
    EXPECT_EQ(defaults.pageZoomKey(), std::string("pageZoom.") + instanceText);
    // Values of the wrong type or shape read as absent, and an unknown permission reads as
    // "default".
    store.values["lastURL." + std::string(instanceText)] = PlistValue(12);
    store.values["pageZoom." + std::string(instanceText)] = PlistValue("2");
    store.values["notificationPermission." + std::string(instanceText)] = PlistValue("granted');alert(1);('");
    store.values["windowSize." + std::string(instanceText)] = PlistValue(PlistArray { PlistValue(1), PlistValue(2) });
    EXPECT_FALSE(defaults.lastURL());
    EXPECT_FALSE(defaults.pageZoom());
    EXPECT_EQ(defaults.notificationPermission(), "default");
    EXPECT_FALSE(defaults.windowSize());
    // Zoom 0 and -2 read back absent (-1 from value_or), 9 reads back as 3, and 1.5 is kept.
    for (auto [stored, read] : { std::pair { 0.0, -1.0 }, { -2.0, -1.0 }, { 9.0, 3.0 }, { 1.5, 1.5 } }) {
        defaults.setPageZoom(stored);
        EXPECT_EQ(defaults.pageZoom().value_or(-1.0), read) << stored;
    }
    ASSERT_TRUE(defaults.setWindowSize({ 1000, 700 }));
    EXPECT_EQ(defaults.windowSize(), (WindowSize { 1000, 700 }));
    // With writes failing, setLastURL returns false and no URL reads back.
    store.failWrites = true;
    EXPECT_FALSE(defaults.setLastURL("https://a/"));
    EXPECT_FALSE(defaults.lastURL());
}

TEST(NotificationShim, hostile_ids_and_permissions_stay_inside_their_string)
{
    // Only known permission words are embedded; anything else becomes 'default'. The placeholder
    // is always replaced.
    EXPECT_NE(injectedNotificationScript("granted').constructor('x')('").find("var permission = 'default';"),
        std::string::npos);
    EXPECT_NE(injectedNotificationScript("denied").find("var permission = 'denied';"), std::string::npos);
    EXPECT_EQ(injectedNotificationScript("nonsense").find("%PERMISSION%"), std::string::npos);

    // The page's side, reduced to what the click script touches.
    const std::string prelude = "var window = this; var clicked = []; var injected = false;"
                                "window.Notification = { _click: function (id) { clicked.push(id); } };";
    // Quotes, backslashes, line and paragraph separators, script tags and a pipe must reach _click
    // as the exact id, once, without setting injected.
    for (std::string id : { std::string("a'b"), std::string("a\\'); injected = true; ('"), std::string("line\nbreak\r"),
             std::string("\u2028\u2029"), std::string("</script><script>x()</script>"),
             std::string("\"); injected = true; //"), std::string("a|b") }) {
        auto result = nlohmann::json::parse(
            evaluateScript(prelude, notificationClickScript(id), "[clicked.length, clicked[0], injected]"));
        EXPECT_EQ(result, (nlohmann::json { 1, id, false })) << id;
    }
    auto resolved
        = nlohmann::json::parse(evaluateScript("var window = this; var got = null;"
                                               "window.Notification = { _resolve: function (p) { got = p; } };",
            permissionResolveScript("granted'); got = 'x"), "got"));
    // A resolve script for an unknown permission resolves with "default".
    EXPECT_EQ(resolved, "default");
}

TEST(NotificationShim, runs_in_a_page_without_the_message_handler)
{
    // The shim must not throw where the handler is missing, and must keep
    // its promises: a page asking while "denied" is answered at once.
    const std::string prelude = "var window = this; var navigator = {};"
                                "var setTimeout = function (f) { f(); };"
                                "var EventTarget = class { dispatchEvent() { } };"
                                "var Event = class { constructor(type) { this.type = type; } };";
    // The prelude's setTimeout runs its function at once, so anything deferred has finished before
    // the result expression is read.
    auto result = nlohmann::json::parse(evaluateScript(prelude, injectedNotificationScript("denied"),
        "var n = new window.Notification('t', { body: 'b' }); var answer = null;"
        "window.Notification.requestPermission(function (p) { answer = p; });"
        "[window.Notification.permission, answer, n.title, n.body, typeof navigator.setAppBadge]"));
    EXPECT_EQ(result, (nlohmann::json { "denied", "denied", "t", "b", "function" }));
}

TEST(NotificationBridge, notifications_wait_for_permission_and_are_tagged_per_instance)
{
    BridgeFixture fixture;
    auto& bridge = fixture.bridge;
    // Notifications sent before permission is granted are dropped.
    bridge.handleScriptMessage(R"({"type":"notify","id":"n1","title":"Hi","body":"There","tag":""})");
    EXPECT_TRUE(fixture.center.added.empty());

    bridge.handleScriptMessage(R"({"type":"requestPermission"})");
    bridge.handleScriptMessage(R"({"type":"requestPermission"})");
    // Two requests while undecided lead to one question; the answer resolves both with a single
    // script.
    ASSERT_EQ(fixture.center.pendingAnswers.size(), 1u) << "one question for two requests";
    fixture.center.pendingAnswers[0](true);
    EXPECT_EQ(bridge.storedPermission(), "granted");
    ASSERT_EQ(fixture.evaluated.size(), 1u);
    EXPECT_EQ(fixture.evaluated[0], permissionResolveScript("granted"));
    EXPECT_NE(bridge.injectedScript().find("'granted'"), std::string::npos);

    bridge.handleScriptMessage(R"({"type":"notify","id":"n2","title":"Hi","body":"There","tag":""})");
    bridge.handleScriptMessage(R"({"type":"notify","id":"n3","title":7,"tag":"chat"})");
    bridge.handleScriptMessage(R"({"type":"notify"})");
    ASSERT_EQ(fixture.center.added.size(), 3u);
    // With an empty tag, the identifier is the page's id.
    EXPECT_EQ(fixture.center.added[0], (NotificationRequest { "n2", "Hi", "There", "", "n2", instanceText }));
    EXPECT_EQ(fixture.center.added[1],
        (NotificationRequest { std::string(instanceText) + ".tag.chat", "", "", "chat", "n3", instanceText }));
    EXPECT_TRUE(Uuid::fromString(fixture.center.added[2].identifier)) << "a missing id gets a fresh one";

    // Asking again once decided answers from the stored decision.
    bridge.handleScriptMessage(R"({"type":"requestPermission"})");
    // Once decided, a request is answered from the stored permission without asking the center.
    EXPECT_EQ(fixture.center.pendingAnswers.size(), 1u);
    EXPECT_EQ(fixture.evaluated.size(), 2u);

    bridge.handleScriptMessage(R"({"type":"close","id":"n2"})");
    bridge.handleScriptMessage(R"({"type":"close","id":5})");
    // Only a string id removes a delivered notification; the numeric id is ignored.
    EXPECT_THAT(fixture.center.removed, ElementsAre("n2"));
}

TEST(NotificationBridge, a_denied_answer_is_stored_and_messages_of_other_shapes_are_ignored)
{
    BridgeFixture fixture;
    // Messages that are not a JSON object with a known lower-case string type, or that lack a
    // needed field, are ignored.
    for (const char* message : { "", "[]", "\"notify\"", "{}", R"({"type":5})", R"({"type":"Notify"})",
             R"({"type":"badge")", "{\"type\":\"close\"}", "nul\0l" })
        fixture.bridge.handleScriptMessage(message);
    EXPECT_TRUE(fixture.center.badges.empty());
    // Ignored messages neither touch the badge nor give the page control of it.
    EXPECT_FALSE(fixture.bridge.pageControlsBadge());
    fixture.bridge.handleScriptMessage(R"({"type":"requestPermission"})");
    fixture.center.pendingAnswers.at(0)(false);
    EXPECT_EQ(fixture.bridge.storedPermission(), "denied");
    EXPECT_THAT(fixture.evaluated, ElementsAre(permissionResolveScript("denied")));
}

TEST(NotificationBridge, badge_messages_take_the_badge_over)
{
    BridgeFixture fixture;
    struct Case {
        const char* message;
        BadgeLabel badge;
    } cases[] = {
        { R"({"type":"badge","value":-1})", std::string("\u25CF") },
        { R"({"type":"badge","value":3})", std::string("3") },
        { R"({"type":"badge","value":3.9})", std::string("3") },
        { R"({"type":"badge","value":0})", std::nullopt },
        { R"({"type":"badge","value":"7"})", std::nullopt },
        { R"({"type":"badge","value":null})", std::nullopt },
        { R"({"type":"badge","value":1e300})", std::string("9223372036854775807") },
        { R"({"type":"badge","value":-1e300})", std::string("\u25CF") },
        { R"({"type":"badge","value":18446744073709551615})", std::string("9223372036854775807") },
    };
    for (const auto& item : cases) {
        fixture.bridge.handleScriptMessage(item.message);
        ASSERT_FALSE(fixture.center.badges.empty());
        EXPECT_EQ(fixture.center.badges.back(), item.badge) << item.message;
    }
    // After these badge messages, the page, not the app, controls the badge.
    EXPECT_TRUE(fixture.bridge.pageControlsBadge());
}

TEST(NotificationBridge, clicks_of_other_instances_are_passed_on)
{
    BridgeFixture fixture;
    // A click for this exact instance, or one with no instance, brings the window forward with the
    // notification id.
    fixture.bridge.handleClick(std::string(instanceText), std::string("n1"));
    fixture.bridge.handleClick(std::nullopt, std::nullopt);
    // The lower-case text counts as another instance and is passed to the activation callback.
    fixture.bridge.handleClick(std::string("1a2b3c4d-0000-4000-8000-00000000abcd"), std::string("n2"));
    EXPECT_THAT(fixture.broughtForward, ElementsAre(std::optional<std::string>("n1"), std::nullopt));
    ASSERT_EQ(fixture.activations.size(), 1u);
    EXPECT_EQ(fixture.activations[0].first, "1a2b3c4d-0000-4000-8000-00000000abcd");
}

namespace {

class MemoryBus final : public platform::SignalBus {
public:
    // Records each post, then calls every observer of that name synchronously with the post's
    // object.
    void post(std::string_view name, std::optional<std::string_view> object) override
    {
        posts.emplace_back(std::string(name), object ? std::optional<std::string>(*object) : std::nullopt);
        auto observersOfName = observers; // a handler may change the list
        for (const auto& [id, observer] : observersOfName)
            if (observer.first == name)
                observer.second(posts.back().second);
    }
    platform::SignalSubscription observe(
        std::string_view name, std::function<void(const std::optional<std::string>&)> handler) override
    {
        // Ids start at 1 and are never reused, so an erase removes only its own subscription.
        int id = ++lastId;
        observers[id] = { std::string(name), std::move(handler) };
        return platform::SignalSubscription([this, id] { observers.erase(id); });
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> posts;
    std::map<int, std::pair<std::string, std::function<void(const std::optional<std::string>&)>>> observers;
    int lastId = 0;
};

} // namespace

TEST(WebInstanceSignals, announces_answers_pings_and_filters_by_exact_instance)
{
    MemoryBus bus;
    std::vector<std::optional<std::string>> activations;
    int quits = 0;
    {
        WebInstanceSignals signals(&bus, 4242);
        // Posted before start; the test checks later that it is the bus's first post.
        signals.postActivate("other", std::nullopt);
        signals.start(
            instanceID, [&](const std::optional<std::string>& id) { activations.push_back(id); }, [&] { ++quits; });
        const std::string me = instanceText;
        // Start announces the launch as the instance text, '|' and the number given to the
        // constructor.
        EXPECT_EQ(bus.posts.back(), std::pair(std::string(webSignalNames::didLaunch), std::optional(me + "|4242")));
        bus.post(webSignalNames::ping, std::nullopt);
        bus.post(webSignalNames::ping, std::nullopt);
        // Each ping repeats the launch announcement: one from start plus two pings makes 3.
        EXPECT_EQ(std::count(bus.posts.begin(), bus.posts.end(),
                      std::pair(std::string(webSignalNames::didLaunch), std::optional(me + "|4242"))),
            3);
        const std::vector<std::optional<std::string>> objects { me, me + "|", me + "|a|b", "|" + me + "|c",
            "1a2b3c4d-0000-4000-8000-00000000abcd", "x|" + me, std::nullopt, "" };
        for (const auto& object : objects)
            bus.post(webSignalNames::activate, object ? std::optional<std::string_view>(*object) : std::nullopt);
        // Only the first four objects activate this instance. The exact text or a trailing '|'
        // gives no id, "a|b" keeps its inner pipe, and "|me|c" yields "c". Other texts, no object
        // and an empty object are ignored.
        EXPECT_EQ(activations, (std::vector<std::optional<std::string>> { std::nullopt, std::nullopt, "a|b", "c" }));
        bus.post(webSignalNames::quit, std::string("1a2b3c4d-0000-4000-8000-00000000abcd"));
        bus.post(webSignalNames::quit, std::nullopt);
        // Quit needs the exact instance text; the lower-case form and no object are ignored.
        EXPECT_EQ(quits, 0);
        bus.post(webSignalNames::quit, me);
        EXPECT_EQ(quits, 1);
        // Posting to this instance reaches its own handler, with the id passed through unchanged.
        signals.postActivate(me, std::string("n|1"));
        EXPECT_EQ(activations.back(), std::optional<std::string>("n|1"));
        signals.stop();
        // Stop announces termination with the bare instance text and drops every observer.
        EXPECT_EQ(bus.posts.back(), std::pair(std::string(webSignalNames::didTerminate), std::optional(me)));
        EXPECT_TRUE(bus.observers.empty());
    }
    EXPECT_EQ(bus.posts.front(), std::pair(std::string(webSignalNames::activate), std::optional<std::string>("other")));
    // Without a bus nothing happens, and nothing fails.
    WebInstanceSignals alone(nullptr, 1);
    alone.start(
        instanceID, [](const auto&) {}, [] {});
    alone.stop();
}
