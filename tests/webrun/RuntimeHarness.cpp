#include "RuntimeHarness.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace oskel::test {

namespace fs = std::filesystem;

namespace {

    // Both paths come from the build, as macros set at compile time.
    const fs::path sourceDir = OSKEL_SOURCE_DIR;
    const fs::path binaryDir = OSKEL_BINARY_DIR;

    // Wraps text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
    // reopen), so it's becomes 'it'\''s' and the shell reads it literally.
    std::string shellQuoted(const std::string& text)
    {
        std::string quoted = "'";
        for (char character : text)
            quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
        return quoted + "'";
    }

} // namespace

// Collects the command's whole standard output until end of file; standard error is not captured
// unless the command redirects it. A failed popen yields empty text, and the exit status is
// discarded.
std::string RuntimeHarness::run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        while (auto count = std::fread(buffer.data(), 1, buffer.size(), pipe))
            output.append(buffer.data(), count);
        ::pclose(pipe);
    }
    return output;
}

RuntimeHarness::RuntimeHarness()
{
    m_home = m_root / "home";
    fs::create_directories(m_home / "Downloads");
    // Each override lives in m_environment and stays in force as long as the harness holds it.
    auto set = [&](const char* name, const std::string& value) {
        m_environment.push_back(std::make_unique<ScopedEnvironment>(name, value));
    };
    set("HOME", m_home.string());
    set("XDG_DATA_HOME", (m_home / ".local/share").string());
    set("XDG_CONFIG_HOME", (m_home / ".config").string());
    set("XDG_CACHE_HOME", (m_home / ".cache").string());
    set("LANGUAGE", "en");
    set("GSK_RENDERER", "cairo");
    set("GDK_DEBUG", "gl-disable");
    set("GTK_A11Y", "none");
    set("NO_AT_BRIDGE", "1");
    // Points the download directory at the Downloads folder created above.
    writeFile(m_home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");

    // The desktop's default handler for web and mail links records what it
    // is given.
    const fs::path handler = m_root / "handler.sh";
    // The handler script appends its first argument as one line to opened.txt, which
    // openedExternally reads back.
    writeFile(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (m_root / "opened.txt").string() + "'\n");
    // owner_all includes the execute bit that the desktop entry's Exec needs.
    fs::permissions(handler, fs::perms::owner_all);
    // The %u in Exec passes the opened URL as the script's first argument.
    writeFile(m_home / ".local/share/applications/test-browser.desktop",
        "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + handler.string()
            + " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n");
    writeFile(m_home / ".config/mimeapps.list",
        "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
        "x-scheme-handler/https=test-browser.desktop\nx-scheme-handler/mailto=test-browser.desktop\n");

    // The display and bus must exist before anything connects; both the signal bus and the GDBus
    // connection use the private bus address.
    m_display = std::make_unique<XvfbDisplay>();
    m_bus = std::make_unique<PrivateSessionBus>();
    m_signals = platform::DBusSignalBus::connect(m_bus->address());
    // The flags authenticate as a client and register on the message bus, so calls to named
    // services work.
    m_connection = g_dbus_connection_new_for_address_sync(m_bus->address().c_str(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!m_signals || !m_connection)
        throw std::runtime_error("the private bus cannot be reached");

    const fs::path portFile = m_root / "port";
    // Runs through sh -c so the site's standard output is redirected into the port file; exec
    // makes the child the Python process itself.
    m_site = std::make_unique<ChildProcess>("/bin/sh",
        std::vector<std::string> { "sh", "-c",
            "exec /usr/bin/python3 " + shellQuoted((sourceDir / "tests/support/web/site.py").string()) + " > "
                + shellQuoted(portFile.string()) });
    // The port counts as written once a newline appears. The wait result is ignored; a timeout
    // surfaces through the non-positive port check below, since atoi returns 0 for non-numeric
    // text.
    waitUntil([&] { return readFile(portFile).find('\n') != std::string::npos; }, std::chrono::seconds(10));
    m_port = std::atoi(readFile(portFile).c_str());
    if (m_port <= 0)
        throw std::runtime_error("the test site did not start");

    fs::create_directories(m_root / "Instances");
    // Passes the Instances directory to the tool's folder command before any instance is created.
    run(shellQuoted((binaryDir / "bin/oskel").string()) + " folder " + shellQuoted((m_root / "Instances").string()));
}

// Only the GDBus connection is closed and released here; the other members release themselves.
RuntimeHarness::~RuntimeHarness()
{
    if (m_connection) {
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
}

std::string RuntimeHarness::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string RuntimeHarness::otherSiteURL(const std::string& path) const
{
    return "http://localhost:" + std::to_string(m_port) + path;
}

// Runs new-web with JSON output, then reads the bundle's Info.plist OskelInstance record and
// derives the application id from its bundleIdentifier.
RuntimeHarness::WebInstance RuntimeHarness::create(const std::string& url, const std::string& name)
{
    // Standard error stays out of the JSON; a failure shows in the exception.
    auto output = run(shellQuoted((binaryDir / "bin/oskel").string()) + " new-web " + shellQuoted(url) + " --name "
        + shellQuoted(name) + " --json");
    // Parsing without exceptions marks bad output as discarded, which the next check turns into an
    // error carrying the raw output.
    auto made = nlohmann::json::parse(output, nullptr, false);
    if (made.is_discarded() || !made.contains("id") || !made["bundlePath"].is_string())
        throw std::runtime_error("new-web failed: " + output);
    WebInstance instance;
    instance.id = made["id"].get<std::string>();
    instance.bundle = made["bundlePath"].get<std::string>();
    auto config = readPropertyListFile(instance.bundle / "Contents/Info.plist");
    auto record
        = config && config->dictionary() ? config->dictionary()->find("OskelInstance") : PlistDictionary::iterator {};
    if (!config || record == config->dictionary()->end())
        throw std::runtime_error("no configuration in " + instance.bundle.string());
    instance.applicationId
        = applicationIdForBundleIdentifier(*record->second.dictionary()->at("bundleIdentifier").string());
    return instance;
}

// Each environment entry is a NAME=value string placed before the launcher path, so env sets it
// for the launched program only.
std::unique_ptr<ChildProcess> RuntimeHarness::start(
    const WebInstance& instance, const std::vector<std::string>& environment)
{
    std::vector<std::string> arguments { "env" };
    arguments.insert(arguments.end(), environment.begin(), environment.end());
    arguments.push_back(instance.launcher().string());
    return std::make_unique<ChildProcess>("/usr/bin/env", arguments);
}

// Scans xwininfo's tree for lines that start with a 0x window id and contain a quoted name
// followed by ": (". Both searches are bounded by the line's end, so unnamed windows add nothing.
std::vector<std::string> RuntimeHarness::windowTitles() const
{
    std::vector<std::string> titles;
    auto tree = run("xwininfo -root -tree 2>/dev/null");
    for (std::size_t at = 0; (at = tree.find("0x", at)) != std::string::npos;) {
        auto open = tree.find(" \"", at), end = tree.find('\n', at);
        if (open != std::string::npos && open < end) {
            auto close = tree.find("\": (", open + 2);
            if (close != std::string::npos && close < end)
                titles.push_back(tree.substr(open + 2, close - open - 2));
        }
        // At the last line end is npos, and searching from npos finds nothing, which ends the
        // loop.
        at = end;
    }
    return titles;
}

// Checks done at least once, even with a zero limit. Between checks it dispatches every pending
// GLib event without blocking, then sleeps 50 ms, and returns false once the deadline passes with
// done still false.
bool RuntimeHarness::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        while (g_main_context_iteration(nullptr, FALSE)) { }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// On timeout it prints every current window title to standard error to show what appeared instead.
bool RuntimeHarness::waitForTitle(const std::string& title, std::chrono::milliseconds limit) const
{
    bool shown = waitUntil([&] { return hasTitle(title); }, limit);
    if (!shown) {
        std::string titles;
        for (const auto& window : windowTitles())
            titles += " \"" + window + "\"";
        std::fprintf(stderr, "No window titled \"%s\"; the windows are:%s\n", title.c_str(), titles.c_str());
    }
    return shown;
}

bool RuntimeHarness::hasTitle(const std::string& title) const
{
    auto titles = windowTitles();
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

// Sends the key at least once, then waits up to one second before sending it again. The deadline
// is checked only after each round, so the total can exceed the limit by about a second.
bool RuntimeHarness::pressKeyUntil(
    const std::string& key, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        run("xdotool key " + shellQuoted(key) + " 2>&1");
        if (waitUntil(done, std::chrono::seconds(1)))
            return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void RuntimeHarness::focusNothing()
{
    // The root window takes the focus; every application window loses it.
    run("xdotool windowfocus $(xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p') 2>&1");
}

void RuntimeHarness::activateAction(const WebInstance& instance, const std::string& action) const
{
    std::string path = "/" + instance.applicationId;
    for (auto& character : path)
        character = character == '.' ? '/' : character;
    GError* error = nullptr;
    // The NULL builders give empty arrays: no action parameter and no platform data. The call
    // waits up to 5000 ms.
    GVariant* reply = g_dbus_connection_call_sync(m_connection, instance.applicationId.c_str(), path.c_str(),
        "org.gtk.Actions", "Activate", g_variant_new("(sava{sv})", action.c_str(), nullptr, nullptr), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply)
        g_variant_unref(reply);
    // The reply is released before any error is thrown, and the message is copied before the
    // GError is freed.
    if (error) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("action " + action + ": " + message);
    }
}

platform::FileUserDefaults RuntimeHarness::webDefaults() const
{
    return platform::FileUserDefaults(m_home / ".config/oskel/com.norvane.oskel.web.plist");
}

// One line per external open, in order. A final line without a newline still counts, and empty
// text gives no lines.
std::vector<std::string> RuntimeHarness::openedExternally() const
{
    std::vector<std::string> lines;
    auto text = readFile(m_root / "opened.txt");
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

} // namespace oskel::test
