#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace oskel::test {

// A real process started for a test, in a process group of its own so that
// whatever it starts ends with it. The destructor kills and reaps it.
class ChildProcess {
public:
    // Runs `program` with the given argument vector (argv[0] included) and
    // returns once /proc shows its command line.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // Kills the process group and waits until the process has ended, without
    // reaping it: it stays a zombie until reap().
    void killWithoutReaping();
    // Kills the process first if it still runs.
    void reap();
    // Waits up to `limit` for the process to end by itself and reaps it; its
    // exit status (128 + the signal when a signal ended it), or nothing when it
    // still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
    bool m_killed = false;
    bool m_reaped = false;
};

// Whether the process ends within five seconds (a zombie has ended, and so
// has a process that is already gone).
bool endsSoon(pid_t pid);

} // namespace oskel::test
