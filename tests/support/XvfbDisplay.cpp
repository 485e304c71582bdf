#include "XvfbDisplay.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace oskel::test {

namespace {

    // Starts Xvfb on a free display; its number, or nothing.
    std::string startServer(pid_t& pid)
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            throw std::runtime_error("pipe failed");
        pid = ::fork();
        if (pid == 0) {
            ::close(pipeEnds[0]);
            // Xvfb writes the display number it chose to this descriptor. By
            // default it resets whenever its last client leaves, refusing
            // connections for a moment; a test's clients come and go.
            const std::string descriptor = std::to_string(pipeEnds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", "1400x950x24", "-noreset",
                "-nolisten", "tcp", nullptr);
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        return readLineAndClose(pipeEnds[0]);
    }

    bool answers(const std::string& display)
    {
        const std::string command = "xwininfo -root -display " + display + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    void stopServer(pid_t pid)
    {
        ::kill(pid, SIGTERM);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    }

} // namespace

XvfbDisplay::XvfbDisplay()
{
    // Servers started at the same moment by tests running side by side can
    // race for a display number: one that cannot be reached is replaced.
    for (int attempt = 0; attempt < 5 && m_name.empty(); ++attempt) {
        auto number = startServer(m_pid);
        if (!number.empty() && answers(":" + number))
            m_name = ":" + number;
        else
            stopServer(m_pid);
    }
    if (m_name.empty())
        throw std::runtime_error("Xvfb did not start");
    m_environment = std::make_unique<ScopedEnvironment>("DISPLAY", m_name);
}

XvfbDisplay::~XvfbDisplay()
{
    m_environment.reset();
    if (m_pid > 0)
        stopServer(m_pid);
}

} // namespace oskel::test
