#include "platform/HttpClient.hpp"

#include <curl/curl.h>
#include <mutex>

namespace oskel::platform {

namespace {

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
        CurlHttpClient()
        {
            static std::once_flag initialised;
            std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
            m_handle = curl_easy_init();
        }
        ~CurlHttpClient() override { curl_easy_cleanup(m_handle); }

        std::optional<HttpResponse> get(const HttpRequest& request) override
        {
            if (!m_handle)
                return std::nullopt;
            std::lock_guard lock(m_mutex);
            // One handle for every request keeps connections open between the
            // downloads of one lookup; reset forgets the previous options.
            curl_easy_reset(m_handle);
            Transfer transfer;
            transfer.maximumBytes = request.maximumBytes;
            curl_easy_setopt(m_handle, CURLOPT_URL, request.url.c_str());
            curl_easy_setopt(m_handle, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(m_handle, CURLOPT_MAXREDIRS, static_cast<long>(request.maximumRedirects));
            curl_easy_setopt(m_handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
            curl_easy_setopt(m_handle, CURLOPT_USERAGENT, request.userAgent.c_str());
            // Every encoding the library can decode, gzip among them.
            curl_easy_setopt(m_handle, CURLOPT_ACCEPT_ENCODING, "");
            curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, receive);
            curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &transfer);
            CURLcode result = curl_easy_perform(m_handle);
            if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.truncated))
                return std::nullopt;
            HttpResponse response;
            curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &response.status);
            char* finalURL = nullptr;
            curl_easy_getinfo(m_handle, CURLINFO_EFFECTIVE_URL, &finalURL);
            response.finalURL = finalURL ? finalURL : request.url;
            response.body = std::move(transfer.body);
            response.truncated = transfer.truncated;
            return response;
        }

    private:
        CURL* m_handle = nullptr;
        std::mutex m_mutex;
    };

} // namespace

std::unique_ptr<HttpClient> makeHttpClient() { return std::make_unique<CurlHttpClient>(); }

} // namespace oskel::platform
