#pragma once

#include "TemporaryDirectory.hpp"

#include <memory>
#include <string>
#include <sys/types.h>

namespace oskel::test {

// A D-Bus daemon of the test's own, with no services to start, whose address
// becomes DBUS_SESSION_BUS_ADDRESS for the lifetime of the object. Processes
// the test starts inherit it, so signals never leave the test.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return m_address; }

private:
    TemporaryDirectory m_folder;
    pid_t m_pid = -1;
    std::string m_address;
    std::unique_ptr<ScopedEnvironment> m_environment;
};

} // namespace oskel::test
