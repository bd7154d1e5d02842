/*
 * Serves scripted HTTPS replies on a worker thread, with certificates made when the server is
 * constructed. The constructor writes two authority files, loads the server's certificate into an
 * OpenSSL context and starts the worker last. For each connection the worker does the handshake,
 * reads one request, records it and sends what the current reply writer returns. The writer and
 * the recorded requests are shared with the test's thread under one lock. The transport factories
 * return curl transports that route a host name to this port and differ in the authority they
 * trust and in their use of a proxy.
 */
#include "support/TlsTestServer.h"

#include "manager/platform/HttpsTransport.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavro::manager::platform
{
// Builds the curl transport with test routing: the authority file to trust, a curl connect-to
// entry that sends one host and port to another, and whether the environment's proxy applies.
struct CurlTransportTestAccess
{
    static std::unique_ptr<HttpsTransport> make(std::string authorityFile, std::string connectTo,
                                                bool environmentProxy = false)
    {
        return std::unique_ptr<HttpsTransport>(new CurlHttpsTransport(
            CurlHttpsTransport::TestRouting { std::move(authorityFile), std::move(connectTo), environmentProxy }));
    }
};
} // namespace kavro::manager::platform

namespace kavro::manager::test
{
namespace
{
void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test server: ") + what);
}

// The caller owns the key and frees it with EVP_PKEY_free.
EVP_PKEY* makeKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    require(key != nullptr, "key");
    return key;
}

// Some values are computed from the certificates in the context: "hash" from the subject's public
// key, "keyid:always" from the issuer's key identifier. The public key must therefore be set
// before this is called. X509_add_ext stores a copy, which is why the extension is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Without an issuer this makes a self-signed authority, otherwise a server certificate. The
// issuerKey signs in both cases, so an authority passes its own key twice. The caller frees the
// result.
X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial)
{
    X509* certificate = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Valid from one hour ago to one day ahead, in seconds; the hour back absorbs small clock
    // differences.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // The issuer name is copied, so the subject's CN has to be in place before a self-signed
    // certificate takes it over.
    X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer != nullptr ? issuer : certificate;
    if (issuer == nullptr)
    {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    }
    else
    {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
        addExtension(certificate, signer, NID_subject_alt_name, "DNS:idp.test");
        addExtension(certificate, signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    require(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "sign");
    return certificate;
}

const char* reasonFor(int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 204: return "No Content";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        default: return "Status";
    }
}

// Fills the request from one connection and returns false if the client closes or times out before
// the header and the announced body are complete.
bool readRequest(SSL* ssl, ReceivedRequest& request)
{
    std::string data;
    char buffer[8192];
    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
    {
        const int count = SSL_read(ssl, buffer, sizeof(buffer));
        if (count <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(count));
    }
    std::size_t lineStart = 0;
    std::size_t lineEnd = data.find("\r\n");
    const std::string requestLine = data.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::size_t contentLength = 0;
    // The last header line ends at headerEnd, so the next start is headerEnd + 2 and the loop
    // stops. A request without headers skips it in the same way.
    for (lineStart = lineEnd + 2; lineStart < headerEnd; lineStart = lineEnd + 2)
    {
        lineEnd = data.find("\r\n", lineStart);
        const std::string line = data.substr(lineStart, lineEnd - lineStart);
        const auto colon = line.find(':');
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers.emplace_back(line.substr(0, colon), value);
        if (strcasecmp(line.substr(0, colon).c_str(), "Content-Length") == 0)
            contentLength = std::stoul(value);
    }
    // The reads above may already have taken part of the body; only the rest is read below.
    // Without a Content-Length nothing more is waited for.
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < contentLength)
    {
        const int count = SSL_read(ssl, buffer, sizeof(buffer));
        if (count <= 0)
            return false;
        request.body.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}
} // namespace

// Defined here so that the header needs no OpenSSL types. The server's destructor has to stay in
// this file too, because destroying the unique_ptr needs the complete type.
struct TlsTestServer::Tls
{
    SSL_CTX* context = nullptr;
    ~Tls()
    {
        if (context != nullptr)
            SSL_CTX_free(context);
    }
};

std::vector<std::string> ReceivedRequest::headerValues(const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            values.push_back(value);
    return values;
}

std::string httpReply(int status, const std::string& body, const std::string& extraHeaders)
{
    // Connection: close fits serve, which answers one request per connection. Each extra header
    // must bring its own line end, since the next "\r\n" closes the header block.
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) + "\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

