#pragma once

#include "ChildProcess.hpp"
#include "TemporaryDirectory.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace oskel::test {

// The scripted HTTP server of tests/support/http_server.py on 127.0.0.1,
// serving the files written under root() and the routes listed there. Ends
// with the object.
class LocalHttpServer {
public:
    LocalHttpServer();

    const std::filesystem::path& root() const { return m_root.path(); }
    // "http://127.0.0.1:PORT" followed by `path` (which starts with "/").
    std::string url(const std::string& path) const;
    int port() const { return m_port; }

    // The paths requested since the start or the last clearLog(), in order.
    std::vector<std::string> requests() const;
    void clearLog() const;
    // How many bytes of /huge the server managed to send.
    long long hugeBytesSent() const;

    // A plain GET of a server path, for checking the server itself.
    std::string get(const std::string& path) const;

private:
    TemporaryDirectory m_root;
    TemporaryDirectory m_state;
    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
};

} // namespace oskel::test
