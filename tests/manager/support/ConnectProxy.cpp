/*
 * Runs the proxy on a worker thread: the constructor starts the listener's accept loop, which
 * passes one client at a time to tunnel. That method reads the request header, records the target,
 * and then either answers 403 or relays bytes both ways between the client and a loopback port.
 * The stopping flag ends the accept loop as well as a running relay, which lets the destructor
 * join the worker. The recorded targets are shared with the test's thread and guarded by the lock.
 */
#include "support/ConnectProxy.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kavro::manager::test
{
namespace
{
constexpr int kTunnelMillis = 10000;   // no tunnel outlives this

// One send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer
// into a false return where SIGPIPE would end the process. A count of zero succeeds without a
// call.
bool sendAll(int fd, const char* bytes, std::size_t count)
{
    while (count > 0)
    {
        const auto sent = ::send(fd, bytes, count, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

// The caller owns the returned descriptor and must close it; on -1 nothing is left open.
int connectToLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}
} // namespace

ConnectProxy::ConnectProxy(bool refuseTunnels) : refuse(refuseTunnels)
{
    worker = std::thread([this] { listener.serve(stopping, [this](int client) { tunnel(client); }); });
}

ConnectProxy::~ConnectProxy()
{
    // Set before the join, or the worker would run on to its own deadline.
    stopping = true;
    worker.join();
}

std::string ConnectProxy::url() const
{
    return "http://127.0.0.1:" + std::to_string(listener.port());
}

std::vector<std::string> ConnectProxy::targets() const
{
    std::lock_guard<std::mutex> guard(lock);
    return seen;
}

void ConnectProxy::tunnel(int client)
{
    std::string request;
    char buffer[16384];
    std::size_t headerEnd = std::string::npos;
    // The header may arrive in pieces, so the whole text is searched again after each read. A
    // client that closes or times out first leaves no target behind.
    while ((headerEnd = request.find("\r\n\r\n")) == std::string::npos)
    {
        const auto count = ::recv(client, buffer, sizeof(buffer), 0);
        if (count <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(count));
    }
    // "CONNECT host:port HTTP/1.1"
    const auto firstSpace = request.find(' ');
    const auto secondSpace = request.find(' ', firstSpace + 1);
    const std::string method = request.substr(0, firstSpace);
    const std::string target = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    {
        std::lock_guard<std::mutex> guard(lock);
        // Recorded before the decision below, so refused targets are listed too.
        seen.push_back(target);
    }
    const auto colon = target.rfind(':');
    const bool loopback = method == "CONNECT" && colon != std::string::npos && target.substr(0, colon) == "127.0.0.1";
    const int upstream = refuse || !loopback ? -1 : connectToLoopback(std::stoi(target.substr(colon + 1)));
    if (upstream < 0)
    {
        const char refused[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(client, refused, sizeof(refused) - 1);
        return;
    }
    // A reply with a header of its own, as real proxies send.
    const char established[] = "HTTP/1.1 200 Connection established\r\nProxy-Agent: kavro-test\r\n\r\n";
    // Bytes that came in behind the header already belong to the tunnel and must reach the
    // upstream first.
    const std::string early = request.substr(headerEnd + 4);
    if (sendAll(client, established, sizeof(established) - 1) && sendAll(upstream, early.data(), early.size()))
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTunnelMillis);
        pollfd ends[] = { { client, POLLIN, 0 }, { upstream, POLLIN, 0 } };
        bool open = true;
        while (open && !stopping && std::chrono::steady_clock::now() < deadline)
        {
            // The 100 ms limit brings the loop back to the flag and the deadline when both ends
            // are silent.
            if (::poll(ends, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2 && open; ++i)
            {
                if (ends[i].revents == 0)
                    continue;
                const auto count = ::recv(ends[i].fd, buffer, sizeof(buffer), 0);
                // Either end closing ends the tunnel, after all it sent was passed on.
                open = count > 0 && sendAll(ends[1 - i].fd, buffer, static_cast<std::size_t>(count));
            }
        }
    }
    ::close(upstream);
}
} // namespace kavro::manager::test
