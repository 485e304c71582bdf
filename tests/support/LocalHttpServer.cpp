/*
 * Runs the Python HTTP server script as a child process, finds its port in a file the script
 * writes, and talks to it with plain HTTP/1.0 on the loopback address. requests, clearLog and
 * hugeBytesSent all go through get, calling the server's /__log, /__clear and /__sent paths.
 */
#include "LocalHttpServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace oskel::test {

LocalHttpServer::LocalHttpServer()
{
    auto portFile = m_state / "port";
    // Arguments after argv[0]: the script, the folder to serve and the file where the port is to
    // be written.
    m_process = std::make_unique<ChildProcess>("/usr/bin/python3",
        std::vector<std::string> {
            "python3", std::string(OSKEL_TEST_SUPPORT_DIR) + "/http_server.py", m_root.path(), portFile.string() });
    // Polls every 2 ms, at most 3000 times, about six seconds before giving up.
    for (int attempt = 0; attempt < 3000 && !std::filesystem::exists(portFile); ++attempt)
        ::usleep(2000);
    if (!std::filesystem::exists(portFile))
        throw std::runtime_error("the local HTTP server did not start");
    m_port = std::stoi(readFile(portFile));
}

std::string LocalHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string LocalHttpServer::get(const std::string& path) const
{
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        throw std::runtime_error("cannot reach the local HTTP server");
    }
    // HTTP/1.0 makes the server close the connection after its reply, which is what ends the read
    // loop below.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    (void)!::write(socket, request.data(), request.size());
    std::string response;
    char buffer[4096];
    // Reads until the peer closes the connection (0) or a read fails (-1).
    for (ssize_t count; (count = ::read(socket, buffer, sizeof buffer)) > 0;)
        response.append(buffer, static_cast<std::size_t>(count));
    ::close(socket);
    auto body = response.find("\r\n\r\n");
    // The body follows the first blank line after the headers; with no such line, for example an
    // empty reply, the result is "".
    return body == std::string::npos ? "" : response.substr(body + 4);
}

std::vector<std::string> LocalHttpServer::requests() const
{
    std::vector<std::string> paths;
    std::istringstream lines(get("/__log"));
    // The log answer has one requested path per line.
    for (std::string line; std::getline(lines, line);)
        paths.push_back(line);
    return paths;
}

void LocalHttpServer::clearLog() const { get("/__clear"); }

long long LocalHttpServer::hugeBytesSent() const { return std::stoll(get("/__sent")); }

} // namespace oskel::test
