#pragma once

// One synchronous HTTPS exchange. The service client builds the request and
// judges the reply; a transport only moves bytes and reports how it failed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::manager
{
struct ServiceResponse
{
    std::uint32_t status = 0;
    std::string body;
};

namespace platform
{
struct UrlParts
{
    std::string scheme;
    std::string host;
    std::string user;
    std::string password;
    long port = 0;   // the scheme's default when the URL names none
};

// Splits an absolute URL; nothing when it is not one.
std::optional<UrlParts> splitUrl(const std::string& url);

struct HttpsRequest
{
    std::string url;
    std::string method;
    std::vector<std::string> headers;   // complete "Name: value" lines
    std::string_view body;
    std::size_t maxResponseBytes = 0;
};

class HttpsTransport
{
public:
    virtual ~HttpsTransport() = default;
    // Raises "Netzwerkfehler." before the reply's header block is complete,
    // "Netzwerkantwort ist unvollständig." for a cut body and
    // "Netzwerkantwort ist zu groß." past maxResponseBytes.
    virtual ServiceResponse send(const HttpsRequest& request) = 0;
};

// libcurl with the system's certificate verification, HTTPS only, no redirects.
class CurlHttpsTransport final : public HttpsTransport
{
public:
    CurlHttpsTransport();
    ServiceResponse send(const HttpsRequest& request) override;

private:
    // Set only by the tests' access struct: a private authority and a fixed route to a local server.
    friend struct CurlTransportTestAccess;
    struct TestRouting
    {
        std::string certificateAuthorityFile;
        std::string connectTo;   // "host:443:127.0.0.1:port"
        bool environmentProxy = false;   // false: any proxy of the environment is ignored
    };
    explicit CurlHttpsTransport(TestRouting routing);
    std::optional<TestRouting> testRouting;
};
} // namespace platform
} // namespace kavro::manager
