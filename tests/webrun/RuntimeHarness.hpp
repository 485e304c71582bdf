#pragma once

#include "common/ApplicationId.hpp"
#include "common/PropertyList.hpp"
#include "platform/linux/DBusSignalBus.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/PrivateSessionBus.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <chrono>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oskel::test {

// Everything an Oskel Web process needs, apart from the user's session: a
// home folder of its own, a private X server and session bus, the local test
// site, and Oskel's command line to make web instances. The runtime's web
// process sandbox stays on.
class RuntimeHarness {
public:
    RuntimeHarness();
    ~RuntimeHarness();

    struct WebInstance {
        std::string id; // canonical UUID text
        std::filesystem::path bundle;
        std::string applicationId;
        std::filesystem::path launcher() const { return bundle / "Contents/MacOS/OskelLauncher"; }
    };

    // "http://127.0.0.1:<port>" + path, and the same through "localhost",
    // which is another site.
    std::string url(const std::string& path) const;
    std::string otherSiteURL(const std::string& path) const;

    // Makes a web instance with `oskel new-web`.
    WebInstance create(const std::string& url, const std::string& name);
    // Starts an instance the way the desktop does: through its launcher.
    std::unique_ptr<ChildProcess> start(const WebInstance& instance, const std::vector<std::string>& environment = {});

    // The titles of the windows on the display.
    std::vector<std::string> windowTitles() const;
    // Waits (running the main context, so signals arrive) until `done`.
    static bool waitUntil(
        const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(45));
    bool waitForTitle(const std::string& title, std::chrono::milliseconds limit = std::chrono::seconds(45)) const;

    bool hasTitle(const std::string& title) const;

    // Presses a key in the focused window (Return answers a dialog with its
    // default button) until `done`, again every second: a dialog that is
    // still being mapped may miss the first press.
    static bool pressKeyUntil(const std::string& key, const std::function<bool()>& done,
        std::chrono::milliseconds limit = std::chrono::seconds(45));
    // Moves the keyboard focus away from every window.
    static void focusNothing();
    // Activates one of an instance's menu actions, as its menu would.
    void activateAction(const WebInstance& instance, const std::string& action) const;

    // The runtime's defaults file (all instances share it).
    platform::FileUserDefaults webDefaults() const;
    // Signals on the private bus (Oskel's side).
    platform::DBusSignalBus& signalBus() { return *m_signals; }
    GDBusConnection* connection() const { return m_connection; }

    const std::filesystem::path& home() const { return m_home; }
    std::filesystem::path downloads() const { return m_home / "Downloads"; }
    // What the fake default handler (browser, mail) was asked to open.
    std::vector<std::string> openedExternally() const;

    static std::string run(const std::string& command);

private:
    TemporaryDirectory m_root;
    std::filesystem::path m_home;
    std::vector<std::unique_ptr<ScopedEnvironment>> m_environment;
    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<ChildProcess> m_site;
    int m_port = 0;
    std::unique_ptr<platform::DBusSignalBus> m_signals;
    GDBusConnection* m_connection = nullptr;
};

} // namespace oskel::test
