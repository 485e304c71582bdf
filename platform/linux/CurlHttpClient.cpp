#include "platform/HttpClient.hpp"

#include "OpenedLibrary.hpp"

#include <curl/curl.h>
#include <mutex>
#include <optional>

namespace oskel::platform {

namespace {

    // libcurl and the thirty-odd libraries it brings (TLS, HTTP/2, IDN,
    // Kerberos, LDAP…) are loaded the first time a client is made, not when
    // the program starts: most commands never touch the network, and the
    // dynamic loader's work for them was most of their start-up time.
    struct Curl {
        decltype(&curl_global_init) globalInit = nullptr;
        decltype(&curl_easy_init) easyInit = nullptr;
        decltype(&curl_easy_cleanup) easyCleanup = nullptr;
        decltype(&curl_easy_reset) easyReset = nullptr;
        decltype(&curl_easy_setopt) easySetopt = nullptr;
        decltype(&curl_easy_perform) easyPerform = nullptr;
        decltype(&curl_easy_getinfo) easyGetinfo = nullptr;

        // Nothing when the library or one of its functions is missing; every
        // request then fails, as it would without a network.
        static const Curl* loaded()
        {
            return openedOnce<Curl>("libcurl.so.4", [](OpenedLibrary& opened, Curl& curl) {
                opened.find(curl.globalInit, "curl_global_init");
                opened.find(curl.easyInit, "curl_easy_init");
                opened.find(curl.easyCleanup, "curl_easy_cleanup");
                opened.find(curl.easyReset, "curl_easy_reset");
                opened.find(curl.easySetopt, "curl_easy_setopt");
                opened.find(curl.easyPerform, "curl_easy_perform");
                opened.find(curl.easyGetinfo, "curl_easy_getinfo");
                if (opened.complete())
                    curl.globalInit(CURL_GLOBAL_DEFAULT);
            });
        }
    };

    struct Transfer {
        std::string body;
        std::size_t maximumBytes = 0;
        bool truncated = false;
    };

    // Receives the body after content decoding, so the cap also bounds what a
    // small compressed body expands to. Returning less than was offered makes
    // the library end the transfer at once: the rest is never downloaded.
    std::size_t receive(char* data, std::size_t size, std::size_t count, void* context)
    {
        auto* transfer = static_cast<Transfer*>(context);
        std::size_t length = size * count;
        std::size_t room = transfer->maximumBytes - transfer->body.size();
        if (length > room) {
            transfer->body.append(data, room);
            transfer->truncated = true;
            return 0;
        }
        transfer->body.append(data, length);
        return length;
    }

    class CurlHttpClient final : public HttpClient {
    public:
        ~CurlHttpClient() override
        {
            if (m_handle)
                m_curl->easyCleanup(m_handle);
        }

        std::optional<HttpResponse> get(const HttpRequest& request) override
        {
            std::lock_guard lock(m_mutex);
            // Made with the first request: a program that makes a client but
            // never asks it anything does not load the library.
            if (!m_handle) {
                m_curl = Curl::loaded();
                m_handle = m_curl ? m_curl->easyInit() : nullptr;
                if (!m_handle)
                    return std::nullopt;
            }
            // One handle for every request keeps connections open between the
            // downloads of one lookup; reset forgets the previous options.
            m_curl->easyReset(m_handle);
            Transfer transfer;
            transfer.maximumBytes = request.maximumBytes;
            m_curl->easySetopt(m_handle, CURLOPT_URL, request.url.c_str());
            m_curl->easySetopt(m_handle, CURLOPT_HTTPGET, 1L);
            m_curl->easySetopt(m_handle, CURLOPT_NOSIGNAL, 1L);
            m_curl->easySetopt(m_handle, CURLOPT_PROTOCOLS_STR, "http,https");
            m_curl->easySetopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            m_curl->easySetopt(m_handle, CURLOPT_FOLLOWLOCATION, 1L);
            m_curl->easySetopt(m_handle, CURLOPT_MAXREDIRS, static_cast<long>(request.maximumRedirects));
            m_curl->easySetopt(m_handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
            m_curl->easySetopt(m_handle, CURLOPT_USERAGENT, request.userAgent.c_str());
            // Every encoding the library can decode, gzip among them.
            m_curl->easySetopt(m_handle, CURLOPT_ACCEPT_ENCODING, "");
            m_curl->easySetopt(m_handle, CURLOPT_WRITEFUNCTION, receive);
            m_curl->easySetopt(m_handle, CURLOPT_WRITEDATA, &transfer);
            CURLcode result = m_curl->easyPerform(m_handle);
            if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.truncated))
                return std::nullopt;
            HttpResponse response;
            m_curl->easyGetinfo(m_handle, CURLINFO_RESPONSE_CODE, &response.status);
            char* finalURL = nullptr;
            m_curl->easyGetinfo(m_handle, CURLINFO_EFFECTIVE_URL, &finalURL);
            response.finalURL = finalURL ? finalURL : request.url;
            response.body = std::move(transfer.body);
            response.truncated = transfer.truncated;
            return response;
        }

    private:
        const Curl* m_curl = nullptr;
        CURL* m_handle = nullptr;
        std::mutex m_mutex;
    };

} // namespace

std::unique_ptr<HttpClient> makeHttpClient() { return std::make_unique<CurlHttpClient>(); }

} // namespace oskel::platform
