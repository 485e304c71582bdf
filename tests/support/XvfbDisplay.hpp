#pragma once

#include "TemporaryDirectory.hpp"

#include <memory>
#include <string>
#include <sys/types.h>

namespace oskel::test {

// A private X server (Xvfb) whose display becomes DISPLAY for the lifetime of
// the object, so windows a test opens never reach the user's screen.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
    std::unique_ptr<ScopedEnvironment> m_environment;
};

} // namespace oskel::test
