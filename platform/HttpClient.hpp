#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace oskel::platform {

// One plain GET. Every limit is a hard bound: a server that sends forever,
// slowly, or in a compressed form that expands without end cannot hold the
// caller longer than `timeout` or make it keep more than `maximumBytes`.
struct HttpRequest {
    std::string url; // http or https only; other schemes fail
    std::string userAgent;
    std::chrono::milliseconds timeout { 8000 }; // for the whole exchange, redirects included
    // The body is read up to this many bytes (after content decoding); the
    // rest is never downloaded.
    std::size_t maximumBytes = 1u << 20;
    int maximumRedirects = 10;
};

struct HttpResponse {
    long status = 0;
    std::string finalURL; // after redirects
    std::string body;
    // The body was cut at maximumBytes: what is there is only its start.
    bool truncated = false;
};

// Downloads over HTTP(S) without keeping anything (cookies, cache,
// credentials) between requests.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Nothing when no response arrived in time: no connection, a bad address,
    // a time-out, too many redirects, a damaged compressed body.
    virtual std::optional<HttpResponse> get(const HttpRequest& request) = 0;
};

// A client of this host. Safe to use from one thread at a time; make one per
// thread that needs it.
std::unique_ptr<HttpClient> makeHttpClient();

} // namespace oskel::platform
