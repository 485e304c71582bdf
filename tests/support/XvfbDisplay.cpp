#include "XvfbDisplay.hpp"

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace oskel::test {

XvfbDisplay::XvfbDisplay()
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(pipeEnds[0]);
        // Xvfb writes the display number it chose to this descriptor.
        const std::string descriptor = std::to_string(pipeEnds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", "1400x950x24", "-nolisten", "tcp",
            nullptr);
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string number;
    char c;
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    ::close(pipeEnds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start");
    m_name = ":" + number;
    m_environment = std::make_unique<ScopedEnvironment>("DISPLAY", m_name);
}

XvfbDisplay::~XvfbDisplay()
{
    m_environment.reset();
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
    }
}

} // namespace oskel::test
