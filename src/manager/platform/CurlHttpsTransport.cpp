/*
 * Performs one blocking HTTPS request with libcurl, and splits URLs with curl's own parser. Each
 * send has its own easy handle, header list and Exchange, so requests share none of these. While
 * curl_easy_perform runs, onHeader and onBody record the reply in the Exchange, and send reads
 * those flags before curl's result code to choose the error message. An HTTP error status is not a
 * failure here: a 404 is returned like a 200, and the caller judges it. The constructors and
 * splitUrl all run curl's global set-up first.
 */
#include "manager/platform/HttpsTransport.h"

#include "manager/Text.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace kavro::manager::platform
{
namespace
{
constexpr char kUserAgent[] = "KavroSoftwareManager/0.1.4";
constexpr long kConnectTimeoutMs = 20000;   // resolve and connect
constexpr long kLowSpeedSeconds = 30;       // send and receive: under 1 byte/s for this long ends the request

// call_once also makes a second thread wait until the first has finished the set-up, so no caller
// goes on with curl half initialised.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl_url returns null when memory runs out. splitUrl tests for that, and the cleanup accepts
// null.
struct UrlHandle
{
    CURLU* url = curl_url();
    ~UrlHandle() { curl_url_cleanup(url); }
};

// curl allocates the text, so it is copied and then released with curl_free. An absent part and a
// failed lookup both come back as an empty string.
std::string urlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr)
        return {};
    std::string result(text);
    curl_free(text);
    return result;
}

// Shared by the two callbacks and send. curl holds only its address, so it has to stay in place
// until the transfer ends.
struct Exchange
{
    std::string body;
    std::size_t maxBytes = 0;
    bool headersComplete = false;
    bool tooLarge = false;
};

// curl calls this once per header line, including the status line and the empty line that closes
// the block. The data has no closing zero, hence the view with a length. Returning less than the
// full count would end the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    // Every status line starts a reply afresh: a 1xx reply's (or a proxy's)
    // empty line does not complete the headers of the reply that follows.
    if (line.rfind("HTTP/", 0) == 0)
    {
        exchange.headersComplete = false;
        wipe(exchange.body);
    }
    else if (line == "\r\n" || line == "\n")
    {
        exchange.headersComplete = true;
    }
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    // The whole chunk is refused, not cut: with a cap of 100 and 90 bytes held, 10 more pass but
    // 20 more do not. The flag is needed because curl itself only reports a write error.
    if (exchange.body.size() + bytes > exchange.maxBytes)
    {
        exchange.tooLarge = true;
        return 0;   // stops the transfer at the cap
    }
    // The body may be a token reply: grown by hand, so no freed buffer keeps a copy.
    if (exchange.body.size() + bytes > exchange.body.capacity())
    {
        std::string grown;
        // Doubles the capacity but stays within the cap: capacity 400 filled with 400 bytes, a
        // chunk of 50 and a cap of 1000 reserve 800. The test above ensures that the cap still
        // holds the new size.
        grown.reserve(std::min(exchange.maxBytes, std::max(2 * exchange.body.capacity(), exchange.body.size() + bytes)));
        grown.append(exchange.body);
        wipe(exchange.body);
        // After the swap, grown owns the old buffer, already wiped, and frees it at the end of
        // this block.
        exchange.body.swap(grown);
    }
    exchange.body.append(data, bytes);
    return bytes;
}

// curl copies each header line, the bearer token's too: wiped before it is freed.
struct SlistDeleter
{
    void operator()(curl_slist* list) const
    {
        // Must finish before curl_slist_free_all, which frees the text along with the nodes.
        for (auto* item = list; item != nullptr; item = item->next)
            if (item->data != nullptr)
                sodium_memzero(item->data, std::strlen(item->data));
        curl_slist_free_all(list);
    }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct EasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
} // namespace

