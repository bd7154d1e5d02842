#pragma once

// A one-connection-at-a-time HTTPS server on 127.0.0.1 for the client's tests.
// Its certificate authority and "idp.test" certificate are made for each run;
// it stops with the object, and on its own after two minutes at the latest.

#include "support/LoopbackListener.h"
#include "support/TemporaryFolder.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavro::manager::platform
{
class HttpsTransport;
}

namespace kavro::manager::test
{
struct ReceivedRequest
{
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Every value of a header, matched without letter case.
    std::vector<std::string> headerValues(const std::string& name) const;
};

// The whole HTTP reply, written as it stands.
using ReplyWriter = std::function<std::string(const ReceivedRequest&)>;

std::string httpReply(int status, const std::string& body, const std::string& extraHeaders = {});

class TlsTestServer
{
public:
    TlsTestServer();
    ~TlsTestServer();

    void reply(ReplyWriter writer);
    std::vector<ReceivedRequest> received() const;
    int port() const { return listener.port(); }
    const std::filesystem::path& certificateAuthorityFile() const { return authorityFile; }

    // A transport that trusts this server's authority and reaches "host:443" here
    // (the certificate names only "idp.test").
    std::unique_ptr<platform::HttpsTransport> trustingTransport(const std::string& host = "idp.test") const;
    // The same, through the proxy that https_proxy names.
    std::unique_ptr<platform::HttpsTransport> proxiedTransport() const;
    // The same route trusting only an authority that did not sign the server.
    std::unique_ptr<platform::HttpsTransport> untrustingTransport() const;

private:
    void serve();

    struct Tls;
    std::unique_ptr<Tls> tls;
    TemporaryFolder folder;
    std::filesystem::path authorityFile;
    std::filesystem::path strangerFile;
    LoopbackListener listener;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    ReplyWriter writer;
    std::vector<ReceivedRequest> requests;
    std::thread worker;
};
} // namespace kavro::manager::test
