#pragma once

// The listening side of the client tests' local servers: 127.0.0.1 only, one
// connection at a time, and never longer than two minutes.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kavro::manager::test
{
class LoopbackListener
{
public:
    LoopbackListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0)
            throw std::runtime_error("test server: listen");
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        listenPort = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(fd); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return listenPort; }

    // Hands each connection, with 5-second send and receive time-outs, to the
    // handler and closes it after; returns once stopping is set.
    void serve(const std::atomic<bool>& stopping, const std::function<void(int client)>& handle) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!stopping && std::chrono::steady_clock::now() < deadline)
        {
            pollfd entry { fd, POLLIN, 0 };
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            timeval timeout { 5, 0 };
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
            handle(client);
            ::close(client);
        }
    }

private:
    int fd = -1;
    int listenPort = 0;
};
} // namespace kavro::manager::test