std::optional<UrlParts> splitUrl(const std::string& text)
{
    initialiseCurlOnce();
    UrlHandle handle;
    if (handle.url == nullptr || curl_url_set(handle.url, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = urlPart(handle.url, CURLUPART_SCHEME);
    parts.host = urlPart(handle.url, CURLUPART_HOST);
    parts.user = urlPart(handle.url, CURLUPART_USER);
    parts.password = urlPart(handle.url, CURLUPART_PASSWORD);
    // CURLU_DEFAULT_PORT fills in the scheme's port, 443 for https. A scheme whose default curl
    // does not know yields an empty text and so port 0.
    const auto port = urlPart(handle.url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port.empty() ? 0 : std::strtol(port.c_str(), nullptr, 10);
    return parts;
}

CurlHttpsTransport::CurlHttpsTransport()
{
    initialiseCurlOnce();
}

CurlHttpsTransport::CurlHttpsTransport(TestRouting routing) : testRouting(std::move(routing))
{
    initialiseCurlOnce();
}

ServiceResponse CurlHttpsTransport::send(const HttpsRequest& request)
{
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        throwRuntimeError("Netzwerkverbindung konnte nicht hergestellt werden.");
    CURL* curl = easy.get();

    Slist headers;
    auto appendHeader = [&headers](const std::string& line) {
        // On failure curl returns null and leaves the old list alone, so headers still owns it. On
        // success it returns the head, the same pointer as before once the list has an entry.
        // Hence release comes before reset: reset alone would free the list it had just taken.
        if (auto* grown = curl_slist_append(headers.get(), line.c_str()))
        {
            headers.release();
            headers.reset(grown);
            return;
        }
        throwRuntimeError("Netzwerkverbindung konnte nicht hergestellt werden.");
    };
    for (const auto& line : request.headers)
        appendHeader(line);
    // Empty values keep curl from adding headers of its own.
    appendHeader("Expect:");
    if (request.body.empty())
        appendHeader("Content-Type:");

    Exchange exchange;
    exchange.maxBytes = request.maxResponseBytes;

    // The chain stops at the first option curl refuses, and send then throws before anything is
    // sent. With redirects off, a 302 comes back as an ordinary reply. The time limits cover
    // connecting and stalling, not the total, so a slow but steady transfer may go on. NOSIGNAL
    // keeps curl from using signals, which matters with threads.
    bool configured = curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange) == CURLE_OK;
    // curl does not copy POSTFIELDS, so the request's body must stay alive until the transfer
    // ends. The size is given because the view need not end in a zero. POSTFIELDS implies POST,
    // but CUSTOMREQUEST still decides the method sent.
    if (configured && !request.body.empty())
        configured = curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())) == CURLE_OK
            && curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;

    // Declared outside the block because curl keeps only a pointer to this list and reads it
    // during curl_easy_perform.
    Slist route;
    if (configured && testRouting)
    {
        route.reset(curl_slist_append(nullptr, testRouting->connectTo.c_str()));
        configured = route && curl_easy_setopt(curl, CURLOPT_CONNECT_TO, route.get()) == CURLE_OK
            && curl_easy_setopt(curl, CURLOPT_CAINFO, testRouting->certificateAuthorityFile.c_str()) == CURLE_OK
            && curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK;
        // An empty proxy string overrides the proxy variables of the environment, and "*" exempts
        // every host from proxying.
        if (configured && !testRouting->environmentProxy)
            configured = curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK
                && curl_easy_setopt(curl, CURLOPT_NOPROXY, "*") == CURLE_OK;
    }
    if (!configured)
        throwRuntimeError("Sicherer Netzwerkmodus ist nicht verfügbar.");

    const CURLcode result = curl_easy_perform(curl);
    // Tested first: stopping in onBody also makes curl_easy_perform fail, and the later checks
    // would then report a cut reply instead.
    if (exchange.tooLarge)
        throwRuntimeError("Netzwerkantwort ist zu groß.");
    // curl may end a reply cut inside its header block without an error.
    if (!exchange.headersComplete)
        throwRuntimeError("Netzwerkfehler.");
    // The headers are known to be complete here, so an error left over concerns the rest of the
    // transfer, a stalled body included.
    if (result != CURLE_OK)
        throwRuntimeError("Netzwerkantwort ist unvollständig.");

    long status = 0;
    // curl reports 0 when it has received no status. Refusing values below 1 also keeps the cast
    // to an unsigned type exact.
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0)
        throwRuntimeError("Ungültige HTTP-Antwort.");
    return { static_cast<std::uint32_t>(status), std::move(exchange.body) };
}
} // namespace kavro::manager::platform