TlsTestServer::TlsTestServer() : tls(std::make_unique<Tls>())
{
    EVP_PKEY* authorityKey = makeKey();
    X509* authority = makeCertificate(authorityKey, "Kavro Test Authority", nullptr, authorityKey, 1);
    EVP_PKEY* serverKey = makeKey();
    X509* server = makeCertificate(serverKey, "idp.test", authority, authorityKey, 2);

    // A second authority that signed nothing here stands for "not the server's".
    EVP_PKEY* strangerKey = makeKey();
    X509* stranger = makeCertificate(strangerKey, "Kavro Stranger Authority", nullptr, strangerKey, 3);
    authorityFile = folder / "authority.pem";
    strangerFile = folder / "stranger.pem";
    for (auto [path, certificate] : { std::pair { &authorityFile, authority }, std::pair { &strangerFile, stranger } })
    {
        FILE* out = std::fopen(path->c_str(), "w");
        require(out != nullptr && PEM_write_X509(out, certificate) == 1, "authority file");
        std::fclose(out);
    }
    // The stranger is needed only as a file, so its objects can go now.
    X509_free(stranger);
    EVP_PKEY_free(strangerKey);
    ::signal(SIGPIPE, SIG_IGN);   // a client that hangs up mid-reply must not end the test

    tls->context = SSL_CTX_new(TLS_server_method());
    require(tls->context != nullptr, "context");
    require(SSL_CTX_use_certificate(tls->context, server) == 1, "certificate");
    require(SSL_CTX_use_PrivateKey(tls->context, serverKey) == 1, "private key");
    // The context holds its own references to the certificate and key, so these frees do not take
    // them away from it.
    X509_free(server);
    X509_free(authority);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(authorityKey);

    // Set before the worker starts, so a request that arrives before any call to reply gets an
    // empty JSON object.
    writer = [](const ReceivedRequest&) { return httpReply(200, "{}"); };
    worker = std::thread([this] { serve(); });
}

TlsTestServer::~TlsTestServer()
{
    stopping = true;
    worker.join();
}

// Takes effect from the next request on; one already being answered keeps the writer it copied.
void TlsTestServer::reply(ReplyWriter replyWriter)
{
    std::lock_guard<std::mutex> guard(lock);
    writer = std::move(replyWriter);
}

std::vector<ReceivedRequest> TlsTestServer::received() const
{
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

std::unique_ptr<platform::HttpsTransport> TlsTestServer::trustingTransport(const std::string& host) const
{
    return platform::CurlTransportTestAccess::make(authorityFile.string(),
                                                   host + ":443:127.0.0.1:" + std::to_string(port()));
}

std::unique_ptr<platform::HttpsTransport> TlsTestServer::proxiedTransport() const
{
    return platform::CurlTransportTestAccess::make(authorityFile.string(),
                                                   "idp.test:443:127.0.0.1:" + std::to_string(port()), true);
}

std::unique_ptr<platform::HttpsTransport> TlsTestServer::untrustingTransport() const
{
    return platform::CurlTransportTestAccess::make(strangerFile.string(),
                                                   "idp.test:443:127.0.0.1:" + std::to_string(port()));
}

// A failed handshake or an incomplete request is neither recorded nor answered, so a client that
// rejects the certificate leaves no entry in received.
void TlsTestServer::serve()
{
    listener.serve(stopping, [this](int client) {
        SSL* ssl = SSL_new(tls->context);
        SSL_set_fd(ssl, client);
        ReceivedRequest request;
        if (SSL_accept(ssl) == 1 && readRequest(ssl, request))
        {
            ReplyWriter current;
            {
                // The writer is copied under the lock but called outside it, so it may take its
                // time or call reply and received without a deadlock.
                std::lock_guard<std::mutex> guard(lock);
                requests.push_back(request);
                current = writer;
            }
            const std::string bytes = current(request);
            for (std::size_t sent = 0; sent < bytes.size();)
            {
                const int count = SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
                if (count <= 0)
                    break;
                sent += static_cast<std::size_t>(count);
            }
            SSL_shutdown(ssl);
        }
        // Frees the TLS state but leaves the socket open; the listener closes that after the
        // handler returns.
        SSL_free(ssl);
    });
}
} // namespace kavro::manager::test
