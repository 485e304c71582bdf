// A stand-in for a web runtime process, for tests of Oskel's side of the web
// signals: it announces itself at start and on every ping, and on a quit for
// its own instance announces its end and exits. Usage: fake_web_runtime UUID
#include "common/WebSignalNames.hpp"
#include "platform/SignalBus.hpp"

#include <glib.h>
#include <string>
#include <unistd.h>

using namespace oskel;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string instance = argv[1];
    auto bus = platform::sessionSignalBus();
    if (!bus)
        return 1;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const std::string announcement = instance + "|" + std::to_string(::getpid());
    auto announce = [&] { bus->post(webSignalNames::didLaunch, announcement); };
    auto ping = bus->observe(webSignalNames::ping, [&](const std::optional<std::string>&) { announce(); });
    auto quit = bus->observe(webSignalNames::quit, [&](const std::optional<std::string>& object) {
        if (object != instance)
            return;
        bus->post(webSignalNames::didTerminate, instance);
        g_main_loop_quit(loop);
    });
    announce();
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
