/*
 * Starts a private dbus-daemon listening on a socket inside its own temporary folder, reads the
 * address the daemon prints once it is ready, and exports that address as DBUS_SESSION_BUS_ADDRESS
 * until destruction. The destructor restores the variable first, then stops the daemon and waits
 * for it to end.
 */
#include "PrivateSessionBus.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace oskel::test {

PrivateSessionBus::PrivateSessionBus()
{
    auto config = m_folder / "session.conf";
    auto socket = m_folder / "bus";
    // The policy lets any client own any name, send to any destination and eavesdrop.
    writeFile(config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><keep_umask/><listen>unix:path="
            + socket.string()
            + "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    // In the child, stdout becomes the pipe's write end so that --print-address=1 reaches the
    // parent; 127 is the exit code if exec fails.
    if (m_pid == 0) {
        ::dup2(pipeEnds[1], 1);
        ::close(pipeEnds[0]);
        ::execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config.string()).c_str(), "--nofork",
            "--print-address=1", nullptr);
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The daemon prints its address once it listens.
    std::string line = readLineAndClose(pipeEnds[0]);
    // An empty line means the pipe closed before a line arrived, for example because the daemon
    // could not be found or failed to start.
    if (line.empty())
        throw std::runtime_error("dbus-daemon did not start");
    m_address = line;
    m_environment = std::make_unique<ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", m_address);
}

PrivateSessionBus::~PrivateSessionBus()
{
    // The variable is restored before the daemon goes away.
    m_environment.reset();
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        // Reaps the daemon, retrying waits that a signal interrupted.
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
    }
}

} // namespace oskel::test
