/*
 * Starts and ends real processes for tests. The constructor spawns into a new process group and
 * waits for /proc to show the command line. killWithoutReaping() signals the whole group and waits
 * while leaving a zombie, reap() collects it, and the destructor does whichever step is still
 * outstanding. waitForExit() polls for a natural exit, and endsSoon() watches any pid through a
 * pidfd.
 */
#include "ChildProcess.hpp"

#include "TemporaryDirectory.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

// Passed to posix_spawn so the child inherits this process's environment, including variables a
// test has just set.
extern char** environ;

namespace oskel::test {

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child lead a group numbered after its own pid, so kill(-pid) reaches it
    // and its descendants.
    posix_spawnattr_setpgroup(&attributes, 0);
    int error = ::posix_spawn(&m_pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));
    // posix_spawn returns once the new program replaces the old one, a moment
    // before the kernel has set up its arguments; until then /proc shows an
    // empty command line.
    auto cmdline = "/proc/" + std::to_string(m_pid) + "/cmdline";
    // At most 5000 tries 1 ms apart, about five seconds.
    for (int attempt = 0; attempt < 5000 && readFile(cmdline).empty(); ++attempt)
        ::usleep(1000);
}

ChildProcess::~ChildProcess()
{
    if (!m_killed)
        killWithoutReaping();
    if (!m_reaped)
        reap();
}

void ChildProcess::killWithoutReaping()
{
    m_killed = true;
    ::kill(-m_pid, SIGKILL);
    siginfo_t info {};
    // WNOWAIT waits for the exit but leaves the zombie, so the pid stays taken until reap().
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) { }
}

void ChildProcess::reap()
{
    if (!m_killed)
        killWithoutReaping();
    m_reaped = true;
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit)
{
    if (m_reaped)
        return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_reaped = m_killed = true;
            // Whatever it left in its group goes with it.
            ::kill(-m_pid, SIGKILL);
            // A process ended by signal 9 reports 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ::usleep(20000);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

bool endsSoon(pid_t pid)
{
    int descriptor = ::pidfd_open(pid, 0);
    // Failing to open a pidfd is taken to mean the process is already gone.
    if (descriptor < 0)
        return true;
    pollfd wait { descriptor, POLLIN, 0 };
    // The pidfd turns readable when the process ends.
    bool ended = ::poll(&wait, 1, 5000) == 1;
    ::close(descriptor);
    return ended;
}

} // namespace oskel::test
